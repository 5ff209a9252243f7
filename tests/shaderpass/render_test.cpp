#include "childProcess.h"
#include "floatImage.h"
#include "glContext.h"
#include "glState.h"
#include "outputCapture.h"
#include "xServer.h"

#include "ofAppGLFWWindow.h"
#include "ofAppRunner.h"
#include "ofGLRenderer.h"
#include "ofGraphics.h"
#include "ofImage.h"
#include "ofxFXObject.h"

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>


namespace {

constexpr int rgba32f = 34836;

// Writes this iteration's stamp and the red and green of "backbuffer" under the pixel, alpha one half,
// so that each image tells which iteration made it and which image it read.
const char* const stampFromBackbuffer =
    "uniform sampler2D backbuffer; uniform vec2 resolution; uniform float stamp;"
    "void main() { vec4 back = texture2D(backbuffer, gl_FragCoord.xy / resolution);"
    " gl_FragColor = vec4(stamp, back.r, back.g, 0.5); }";

// The same without any input name: its sampler keeps its default unit 0.
const char* const stampFromUnitZero =
    "uniform sampler2D unitZero; uniform vec2 resolution; uniform float stamp;"
    "void main() { vec4 back = texture2D(unitZero, gl_FragCoord.xy / resolution);"
    " gl_FragColor = vec4(stamp, back.r, back.g, 0.5); }";

// A pass with its fields open to the tests. Its hook sends "stamp", counting iterations from 1, and
// notes the state in which it runs; allocations and rebuilds are counted on their way through.
class RenderPass : public ofxFXObject {
public:
    using ofxFXObject::allocate;
    using ofxFXObject::height;
    using ofxFXObject::nTextures;
    using ofxFXObject::passes;
    using ofxFXObject::pingPong;
    using ofxFXObject::shader;
    using ofxFXObject::textureBegun;
    using ofxFXObject::textures;
    using ofxFXObject::width;

    explicit RenderPass(std::string fragment) {
        fragmentShader = std::move(fragment);
        internalFormat = rgba32f;
    }

    bool allocate(int w, int h) override {
        allocations.push_back({w, h});
        return ofxFXObject::allocate(w, h);
    }

    bool rebuildShader() override {
        ++rebuilds;
        return ofxFXObject::rebuildShader();
    }

    void setExtraUniforms() override {
        ++stamp;
        shader.setUniform1f("stamp", float(stamp));
        if (overridesStandardUniforms) {
            shader.setUniform1f("time", -1);
            shader.setUniform2f("size", -2, -3);
            shader.setUniform2f("resolution", -4, -5);
            shader.setUniform2f("mouse", -6, -7);
        }
        GLint framebuffer = 0;
        GLint program = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        bool destinationBegun = GLuint(framebuffer) == pingPong.dst->getId();
        bool shaderBound = GLuint(program) == shader.getProgram();
        bool blendingOff = !glIsEnabled(GL_BLEND);
        hookInPlace = hookInPlace && destinationBegun && shaderBound && blendingOff;
    }

    struct Size {
        int width;
        int height;
        bool operator==(const Size&) const = default;
    };
    friend void PrintTo(const Size& size, std::ostream* out) { *out << size.width << "x" << size.height; }
    std::vector<Size> allocations;
    int rebuilds = 0;
    int stamp = 0;
    bool hookInPlace = true;
    bool overridesStandardUniforms = false;
};

std::size_t styleDepth() { return ofGetGLRenderer()->getStyleDepth(); }

GLint integerState(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// Fills input framebuffer n through the pass's own bracket: a clear inside it is all that lands there.
void fillInput(RenderPass& pass, int n, RGBAf colour) {
    pass.beginTexture(n);
    ofClear(colour.r * 255.f, colour.g * 255.f, colour.b * 255.f, colour.a * 255.f);
    pass.endTexture(n);
}

void fill(ofFbo& fbo, RGBAf colour) {
    fbo.begin();
    ofClear(colour.r * 255.f, colour.g * 255.f, colour.b * 255.f, colour.a * 255.f);
    fbo.end();
}

const RGBAf black{0, 0, 0, 1};
const RGBAf transparent{0, 0, 0, 0};
// What input framebuffer 0 holds in the render tests.
const RGBAf marker{0.5f, 0.25f, 0, 1};

// An image of the stamp program: its stamp and the red and green that it read.
RGBAf stamped(float stamp, float readRed, float readGreen) { return {stamp, readRed, readGreen, 0.5f}; }

class RenderTest : public ::testing::Test {
protected:
    // The window opens on an X server of the process's own: the pointer tests move the server's one
    // pointer, whose events a window of another test could take on a shared screen. The server
    // stays until the process ends, after the window has closed.
    static void SetUpTestSuite() {
        if (!ofGetGLRenderer()) {
            static XvfbServer screen(1920, 1080);
            ASSERT_TRUE(screen.running());
            setenv("DISPLAY", screen.display().c_str(), 1);
        }
        openGLContext(1920, 1080);
        ofDisableArbTex();
    }
};

// ---------------------------------------------------------------------------------------------------
// The pair after update: iteration 0 reads input 0 (or the source when there is none), each later
// iteration the image of the one before, and the swaps settle where getTexture finds the last image.

struct UpdateCase {
    const char* name;
    const char* fragment;
    std::vector<int> passesPerCall;  // consecutive calls right after an allocation
    RGBAf destination;               // what getTexture holds after the last call
    RGBAf source;
};

void PrintTo(const UpdateCase& row, std::ostream* out) { *out << row.name; }

class UpdateSequence : public RenderTest, public ::testing::WithParamInterface<UpdateCase> {};

TEST_P(UpdateSequence, LeavesTheStampedImagesWhereTheSwapsPutThem) {
    const UpdateCase& row = GetParam();
    RenderPass pass(row.fragment);
    pass.allocate(64, 32);
    if (pass.nTextures > 0) {
        fillInput(pass, 0, marker);
    }
    // The caller's style, with blending on: none of it may reach the iterations or survive the call.
    ofSetColor(200, 100, 50, 128);
    ofEnableBlendMode(OF_BLENDMODE_ALPHA);
    const ofStyle before = ofGetStyle();
    const std::size_t depth = styleDepth();

    int iterations = 0;
    for (int passes : row.passesPerCall) {
        pass.passes = passes;
        pass.update();
        iterations += passes > 0 ? passes : 0;
        EXPECT_FALSE(pass.textureBegun);
        EXPECT_EQ(styleDepth(), depth);
        EXPECT_EQ(integerState(GL_FRAMEBUFFER_BINDING), 0);
        EXPECT_EQ(integerState(GL_CURRENT_PROGRAM), 0);
    }

    EXPECT_TRUE(allPixelsNear(readTexture(pass.getTexture()), row.destination)) << "destination";
    EXPECT_TRUE(allPixelsNear(readTexture(pass.pingPong.src->getTexture()), row.source)) << "source";
    EXPECT_EQ(pass.stamp, iterations);
    EXPECT_TRUE(pass.hookInPlace) << "the hook runs with the destination begun, the shader bound, blending off";
    int swaps = 0;
    for (int passes : row.passesPerCall) {
        swaps += (passes > 0 ? passes : 0) + 1;
    }
    EXPECT_EQ(pass.pingPong.swapCount, swaps);
    EXPECT_EQ(ofGetStyle(), before);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
}

// Worked out with the swap rule: the first swap after an allocation keeps source and destination,
// every later one exchanges them. Input 0 holds (0.5, 0.25); the allocation left both opaque black.
const UpdateCase updateCases[] = {
    {"NoPassesFirst", stampFromBackbuffer, {0}, black, black},
    {"NoPassesTwice", stampFromBackbuffer, {0, 0}, black, black},
    {"NoPassesAfterOne", stampFromBackbuffer, {1, 0}, stamped(1, 0.5f, 0.25f), black},
    {"OneAfterNoPasses", stampFromBackbuffer, {0, 1}, stamped(1, 0.5f, 0.25f), black},
    {"OnePassFirst", stampFromBackbuffer, {1}, black, stamped(1, 0.5f, 0.25f)},
    {"OnePassSecond", stampFromBackbuffer, {1, 1}, stamped(2, 0.5f, 0.25f), stamped(1, 0.5f, 0.25f)},
    {"OnePassThird", stampFromBackbuffer, {1, 1, 1}, stamped(3, 0.5f, 0.25f), stamped(1, 0.5f, 0.25f)},
    {"TwoPassesFirst", stampFromBackbuffer, {2}, stamped(2, 0, 0), black},
    {"TwoPassesSecond", stampFromBackbuffer, {2, 2}, stamped(4, 3, 0.5f), stamped(3, 0.5f, 0.25f)},
    {"ThreePassesFirst", stampFromBackbuffer, {3}, stamped(3, 2, 0), stamped(2, 0, 0)},
    {"ThreePassesSecond", stampFromBackbuffer, {3, 3}, stamped(6, 5, 4), stamped(5, 4, 0.5f)},
    {"ThreePassesAfterOne", stampFromBackbuffer, {1, 3}, stamped(4, 3, 2), stamped(3, 2, 0.5f)},
    {"NoInputOnePassFirst", stampFromUnitZero, {1}, black, stamped(1, 0, 0)},
    {"NoInputOnePassSecond", stampFromUnitZero, {1, 1}, stamped(2, 1, 0), stamped(1, 0, 0)},
    {"NoInputThreePassesSecond", stampFromUnitZero, {3, 3}, stamped(6, 5, 4), stamped(5, 4, 2)},
};

INSTANTIATE_TEST_SUITE_P(Passes, UpdateSequence, ::testing::ValuesIn(updateCases),
                         [](const ::testing::TestParamInfo<UpdateCase>& info) { return std::string(info.param.name); });

// Each iteration clears its destination to opaque black: where the program discards, that is all there is.
TEST_F(RenderTest, EveryIterationStartsFromOpaqueBlack) {
    RenderPass pass("uniform float stamp; void main() { if (gl_FragCoord.x < 32.0 && stamp > 2.0) discard;"
                    " gl_FragColor = vec4(stamp, 0.0, 0.0, 0.5); }");
    pass.allocate(64, 32);
    pass.passes = 2;
    pass.update();
    pass.update();
    // The second call's first iteration (stamp 3) renders into the framebuffer that holds the first
    // call's image, discarding its left half; it lies in the source afterwards.
    FloatImage texels = readTexture(pass.pingPong.src->getTexture());
    ASSERT_EQ(texels.size(), std::size_t(64 * 32));
    for (std::size_t i : {std::size_t(0), std::size_t(31), std::size_t(64 * 31 + 20)}) {
        EXPECT_FLOAT_EQ(texels.pixels[i].r, 0.f) << i;
        EXPECT_FLOAT_EQ(texels.pixels[i].a, 1.f) << i;
    }
    EXPECT_FLOAT_EQ(texels.pixels[32].r, 3.f);
    EXPECT_FLOAT_EQ(texels.pixels[64 * 32 - 1].r, 3.f);
}

// The hook comes after "time", "size", "resolution" and "mouse", so what it sends is what the program sees.
TEST_F(RenderTest, TheHookRunsAfterTheStandardUniforms) {
    RenderPass pass("uniform float time; uniform vec2 size; uniform vec2 resolution; uniform vec2 mouse;"
                    "void main() { gl_FragColor = vec4(time, size.y, resolution.x, mouse.y); }");
    pass.overridesStandardUniforms = true;
    pass.allocate(64, 32);
    pass.passes = 2;
    pass.update();
    EXPECT_TRUE(allPixelsNear(readTexture(pass.getTexture()), {-1, -3, -4, -7}));
}

TEST_F(RenderTest, NegativePassesRenderNothingAndSwapOnce) {
    RenderPass pass(stampFromBackbuffer);
    pass.allocate(64, 32);
    pass.passes = -2;
    pass.update();
    EXPECT_EQ(pass.stamp, 0);
    EXPECT_EQ(pass.pingPong.swapCount, 1);
    EXPECT_TRUE(allPixelsNear(readTexture(pass.getTexture()), black));
}

// ---------------------------------------------------------------------------------------------------
// The uniforms of an iteration.

// Input n holds red (n + 1) / 8. The output shows "backbuffer", "tex0" and "tex1" side by side.
const char* const samplersFragment =
    "uniform sampler2D backbuffer; uniform sampler2D tex0; uniform sampler2D tex1;"
    "uniform vec2 resolution; uniform float stamp;"
    "void main() { vec2 p = gl_FragCoord.xy / resolution;"
    " gl_FragColor = vec4(stamp, texture2D(backbuffer, p).r, texture2D(tex0, p).r, texture2D(tex1, p).r); }";

TEST_F(RenderTest, BackbufferIsInputZeroFirstThenThePreviousIterationWhileTexNStaysInputN) {
    RenderPass pass(samplersFragment);
    pass.allocate(64, 32);
    ASSERT_EQ(pass.nTextures, 2);
    fillInput(pass, 0, {0.125f, 0, 0, 1});
    fillInput(pass, 1, {0.25f, 0, 0, 1});

    pass.passes = 1;
    pass.update();
    // Iteration 0: "backbuffer" and "tex0" both carry input 0.
    EXPECT_TRUE(allPixelsNear(readTexture(pass.pingPong.src->getTexture()), {1, 0.125f, 0.125f, 0.25f}));

    pass.passes = 2;
    pass.update();
    // Iteration 1 reads iteration 0's image (stamp 2) as "backbuffer"; "tex0" is still input 0.
    EXPECT_TRUE(allPixelsNear(readTexture(pass.getTexture()), {3, 2, 0.125f, 0.25f}));
    EXPECT_TRUE(allPixelsNear(readTexture(pass.pingPong.src->getTexture()), {2, 0.125f, 0.125f, 0.25f}));

    // The units: "backbuffer" 0, "tex" N on N + 1.
    const GLuint program = pass.shader.getProgram();
    const std::pair<const char*, int> units[] = {{"backbuffer", 0}, {"tex0", 1}, {"tex1", 2}};
    for (auto [name, unit] : units) {
        GLint value = -1;
        glGetUniformiv(program, glGetUniformLocation(program, name), &value);
        EXPECT_EQ(value, unit) << name;
    }
}

struct UniformCase {
    const char* name;
    const char* expression;  // the vec4 written, from the declared uniforms
    int width;
    int height;
    RGBAf expected;
};

void PrintTo(const UniformCase& row, std::ostream* out) { *out << row.name; }

class UniformValues : public RenderTest, public ::testing::WithParamInterface<UniformCase> {};

TEST_P(UniformValues, ReachTheProgram) {
    const UniformCase& row = GetParam();
    std::string fragment =
        std::string("uniform sampler2D tex0; uniform sampler2D tex1; uniform vec2 size0; uniform vec2 size1;"
                    "uniform vec2 size; uniform vec2 resolution;"
                    "void main() { vec4 unused = texture2D(tex0, vec2(0.0)) + texture2D(tex1, vec2(0.0));"
                    " gl_FragColor = ") +
        row.expression + " + 0.0 * unused; }";
    RenderPass pass(fragment);
    pass.allocate(row.width, row.height);
    pass.passes = 2;
    pass.update();
    EXPECT_TRUE(allPixelsNear(readTexture(pass.getTexture()), row.expected));
}

const UniformCase uniformCases[] = {
    {"InputSizes", "vec4(size0, size1)", 64, 32, {64, 32, 64, 32}},
    {"PassSizeAndResolution", "vec4(size, resolution)", 64, 32, {64, 32, 64, 32}},
    {"TallPass", "vec4(size0, size)", 16, 40, {16, 40, 16, 40}},
};

INSTANTIATE_TEST_SUITE_P(Iteration, UniformValues, ::testing::ValuesIn(uniformCases),
                         [](const ::testing::TestParamInfo<UniformCase>& info) { return std::string(info.param.name); });

TEST_F(RenderTest, TimeIsTheElapsedTimeOfTheCall) {
    RenderPass pass("uniform float time; void main() { gl_FragColor = vec4(time, 0.0, 0.0, 1.0); }");
    pass.allocate(64, 32);
    pass.passes = 2;
    const float before = ofGetElapsedTimef();
    pass.update();
    const float after = ofGetElapsedTimef();
    FloatImage texels = readTexture(pass.getTexture());
    ASSERT_FALSE(texels.empty());
    EXPECT_GE(texels.pixels[0].r, before);
    EXPECT_LE(texels.pixels[0].r, after);
    EXPECT_GT(texels.pixels[0].r, 0.f);
}

// ---------------------------------------------------------------------------------------------------
// "mouse": the pointer's window position over the pass size, unclamped.

// Moves the pointer over the shown window and lets the toolkit see it; false when it never arrives.
bool movePointer(int x, int y) {
    GLFWwindow* window = ofGetWindowPtr()->getGLFWWindow();
    const std::vector<std::string> command = {"xdotool", "mousemove", "--window",
                                              std::to_string(glfwGetX11Window(window)), std::to_string(x),
                                              std::to_string(y)};
    // Repeated, since a move before the window is mapped reaches nobody.
    for (int round = 0; round < 20; ++round) {
        const ChildProcess::Result moved = runProgram(command);
        if (!moved.exited || moved.status != 0) {
            ADD_FAILURE() << "xdotool mousemove: " << moved.err;
            return false;
        }
        for (int attempt = 0; attempt < 25; ++attempt) {
            glfwPollEvents();
            if (ofGetMouseX() == x && ofGetMouseY() == y) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    return false;
}

struct MouseCase {
    const char* name;
    int width;
    int height;
    float x;
    float y;
};

void PrintTo(const MouseCase& row, std::ostream* out) { *out << row.name; }

class MouseUniform : public RenderTest, public ::testing::WithParamInterface<MouseCase> {};

TEST_P(MouseUniform, IsThePointerOverThePassSize) {
    const MouseCase& row = GetParam();
    GLFWwindow* window = ofGetWindowPtr()->getGLFWWindow();
    glfwShowWindow(window);
    // A first move elsewhere, so that the second one is a real motion whatever the pointer's start.
    ASSERT_TRUE(movePointer(100, 50));
    ASSERT_TRUE(movePointer(960, 540));

    RenderPass pass("uniform vec2 mouse; void main() { gl_FragColor = vec4(mouse, 0.0, 1.0); }");
    pass.allocate(row.width, row.height);
    pass.passes = 2;
    pass.update();
    EXPECT_TRUE(allPixelsNear(readTexture(pass.getTexture()), {row.x, row.y, 0, 1}));
}

const MouseCase mouseCases[] = {
    {"WindowSizedPass", 1920, 1080, 0.5f, 0.5f},
    {"SmallPassUnclamped", 64, 32, 15.f, 16.875f},
};

INSTANTIATE_TEST_SUITE_P(Pointer, MouseUniform, ::testing::ValuesIn(mouseCases),
                         [](const ::testing::TestParamInfo<MouseCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------------
// Colour and blend mode around update.

struct StyleCase {
    const char* name;
    ofBlendMode blend;
};

void PrintTo(const StyleCase& row, std::ostream* out) { *out << row.name; }

class StyleAroundUpdate : public RenderTest, public ::testing::WithParamInterface<StyleCase> {};

// A program that does not compile leaves the quad to the fixed-function pipeline, in the colour that
// update sets: the image shows opaque white and blending off, whatever the caller had.
TEST_P(StyleAroundUpdate, IsOpaqueWhiteUnblendedInsideAndTheCallersAfter) {
    RenderPass pass("void main() { gl_FragColor = notDeclared; }");
    {
        OutputCapture quiet(OutputCapture::Streams::errorOnly);
        pass.allocate(64, 32);
    }
    ofSetColor(255, 0, 0, 64);
    ofEnableBlendMode(GetParam().blend);
    const ofStyle before = ofGetStyle();

    pass.passes = 2;
    pass.update();
    EXPECT_TRUE(allPixelsNear(readTexture(pass.getTexture()), {1, 1, 1, 1}));

    EXPECT_EQ(ofGetStyle(), before);
    EXPECT_EQ(bool(glIsEnabled(GL_BLEND)), GetParam().blend == OF_BLENDMODE_ALPHA);
    GLfloat colour[4] = {};
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_FLOAT_EQ(colour[0], 1.f);
    EXPECT_FLOAT_EQ(colour[1], 0.f);
    EXPECT_FLOAT_EQ(colour[2], 0.f);
    EXPECT_FLOAT_EQ(colour[3], 64.f / 255.f);
}

const StyleCase styleCases[] = {{"BlendingOn", OF_BLENDMODE_ALPHA}, {"BlendingOff", OF_BLENDMODE_DISABLED}};

INSTANTIATE_TEST_SUITE_P(CallerStyle, StyleAroundUpdate, ::testing::ValuesIn(styleCases),
                         [](const ::testing::TestParamInfo<StyleCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------------
// beginTexture and endTexture.

TEST_F(RenderTest, BeginTextureMakesTheInputTheTargetClearedAndKeepsTheCallersStyle) {
    RenderPass pass("uniform sampler2D tex0; uniform sampler2D tex1; void main() { gl_FragColor = "
                    "texture2D(tex0, vec2(0.5)) + texture2D(tex1, vec2(0.5)); }");
    pass.allocate(64, 32);
    ASSERT_EQ(pass.nTextures, 2);
    fillInput(pass, 1, marker);
    ofSetColor(10, 20, 30, 40);
    ofEnableBlendMode(OF_BLENDMODE_ALPHA);
    const ofStyle before = ofGetStyle();
    const std::size_t depth = styleDepth();
    const GLint matrices = integerState(GL_MODELVIEW_STACK_DEPTH);

    pass.beginTexture(1);
    EXPECT_EQ(GLuint(integerState(GL_FRAMEBUFFER_BINDING)), pass.textures[1].getId());
    EXPECT_EQ(ofGetStyle(), before);
    EXPECT_TRUE(pass.textureBegun);
    pass.endTexture(1);

    EXPECT_TRUE(allPixelsNear(readTexture(pass.textures[1].getTexture()), transparent)) << "cleared by the begin";
    EXPECT_EQ(styleDepth(), depth);
    EXPECT_EQ(integerState(GL_MODELVIEW_STACK_DEPTH), matrices);
    EXPECT_EQ(integerState(GL_FRAMEBUFFER_BINDING), 0);
    EXPECT_EQ(ofGetStyle(), before);
    EXPECT_TRUE(pass.textureBegun) << "only update clears it";

    pass.update();
    EXPECT_FALSE(pass.textureBegun);
}

TEST_F(RenderTest, OutOfRangeInputNumbersDoNothingAndStayBalanced) {
    RenderPass pass("uniform sampler2D tex0; void main() { gl_FragColor = texture2D(tex0, vec2(0.5)); }");
    pass.allocate(64, 32);
    ASSERT_EQ(pass.nTextures, 1);
    fillInput(pass, 0, marker);
    pass.update();
    ASSERT_FALSE(pass.textureBegun);
    // One style of the caller's on the stack, so that a stray pop would show.
    ofPushStyle();
    const std::size_t depth = styleDepth();
    const GLint matrices = integerState(GL_MODELVIEW_STACK_DEPTH);

    for (int n : {-1, 1, 7, -100}) {
        pass.beginTexture(n);
        EXPECT_EQ(styleDepth(), depth) << n;
        EXPECT_EQ(integerState(GL_MODELVIEW_STACK_DEPTH), matrices) << n;
        EXPECT_EQ(integerState(GL_FRAMEBUFFER_BINDING), 0) << n;
        EXPECT_FALSE(pass.textureBegun) << n;
        pass.endTexture(n);
        EXPECT_EQ(styleDepth(), depth) << n;
        EXPECT_EQ(integerState(GL_MODELVIEW_STACK_DEPTH), matrices) << n;
    }
    ofPopStyle();
    EXPECT_TRUE(allPixelsNear(readTexture(pass.textures[0].getTexture()), marker));
}

// ---------------------------------------------------------------------------------------------------
// beginTexture without its endTexture, repeated: each call makes its input the target, however deep.

RGBAf levelColour(int level) { return {float(level) / 64.f, 1.f - float(level) / 64.f, 0.5f, 1}; }

class UnbalancedBeginTexture : public RenderTest, public ::testing::WithParamInterface<int> {};

TEST_P(UnbalancedBeginTexture, EachCallMakesItsInputTheTargetAndTheEndsUnwindInOrder) {
    const int depth = GetParam();
    RenderPass pass("uniform sampler2D tex0; uniform sampler2D tex1; void main() { gl_FragColor = "
                    "texture2D(tex0, vec2(0.5)) + texture2D(tex1, vec2(0.5)); }");
    pass.allocate(8, 4);
    ASSERT_EQ(pass.nTextures, 2);
    ofFbo outer;
    outer.allocate(5, 3, rgba32f);
    ASSERT_EQ(styleDepth(), 0u);
    const GLint modelviewDepth = integerState(GL_MODELVIEW_STACK_DEPTH);
    const GLint projectionDepth = integerState(GL_PROJECTION_STACK_DEPTH);
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // What the begins and ends write, caught call by call so that failures still reach the console.
    OutputCapture::Text log;
    auto logged = [&log](auto call) {
        OutputCapture capture;
        call();
        const OutputCapture::Text text = capture.take();
        log.out += text.out;
        log.err += text.err;
    };
    logged([&] { outer.begin(); });
    // What each level of nesting holds: its target, viewport, matrices and style.
    std::vector<GLStateSnapshot> levels{takeGLState()};
    // The calls alternate between the two inputs, so a begin that did not take would leave the drawing
    // in the other one.
    for (int k = 1; k <= depth; ++k) {
        const int n = (k - 1) % 2;
        logged([&] { pass.beginTexture(n); });
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "begin " << k;
        EXPECT_EQ(GLuint(integerState(GL_FRAMEBUFFER_BINDING)), pass.textures[n].getId()) << "begin " << k;
        const RGBAf colour = levelColour(k);
        ofSetColor(colour.r * 255.f, colour.g * 255.f, colour.b * 255.f, 255);
        pass.drawQuad(-1, -1);
        EXPECT_TRUE(allPixelsNear(readTexture(pass.textures[n].getTexture()), colour)) << "drawn at level " << k;
        if (k > 1) {
            EXPECT_TRUE(allPixelsNear(readTexture(pass.textures[1 - n].getTexture()), levelColour(k - 1)))
                << "level " << k;
        }
        // Matrices of this level's own, so that the way back can tell the levels apart.
        glTranslatef(float(k), 0, 0);
        glMatrixMode(GL_PROJECTION);
        glTranslatef(0, float(k), 0);
        glMatrixMode(GL_MODELVIEW);
        levels.push_back(takeGLState());
    }

    for (int k = depth; k >= 1; --k) {
        logged([&] { pass.endTexture((k - 1) % 2); });
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "end " << k;
        const GLStateSnapshot now = takeGLState();
        const GLStateSnapshot& below = levels[std::size_t(k - 1)];
        EXPECT_EQ(now.framebuffer, below.framebuffer) << "end " << k;
        EXPECT_EQ(now.viewport, below.viewport) << "end " << k;
        EXPECT_EQ(now.projection, below.projection) << "end " << k;
        EXPECT_EQ(now.modelview, below.modelview) << "end " << k;
        // The style stack keeps the latest 32 styles, two pushed per level: the ends of the top 16
        // levels bring back the style below; under them the stack is empty and the style stays.
        EXPECT_EQ(now.style, levels[std::size_t(std::max(k - 1, depth - 16))].style) << "end " << k;
    }
    logged([&] { outer.end(); });

    EXPECT_EQ(integerState(GL_FRAMEBUFFER_BINDING), 0);
    EXPECT_EQ(integerState(GL_MODELVIEW_STACK_DEPTH), modelviewDepth);
    EXPECT_EQ(integerState(GL_PROJECTION_STACK_DEPTH), projectionDepth);
    EXPECT_EQ(integerState(GL_MATRIX_MODE), GL_MODELVIEW);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // One warning for every style push past the 32nd: the outer begin's and two for each level.
    std::string warnings;
    for (int push = 33; push <= 1 + 2 * depth; ++push) {
        warnings += "[warning] ofGraphics: ofPushStyle(): maximum number of style pushes (32) reached, did you forget "
                    "to pop somewhere?\n";
    }
    EXPECT_EQ(log.out, warnings);
    EXPECT_EQ(log.err, "");
}

INSTANTIATE_TEST_SUITE_P(Depths, UnbalancedBeginTexture, ::testing::Values(1, 16, 17, 32, 33, 40));

// ---------------------------------------------------------------------------------------------------
// drawIntoTexture: growth, then the drawable, untinted and unblended, at (0, 0) at its own size.

// A drawable that reports a size of its own and draws a framebuffer's picture at the size it is given.
class ReportedSize : public ofBaseDraws {
public:
    ReportedSize(const ofFbo& picture, float width, float height) : picture(picture), width(width), height(height) {}
    float getWidth() const override { return width; }
    float getHeight() const override { return height; }
    void draw(float x, float y, float w, float h) const override { picture.draw(x, y, w, h); }

private:
    const ofFbo& picture;
    float width;
    float height;
};

enum class Drawable { framebuffer, texture, reportedSize };

struct GrowthCase {
    const char* name;
    Drawable kind;
    int passWidth;
    int passHeight;
    float drawWidth;
    float drawHeight;
    int input;
    int calls;
    bool grows;
    int grownWidth;
    int grownHeight;
};

void PrintTo(const GrowthCase& row, std::ostream* out) { *out << row.name; }

class DrawIntoTexture : public RenderTest, public ::testing::WithParamInterface<GrowthCase> {};

TEST_P(DrawIntoTexture, GrowsToTheDrawableThenDrawsItIntoTheInput) {
    const GrowthCase& row = GetParam();
    RenderPass pass("uniform sampler2D tex0; uniform vec2 resolution;"
                    "void main() { gl_FragColor = texture2D(tex0, gl_FragCoord.xy / resolution) + 0.125; }");
    pass.allocate(row.passWidth, row.passHeight);
    fillInput(pass, 0, marker);
    // Two calls of two passes: both framebuffers of the pair hold a rendered image.
    pass.passes = 2;
    pass.update();
    pass.update();
    const RGBAf rendered{0.625f, 0.375f, 0.125f, 1.125f};
    ASSERT_TRUE(allPixelsNear(readTexture(pass.getTexture()), rendered));
    ASSERT_TRUE(allPixelsNear(readTexture(pass.pingPong.src->getTexture()), rendered));
    pass.allocations.clear();
    const int rebuilds = pass.rebuilds;

    const RGBAf picture{0.2f, 0.4f, 0.6f, 0.5f};
    ofFbo pictureFbo;
    pictureFbo.allocate(int(std::ceil(row.drawWidth)), int(std::ceil(row.drawHeight)), rgba32f);
    fill(pictureFbo, picture);
    ReportedSize reported(pictureFbo, row.drawWidth, row.drawHeight);
    ofBaseDraws* drawable = &pictureFbo;
    if (row.kind == Drawable::texture) {
        drawable = &pictureFbo.getTexture();
    } else if (row.kind == Drawable::reportedSize) {
        drawable = &reported;
    }

    // The caller's tint and blending must not reach the input.
    ofSetColor(255, 0, 0, 128);
    ofEnableBlendMode(OF_BLENDMODE_ALPHA);
    const ofStyle before = ofGetStyle();
    const std::size_t depth = styleDepth();
    for (int call = 0; call < row.calls; ++call) {
        pass.drawIntoTexture(*drawable, row.input);
    }
    EXPECT_EQ(ofGetStyle(), before);
    EXPECT_EQ(styleDepth(), depth);
    EXPECT_EQ(integerState(GL_FRAMEBUFFER_BINDING), 0);
    EXPECT_FALSE(pass.textureBegun);

    const int w = row.grows ? row.grownWidth : row.passWidth;
    const int h = row.grows ? row.grownHeight : row.passHeight;
    const std::vector<RenderPass::Size> expectedAllocations(row.grows ? std::size_t(row.calls) : 0, {w, h});
    EXPECT_EQ(pass.allocations, expectedAllocations);
    EXPECT_EQ(pass.rebuilds - rebuilds, row.grows ? row.calls : 0);
    EXPECT_EQ(pass.width, w);
    EXPECT_EQ(pass.height, h);
    for (const ofFbo& buffer : pass.pingPong.buffers) {
        EXPECT_EQ(buffer.getWidth(), float(w));
        EXPECT_EQ(buffer.getHeight(), float(h));
        EXPECT_TRUE(allPixelsNear(readTexture(buffer.getTexture()), row.grows ? black : rendered));
    }
    ASSERT_EQ(pass.nTextures, 1);
    const ofFbo& input = pass.textures[0];
    EXPECT_EQ(input.getWidth(), float(w));
    EXPECT_EQ(input.getHeight(), float(h));

    // Input 0: the picture inside the drawable's rectangle, transparent black beside it; untouched
    // (or new and transparent) when the number is out of range.
    const bool drawn = row.input == 0;
    const bool renewed = row.grows && (w != row.passWidth || h != row.passHeight);
    FloatImage texels = readTexture(input.getTexture());
    ASSERT_EQ(texels.size(), std::size_t(w) * std::size_t(h));
    int wrong = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const bool inside = float(x) + 0.5f < row.drawWidth && float(y) + 0.5f < row.drawHeight;
            const RGBAf expected = drawn ? (inside ? picture : transparent) : (renewed ? transparent : marker);
            const RGBAf& t = texels.at(x, y);
            const bool near = std::fabs(t.r - expected.r) < 1e-5f && std::fabs(t.g - expected.g) < 1e-5f &&
                              std::fabs(t.b - expected.b) < 1e-5f && std::fabs(t.a - expected.a) < 1e-5f;
            if (!near && wrong++ < 3) {
                ADD_FAILURE() << "input texel (" << x << ", " << y << ") is " << t << ", expected " << expected;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

const GrowthCase growthCases[] = {
    {"WiderAndLowerTakesBothDimensions", Drawable::framebuffer, 1920, 1080, 2048, 512, 0, 1, true, 2048, 512},
    {"HalfAPixelWiderReallocatesTruncated", Drawable::reportedSize, 1920, 1080, 1920.5f, 1080, 0, 2, true, 1920, 1080},
    {"HalfAPixelWiderKeepsTheInputs", Drawable::reportedSize, 1920, 1080, 1920.5f, 1080, -1, 2, true, 1920, 1080},
    {"EqualSizeKeepsThePass", Drawable::framebuffer, 1920, 1080, 1920, 1080, 0, 1, false, 0, 0},
    {"SmallerDrawsAtTheOrigin", Drawable::framebuffer, 64, 32, 40, 20, 0, 1, false, 0, 0},
    {"TallerAndNarrower", Drawable::framebuffer, 64, 32, 48, 40, 0, 1, true, 48, 40},
    {"FractionalHeight", Drawable::reportedSize, 64, 32, 50, 32.25f, 0, 1, true, 50, 32},
    {"TextureAsDrawable", Drawable::texture, 64, 32, 96, 16, 0, 1, true, 96, 16},
    {"NumberEqualToTheCountGrowsButDrawsNothing", Drawable::framebuffer, 64, 32, 80, 16, 1, 1, true, 80, 16},
    {"NegativeNumberDrawsNothing", Drawable::framebuffer, 64, 32, 64, 32, -1, 1, false, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Drawables, DrawIntoTexture, ::testing::ValuesIn(growthCases),
                         [](const ::testing::TestParamInfo<GrowthCase>& info) { return std::string(info.param.name); });

// An image arrives texel for texel, its top row in row 0, as the toolkit's drawing puts it.
TEST_F(RenderTest, AnImageGrowsThePassAndArrivesUnchanged) {
    ofImage image;
    ASSERT_TRUE(image.load("noise.png"));
    ASSERT_EQ(image.getNumChannels(), 3);
    RenderPass pass("uniform sampler2D tex0; void main() { gl_FragColor = texture2D(tex0, vec2(0.5)); }");
    pass.allocate(64, 32);
    pass.allocations.clear();
    ofSetColor(0, 255, 0, 100);
    pass.drawIntoTexture(image, 0);

    const int w = int(image.getWidth());
    const int h = int(image.getHeight());
    EXPECT_EQ(pass.allocations, (std::vector<RenderPass::Size>{{w, h}}));
    FloatImage texels = readTexture(pass.textures[0].getTexture());
    ASSERT_EQ(texels.size(), std::size_t(w) * std::size_t(h));
    const ofPixels& pixels = image.getPixels();
    int wrong = 0;
    for (std::size_t i = 0; i < texels.size(); ++i) {
        const RGBAf expected{pixels[3 * i] / 255.f, pixels[3 * i + 1] / 255.f, pixels[3 * i + 2] / 255.f, 1};
        const RGBAf& t = texels.pixels[i];
        const bool near = std::fabs(t.r - expected.r) < 1e-5f && std::fabs(t.g - expected.g) < 1e-5f &&
                          std::fabs(t.b - expected.b) < 1e-5f && std::fabs(t.a - expected.a) < 1e-5f;
        if (!near && wrong++ < 3) {
            ADD_FAILURE() << "texel (" << i % std::size_t(w) << ", " << i / std::size_t(w) << ") is " << t
                          << ", expected " << expected;
        }
    }
    EXPECT_EQ(wrong, 0);
}

// Without an allocation there is nothing to render into: update leaves everything as it was.
TEST_F(RenderTest, UpdateOfAPassNeverAllocatedDoesNothing) {
    RenderPass pass(stampFromBackbuffer);
    const std::size_t depth = styleDepth();
    pass.update();
    EXPECT_EQ(pass.stamp, 0);
    EXPECT_EQ(pass.pingPong.swapCount, 0);
    EXPECT_EQ(pass.pingPong.dst, nullptr);
    EXPECT_EQ(styleDepth(), depth);
    EXPECT_EQ(integerState(GL_FRAMEBUFFER_BINDING), 0);
}

TEST_F(RenderTest, AGrownPassRendersAtItsNewSize) {
    RenderPass pass("uniform sampler2D tex0; uniform vec2 resolution; uniform vec2 size;"
                    "void main() { gl_FragColor = vec4(size, texture2D(tex0, gl_FragCoord.xy / resolution).rg); }");
    pass.allocate(64, 32);
    ofFbo picture;
    picture.allocate(96, 16, rgba32f);
    fill(picture, {0.75f, 0.5f, 0, 1});
    pass.drawIntoTexture(picture, 0);
    pass.passes = 2;
    pass.update();
    EXPECT_TRUE(allPixelsNear(readTexture(pass.getTexture()), {96, 16, 0.75f, 0.5f}));
}

} // namespace
