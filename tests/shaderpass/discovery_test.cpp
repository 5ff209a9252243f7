/*
 * Tests how a shader pass finds its input framebuffers in its fragment text, and when it keeps,
 * replaces or makes them. Each test drives a ProbePass through allocate, rebuildShader or
 * setShaderSources. It then checks nTextures, the textures array and each input's GL storage,
 * mostly through expectFreshInputs. markInputs and expectMarkedInputs tell kept inputs from new
 * ones. The global array new is replaced so that one test can make the next array allocation fail.
 */
#include "floatImage.h"
#include "glContext.h"
#include "glQueries.h"
#include "passProbe.h"

#include "ofGraphics.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {

// When set, the next array allocation fails as if memory were exhausted.
bool failNextArray = false;

} // namespace

// Replaces array new for the whole test program, so every new[] here comes from malloc and the two
// delete[] forms below free it to match. A 0-byte request asks malloc for 1 byte, because
// malloc(0) may return null and that would be taken for exhaustion. The flag fails whichever array
// allocation comes first after it is set.
void* operator new[](std::size_t size) {
    if (failNextArray) {
        failNextArray = false;
        throw std::bad_alloc();
    }
    if (void* memory = std::malloc(size ? size : 1)) {
        return memory;
    }
    throw std::bad_alloc();
}

// Both forms are replaced, because a delete[] may reach either one, and each must hand the memory
// back to free.
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

namespace {

// The names only in a comment; main itself names none.
std::string commented(const std::string& names) {
    return "// " + names + "\nvoid main() { gl_FragColor = vec4(1.0); }\n";
}

const std::string twoInputs = "uniform sampler2D tex0; uniform sampler2D tex1;\n"
                              "void main() { gl_FragColor = texture2D(tex0, vec2(0.5)) + texture2D(tex1, vec2(0.5)); }\n";
const std::string oneInput = "uniform sampler2D tex0;\nvoid main() { gl_FragColor = texture2D(tex0, vec2(0.5)); }\n";
const std::string noInput = "void main() { gl_FragColor = vec4(1.0); }\n";

constexpr RGBAf transparentBlack{0, 0, 0, 0};

// Every input framebuffer of the pass has the size and format and is transparent black.
void expectFreshInputs(ProbePass& pass, int w, int h, GLint format) {
    // Checks both the size ofFbo records and the size GL reports for level 0 of the texture, so a
    // mismatch between the two is caught.
    for (int j = 0; j < pass.nTextures; ++j) {
        const ofTexture& texture = pass.textures[j].getTexture();
        EXPECT_EQ(pass.textures[j].getWidth(), float(w)) << "input " << j;
        EXPECT_EQ(pass.textures[j].getHeight(), float(h)) << "input " << j;
        EXPECT_EQ(textureLevelParameter(texture, GL_TEXTURE_WIDTH), w) << "input " << j;
        EXPECT_EQ(textureLevelParameter(texture, GL_TEXTURE_HEIGHT), h) << "input " << j;
        EXPECT_EQ(textureLevelParameter(texture, GL_TEXTURE_INTERNAL_FORMAT), format) << "input " << j;
        EXPECT_TRUE(allPixelsNear(readTexture(texture), transparentBlack, 1e-6f)) << "input " << j;
    }
}

// Fills input j with (j + 1) / 8 in every channel.
void markInputs(ProbePass& pass) {
    for (int j = 0; j < pass.nTextures; ++j) {
        pass.textures[j].begin();
        // v is on ofClear's 0..255 scale: input 0 gets 32 and input 1 gets 64.
        float v = float(j + 1) * 32;
        ofClear(v, v, v, v);
        pass.textures[j].end();
    }
}

void expectMarkedInputs(ProbePass& pass) {
    for (int j = 0; j < pass.nTextures; ++j) {
        // The marks on the 0..1 scale: input 1, cleared with 64, must read 64/255 (about 0.251)
        // within 1e-6.
        float v = float(j + 1) * 32 / 255;
        EXPECT_TRUE(allPixelsNear(readTexture(pass.textures[j].getTexture()), {v, v, v, v}, 1e-6f))
            << "input " << j;
    }
}

// One discovery case: a trace label, the fragment text given to the pass, and the number of inputs
// it must end with.
struct DiscoveryRow {
    const char* what;
    std::string text;
    int count;
};

} // namespace

TEST_F(PassContextTest, InputsAreTheUnbrokenRunOfNamesOrOneForTheFallback) {
    std::string allTen;
    for (int i = 9; i >= 0; --i) {
        allTen += "tex" + std::to_string(i) + " ";
    }
    // Read together, the rows expect this rule. Counting up from tex0, each texN found as a
    // case-sensitive substring anywhere in the text adds one input, until the first missing
    // number, and at most ten. Only when tex0 is missing does backbuffer give one input. So tex12
    // supplies tex1, mytex0b supplies tex0, and tex10 cannot stand in for tex9.
    const std::vector<DiscoveryRow> rows = {
        {"no names", noInput, 0},
        {"the empty text", "", 0},
        {"a declared and read sampler", oneInput, 1},
        {"two declared samplers", twoInputs, 2},
        {"0, 1 and 3 without 2", commented("tex0 tex1 tex3"), 2},
        {"1 without 0", commented("tex1"), 0},
        {"1 without 0, with the fallback", commented("tex1 backbuffer"), 1},
        {"0 and the fallback", commented("tex0 backbuffer"), 1},
        {"0, 1 and the fallback", commented("backbuffer tex1 tex0"), 2},
        {"the fallback alone", commented("backbuffer"), 1},
        {"the fallback read as a sampler",
         "uniform sampler2D backbuffer;\nvoid main() { gl_FragColor = texture2D(backbuffer, vec2(0.5)); }\n", 1},
        {"1 only as the start of a longer name", commented("tex0 tex12"), 2},
        {"names inside longer words", commented("mytex0b tex1tex2"), 3},
        {"0 in a comment", commented("tex0"), 1},
        {"capitals", commented("Tex0 TEX0 tEx0 Tex1 BackBuffer"), 0},
        {"texture2D is no name", "uniform sampler2D s;\nvoid main() { gl_FragColor = texture2D(s, vec2(0.5)); }\n", 0},
        {"a space inside the name", commented("tex 0 tex_1"), 0},
        {"a leading zero", commented("tex00"), 1},
        {"the names in reverse order", commented("tex2 tex1 tex0"), 3},
        {"all ten", commented(allTen), 10},
        {"all ten and more", commented(allTen + "tex10 tex11 tex12"), 10},
        {"nine without 9", commented("tex0 tex1 tex2 tex3 tex4 tex5 tex6 tex7 tex8 tex10"), 9},
    };
    for (const DiscoveryRow& row : rows) {
        SCOPED_TRACE(row.what);
        ProbePass pass(row.text);
        // Standard error is captured around the allocation and dropped; only the count and the
        // inputs are checked.
        testing::internal::CaptureStderr();
        pass.allocate(16, 8);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(pass.nTextures, row.count);
        // A count of 0 must leave textures null, and any other count must give an array.
        EXPECT_EQ(pass.textures == nullptr, row.count == 0);
        expectFreshInputs(pass, 16, 8, GL_RGBA32F);
    }
}

TEST_F(PassContextTest, InputsAtTheFullSizeAreFloatAndAllZero) {
    ProbePass pass(oneInput);
    pass.allocate(1920, 1080);
    ASSERT_EQ(pass.nTextures, 1);
    expectFreshInputs(pass, 1920, 1080, GL_RGBA32F);
}

struct ReallocationRow {
    const char* what;
    std::string before;
    int width, height;
    std::string after;
    int newWidth, newHeight, newFormat;
    int count;
    bool kept;
};

TEST_F(PassContextTest, InputsAreKeptAtTheSameSizeAndCountAndReplacedOtherwise) {
    // The rows expect the inputs to be kept when the count and the size stay the same, whatever
    // the new text or format. When the width, height or count changes, every input is replaced at
    // the new size and format, and going to a count of 0 drops the array.
    const std::vector<ReallocationRow> rows = {
        {"same text and size", oneInput, 16, 8, oneInput, 16, 8, GL_RGBA32F, 1, true},
        {"another text with the same count", twoInputs, 16, 8, commented("tex1 tex0"), 16, 8, GL_RGBA32F, 2, true},
        {"the fallback instead of 0", oneInput, 16, 8, commented("backbuffer"), 16, 8, GL_RGBA32F, 1, true},
        {"a new format alone", twoInputs, 16, 8, twoInputs, 16, 8, GL_RGBA, 2, true},
        {"a new width", oneInput, 16, 8, oneInput, 17, 8, GL_RGBA32F, 1, false},
        {"a new height", twoInputs, 16, 8, twoInputs, 16, 9, GL_RGBA32F, 2, false},
        {"a smaller size", oneInput, 16, 8, oneInput, 8, 4, GL_RGBA32F, 1, false},
        {"one more input", oneInput, 16, 8, twoInputs, 16, 8, GL_RGBA32F, 2, false},
        {"one input fewer", twoInputs, 16, 8, oneInput, 16, 8, GL_RGBA32F, 1, false},
        {"a new count with a new format", oneInput, 16, 8, twoInputs, 16, 8, GL_RGBA, 2, false},
        {"2 to 0", twoInputs, 16, 8, noInput, 16, 8, GL_RGBA32F, 0, false},
    };
    for (const ReallocationRow& row : rows) {
        SCOPED_TRACE(row.what);
        ProbePass pass(row.before);
        pass.allocate(row.width, row.height);
        markInputs(pass);
        // The new text takes effect through the second allocate, which rebuilds the shader and so
        // rediscovers the inputs.
        pass.fragmentShader = row.after;
        pass.allocate(row.newWidth, row.newHeight, row.newFormat);
        ASSERT_EQ(pass.nTextures, row.count);
        EXPECT_EQ(pass.textures == nullptr, row.count == 0);
        if (row.kept) {
            // Kept inputs still hold their marks and the first allocation's format and width, even
            // in the row that asks for GL_RGBA.
            expectMarkedInputs(pass);
            for (int j = 0; j < pass.nTextures; ++j) {
                EXPECT_EQ(textureLevelParameter(pass.textures[j].getTexture(), GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA32F);
                EXPECT_EQ(pass.textures[j].getWidth(), float(row.width));
            }
        } else {
            expectFreshInputs(pass, row.newWidth, row.newHeight, row.newFormat);
        }
    }
}

// Texts given before the size make inputs of 0 by 0; the first allocation replaces them at its size.
TEST_F(PassContextTest, InputsMadeBeforeTheSizeAreReplacedByTheFirstAllocation) {
    ProbePass pass(twoInputs);
    testing::internal::CaptureStderr();
    // A rebuild before any size succeeds and makes both inputs at 0 by 0. ofFbo refuses that size
    // with the logged error, so neither input is allocated.
    EXPECT_TRUE(pass.rebuildShader());
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[error] ofFbo: width and height have to be more than 0\n"), std::string::npos) << log;
    ASSERT_EQ(pass.nTextures, 2);
    EXPECT_FALSE(pass.textures[0].isAllocated());
    EXPECT_FALSE(pass.textures[1].isAllocated());

    // The count is unchanged but the size is not, so this allocation replaces both inputs.
    pass.allocate(16, 8);
    ASSERT_EQ(pass.nTextures, 2);
    EXPECT_TRUE(pass.textures[0].isAllocated());
    expectFreshInputs(pass, 16, 8, GL_RGBA32F);
}

// The clears that a rebuild or a pair allocation makes in framebuffers of 0 by 0 land nowhere: the
// framebuffer begun around them keeps its picture.
TEST_F(PassContextTest, ClearsOfFramebuffersWithoutASizeLeaveTheEnclosingTargetAlone) {
    struct Row {
        const char* what;
        const std::string& constructedWith;
        void (*build)(ProbePass& pass);
    };
    const Row rows[] = {
        {"texts before the size", noInput, [](ProbePass& pass) { EXPECT_TRUE(pass.setShaderSources(twoInputs, "")); }},
        {"allocation at 0 by 0", twoInputs, [](ProbePass& pass) { pass.allocate(0, 0); }},
        {"allocation at 12 by 0", twoInputs, [](ProbePass& pass) { pass.allocate(12, 0); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // blue is bound and filled before the pass exists. Any clear that reached a framebuffer,
        // or any binding left changed, shows in blue's pixels or in the binding check below.
        ofFbo blue;
        blue.allocate(4, 3, GL_RGBA32F);
        blue.begin();
        ofClear(0, 0, 255, 255);
        ProbePass pass(row.constructedWith);

        testing::internal::CaptureStderr();
        row.build(pass);
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("[error] ofFbo: width and height have to be more than 0\n"), std::string::npos) << log;
        ASSERT_EQ(pass.nTextures, 2);
        EXPECT_FALSE(pass.textures[0].isAllocated());
        GLint bound = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        EXPECT_EQ(GLuint(bound), blue.getId());
        blue.end();

        EXPECT_TRUE(allPixelsNear(readTexture(blue.getTexture()), {0, 0, 1, 1}, 1e-6f));
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

// Recording logs each call with the input's index, taken from the pointer difference to the
// array's start, plus the size and format. The first allocation must make one call per input in
// index order; the second, at the same size and count, must make none.
TEST_F(PassContextTest, EachNewInputIsMadeReadyThroughTheVirtualTableInIndexOrder) {
    struct Recording : ProbePass {
        std::vector<std::string> calls;
        explicit Recording(std::string text) : ProbePass(std::move(text)) {}
        void allocateTextureFbo(ofFbo& fbo, int w, int h, int format) override {
            calls.push_back(std::to_string(&fbo - textures.get()) + ": " + std::to_string(w) + "x" + std::to_string(h) +
                            " " + std::to_string(format));
            ProbePass::allocateTextureFbo(fbo, w, h, format);
        }
    } pass(commented("tex0 tex1 tex2"));
    pass.allocate(16, 8);
    const std::string format = std::to_string(GL_RGBA32F);
    EXPECT_EQ(pass.calls, (std::vector<std::string>{"0: 16x8 " + format, "1: 16x8 " + format, "2: 16x8 " + format}));
    pass.calls.clear();
    pass.allocate(16, 8);
    EXPECT_TRUE(pass.calls.empty());
}

// The pass itself is never allocated. The call works on an outside framebuffer, first 4 by 4 and
// white, which must come back at 12 by 6 in GL_RGBA and transparent black. The pass's count and
// width must stay untouched.
TEST_F(PassContextTest, AllocateTextureFboMakesAClearedFramebufferOfItsArguments) {
    ProbePass never;
    ofFbo fbo;
    fbo.allocate(4, 4, GL_RGBA32F);
    fbo.begin();
    ofClear(255, 255, 255, 255);
    fbo.end();
    never.allocateTextureFbo(fbo, 12, 6, GL_RGBA);
    EXPECT_EQ(textureLevelParameter(fbo.getTexture(), GL_TEXTURE_WIDTH), 12);
    EXPECT_EQ(textureLevelParameter(fbo.getTexture(), GL_TEXTURE_HEIGHT), 6);
    EXPECT_EQ(textureLevelParameter(fbo.getTexture(), GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA);
    EXPECT_TRUE(allPixelsNear(readTexture(fbo.getTexture()), transparentBlack, 1e-6f));
    EXPECT_EQ(never.nTextures, 0);
    EXPECT_EQ(never.width, 0);
}

TEST_F(PassContextTest, AFailedInputArrayLeavesThePassWithNoArray) {
    ProbePass pass(oneInput);
    pass.allocate(16, 8);
    ASSERT_EQ(pass.nTextures, 1);
    pass.fragmentShader = twoInputs;
    failNextArray = true;
    // The rebuild finds two inputs, and its new array is expected to be the allocation that fails.
    // The pass must then hold no array and a count of 0.
    EXPECT_THROW(pass.rebuildShader(), std::bad_alloc);
    // Reset in case no array allocation consumed the flag, so that later allocations do not fail.
    failNextArray = false;
    EXPECT_EQ(pass.nTextures, 0);
    EXPECT_EQ(pass.textures, nullptr);

    // A later rebuild recovers with two fresh inputs at 16 by 8, the size kept from before the
    // failure.
    EXPECT_TRUE(pass.rebuildShader());
    EXPECT_EQ(pass.nTextures, 2);
    expectFreshInputs(pass, 16, 8, GL_RGBA32F);
}
