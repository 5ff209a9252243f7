#pragma once

#include <gtest/gtest.h>

// Tests that need the toolkit's window and its current OpenGL context derive their fixture from
// this one. The window is opened once per test program with ofSetupOpenGL (hidden, window mode 0)
// and stays open; each test starts from the toolkit's default style.
class GLContextTest : public ::testing::Test {
public:
    static constexpr int windowWidth = 64;
    static constexpr int windowHeight = 48;

protected:
    static void SetUpTestSuite();
    void SetUp() override;
};

// The RGBA bytes of one pixel of the bound read buffer, with x across and y down from the top row.
struct GLPixel {
    int r, g, b, a;
    bool operator==(const GLPixel&) const = default;
};
GLPixel readPixelTopDown(int x, int y, int height = GLContextTest::windowHeight);
