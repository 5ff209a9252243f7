// The frame schedule, rendered: every pass is given a stamp program, so each image records which
// pass made it, the time it saw, and (column by column) the images upstream of it.
#include "ofApp.h"
#include "ofAppRunner.h"
#include "ofGraphics.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

constexpr int columns = 8;

// Column 0 holds (id * 1000 + the time seen, resolution); column k holds column k - 1 of "tex0",
// so column k names the image k steps upstream. Allocation black reads as 0.
std::string stampProgram(int id, bool readsInput) {
    std::string text = "uniform float time; uniform vec3 mouse; uniform vec2 resolution;";
    if (readsInput) {
        text += "uniform sampler2D tex0;";
    }
    text += "void main() { float k = floor(gl_FragCoord.x);"
            "if (k < 0.5) { gl_FragColor = vec4(" +
            std::to_string(id) +
            ".0 * 1000.0 + floor(time + 0.5), resolution, 1.0); }";
    if (readsInput) {
        text += "else { gl_FragColor = texture2D(tex0, vec2((k - 0.5) / 1920.0, 0.5 / 1080.0)); } }";
    } else {
        text += "else { gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0); } }";
    }
    return text;
}

// The first columns of row 0 of a texture, as floats.
std::array<std::array<float, 4>, columns> readRow(const ofTexture& texture) {
    std::array<std::array<float, 4>, columns> row{};
    GLuint reader = 0;
    glGenFramebuffers(1, &reader);
    glBindFramebuffer(GL_FRAMEBUFFER, reader);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.getTextureData().textureID, 0);
    glReadPixels(0, 0, columns, 1, GL_RGBA, GL_FLOAT, row.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &reader);
    return row;
}

enum Pass { A, B, C, D, P, F, passCount };

class StampApp : public ofApp {
public:
    ofxFXObject& pass(int index) {
        ofxFXObject* passes[] = {&turingPatternA, &turingPatternB, &turingPatternC,
                                 &turingPatternD, &turingPattern,  &frontSide};
        return *passes[index];
    }

    void setup() override {
        ofApp::setup();
        for (int i = 0; i < passCount; ++i) {
            pass(i).setShaderSources(stampProgram(i + 1, i != A), "");
        }
    }
};

// What a frame leaves: each pass's destination (second iteration) and other framebuffer (first).
struct FrameImages {
    std::array<std::array<std::array<float, 4>, columns>, passCount> second;
    std::array<std::array<std::array<float, 4>, columns>, passCount> first;
    std::array<GLuint, passCount> destination;
};

float code(int pass, int time) { return float((pass + 1) * 1000 + time); }

// The image a pass renders in an iteration of frame m sees the time the second iteration set:
// that of frame m itself in the second iteration, of frame m - 1 in the first (0 before frame 1).
float firstOf(int pass, int frame) { return code(pass, frame - 1); }
float secondOf(int pass, int frame) { return code(pass, frame); }

class ScheduleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ofSetupOpenGL(1920, 1080, OF_WINDOW);
        app = new StampApp();
        app->setup();
        for (int i = 0; i < passCount; ++i) {
            allocatedDestination[i] = app->pass(i).getTexture().getTextureData().textureID;
        }
        for (int frame = 1; frame <= 7; ++frame) {
            ofFreezeElapsedTime(frame);
            app->update();
            FrameImages images;
            for (int i = 0; i < passCount; ++i) {
                ofxFXObject& pass = app->pass(i);
                images.destination[i] = pass.getTexture().getTextureData().textureID;
                images.second[i] = readRow(pass.getTexture());
                // Two swaps bring the pair back; in between the destination is the other framebuffer.
                pass.swap();
                images.first[i] = readRow(pass.getTexture());
                pass.swap();
            }
            frames.push_back(images);
        }
    }

    static void TearDownTestSuite() {
        delete app;
        app = nullptr;
    }

    // Images of frame n (1-based).
    static const FrameImages& frame(int n) { return frames[std::size_t(n - 1)]; }

    static StampApp* app;
    static std::vector<FrameImages> frames;
    static std::array<GLuint, passCount> allocatedDestination;
};

StampApp* ScheduleTest::app = nullptr;
std::vector<FrameImages> ScheduleTest::frames;
std::array<GLuint, passCount> ScheduleTest::allocatedDestination{};

TEST_F(ScheduleTest, EachReaderGetsTheImageOneIterationOld) {
    for (int n = 1; n <= 7; ++n) {
        for (int reader = B; reader < passCount; ++reader) {
            int upstream = reader - 1;
            float inSecond = frame(n).second[reader][1][0];
            float expectedSecond = n == 1 ? 0.f : firstOf(upstream, n);
            EXPECT_EQ(inSecond, expectedSecond) << "frame " << n << " reader " << reader << " second iteration";
            // Frame 1 renders into the same framebuffer twice, so only later first iterations remain.
            if (n >= 2) {
                float inFirst = frame(n).first[reader][1][0];
                float expectedFirst = n == 2 ? 0.f : firstOf(upstream, n - 1);
                EXPECT_EQ(inFirst, expectedFirst) << "frame " << n << " reader " << reader << " first iteration";
            }
        }
    }
}

TEST_F(ScheduleTest, WindowImageIsMadeOfTheChainOneFrameOlderPerStep) {
    for (int n = 1; n <= 7; ++n) {
        const auto& shown = frame(n).second[F];
        EXPECT_EQ(shown[0][0], secondOf(F, n)) << "frame " << n;
        EXPECT_EQ(shown[1][0], n >= 2 ? firstOf(P, n) : 0.f) << "frame " << n;
        // Upstream of the finishing pass, each step is the first iteration of one frame earlier.
        for (int step = 2; step <= 5; ++step) {
            int pass = P - (step - 1);
            int madeIn = n - (step - 1);
            float expected = n >= step + 1 ? firstOf(pass, madeIn) : 0.f;
            EXPECT_EQ(shown[std::size_t(step)][0], expected) << "frame " << n << " column " << step;
        }
        EXPECT_EQ(shown[6][0], 0.f) << "nothing lies upstream of the generator";
    }
}

TEST_F(ScheduleTest, UniformsOfTheSecondIterationCarryIntoTheNextFrame) {
    for (int i = 0; i < passCount; ++i) {
        // After frame 1 the other framebuffer is still the allocation's opaque black.
        EXPECT_EQ(frame(1).first[i][0], (std::array<float, 4>{0, 0, 0, 1}));
        for (int n = 1; n <= 7; ++n) {
            EXPECT_EQ(frame(n).second[i][0][0], secondOf(i, n));
            EXPECT_EQ(frame(n).second[i][0][1], 1920.f);
            EXPECT_EQ(frame(n).second[i][0][2], 1080.f);
            if (n >= 2) {
                EXPECT_EQ(frame(n).first[i][0][0], firstOf(i, n));
                EXPECT_EQ(frame(n).first[i][0][1], 1920.f);
                EXPECT_EQ(frame(n).first[i][0][2], 1080.f);
            }
        }
    }
}

TEST_F(ScheduleTest, DestinationAlternatesWithThreeSwapsPerFrame) {
    for (int i = 0; i < passCount; ++i) {
        // Allocation leaves the destination on the second framebuffer; odd frames end there too.
        for (int n = 1; n <= 7; ++n) {
            if (n % 2 == 1) {
                EXPECT_EQ(frame(n).destination[i], allocatedDestination[i]) << "frame " << n;
            } else {
                EXPECT_NE(frame(n).destination[i], allocatedDestination[i]) << "frame " << n;
            }
        }
    }
}

TEST_F(ScheduleTest, LeavesNoGLError) { EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)); }

} // namespace
