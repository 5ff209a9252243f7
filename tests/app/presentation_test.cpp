// What the window shows of the last pass: one texel per window pixel, row 0 on top, each colour
// channel clamp(c, 0, 1) x clamp(a, 0, 1) over the black background, nothing past 1920 x 1080.
#include "floatImage.h"
#include "ofApp.h"
#include "ofAppRunner.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Bands of columns with known colours; the first row is marked green.
const char* const bandsProgram =
    "uniform float time; uniform vec3 mouse; uniform vec2 resolution; uniform sampler2D tex0;"
    "void main() { vec2 p = gl_FragCoord.xy;"
    "if (p.y < 1.0) { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }"
    "else if (p.x < 100.0) { gl_FragColor = vec4(1.7, 0.5, -0.3, 1.2); }"
    "else if (p.x < 200.0) { gl_FragColor = vec4(0.5, 0.5, 0.5, 0.8); }"
    "else if (p.x < 300.0) { gl_FragColor = vec4(1.0, 1.0, 1.0, 0.0); }"
    "else if (p.x < 400.0) { gl_FragColor = vec4(1.0, 1.0, 1.0, -0.5); }"
    "else { gl_FragColor = vec4(0.25, 0.5, 1.0, 1.0); } }";

struct Shown {
    int windowWidth = 0;
    int windowHeight = 0;
    FloatImage pixels;
};

// Runs the program's own main loop for a few frames with the bands in the last pass, then keeps
// the window's back buffer as the draw handler left it.
class BandsApp : public ofApp {
public:
    BandsApp(Shown& shown, int windowWidth, int windowHeight)
        : shown(shown), resizeTo{windowWidth, windowHeight} {}

    void setup() override {
        ofApp::setup();
        frontSide.setShaderSources(bandsProgram, "");
    }

    void draw() override {
        ofApp::draw();
        if (++frames < 2) {
            glfwSetWindowSize(glfwGetCurrentContext(), resizeTo[0], resizeTo[1]);
            return;
        }
        glfwGetFramebufferSize(glfwGetCurrentContext(), &shown.windowWidth, &shown.windowHeight);
        shown.pixels = readWindowTopDown(shown.windowWidth, shown.windowHeight);
        glfwSetWindowShouldClose(glfwGetCurrentContext(), GLFW_TRUE);
    }

private:
    Shown& shown;
    int resizeTo[2];
    int frames = 0;
};

Shown runBands(int windowWidth, int windowHeight) {
    Shown shown;
    ofSetupOpenGL(1920, 1080, OF_WINDOW);
    ofRunApp(new BandsApp(shown, windowWidth, windowHeight));
    return shown;
}

struct Expected {
    int x;
    int y;
    float r, g, b;
};

void expectPixels(const Shown& shown, const std::vector<Expected>& cases) {
    for (const Expected& e : cases) {
        const RGBAf& p = shown.pixels.at(e.x, e.y);
        // The window keeps 8 bits per channel.
        EXPECT_NEAR(p.r, e.r, 1.5 / 255) << "at " << e.x << ", " << e.y;
        EXPECT_NEAR(p.g, e.g, 1.5 / 255) << "at " << e.x << ", " << e.y;
        EXPECT_NEAR(p.b, e.b, 1.5 / 255) << "at " << e.x << ", " << e.y;
    }
}

TEST(Presentation, ClampsColourAndAlphaAndPutsRowZeroOnTop) {
    Shown shown = runBands(1920, 1080);
    ASSERT_EQ(shown.windowWidth, 1920);
    ASSERT_EQ(shown.windowHeight, 1080);
    expectPixels(shown, {
                            {50, 0, 0, 1, 0},           // row 0 lands on the top row
                            {1919, 0, 0, 1, 0},
                            {50, 500, 1, 0.5f, 0},      // 1.7, 0.5 and -0.3 with alpha 1.2
                            {150, 500, 0.4f, 0.4f, 0.4f}, // 0.5 with alpha 0.8
                            {250, 500, 0, 0, 0},        // alpha 0
                            {350, 500, 0, 0, 0},        // alpha below 0
                            {1919, 1079, 0.25f, 0.5f, 1}, // the last pixel, unscaled
                        });
}

TEST(Presentation, LargerWindowIsBlackPastTheImage) {
    Shown shown = runBands(2200, 1300);
    ASSERT_EQ(shown.windowWidth, 2200);
    ASSERT_EQ(shown.windowHeight, 1300);
    expectPixels(shown, {
                            {50, 0, 0, 1, 0},
                            {1919, 1079, 0.25f, 0.5f, 1},
                            {1920, 500, 0, 0, 0},
                            {2199, 0, 0, 0, 0},
                            {500, 1080, 0, 0, 0},
                            {2199, 1299, 0, 0, 0},
                        });
}

TEST(Presentation, SmallerWindowShowsTheTopLeftUnscaled) {
    Shown shown = runBands(800, 600);
    ASSERT_EQ(shown.windowWidth, 800);
    ASSERT_EQ(shown.windowHeight, 600);
    expectPixels(shown, {
                            {50, 0, 0, 1, 0},
                            {150, 500, 0.4f, 0.4f, 0.4f},
                            {799, 599, 0.25f, 0.5f, 1},
                        });
}

} // namespace
