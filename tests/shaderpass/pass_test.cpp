/*
 * Exercises a shader pass's ping-pong pair and its drawing. Covers construction and destruction,
 * the pair's allocation through its virtual clear and swap, and the order of allocate,
 * rebuildShader and the three-argument overload. Also covers the parity rule by which renders and
 * swaps move images between src and dst. Most tests run under PassContextTest with a GL context
 * and drive a ProbePass through allocate, renderStamp, beginPass and endPass. Results are checked
 * by reading textures back as float images; table-driven cases give expected stamps or covered
 * rectangles per row and report at most three wrong pixels each.
 */
#include "floatImage.h"
#include "glContext.h"
#include "glQueries.h"
#include "passProbe.h"

#include "ofAppRunner.h"
#include "ofGLRenderer.h"
#include "ofGraphics.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr RGBAf opaqueBlack{0, 0, 0, 1};

// A render stamp reads back as grey of its value with full alpha. Stamp 0 is the opaque black that
// allocation leaves, so both share one check.
RGBAf stampPixel(float value) { return {value, value, value, 1}; }

// Writes the interpolated texture coordinate into red and green and the window depth into blue.
const char* const texCoordFragment =
    "void main() { gl_FragColor = vec4(gl_TexCoord[0].xy, gl_FragCoord.z, 1.0); }\n";

// Half-transparent red, so the draw test can see source-alpha blending against its blue target.
const char* const halfRedFragment = "void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 0.5); }\n";

} // namespace

// Runs first in its program, before any test opens a window: neither construction nor destruction
// may need a GL context.
TEST(PassLifecycle, ConstructionGivesTheDataModelValuesAndDestructionNeedsNoContext) {
    // Made on the heap and deleted explicitly, so the destructor runs inside the test body while
    // there is still no window or context.
    auto* pass = new ProbePass("");
    EXPECT_EQ(pass->passes, 1);
    EXPECT_EQ(pass->pingPong.src, nullptr);
    EXPECT_EQ(pass->pingPong.dst, nullptr);
    EXPECT_EQ(pass->pingPong.swapCount, 0);
    EXPECT_FALSE(pass->pingPong.buffers[0].isAllocated());
    EXPECT_FALSE(pass->pingPong.buffers[1].isAllocated());
    EXPECT_EQ(pass->textures, nullptr);
    EXPECT_EQ(pass->nTextures, 0);
    EXPECT_FALSE(pass->shader.isLoaded());
    EXPECT_EQ(pass->width, 0);
    EXPECT_EQ(pass->height, 0);
    EXPECT_FALSE(pass->shaderLinked);
    EXPECT_FALSE(pass->textureBegun);
    EXPECT_TRUE(pass->shaderFileName.empty());
    EXPECT_TRUE(pass->vertexShader.empty());
    EXPECT_TRUE(pass->fixedFragmentDefault.empty());
    EXPECT_TRUE(pass->fixedVertexDefault.empty());
    EXPECT_TRUE(pass->programmableVertexDefault.empty());
    EXPECT_TRUE(pass->programmableFragmentDefault.empty());
    delete pass;

    // The base class reports that it uses a texture, and setUseTexture(false) leaves that answer
    // unchanged.
    ofxFXObject plain;
    EXPECT_TRUE(plain.isUsingTexture());
    plain.setUseTexture(false);
    EXPECT_TRUE(plain.isUsingTexture());
}

TEST_F(PassContextTest, TheDefaultFormatIsRGBA) {
    // Open only exposes the protected internalFormat; the two-argument allocate must then make a
    // GL_RGBA texture.
    struct Open : ofxFXObject {
        using ofxFXObject::internalFormat;
    } pass;
    EXPECT_EQ(pass.internalFormat, GL_RGBA);
    pass.allocate(8, 4);
    EXPECT_EQ(textureLevelParameter(pass.getTexture(), GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA);
}

TEST_F(PassContextTest, DestroyingANeverAllocatedPassLeavesNoGLError) {
    // glGetError reports one error flag per call, so it is drained until clear; an error left by
    // earlier code would otherwise be blamed on the destructor.
    while (glGetError() != GL_NO_ERROR) {
    }
    { ProbePass pass; }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(PassContextTest, DestroyingAnAllocatedPassFreesItsFramebuffersAndInputs) {
    std::vector<GLuint> framebuffers;
    std::vector<GLuint> textures;
    {
        ProbePass pass("uniform sampler2D tex0; uniform sampler2D tex1;\n"
                       "void main() { gl_FragColor = texture2D(tex0, vec2(0.0)) + texture2D(tex1, vec2(0.0)); }\n");
        pass.allocate(8, 4);
        ASSERT_EQ(pass.nTextures, 2);
        // Collects the framebuffer and texture names of both pair buffers and both inputs while
        // the pass lives. Each must name a live object before the scope ends and none after it.
        for (const ofFbo* fbo : {&pass.pingPong.buffers[0], &pass.pingPong.buffers[1], &pass.textures[0], &pass.textures[1]}) {
            framebuffers.push_back(fbo->getId());
            textures.push_back(fbo->getTexture().getTextureData().textureID);
        }
        for (std::size_t i = 0; i < framebuffers.size(); ++i) {
            ASSERT_TRUE(glIsFramebuffer(framebuffers[i]));
            ASSERT_TRUE(glIsTexture(textures[i]));
        }
    }
    for (std::size_t i = 0; i < framebuffers.size(); ++i) {
        EXPECT_FALSE(glIsFramebuffer(framebuffers[i])) << i;
        EXPECT_FALSE(glIsTexture(textures[i])) << i;
    }
}

// The parity rule, rendered: after each step, the image that getTexture returns and the image of the
// source, each a stamp value (0 being the allocation's opaque black), and the counter.
enum class Step { Allocate, Render, Swap, SetCounter };

struct ParityRow {
    Step step;
    float stamp;     // the value a render writes
    int32_t counter; // the counter after the step (the value to set for SetCounter)
    float texture;   // what getTexture shows after the step
    float source;    // what the source shows after the step
};

// Steps one pass through the table. After each step it checks the counter, that src and dst
// differ, that both getTexture overloads return dst's texture, and the stamp values read from dst
// and src. Allocation must also put src on buffers[0] and dst on buffers[1].
void runParity(const std::vector<ParityRow>& rows) {
    ProbePass pass;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ParityRow& row = rows[i];
        SCOPED_TRACE("step " + std::to_string(i));
        switch (row.step) {
        case Step::Allocate:
            pass.allocate(64, 32);
            EXPECT_EQ(pass.pingPong.src, &pass.pingPong.buffers[0]);
            EXPECT_EQ(pass.pingPong.dst, &pass.pingPong.buffers[1]);
            break;
        case Step::Render: pass.renderStamp(row.stamp); break;
        case Step::Swap: pass.swap(); break;
        // Writes the counter directly, so a table can start its renders from any count.
        case Step::SetCounter: pass.pingPong.swapCount = row.counter; break;
        }
        EXPECT_EQ(pass.pingPong.swapCount, row.counter);
        ASSERT_NE(pass.pingPong.src, pass.pingPong.dst);
        EXPECT_EQ(&pass.getTexture(), &pass.pingPong.dst->getTexture());
        EXPECT_EQ(&std::as_const(pass).getTexture(), &pass.pingPong.dst->getTexture());
        EXPECT_TRUE(allPixelsNear(readTexture(pass.getTexture()), stampPixel(row.texture), 1e-6f));
        EXPECT_TRUE(allPixelsNear(readTexture(pass.pingPong.src->getTexture()), stampPixel(row.source), 1e-6f));
    }
}

TEST_F(PassContextTest, RendersFollowTheParityRuleAndASecondAllocationStartsItAgain) {
    runParity({
        {Step::Allocate, 0, 0, 0, 0},
        {Step::Render, 1, 1, 1, 0}, // the first render stays the destination
        {Step::Render, 2, 2, 0, 2}, // the second writes the same framebuffer; getTexture shows the black
        {Step::Render, 3, 3, 2, 3}, // from the third on, getTexture shows the render before
        {Step::Render, 4, 4, 3, 4},
        {Step::Swap, 0, 5, 4, 3},
        {Step::Swap, 0, 6, 3, 4}, // two swaps in a row: back where they were
        {Step::Render, 5, 7, 4, 5},
        {Step::Allocate, 0, 0, 0, 0}, // both black again, and the first-swap behaviour back
        {Step::Render, 6, 1, 6, 0},
        {Step::Render, 7, 2, 0, 7},
        {Step::Render, 8, 3, 7, 8},
    });
}

TEST_F(PassContextTest, RendersAlternateAcrossTheCounterWrapAround) {
    // Starting from INT32_MAX - 2, the very first render already swaps, unlike the first render
    // after allocation, so that special case follows the counter value and not the number of
    // renders. The table expects the counter to step from INT32_MAX to INT32_MIN with the renders
    // still alternating.
    runParity({
        {Step::Allocate, 0, 0, 0, 0},
        {Step::SetCounter, 0, INT32_MAX - 2, 0, 0},
        {Step::Render, 1, INT32_MAX - 1, 0, 1},
        {Step::Render, 2, INT32_MAX, 1, 2},
        {Step::Render, 3, INT32_MIN, 2, 3},
        {Step::Render, 4, INT32_MIN + 1, 3, 4},
        {Step::Render, 5, INT32_MIN + 2, 4, 5},
        {Step::Swap, 0, INT32_MIN + 3, 5, 4},
        {Step::Render, 6, INT32_MIN + 4, 4, 6},
    });
}

TEST_F(PassContextTest, ClearGivesBothFramebuffersBlackWithTheAlpha) {
    struct Row {
        int alpha;
        float expected;
    };
    ProbePass pass;
    pass.allocate(16, 8);
    // Two renders first leave different stamps in the two buffers, so the clear must reach each of
    // them; alpha is on the 0..255 scale, so 51 gives 0.2.
    for (Row row : {Row{0, 0.f}, Row{255, 1.f}, Row{51, 0.2f}}) {
        pass.renderStamp(0.5f);
        pass.renderStamp(0.75f);
        pass.pingPong.clear(row.alpha);
        for (const ofFbo& fbo : pass.pingPong.buffers) {
            EXPECT_TRUE(allPixelsNear(readTexture(fbo.getTexture()), {0, 0, 0, row.expected}, 1e-6f))
                << "alpha " << row.alpha;
        }
    }
}

// The pair's allocation reaches its own clear and swap through the table of virtual operations.
TEST_F(PassContextTest, PairAllocationClearsThenSwapsThroughItsVirtualOperations) {
    struct Recording : ofxSwapBuffer {
        std::vector<std::string> calls;
        void clear(int alpha) override {
            calls.push_back("clear " + std::to_string(alpha));
            ofxSwapBuffer::clear(alpha);
        }
        void swap() override {
            calls.push_back("swap at " + std::to_string(swapCount));
            ofxSwapBuffer::swap();
        }
    } pair;
    // A non-zero counter before allocation shows that allocation resets it: the logged swap sees
    // 0, and the counter is still 0 afterwards.
    pair.swapCount = 7;
    pair.allocate(8, 4, GL_RGBA32F);
    // Allocation clears with alpha 255 first and swaps after, which is why both buffers then read
    // back opaque black.
    EXPECT_EQ(pair.calls, (std::vector<std::string>{"clear 255", "swap at 0"}));
    EXPECT_EQ(pair.swapCount, 0);
    EXPECT_EQ(pair.src, &pair.buffers[0]);
    EXPECT_EQ(pair.dst, &pair.buffers[1]);
    for (const ofFbo& fbo : pair.buffers) {
        EXPECT_EQ(textureLevelParameter(fbo.getTexture(), GL_TEXTURE_WIDTH), 8);
        EXPECT_EQ(textureLevelParameter(fbo.getTexture(), GL_TEXTURE_HEIGHT), 4);
        EXPECT_EQ(textureLevelParameter(fbo.getTexture(), GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA32F);
        EXPECT_TRUE(allPixelsNear(readTexture(fbo.getTexture()), opaqueBlack, 1e-6f));
    }
}

TEST_F(PassContextTest, AllocationSetsTheSizeBeforeRebuildingAndReturnsTheRebuildResult) {
    struct Recording : ProbePass {
        using ProbePass::allocate;
        int rebuilds = 0;
        int widthSeen = 0;
        int heightSeen = 0;
        bool pairReady = false;
        // Records the size, and whether dst is already allocated at width 24 when the rebuild
        // runs, then returns false. Since allocate must pass that false on, the size and the pair
        // are set before the rebuild, and its result becomes allocate's.
        bool rebuildShader() override {
            ++rebuilds;
            widthSeen = width;
            heightSeen = height;
            pairReady = pingPong.dst && pingPong.dst->isAllocated() && pingPong.dst->getWidth() == 24.f;
            return false;
        }
    } pass;
    EXPECT_FALSE(pass.allocate(24, 12, GL_RGBA));
    EXPECT_EQ(pass.rebuilds, 1);
    EXPECT_EQ(pass.widthSeen, 24);
    EXPECT_EQ(pass.heightSeen, 12);
    EXPECT_TRUE(pass.pairReady);
    EXPECT_EQ(pass.internalFormat, GL_RGBA);
    EXPECT_EQ(textureLevelParameter(pass.getTexture(), GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA);
}

TEST_F(PassContextTest, TheThreeArgumentAllocationStoresTheFormatAndCallsTheTwoArgumentOne) {
    struct Recording : ProbePass {
        using ProbePass::allocate;
        std::vector<std::string> calls;
        bool allocate(int w, int h) override {
            // The override must see internalFormat already holding GL_RGBA32F, so the
            // three-argument form stores the format before it calls this one through the virtual
            // table.
            calls.push_back(std::to_string(w) + "x" + std::to_string(h) + " format " + std::to_string(internalFormat));
            return ProbePass::allocate(w, h);
        }
    } pass;
    EXPECT_TRUE(pass.allocate(8, 4, GL_RGBA32F));
    EXPECT_EQ(pass.calls, (std::vector<std::string>{"8x4 format " + std::to_string(GL_RGBA32F)}));
}

// drawQuad with the quad moved by (x, y): the pixels whose centres it covers get the texture
// coordinate, which must equal the pixel position relative to the quad's corner, and depth 0.5 (z = 0).
struct QuadRow {
    // A width or height of -1 stands for the pass's size; other values are taken literally, as the
    // rows show. So -2 covers two pixels back from the translated corner, and 0 covers nothing.
    int passWidth, passHeight;
    float width, height;
    float x, y;
    // The covered rectangle, in pixels.
    int left, top, right, bottom;
};

class DrawQuadTest : public PassContextTest, public ::testing::WithParamInterface<QuadRow> {};

TEST_P(DrawQuadTest, VerticesAndTextureCoordinatesArePixelPositions) {
    const QuadRow& row = GetParam();
    ProbePass pass(texCoordFragment);
    pass.allocate(row.passWidth, row.passHeight);
    // Renders into dst directly, without beginPass, and moves the quad with the fixed-function
    // matrix; the result is read through getTexture, which returns dst's texture.
    pass.pingPong.dst->begin();
    ofClear(0, 0, 0, 0);
    pass.shader.begin();
    glTranslatef(row.x, row.y, 0);
    pass.drawQuad(row.width, row.height);
    pass.shader.end();
    pass.pingPong.dst->end();

    FloatImage pixels = readTexture(pass.getTexture());
    int wrong = 0;
    for (int py = 0; py < row.passHeight; ++py) {
        for (int px = 0; px < row.passWidth; ++px) {
            const RGBAf& p = pixels.at(px, py);
            bool covered = px >= row.left && px < row.right && py >= row.top && py < row.bottom;
            // Worked case: in the row at (32, 16) with size -2, pixel (30, 14) has its centre at
            // (30.5, 14.5) and must read (-1.5, -1.5). Texture coordinates follow the vertices
            // even when they are negative.
            RGBAf expected = covered ? RGBAf{px + 0.5f - row.x, py + 0.5f - row.y, 0.5f, 1} : RGBAf{};
            bool near = std::fabs(p.r - expected.r) < 1e-3f && std::fabs(p.g - expected.g) < 1e-3f &&
                        std::fabs(p.b - expected.b) < 1e-3f && p.a == expected.a;
            // Every wrong pixel is counted, but only the first three are reported, so a failure at
            // 1920 by 1080 stays readable.
            if (!near && ++wrong <= 3) {
                ADD_FAILURE() << "pixel (" << px << ", " << py << ") is (" << p.r << ", " << p.g << ", " << p.b
                              << ", " << p.a << "), expected (" << expected.r << ", " << expected.g << ", "
                              << expected.b << ", " << expected.a << ")";
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, DrawQuadTest,
                         ::testing::Values(QuadRow{64, 32, -1, -1, 0, 0, 0, 0, 64, 32},
                                           QuadRow{1920, 1080, -1, -1, 0, 0, 0, 0, 1920, 1080},
                                           QuadRow{64, 32, -2, -2, 32, 16, 30, 14, 32, 16},
                                           QuadRow{64, 32, -1, -2, 0, 16, 0, 14, 64, 16},
                                           QuadRow{64, 32, -2, -1, 32, 0, 30, 0, 32, 32},
                                           QuadRow{64, 32, 0, 0, 32, 16, 0, 0, 0, 0},
                                           QuadRow{64, 32, 0, -1, 32, 0, 0, 0, 0, 0},
                                           QuadRow{64, 32, -1, 0, 0, 16, 0, 0, 0, 0},
                                           QuadRow{64, 32, 10, 5, 3, 4, 3, 4, 13, 9}));

TEST_F(PassContextTest, EndPassDrawsTheQuadThroughTheVirtualTable) {
    struct LeftHalf : ProbePass {
        // Halves the width only when given -1. The left-half stamp therefore shows that endPass
        // calls drawQuad through the virtual table with -1, while the right half keeps the
        // allocation's black.
        void drawQuad(float w, float h) override { ProbePass::drawQuad(w == -1 ? float(width) / 2 : w, h); }
    } pass;
    pass.allocate(16, 8);
    pass.renderStamp(5);
    FloatImage pixels = readTexture(pass.getTexture());
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 16; ++x) {
            float expected = x < 8 ? 5.f : 0.f;
            EXPECT_EQ(pixels.at(x, y).r, expected) << x << ", " << y;
        }
    }
}

// draw into a target framebuffer cleared to opaque blue: the pass's image (1, 0, 0, 0.5), tinted by
// the current colour, is blended over it with source alpha inside the rectangle, and nothing else changes.
struct DrawRow {
    // Pass size, draw position and size (with -1 again meaning the pass's size), and the covered
    // rectangle in the target; a width of -2 covers the two columns left of x.
    int passWidth, passHeight;
    int x, y;
    float width, height;
    int left, top, right, bottom;
};

TEST_F(PassContextTest, DrawBlendsTheImageOverTheRectangleAndRestoresTheStyle) {
    const std::vector<DrawRow> rows = {
        {1920, 1080, 10, 20, 100, -1, 10, 20, 110, 1100},
        {64, 32, 5, 6, -1, -1, 5, 6, 69, 38},
        {64, 32, 5, 6, -1, 40, 5, 6, 69, 46},
        {64, 32, 30, 6, -2, -1, 28, 6, 30, 38},
    };
    struct Before {
        ofColor color;
        ofBlendMode mode;
    };
    const std::vector<Before> styles = {{{255, 255, 255, 255}, OF_BLENDMODE_DISABLED},
                                        {{200, 100, 50, 255}, OF_BLENDMODE_ALPHA},
                                        {{255, 51, 102, 255}, OF_BLENDMODE_DISABLED}};
    // Large enough for the 1920 by 1080 row drawn at (10, 20) with height -1, which reaches row
    // 1100.
    constexpr int targetWidth = 128;
    constexpr int targetHeight = 1104;
    ofFbo target;
    target.allocate(targetWidth, targetHeight, GL_RGBA32F);

    for (std::size_t r = 0; r < rows.size(); ++r) {
        const DrawRow& row = rows[r];
        const Before& before = styles[r % styles.size()];
        SCOPED_TRACE("row " + std::to_string(r));
        ProbePass pass(halfRedFragment);
        pass.allocate(row.passWidth, row.passHeight);
        // One begin and end pair fills the pass's image with the half-red colour before any
        // drawing.
        pass.beginPass();
        pass.endPass();

        target.begin();
        ofClear(0, 0, 255, 255);
        ofSetColor(before.color.r, before.color.g, before.color.b, before.color.a);
        ofEnableBlendMode(before.mode);
        pass.draw(row.x, row.y, row.width, row.height);
        // draw must put back the colour, the blend mode, the GL_BLEND switch and the
        // fixed-function current colour that it found.
        EXPECT_EQ(ofGetStyle().color, before.color);
        EXPECT_EQ(ofGetStyle().blendingMode, before.mode);
        EXPECT_EQ(bool(glIsEnabled(GL_BLEND)), before.mode == OF_BLENDMODE_ALPHA);
        float current[4] = {};
        glGetFloatv(GL_CURRENT_COLOR, current);
        EXPECT_FLOAT_EQ(current[1], before.color.g / 255);
        target.end();
        // Reset after end, so the next row starts with no blending and a white colour.
        ofDisableBlendMode();
        ofSetColor(255);

        // Source (1, 0, 0, 0.5) times the tint, over (0, 0, 1, 1) with (source alpha, 1 - source alpha).
        float red = before.color.r / 255, alpha = 0.5f * before.color.a / 255;
        // With a white tint, alpha is 0.5 and the covered pixels must read (0.5, 0, 0.5, 0.75).
        RGBAf inside{red * alpha, 0, 1 - alpha, alpha * alpha + (1 - alpha)};
        RGBAf outside{0, 0, 1, 1};
        FloatImage pixels = readTexture(target.getTexture());
        int wrong = 0;
        for (int py = 0; py < targetHeight; ++py) {
            for (int px = 0; px < targetWidth; ++px) {
                bool covered = px >= row.left && px < row.right && py >= row.top && py < row.bottom;
                RGBAf e = covered ? inside : outside;
                const RGBAf& p = pixels.at(px, py);
                if ((std::fabs(p.r - e.r) > 1e-3f || std::fabs(p.g - e.g) > 1e-3f || std::fabs(p.b - e.b) > 1e-3f ||
                     std::fabs(p.a - e.a) > 1e-3f) &&
                    ++wrong <= 3) {
                    ADD_FAILURE() << "pixel (" << px << ", " << py << ") is (" << p.r << ", " << p.g << ", " << p.b
                                  << ", " << p.a << ")";
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(PassContextTest, DrawingANeverAllocatedPassDrawsNothing) {
    ofFbo target;
    target.allocate(16, 8, GL_RGBA32F);
    ProbePass pass;
    target.begin();
    ofClear(0, 0, 255, 255);
    // Both the -1 sizes and an explicit size must leave the target blue and the blend mode as it
    // was.
    pass.draw(0, 0, -1, -1);
    pass.draw(0, 0, 16, 8);
    target.end();
    EXPECT_TRUE(allPixelsNear(readTexture(target.getTexture()), {0, 0, 1, 1}, 1e-6f));
    EXPECT_EQ(ofGetStyle().blendingMode, OF_BLENDMODE_DISABLED);
}

// The frame schedule binds the previous pass's texture and sets the pass's own uniforms inside the bracket.
TEST_F(PassContextTest, SetTextureUniformBindsTheTextureOnItsUnitForTheSampler) {
    ProbePass source;
    source.allocate(16, 8);
    source.renderStamp(0.25f);

    // Reads tex0 at its own pixel and doubles it; other is multiplied by zero and adds nothing.
    ProbePass reader("uniform sampler2D tex0; uniform sampler2D other;\n"
                     "void main() { gl_FragColor = texture2D(tex0, gl_FragCoord.xy / vec2(16.0, 8.0)) * 2.0"
                     " + texture2D(other, vec2(0.5)) * 0.0; }\n");
    reader.allocate(16, 8);
    reader.beginPass();
    reader.setTextureUniform("tex0", source.getTexture(), 3);
    // This name matches no uniform in the program, yet the texture must still end up bound on unit
    // 5, as the loop below checks.
    reader.setTextureUniform("missing", source.getTexture(), 5);
    GLint active = 0;
    // setTextureUniform must leave the active unit at GL_TEXTURE0.
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE0);
    reader.endPass();
    // The source stamp 0.25 doubled gives 0.5, and alpha 1 doubled gives 2, which must read back
    // unclamped.
    EXPECT_TRUE(allPixelsNear(readTexture(reader.getTexture()), {0.5f, 0.5f, 0.5f, 2}, 1e-6f));

    // The textures stay bound on their units, the unnamed one too.
    for (GLenum unit : {GL_TEXTURE3, GL_TEXTURE5}) {
        glActiveTexture(unit);
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(GLuint(bound), source.getTexture().getTextureData().textureID);
        // Unbinds each unit again, so no binding carries over into later tests.
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
}
