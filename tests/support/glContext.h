#pragma once

#include <gtest/gtest.h>

// Opens the toolkit's hidden window (ofSetupOpenGL, window mode) with its OpenGL context current.
// Only the first call in a process opens it; later calls return at once, whatever size they ask.
void openGLContext(int width, int height);

// The state in which passes render, as the frame schedule has it: 2D textures, blending off, the
// colour opaque white.
void usePassDrawingState();

// Tests of the toolkit's drawing: the window at 64 x 48, and each test starts from the toolkit's
// default style.
class GLContextTest : public ::testing::Test {
public:
    static constexpr int windowWidth = 64;
    static constexpr int windowHeight = 48;

protected:
    static void SetUpTestSuite();
    void SetUp() override;
};

// Tests that render passes: the window at 64 x 48, and each test starts in usePassDrawingState.
class PassContextTest : public ::testing::Test {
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
