/*
 * Tests ofFbo in a real GL context from PassContextTest. It checks allocation of the exact size,
 * format, filters, wrapping and depth-stencil attachment, then clearing and float storage outside
 * [0, 1]. It also covers the screen set-up inside begin and end, nesting with the state it
 * restores, unallocated and incomplete framebuffers, release, reallocation, and drawing into the
 * 64 by 48 window. SetUp sets up the window's screen and builds a program that writes a uniform
 * colour, which fill uses to put exact values into a framebuffer. Results are read back with
 * readTexture or readWindowTopDown, and TearDown requires that no GL error is pending.
 */
#include "floatImage.h"
#include "glContext.h"
#include "glQueries.h"
#include "glState.h"
#include "passQuad.h"

#include "ofAppRunner.h"
#include "ofFbo.h"
#include "ofGLRenderer.h"
#include "ofGraphics.h"
#include "ofShader.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

// The same size is passed to setupScreen and to every readWindowTopDown, so they must agree.
constexpr int windowWidth = 64;
constexpr int windowHeight = 48;

// One 8-bit step of the window's colour buffer, and a little more for rounding.
constexpr float windowTolerance = 0.6f / 255.f;

// A failing ASSERT_TRUE returns only from this helper, not from the test that called it.
void buildFragmentProgram(ofShader& shader, const std::string& source) {
    ASSERT_TRUE(shader.setupShaderFromSource(GL_FRAGMENT_SHADER, source));
    ASSERT_TRUE(shader.linkProgram());
}

void expectSameState(const GLStateSnapshot& actual, const GLStateSnapshot& expected, const std::string& where) {
    // Each mismatch below is tagged with where, such as "after the inner end", because several
    // snapshots are compared in one test.
    SCOPED_TRACE(where);
    EXPECT_EQ(actual.framebuffer, expected.framebuffer);
    EXPECT_EQ(actual.viewport, expected.viewport);
    EXPECT_EQ(actual.projection, expected.projection);
    EXPECT_EQ(actual.modelview, expected.modelview);
    EXPECT_EQ(actual.colour, expected.colour);
    EXPECT_EQ(actual.blending, expected.blending);
    EXPECT_TRUE(actual.style == expected.style);
}

void expectNear(const RGBAf& actual, const RGBAf& expected, float tolerance, const std::string& where) {
    EXPECT_TRUE(pixelNear(actual, expected, tolerance)) << where;
}

// at(3, 2) gives "at (3, 2)", the message attached to each pixel that fails.
std::string at(int x, int y) { return "at (" + std::to_string(x) + ", " + std::to_string(y) + ")"; }

class FboTest : public PassContextTest {
protected:
    void SetUp() override {
        PassContextTest::SetUp();
        // Without the context from the base SetUp no GL call can run, so a fatal failure there
        // ends SetUp.
        if (HasFatalFailure()) return;
        ofGetGLRenderer()->setupScreen(windowWidth, windowHeight, true);
        // Takes any error that setupScreen left, so TearDown sees only errors raised by the test
        // itself.
        takeGLError();
        // The two vec2 uniforms carry the four channels unchanged, so a float framebuffer gets
        // values outside [0, 1] as given.
        buildFragmentProgram(constant, "uniform vec2 rg;\n"
                                       "uniform vec2 ba;\n"
                                       "void main() { gl_FragColor = vec4(rg, ba); }\n");
    }

    // Tests that provoke an error on purpose, like the incomplete framebuffer, take it themselves
    // before they end.
    void TearDown() override { EXPECT_EQ(takeGLError(), GLenum(GL_NO_ERROR)); }

    // Every pixel of the framebuffer set to the colour by a program, so nothing clamps it on the way.
    void fill(ofFbo& fbo, const RGBAf& colour) {
        fbo.begin();
        constant.begin();
        constant.setUniform2f("rg", colour.r, colour.g);
        constant.setUniform2f("ba", colour.b, colour.a);
        // The quad covers the framebuffer's full size from its origin, so every pixel gets the
        // colour.
        drawQuadAtZero(fbo.getWidth(), fbo.getHeight());
        constant.end();
        fbo.end();
    }

    // Opaque black: the background that the draw tests compare and blend against.
    void clearWindow() { ofClear(0, 0, 0, 255); }

    ofShader constant;
};

TEST_F(FboTest, AllocatesOneTextureOfExactlyTheAskedSizeAndFormat) {
    struct Case {
        int width;
        int height;
        GLint format;
        bool rectangleTextures;
        GLenum target;
    };
    // The cases cover an odd size, a 1920 by 1080 size, unsized GL_RGBA, 8-bit RGBA and a
    // rectangle texture; the reported internal format must equal the one asked for in each.
    const Case cases[] = {
        {7, 5, GL_RGBA32F, false, GL_TEXTURE_2D},
        {1920, 1080, GL_RGBA32F, false, GL_TEXTURE_2D},
        {64, 48, GL_RGBA, false, GL_TEXTURE_2D},
        {1, 1, GL_RGBA8, false, GL_TEXTURE_2D},
        {3, 9, GL_RGBA32F, true, GL_TEXTURE_RECTANGLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " format " + std::to_string(c.format) +
                     (c.rectangleTextures ? " rectangle" : " 2D"));
        if (c.rectangleTextures) {
            // ofEnableArbTex makes allocate choose GL_TEXTURE_RECTANGLE; it is switched off right
            // after allocate, so later cases and tests get 2D textures.
            ofEnableArbTex();
        } else {
            ofDisableArbTex();
        }
        ofFbo fbo;
        fbo.allocate(c.width, c.height, c.format, 0);
        ofDisableArbTex();

        ASSERT_TRUE(fbo.isAllocated());
        EXPECT_EQ(fbo.getWidth(), float(c.width));
        EXPECT_EQ(fbo.getHeight(), float(c.height));
        const ofTexture& texture = fbo.getTexture();
        ASSERT_TRUE(texture.isAllocated());
        EXPECT_EQ(texture.getTextureData().textureTarget, c.target);
        EXPECT_EQ(texture.getWidth(), float(c.width));
        EXPECT_EQ(texture.getHeight(), float(c.height));
        EXPECT_EQ(textureLevelParameter(texture, GL_TEXTURE_WIDTH), c.width);
        EXPECT_EQ(textureLevelParameter(texture, GL_TEXTURE_HEIGHT), c.height);
        EXPECT_EQ(textureLevelParameter(texture, GL_TEXTURE_INTERNAL_FORMAT), c.format);
        EXPECT_EQ(textureParameter(texture, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
        EXPECT_EQ(textureParameter(texture, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
        EXPECT_EQ(textureParameter(texture, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
        EXPECT_EQ(textureParameter(texture, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);

        // Binding, sample count and depth and stencil bits are queried while the framebuffer is
        // current, so they describe it and not the window.
        fbo.begin();
        GLint bound = 0;
        GLint samples = -1;
        GLint depthBits = 0;
        GLint stencilBits = 0;
        GLint attached = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        glGetIntegerv(GL_SAMPLES, &samples);
        glGetIntegerv(GL_DEPTH_BITS, &depthBits);
        glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &attached);
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        fbo.end();
        EXPECT_EQ(GLuint(bound), fbo.getId());
        EXPECT_EQ(GLuint(attached), texture.getTextureData().textureID);
        // No multisampling, with a 24-bit depth and 8-bit stencil attachment.
        EXPECT_EQ(samples, 0);
        EXPECT_EQ(depthBits, 24);
        EXPECT_EQ(stencilBits, 8);
    }
}

TEST_F(FboTest, ClearFillsEveryPixelWithBrightnessAndAlphaOverTwoFiftyFive) {
    struct Case {
        float brightness;
        float alpha;
        RGBAf expected;
    };
    // Brightness and alpha are on a 0 to 255 scale: 51 gives 0.2 and 127.5 gives 0.5.
    const Case cases[] = {
        {0, 0, {0, 0, 0, 0}},
        {0, 255, {0, 0, 0, 1}},
        {51, 255, {51 / 255.f, 51 / 255.f, 51 / 255.f, 1}},
        {255, 127.5f, {1, 1, 1, 0.5f}},
    };
    ofFbo fbo;
    fbo.allocate(5, 3, GL_RGBA32F, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE("brightness " + std::to_string(c.brightness) + " alpha " + std::to_string(c.alpha));
        // Refilling before each clear makes sure that this clear, not an earlier case, set every
        // texel.
        fill(fbo, {0.3f, 0.6f, 0.9f, 0.7f});
        fbo.begin();
        ofClear(c.brightness, c.alpha);
        fbo.end();
        const FloatImage texels = readTexture(fbo.getTexture());
        // 5 by 3 makes 15 texels.
        ASSERT_EQ(texels.size(), 15u);
        for (std::size_t i = 0; i < texels.size(); ++i) {
            expectNear(texels.pixels[i], c.expected, 1e-6f, "texel " + std::to_string(i));
        }
    }
}

TEST_F(FboTest, FloatFormatKeepsValuesOutsideTheUnitRange) {
    struct Case {
        GLint format;
        RGBAf written;
        RGBAf stored;
    };
    // GL_RGBA8 clamps, so 1.7 and 3.25 store 1 while -0.5 and -2 store 0. The float format keeps
    // every value, even 1e-6 below zero.
    const Case cases[] = {
        {GL_RGBA32F, {1.7f, -0.5f, 3.25f, -2.f}, {1.7f, -0.5f, 3.25f, -2.f}},
        {GL_RGBA32F, {1e6f, -1e-6f, 0.125f, 1.2f}, {1e6f, -1e-6f, 0.125f, 1.2f}},
        {GL_RGBA8, {1.7f, -0.5f, 3.25f, -2.f}, {1, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("format " + std::to_string(c.format));
        ofFbo fbo;
        fbo.allocate(4, 2, c.format, 0);
        fill(fbo, c.written);
        for (const RGBAf& texel : readTexture(fbo.getTexture())) {
            // A tolerance of 0, so the stored value must be exactly what the program wrote.
            expectNear(texel, c.stored, 0, "");
        }
    }
}

TEST_F(FboTest, ScreenSetUpMapsTheQuadOntoEveryPixelOnce) {
    // Additive blending: a pixel covered twice would hold twice its coordinates, one missed would hold 0.
    ofShader coordinates;
    buildFragmentProgram(coordinates, "void main() { gl_FragColor = vec4(gl_FragCoord.xy, 1.0, 1.0); }\n");
    // 1 by 1 and the odd 13 by 7 catch off-by-one mappings that even sizes could hide.
    const std::array<std::array<int, 2>, 3> sizes{{{6, 4}, {1, 1}, {13, 7}}};
    for (const auto& [width, height] : sizes) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        ofFbo fbo;
        fbo.allocate(width, height, GL_RGBA32F, 0);
        // The window's matrices and viewport must not leak into the framebuffer's set-up.
        glMatrixMode(GL_MODELVIEW);
        glTranslatef(3, 2, 0);
        glViewport(1, 1, 5, 5);

        fbo.begin();
        // Starts from zero so that the additive blend shows how often each pixel was hit.
        ofClear(0, 0);
        glEnable(GL_BLEND);
        // With GL_ONE, GL_ONE each fragment adds: pixel (2, 1) holds (2.5, 1.5, 1, 1) only when it
        // is hit exactly once.
        glBlendFunc(GL_ONE, GL_ONE);
        coordinates.begin();
        drawQuadAtZero(float(width), float(height));
        coordinates.end();
        fbo.end();

        // Undoes the translation and viewport set above before reading back and before the next
        // size.
        glLoadIdentity();
        ofGetGLRenderer()->setupScreen(windowWidth, windowHeight, true);
        const FloatImage texels = readTexture(fbo.getTexture());
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // gl_FragCoord lies at pixel centres, hence x + 0.5 and y + 0.5.
                expectNear(texels.at(x, y), {x + 0.5f, y + 0.5f, 1, 1}, 0, at(x, y));
            }
        }
    }
}

TEST_F(FboTest, BeginAndEndNestAndRestoreTargetViewportMatricesAndStyle) {
    ofFbo outer;
    ofFbo inner;
    outer.allocate(8, 6, GL_RGBA32F, 0);
    inner.allocate(4, 3, GL_RGBA32F, 0);

    ofSetColor(10, 20, 30, 40);
    ofEnableBlendMode(OF_BLENDMODE_ALPHA);
    glMatrixMode(GL_MODELVIEW);
    glTranslatef(2, 3, 0);
    // The window's state before the outer begin, to compare with the state after the outer end.
    const GLStateSnapshot window = takeGLState();

    outer.begin();
    ofSetColor(200, 100, 50, 255);
    ofDisableBlendMode();
    glRotatef(30, 0, 0, 1);
    const GLStateSnapshot inOuter = takeGLState();
    EXPECT_EQ(GLuint(inOuter.framebuffer), outer.getId());
    // Begin sets the viewport to the framebuffer's whole size.
    EXPECT_EQ(inOuter.viewport, (std::array<GLint, 4>{0, 0, 8, 6}));

    inner.begin();
    const GLStateSnapshot inInner = takeGLState();
    EXPECT_EQ(GLuint(inInner.framebuffer), inner.getId());
    EXPECT_EQ(inInner.viewport, (std::array<GLint, 4>{0, 0, 4, 3}));
    // Inside the inner framebuffer, colour, blending, modelview and projection all change; the
    // inner end must undo each one.
    ofClear(0, 0);
    ofSetColor(1, 2, 3, 4);
    ofEnableBlendMode(OF_BLENDMODE_ALPHA);
    glScalef(5, 5, 1);
    glMatrixMode(GL_PROJECTION);
    glTranslatef(0.5f, 0, 0);
    glMatrixMode(GL_MODELVIEW);
    inner.end();

    expectSameState(takeGLState(), inOuter, "after the inner end");
    // Drawing goes to the outer framebuffer again, not to the inner one.
    ofClear(255, 255);
    outer.end();

    expectSameState(takeGLState(), window, "after the outer end");
    for (const RGBAf& texel : readTexture(outer.getTexture())) {
        expectNear(texel, {1, 1, 1, 1}, 0, "outer");
    }
    for (const RGBAf& texel : readTexture(inner.getTexture())) {
        expectNear(texel, {0, 0, 0, 0}, 0, "inner");
    }
    // Resets the modelview translation, so later tests start from the identity.
    glLoadIdentity();
}

TEST_F(FboTest, SizeBelowOneIsLoggedAndLeavesTheFramebufferUnallocated) {
    // Zero in either dimension, a negative width, and both zero.
    const std::array<std::array<int, 2>, 4> sizes{{{0, 10}, {10, 0}, {-3, 5}, {0, 0}}};
    for (const auto& [width, height] : sizes) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        ofFbo fbo;
        fbo.allocate(4, 4, GL_RGBA32F, 0);
        const GLuint oldFramebuffer = fbo.getId();
        const GLuint oldTexture = fbo.getTexture().getTextureData().textureID;

        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        // Reallocating at a bad size must log one error, free the earlier texture and framebuffer,
        // and still report the asked width and height.
        fbo.allocate(width, height, GL_RGBA32F, 0);
        // The log line is matched character for character.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "[error] ofFbo: width and height have to be more than 0\n");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

        EXPECT_FALSE(fbo.isAllocated());
        EXPECT_FALSE(fbo.getTexture().isAllocated());
        EXPECT_EQ(fbo.getWidth(), float(width));
        EXPECT_EQ(fbo.getHeight(), float(height));
        // The earlier allocation's objects are gone.
        EXPECT_FALSE(glIsFramebuffer(oldFramebuffer));
        EXPECT_FALSE(glIsTexture(oldTexture));

        // Drawing it changes nothing and says nothing.
        clearWindow();
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        fbo.draw(0, 0, 10, 10);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        // The window must still be the opaque black that clearWindow left.
        for (const RGBAf& pixel : readWindowTopDown(windowWidth, windowHeight)) {
            expectNear(pixel, {0, 0, 0, 1}, 0, "window");
        }

        // Its begin and end leave the current target in force, and a clear between them reaches no target.
        ofFbo outer;
        outer.allocate(3, 2, GL_RGBA32F, 0);
        outer.begin();
        // Outer is cleared to 0, so a white clear leaking through the unallocated framebuffer
        // would show in it.
        ofClear(0, 0);
        const GLStateSnapshot inOuter = takeGLState();
        fbo.begin();
        expectSameState(takeGLState(), inOuter, "after the begin of the unallocated framebuffer");
        ofClear(255, 255);
        fbo.end();
        expectSameState(takeGLState(), inOuter, "after its end");
        outer.end();
        for (const RGBAf& texel : readTexture(outer.getTexture())) {
            expectNear(texel, {0, 0, 0, 0}, 0, "outer");
        }
    }
}

// A framebuffer without storage is no target: clears between its begin and end change neither the
// framebuffer nor the window around it, a framebuffer begun inside it still works, and its end brings
// the enclosing target back.
TEST_F(FboTest, ClearsUnderAnUnallocatedFramebufferReachNoTarget) {
    struct Case {
        const char* what;
        bool allocatedBefore;  // allocated at 4 by 4, then at the size below
        int width;
        int height;
        bool insideFramebuffer;
    };
    // Never allocated, and reallocated at a bad size, each inside a framebuffer and directly on
    // the window.
    const Case cases[] = {
        {"never allocated, in a framebuffer", false, 0, 0, true},
        {"never allocated, on the window", false, 0, 0, false},
        {"0 by 0, in a framebuffer", true, 0, 0, true},
        {"0 by 0, on the window", true, 0, 0, false},
        {"-3 by 5, in a framebuffer", true, -3, 5, true},
    };
    const RGBAf blue{0, 0, 1, 1};
    const RGBAf green{0, 1, 0, 1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ofFbo unallocated;
        if (c.allocatedBefore) {
            unallocated.allocate(4, 4, GL_RGBA32F, 0);
            // Captures stderr only to keep the expected size error out of the test's output.
            testing::internal::CaptureStderr();
            unallocated.allocate(c.width, c.height, GL_RGBA32F, 0);
            testing::internal::GetCapturedStderr();
        }
        ASSERT_FALSE(unallocated.isAllocated());
        ofFbo outer;
        outer.allocate(3, 2, GL_RGBA32F, 0);
        ofFbo inner;
        inner.allocate(2, 2, GL_RGBA32F, 0);

        if (c.insideFramebuffer) {
            outer.begin();
        }
        // Blue marks the target around the unallocated framebuffer; a clear that leaked through
        // would turn it white or red.
        ofClear(0, 0, 255, 255);
        const GLStateSnapshot around = takeGLState();

        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        unallocated.begin();
        ofClear(255, 255);
        ofClear(255, 0, 0, 255);
        // A framebuffer begun inside the unallocated one must still take its green clear, and its
        // end must return to the unallocated one's state.
        inner.begin();
        ofClear(0, 255, 0, 255);
        inner.end();
        ofClear(255, 255);
        unallocated.end();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        expectSameState(takeGLState(), around, "after the end");

        for (const RGBAf& texel : readTexture(inner.getTexture())) {
            expectNear(texel, green, 0, "inner");
        }
        if (c.insideFramebuffer) {
            for (const RGBAf& texel : readTexture(outer.getTexture())) {
                expectNear(texel, blue, 0, "framebuffer around it");
            }
        } else {
            for (const RGBAf& pixel : readWindowTopDown(windowWidth, windowHeight)) {
                // The window keeps 8 bits per channel, hence windowTolerance instead of 0.
                expectNear(pixel, blue, windowTolerance, "window around it");
            }
        }

        // The enclosing target takes clears again.
        ofClear(255, 255);
        if (c.insideFramebuffer) {
            outer.end();
            expectNear(readTexture(outer.getTexture()).pixels.front(), {1, 1, 1, 1}, 0, "framebuffer after the end");
        } else {
            expectNear(readWindowTopDown(windowWidth, windowHeight).pixels.front(), {1, 1, 1, 1}, windowTolerance,
                       "window after the end");
        }
    }
}

TEST_F(FboTest, IncompleteFramebufferIsLoggedWithItsStatus) {
    ofFbo fbo;
    testing::internal::CaptureStderr();
    // A depth format cannot serve as the colour attachment, so the framebuffer is incomplete. The
    // log must start with "[error] ofFbo: " and name the status as a GL_FRAMEBUFFER_ constant.
    fbo.allocate(4, 4, GL_DEPTH_COMPONENT24, 0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.rfind("[error] ofFbo: ", 0), 0u) << log;
    EXPECT_NE(log.find("GL_FRAMEBUFFER_"), std::string::npos) << log;
    EXPECT_FALSE(fbo.isAllocated());
    GLint bound = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    // After the failure the binding is back on the window's framebuffer 0.
    EXPECT_EQ(bound, 0);
    // Takes the error that the failed allocation left, so TearDown finds none.
    takeGLError();
}

TEST_F(FboTest, ReleaseDeletesEveryObjectOnceAndCopiesOfTheTextureNever) {
    ofFbo fbo;
    fbo.allocate(4, 4, GL_RGBA32F, 0);
    fill(fbo, {0.25f, 0.5f, 0.75f, 1});
    const GLuint framebuffer = fbo.getId();
    const GLuint texture = fbo.getTexture().getTextureData().textureID;
    GLint depthStencil = 0;
    // The depth attachment's name is read while the framebuffer is bound; the test takes it as the
    // depth-stencil renderbuffer.
    fbo.begin();
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME,
                                          &depthStencil);
    fbo.end();
    ASSERT_TRUE(glIsRenderbuffer(GLuint(depthStencil)));

    {
        // A copy shares the texture's GL name; its destruction must not delete the texture, which
        // the texel read after the block shows.
        ofTexture copy = fbo.getTexture();
        EXPECT_EQ(copy.getTextureData().textureID, texture);
    }
    EXPECT_TRUE(glIsTexture(texture));
    expectNear(readTexture(fbo.getTexture()).pixels.front(), {0.25f, 0.5f, 0.75f, 1}, 0, "after the copy ended");

    fbo.release();
    EXPECT_FALSE(fbo.isAllocated());
    EXPECT_FALSE(fbo.getTexture().isAllocated());
    EXPECT_FALSE(glIsFramebuffer(framebuffer));
    EXPECT_FALSE(glIsTexture(texture));
    EXPECT_FALSE(glIsRenderbuffer(GLuint(depthStencil)));
    // Releasing an already released framebuffer must do nothing and raise no GL error, which
    // TearDown checks.
    fbo.release();

    GLuint destroyedTexture = 0;
    {
        ofFbo scoped;
        scoped.allocate(2, 2, GL_RGBA, 0);
        destroyedTexture = scoped.getTexture().getTextureData().textureID;
    }
    // Destruction must delete the texture, as release does.
    EXPECT_FALSE(glIsTexture(destroyedTexture));
}

TEST_F(FboTest, AllocatingAgainReplacesSizeAndFormat) {
    ofFbo fbo;
    fbo.allocate(4, 4, GL_RGBA, 0);
    // Reallocation replaces a 4 by 4 GL_RGBA texture with a 9 by 2 float one.
    fbo.allocate(9, 2, GL_RGBA32F, 0);
    ASSERT_TRUE(fbo.isAllocated());
    EXPECT_EQ(textureLevelParameter(fbo.getTexture(), GL_TEXTURE_WIDTH), 9);
    EXPECT_EQ(textureLevelParameter(fbo.getTexture(), GL_TEXTURE_HEIGHT), 2);
    EXPECT_EQ(textureLevelParameter(fbo.getTexture(), GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA32F);
    fill(fbo, {2, -1, 0.5f, 1});
    // The last texel holds values outside [0, 1], which only the new float storage can keep.
    expectNear(readTexture(fbo.getTexture()).pixels.back(), {2, -1, 0.5f, 1}, 0, "last texel");
}

TEST_F(FboTest, DrawPutsRowZeroOnTopWithOneTexelPerWindowPixel) {
    constexpr int width = 16;
    constexpr int height = 8;
    ofShader gradient;
    // Each texel's colour encodes its position: red is column / 16 and green is row / 8.
    buildFragmentProgram(gradient, "void main() {\n"
                                   "    gl_FragColor = vec4(floor(gl_FragCoord.xy) / vec2(16.0, 8.0), 0.25, 1.0);\n"
                                   "}\n");
    struct Case {
        int x;
        int y;
        bool rectangleTextures;
    };
    // (56, 44) puts most of the image past the window's right and bottom edges, so only its 8 by 4
    // top left corner shows; the rectangle cases repeat the check for GL_TEXTURE_RECTANGLE.
    const Case cases[] = {{0, 0, false}, {5, 3, false}, {56, 44, false}, {0, 0, true}, {7, 9, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(at(c.x, c.y) + (c.rectangleTextures ? " rectangle" : " 2D"));
        if (c.rectangleTextures) {
            ofEnableArbTex();
        }
        ofFbo fbo;
        fbo.allocate(width, height, GL_RGBA32F, 0);
        ofDisableArbTex();
        fbo.begin();
        gradient.begin();
        drawQuadAtZero(width, height);
        gradient.end();
        fbo.end();

        clearWindow();
        // Without a size the framebuffer is drawn at its own, one texel per window pixel.
        fbo.draw(float(c.x), float(c.y));
        const FloatImage window = readWindowTopDown(windowWidth, windowHeight);
        for (int y = 0; y < windowHeight; ++y) {
            for (int x = 0; x < windowWidth; ++x) {
                const int column = x - c.x;
                const int row = y - c.y;
                // Texture row 0 must appear at window row c.y, at the top of the drawn image.
                const bool inside = column >= 0 && column < width && row >= 0 && row < height;
                const RGBAf expected =
                    inside ? RGBAf{column / 16.f, row / 8.f, 0.25f, 1} : RGBAf{0, 0, 0, 1};
                expectNear(window.at(x, y), expected, windowTolerance, at(x, y));
            }
        }
    }
}

TEST_F(FboTest, DrawIsTintedByTheCurrentColourAndBlendedOverBlack) {
    struct Case {
        RGBAf texel;
        std::array<float, 4> colour;
        ofBlendMode blend;
        std::array<float, 3> shown;
    };
    // For example, texel 0.5 with alpha 0.8 shows 0.5 * 0.8 = 0.4, and alpha -0.6 clamps to 0 and
    // shows black.
    const Case cases[] = {
        // Each channel shows as clamp(c, 0, 1) * clamp(a, 0, 1) over the black window.
        {{1.7f, 1.7f, 1.7f, 1.2f}, {255, 255, 255, 255}, OF_BLENDMODE_ALPHA, {1, 1, 1}},
        {{0.5f, 0.5f, 0.5f, 0.8f}, {255, 255, 255, 255}, OF_BLENDMODE_ALPHA, {0.4f, 0.4f, 0.4f}},
        {{0.5f, 0.5f, 0.5f, 0.f}, {255, 255, 255, 255}, OF_BLENDMODE_ALPHA, {0, 0, 0}},
        {{0.9f, 0.9f, 0.9f, -0.6f}, {255, 255, 255, 255}, OF_BLENDMODE_ALPHA, {0, 0, 0}},
        {{-0.4f, 0.3f, 2.f, 1.f}, {255, 255, 255, 255}, OF_BLENDMODE_ALPHA, {0, 0.3f, 1}},
        // The current colour modulates every texel, alpha included.
        {{0.8f, 0.8f, 0.8f, 1.f}, {255, 127.5f, 0, 255}, OF_BLENDMODE_ALPHA, {0.8f, 0.4f, 0}},
        {{1.f, 1.f, 1.f, 1.f}, {255, 255, 255, 127.5f}, OF_BLENDMODE_ALPHA, {0.5f, 0.5f, 0.5f}},
        // Without blending the alpha does not darken.
        {{0.5f, 0.5f, 0.5f, 0.2f}, {255, 255, 255, 255}, OF_BLENDMODE_DISABLED, {0.5f, 0.5f, 0.5f}},
    };
    // A colour of (255, 127.5, 0) on texel 0.8 shows (0.8, 0.4, 0): each channel scales by colour
    // / 255.
    ofFbo fbo;
    fbo.allocate(6, 5, GL_RGBA32F, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE("texel " + std::to_string(c.texel.r) + " alpha " + std::to_string(c.texel.a) + ", colour " +
                     std::to_string(c.colour[1]) + " alpha " + std::to_string(c.colour[3]));
        fill(fbo, c.texel);
        clearWindow();
        ofSetColor(c.colour[0], c.colour[1], c.colour[2], c.colour[3]);
        ofEnableBlendMode(c.blend);
        // Drawn at (10, 20) at 6 by 5, its own size; only that rectangle is checked.
        fbo.draw(10, 20, 6, 5);
        // Resets colour and blending, so the next case's fill and draw start plain.
        ofSetColor(255);
        ofDisableBlendMode();
        const FloatImage window = readWindowTopDown(windowWidth, windowHeight);
        for (int y = 20; y < 25; ++y) {
            for (int x = 10; x < 16; ++x) {
                const RGBAf& pixel = window.at(x, y);
                EXPECT_NEAR(pixel.r, c.shown[0], windowTolerance) << at(x, y);
                EXPECT_NEAR(pixel.g, c.shown[1], windowTolerance) << at(x, y);
                EXPECT_NEAR(pixel.b, c.shown[2], windowTolerance) << at(x, y);
            }
        }
    }
}

} // namespace
