/*
 * Checks how a probe pass chooses its shader texts and rebuilds its program. Table rows set the
 * given texts and the four defaults, then compare the fragment and vertex texts that are chosen.
 * Allocations and rebuilds compile that choice, and the tests read back the stored sources, the
 * linked flag, stderr and the rendered pixels. A program that fails to compile or link still
 * reports linked, and its quad is drawn in the current colour. Stderr is captured around a single
 * call at a time, so each log checked belongs to that call alone.
 */
#include "floatImage.h"
#include "glContext.h"
#include "passProbe.h"

#include "ofGraphics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Uses the fixed-function transform, so this vertex stage leaves positions as the fixed pipeline
// would.
const char* const vertexText = "void main() { gl_Position = ftransform(); }\n";

// A row gives the pass's own texts, the four defaults and the texts expected after selection;
// "what" labels the row.
struct DefaultsRow {
    const char* what;
    std::string fragment, vertex;
    std::string fixedFragment, fixedVertex, programmableFragment, programmableVertex;
    std::string expectedFragment, expectedVertex;
};

// logLine is text expected somewhere in the stderr captured while the pass allocates.
struct FailureRow {
    const char* what;
    std::string fragment;
    std::string logLine;
};

// A substring search, so the line matches even when other output surrounds it.
bool contains(const std::string& log, const std::string& line) { return log.find(line) != std::string::npos; }

} // namespace

// Under the fixed-function renderer an empty text takes the fixed default; a given text is never changed.
TEST_F(PassContextTest, EmptyTextsTakeTheFixedFunctionDefaults) {
    const std::vector<DefaultsRow> rows = {
        {"all empty", "", "", "", "", "", "", "", ""},
        {"given texts stay", "frag", "vert", "fixed frag", "fixed vert", "prog frag", "prog vert", "frag", "vert"},
        {"empty texts take the fixed defaults", "", "", "fixed frag", "fixed vert", "prog frag", "prog vert",
         "fixed frag", "fixed vert"},
        {"a given vertex text keeps the fragment default", "", "vert", "fixed frag", "fixed vert", "", "", "fixed frag",
         "vert"},
        {"the programmable defaults are not used", "frag", "", "", "", "prog frag", "prog vert", "frag", ""},
    };
    for (const DefaultsRow& row : rows) {
        // Every row shares one test body, so the trace names the row that failed.
        SCOPED_TRACE(row.what);
        ProbePass pass(row.fragment);
        pass.vertexShader = row.vertex;
        pass.fixedFragmentDefault = row.fixedFragment;
        pass.fixedVertexDefault = row.fixedVertex;
        pass.programmableFragmentDefault = row.programmableFragment;
        pass.programmableVertexDefault = row.programmableVertex;
        // For example, in the row "a given vertex text keeps the fragment default" the empty
        // fragment takes "fixed frag" while "vert" is kept.
        pass.selectDefaultSources();
        EXPECT_EQ(pass.fragmentShader, row.expectedFragment);
        EXPECT_EQ(pass.vertexShader, row.expectedVertex);
    }
}

TEST_F(PassContextTest, RebuildTakesTheFixedDefaultsAndCompilesAVertexStageOnlyWhenThereIsText) {
    ProbePass defaulted("");
    defaulted.fixedFragmentDefault = stampFragment;
    defaulted.fixedVertexDefault = vertexText;
    // Allocating also builds the program, so the sources read back are the defaults that were
    // chosen.
    EXPECT_TRUE(defaulted.allocate(8, 4));
    EXPECT_EQ(defaulted.shader.getShaderSource(GL_FRAGMENT_SHADER), stampFragment);
    EXPECT_EQ(defaulted.shader.getShaderSource(GL_VERTEX_SHADER), vertexText);
    defaulted.renderStamp(0.5f);
    EXPECT_TRUE(allPixelsNear(readTexture(defaulted.getTexture()), {0.5f, 0.5f, 0.5f, 1}, 1e-6f));

    ProbePass fragmentOnly;
    EXPECT_TRUE(fragmentOnly.allocate(8, 4));
    EXPECT_EQ(fragmentOnly.shader.getShaderSource(GL_FRAGMENT_SHADER), stampFragment);
    // Asking for a vertex source that was never attached writes an error, which is captured here
    // and checked below.
    testing::internal::CaptureStderr();
    EXPECT_EQ(fragmentOnly.shader.getShaderSource(GL_VERTEX_SHADER), "");
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(contains(log, "No shader source for shader of type: GL_VERTEX_SHADER")) << log;
    EXPECT_TRUE(fragmentOnly.vertexShader.empty());
}

// The program is built anew on every rebuild: a new text takes effect at the same size.
TEST_F(PassContextTest, EveryRebuildBuildsTheProgramAnew) {
    ProbePass pass;
    pass.allocate(8, 4);
    pass.fragmentShader = "void main() { gl_FragColor = vec4(0.25, 0.5, 0.75, 1.0); }\n";
    // The program is rebuilt without a new allocation, and the render at 8x4 shows the new colour.
    EXPECT_TRUE(pass.rebuildShader());
    EXPECT_TRUE(pass.shaderLinked);
    pass.renderStamp(3);
    EXPECT_TRUE(allPixelsNear(readTexture(pass.getTexture()), {0.25f, 0.5f, 0.75f, 1}, 1e-6f));
}

TEST_F(PassContextTest, AnEmptyFragmentTextIsStillHandedToTheShader) {
    ProbePass pass("");
    testing::internal::CaptureStderr();
    bool linked = pass.allocate(8, 4);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(linked);
    EXPECT_TRUE(pass.shaderLinked);
    // That message is missing, so the empty text still reached the shader.
    EXPECT_FALSE(contains(log, "no shaders created yet")) << log;
    testing::internal::CaptureStderr();
    EXPECT_EQ(pass.shader.getShaderSource(GL_FRAGMENT_SHADER), "");
    log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(contains(log, "No shader source")) << log;
    EXPECT_EQ(pass.nTextures, 0);
}

// A program that fails to compile or link still counts as linked, and the pass renders its quad
// without a program or a texture, in the current colour.
TEST_F(PassContextTest, AFailedProgramStillLinksAndRendersInTheCurrentColour) {
    const std::vector<FailureRow> rows = {
        {"a compile error", "void main() { gl_FragColor = vec4(1.0) }\n",
         "[error] ofShader: setupShaderFromSource(): GL_FRAGMENT_SHADER shader failed to compile\n"},
        {"a link error", "uniform float stamp;\n", "[error] ofShader: checkProgramLinkStatus(): program failed to link\n"},
    };
    // Gives a real texture to bind as tex0, which the failed program never reads.
    ProbePass source;
    source.allocate(16, 8);
    source.renderStamp(0.25f);

    for (const FailureRow& row : rows) {
        SCOPED_TRACE(row.what);
        ProbePass pass(row.fragment);
        testing::internal::CaptureStderr();
        bool linked = pass.allocate(16, 8);
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(linked);
        EXPECT_TRUE(pass.shaderLinked);
        EXPECT_TRUE(contains(log, row.logLine)) << log;

        struct Colour {
            float r, g, b;
        };
        // Components run from 0 to 255, and the expected values divide by 255; for example, 51
        // gives 0.2.
        for (Colour colour : {Colour{255, 255, 255}, Colour{51, 102, 204}}) {
            ofSetColor(colour.r, colour.g, colour.b, 255);
            // The destination is noted before the pass begins, and its texture is read after the
            // pass ends.
            const ofFbo* target = pass.pingPong.dst;
            pass.beginPass();
            pass.setTextureUniform("tex0", source.getTexture(), 0);
            pass.shader.setUniform1f("stamp", 7);
            pass.endPass();
            EXPECT_TRUE(allPixelsNear(readTexture(target->getTexture()),
                                     {colour.r / 255, colour.g / 255, colour.b / 255, 1}, 1e-6f));
        }
        // Resets the colour to white so that later rows do not inherit the tint.
        ofSetColor(255);
    }
}
