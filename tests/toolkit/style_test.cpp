/*
 * Tests the toolkit's style state against what OpenGL actually draws. It checks that colour and
 * blend mode survive push and pop, that nested pops unwind in reverse, and that a thirty-third
 * push drops the oldest saved style with one warning. It also checks that ofSetColor and ofClear
 * reach GL, and that the matrix stack and texture defaults hold. The GL tests use the fixture's
 * context: they clear to opaque blue, draw a small quad, read one pixel back and compare each
 * channel within one step of a value computed from the style. Parameterised rows carry their own
 * names, which gtest uses both for printing and as the test name suffix.
 */
#include "glContext.h"
#include "outputCapture.h"

#include "ofGLRenderer.h"
#include "ofAppRunner.h"
#include "ofGraphics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cmath>
#include <functional>
#include <string>

namespace {

struct StyleSetting {
    ofColor color;
    ofBlendMode mode;
};

// Sets colour and blend mode through the public calls, so the renderer's style records both just
// as a push would save them.
void apply(const StyleSetting& s) {
    ofSetColor(s.color.r, s.color.g, s.color.b, s.color.a);
    ofEnableBlendMode(s.mode);
}

// Draws one quad over pixel (0, 0) in the current style onto opaque blue and reads what GL made of it.
GLPixel drawOverBlue() {
    ofGLRenderer& renderer = *ofGetGLRenderer();
    ofStyle style = renderer.getStyle();
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glBegin(GL_QUADS);
    glVertex2f(0, 0);
    glVertex2f(4, 0);
    glVertex2f(4, 4);
    glVertex2f(0, 4);
    glEnd();
    // Clearing and drawing straight through GL must leave the renderer's recorded style untouched,
    // so the pixel read still reflects the style under test.
    EXPECT_EQ(renderer.getStyle(), style);
    // Reads pixel (1, 1), well inside the 4 by 4 quad, so rasterisation rules at the quad's edges
    // cannot leave it blue.
    return readPixelTopDown(1, 1);
}

// Source over destination (0, 0, 1, 1) with the factors (source alpha, 1 - source alpha), added;
// the same factors apply to the alpha channel.
GLPixel expectedOverBlue(const StyleSetting& s) {
    float r = s.color.r / 255, g = s.color.g / 255, b = s.color.b / 255, a = s.color.a / 255;
    // Only alpha blending mixes the source with the blue; any other mode is expected to write the
    // source channels unmixed.
    if (s.mode == OF_BLENDMODE_ALPHA) {
        r = r * a;
        g = g * a;
        // Blue is the only colour channel the destination adds to, by (1 - a) times its value of
        // 1; alpha gets the same weight because the destination alpha is also 1.
        b = b * a + (1 - a);
        a = a * a + (1 - a);
    }
    // Maps a 0..1 channel back to a byte rounded to the nearest step, so 0.5 becomes 128.
    auto byte = [](float v) { return int(std::lround(v * 255)); };
    return {byte(r), byte(g), byte(b), byte(a)};
}

// Allows one step either way per channel, since blending and rounding in GL may land on the
// neighbouring byte.
void expectNear(const GLPixel& actual, const GLPixel& expected) {
    EXPECT_NEAR(actual.r, expected.r, 1);
    EXPECT_NEAR(actual.g, expected.g, 1);
    EXPECT_NEAR(actual.b, expected.b, 1);
    EXPECT_NEAR(actual.a, expected.a, 1);
}

struct PushPopCase {
    const char* name;
    StyleSetting outer;
    StyleSetting inner;
};

const PushPopCase pushPopCases[] = {
    {"AlphaBlendingAroundNone", {{255, 0, 0, 128}, OF_BLENDMODE_ALPHA}, {{0, 255, 0, 255}, OF_BLENDMODE_DISABLED}},
    {"NoBlendingAroundAlpha", {{0, 255, 0, 255}, OF_BLENDMODE_DISABLED}, {{255, 0, 0, 128}, OF_BLENDMODE_ALPHA}},
    {"ColourOnly", {{30, 60, 90, 200}, OF_BLENDMODE_ALPHA}, {{200, 100, 50, 100}, OF_BLENDMODE_ALPHA}},
};

// Lets gtest print a failing row by its name instead of its raw bytes.
void PrintTo(const PushPopCase& row, std::ostream* os) { *os << row.name; }

class StylePushPopTest : public GLContextTest, public ::testing::WithParamInterface<PushPopCase> {};

TEST_P(StylePushPopTest, PopRestoresColourAndBlendMode) {
    const PushPopCase& row = GetParam();
    apply(row.outer);
    ofPushStyle();
    apply(row.inner);
    // Confirms the inner style is really in force before popping, so the later draw shows the pop
    // changed GL state back.
    expectNear(drawOverBlue(), expectedOverBlue(row.inner));

    ofPopStyle();

    EXPECT_EQ(ofGetStyle().color, row.outer.color);
    EXPECT_EQ(ofGetStyle().blendingMode, row.outer.mode);
    // The pop must restore the GL state the style drives as well as the recorded style.
    expectNear(drawOverBlue(), expectedOverBlue(row.outer));
}

// Row names become the suffix of each test's name, so they must stay unique and made only of
// letters, digits and underscores.
std::string pushPopName(const ::testing::TestParamInfo<PushPopCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Styles, StylePushPopTest, ::testing::ValuesIn(pushPopCases), pushPopName);

using StyleTest = GLContextTest;

TEST_F(StyleTest, NestedPopsRestoreInReverseOrder) {
    // Pushes greys 10, 20 and 30 in turn; the 99 set afterwards is never saved, so the pops must
    // give 30, then 20, then 10.
    for (int level = 1; level <= 3; ++level) {
        ofSetColor(float(level * 10));
        ofPushStyle();
    }
    ofSetColor(99);
    for (int level = 3; level >= 1; --level) {
        ofPopStyle();
        EXPECT_EQ(ofGetStyle().color, (ofColor{float(level * 10), float(level * 10), float(level * 10), 255}));
    }
}

TEST_F(StyleTest, ThirtyThirdPushDropsTheOldestWithOneWarning) {
    OutputCapture capture;
    // Before push k the colour's red is k: push k saves red k.
    for (int k = 1; k <= 32; ++k) {
        ofSetColor(float(k), 0, 0);
        ofPushStyle();
    }
    // Takes everything printed during the first 32 pushes here, so the warning can be pinned on
    // the thirty-third push alone.
    OutputCapture::Text quiet = capture.take();
    OutputCapture capture33;
    ofSetColor(33, 0, 0);
    ofPushStyle();
    OutputCapture::Text warned = capture33.take();

    EXPECT_EQ(quiet.out + quiet.err, "");
    EXPECT_EQ(warned.out,
              "[warning] ofGraphics: ofPushStyle(): maximum number of style pushes (32) reached, "
              "did you forget to pop somewhere?\n");
    EXPECT_EQ(warned.err, "");
    // The stack stays at its limit: the oldest entry, red 1, is dropped to make room for red 33.
    EXPECT_EQ(ofGetGLRenderer()->getStyleDepth(), 32u);

    ofSetColor(34, 0, 0);
    // Pops give 33 down to 2, which is 32 values for 32 saved entries; 34 was never saved.
    for (int k = 33; k >= 2; --k) {
        ofPopStyle();
        EXPECT_EQ(ofGetStyle().color.r, float(k));
    }
    // The style saved by the first push is gone: one more pop finds nothing to restore.
    ofPopStyle();
    // Popping an empty stack leaves the colour as the last pop set it.
    EXPECT_EQ(ofGetStyle().color.r, 2);
}

struct ColourCase {
    const char* name;
    std::function<void()> set;
    ofColor expected;
};

const ColourCase colourCases[] = {
    {"RedGreenBlueAlpha", [] { ofSetColor(255, 128, 0, 64); }, {255, 128, 0, 64}},
    {"RedGreenBlueOpaque", [] { ofSetColor(1, 2, 3); }, {1, 2, 3, 255}},
    {"Grey", [] { ofSetColor(51); }, {51, 51, 51, 255}},
};

void PrintTo(const ColourCase& row, std::ostream* os) { *os << row.name; }

class SetColourTest : public GLContextTest, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(SetColourTest, SetsTheStyleAndTheGLColour) {
    // Blending is off, so the drawn pixel should be the set colour whatever its alpha.
    ofDisableBlendMode();
    GetParam().set();
    const ofColor& c = GetParam().expected;
    EXPECT_EQ(ofGetStyle().color, c);
    expectNear(drawOverBlue(), expectedOverBlue({c, OF_BLENDMODE_DISABLED}));
}

std::string colourName(const ::testing::TestParamInfo<ColourCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Calls, SetColourTest, ::testing::ValuesIn(colourCases), colourName);

struct ClearCase {
    const char* name;
    std::function<void()> clear;
    GLPixel expected;
};

const ClearCase clearCases[] = {
    {"RedGreenBlueAlpha", [] { ofClear(255, 0, 51, 102); }, {255, 0, 51, 102}},
    {"BrightnessAlpha", [] { ofClear(128, 255); }, {128, 128, 128, 255}},
};

void PrintTo(const ClearCase& row, std::ostream* os) { *os << row.name; }

class ClearTest : public GLContextTest, public ::testing::WithParamInterface<ClearCase> {};

TEST_P(ClearTest, ClearsColourAndDepthOfTheWholeTarget) {
    // Fills the depth buffer with 0.25 and then puts the clear depth back to 1, so a depth of 1
    // afterwards can only come from ofClear clearing depth.
    glClearDepth(0.25);
    glClear(GL_DEPTH_BUFFER_BIT);
    glClearDepth(1);

    GetParam().clear();

    // Checks opposite corners of the target, so a clear limited to part of it would miss one of
    // them.
    for (auto [x, y] : {std::pair{0, 0}, std::pair{windowWidth - 1, windowHeight - 1}}) {
        EXPECT_EQ(readPixelTopDown(x, y), GetParam().expected) << x << ", " << y;
    }
    float depth = 0;
    glReadPixels(0, 0, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_EQ(depth, 1.0f);
}

std::string clearName(const ::testing::TestParamInfo<ClearCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Calls, ClearTest, ::testing::ValuesIn(clearCases), clearName);

TEST_F(StyleTest, MatrixPopRestoresTheModelView) {
    auto modelView = [] {
        std::array<float, 16> m{};
        glGetFloatv(GL_MODELVIEW_MATRIX, m.data());
        return m;
    };
    auto before = modelView();
    ofPushMatrix();
    glTranslatef(10, 20, 0);
    // An ASSERT, so the restore check cannot pass trivially when the translation changed nothing.
    ASSERT_NE(modelView(), before);
    ofPopMatrix();
    EXPECT_EQ(modelView(), before);
}

TEST_F(StyleTest, ArbTexIsOnUntilDisabled) {
    EXPECT_TRUE(ofGetUsingArbTex());
    ofDisableArbTex();
    EXPECT_FALSE(ofGetUsingArbTex());
}

TEST_F(StyleTest, FixedFunctionRendererOnAnOpenGL21Context) {
    EXPECT_FALSE(ofIsGLProgrammableRenderer());
    int major = 0, minor = 0;
    // sscanf returns 2 only when both numbers were parsed; for a version string starting "2.1",
    // major times ten plus minor is 21.
    ASSERT_EQ(std::sscanf(reinterpret_cast<const char*>(glGetString(GL_VERSION)), "%d.%d", &major, &minor), 2);
    EXPECT_GE(major * 10 + minor, 21);
    // Immediate mode and the matrix stacks exist only outside a core profile.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glBegin(GL_POINTS);
    glVertex2f(0, 0);
    glEnd();
    // glGetError reports any of the calls above that a core profile would refuse.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace
