/*
 * Checks each pass class's fragment program in an offscreen GL context, using a typed suite that
 * runs the same two tests over six cases. Each case pairs a pass with the number of texture inputs
 * its text must declare. SetUp opens a 1920x1080 context, allocates the pass and fills a float
 * framebuffer with a gradient that serves as the input texture. The first test inspects the
 * program text itself, and the second renders it and counts non-finite channels.
 */
#include "glContext.h"
#include "passRender.h"

#include "ofxFrontSide.h"
#include "ofxTuringPattern.h"
#include "ofxTuringPattern_A.h"
#include "ofxTuringPattern_B.h"
#include "ofxTuringPattern_C.h"
#include "ofxTuringPattern_D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

constexpr int width = 1920;
constexpr int height = 1080;

// Each pass class with the inputs its text must name.
template <class Pass, int inputs>
struct Case {
    using Type = Pass;
    // Compared with the pass's own inputCount(), and it decides whether tex0 must be declared or
    // no texN name may appear at all.
    static constexpr int inputCount = inputs;
};

using Cases = ::testing::Types<Case<ofxTuringPattern_A, 0>, Case<ofxTuringPattern_B, 1>, Case<ofxTuringPattern_C, 1>,
                               Case<ofxTuringPattern_D, 1>, Case<ofxTuringPattern, 1>, Case<ofxFrontSide, 1>>;

template <class C>
class Programs : public ::testing::Test {
protected:
    void SetUp() override {
        openGLContext(width, height);
        usePassDrawingState();
        pass.allocate(width, height);
        FloatImage image(width, height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                RGBAf& p = image.at(x, y);
                // Red runs from 0 to just under 2.5 across the width, so the input holds values
                // above 1 that a float framebuffer keeps, e.g. x = 960 gives 1.25.
                p[0] = 2.5f * float(x) / width;
                p[1] = float(y) / height;
                p[2] = 0.5f;
                p[3] = 1.f;
            }
        }
        // The second test hands this texture to every render, including for the pass with no
        // inputs.
        fillFloatFramebuffer(input, image);
    }
    RenderedPass<typename C::Type> pass;
    ofFbo input;
};

TYPED_TEST_SUITE(Programs, Cases);

TYPED_TEST(Programs, OneLineOfGlslWithTheSharedUniformsAndItsInputs) {
    const std::string& text = this->pass.fragmentText();
    EXPECT_TRUE(this->pass.programLinked());
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(text.find("#version"), std::string::npos);
    EXPECT_NE(text.find("uniform float time;"), std::string::npos);
    EXPECT_NE(text.find("uniform vec3 mouse;"), std::string::npos);
    EXPECT_NE(text.find("uniform vec2 resolution;"), std::string::npos);
    EXPECT_EQ(text.find("backbuffer"), std::string::npos);
    EXPECT_EQ(text.find("tex1"), std::string::npos);
    EXPECT_EQ(this->pass.inputCount(), TypeParam::inputCount);
    if (TypeParam::inputCount == 1) {
        EXPECT_NE(text.find("uniform sampler2D tex0;"), std::string::npos);
    } else {
        // With no inputs, none of tex0 to tex9 may occur anywhere in the text.
        for (char digit = '0'; digit <= '9'; ++digit) {
            EXPECT_EQ(text.find(std::string("tex") + digit), std::string::npos) << digit;
        }
    }
}

// Before the uniforms are first set, "resolution" and "time" are 0; later "resolution" stays while
// time runs on. No render may leave a NaN or an infinity in the float framebuffer.
TYPED_TEST(Programs, EveryValueFiniteAlsoBeforeTheUniformsAreSet) {
    struct Row {
        float time;
        float resolutionX;
        float resolutionY;
    };
    const Row rows[] = {{0.f, 0.f, 0.f}, {30.f, 0.f, 0.f}, {0.f, width, height}, {600.f, width, height}};
    for (const Row& row : rows) {
        FloatImage image = this->pass.render(row.time, row.resolutionX, row.resolutionY, &this->input.getTexture());
        std::size_t bad = 0;
        for (const RGBAf& p : image) {
            for (int k = 0; k < 4; ++k) {
                // Counts channels, not pixels: a pixel whose four channels are all NaN adds 4.
                bad += std::isfinite(p[k]) ? 0 : 1;
            }
        }
        EXPECT_EQ(bad, 0u) << "time " << row.time << " resolution " << row.resolutionX << "x" << row.resolutionY;
    }
}

} // namespace
