/*
 * Tests how a shader pass takes new shader texts and files: setting sources directly, loading by
 * one or three names, and reloading. A table of cases drives one parameterized test. Each case
 * writes its files into a temporary folder and may prepare the pass with its output silenced. It
 * then runs one action while capturing standard error and checks the returned value, the logged
 * lines, the stored texts, file name, link flag, rebuild count, program and finally the drawn
 * colour. SourcePass opens the protected fields, counts rebuilds and can make a rebuild fail by
 * running it with no current GL context.
 */
#include "floatImage.h"
#include "glContext.h"
#include "outputCapture.h"
#include "tempFolder.h"
#include "textLines.h"

#include "ofGraphics.h"
#include "ofxFXObject.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Each colour text fills every fragment with one opaque colour, which the matching pixel constant
// below checks. broken and brokenVertex use an undeclared name, so their stage fails to compile,
// as the table's logs expect.
const std::string red = "void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }";
const std::string green = "void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }";
const std::string blue = "void main() { gl_FragColor = vec4(0.0, 0.0, 1.0, 1.0); }";
const std::string broken = "void main() { gl_FragColor = notDeclared; }";
// Keeps the fixed-function transform, so loading it changes no colour: the stored fragment text
// still decides what is drawn.
const std::string vertex = "void main() { gl_Position = ftransform(); }";
const std::string brokenVertex = "void main() { gl_Position = notDeclared; }";

const RGBAf redPixel{1, 0, 0, 1};
const RGBAf greenPixel{0, 1, 0, 1};
const RGBAf bluePixel{0, 0, 1, 1};
// A pass without a working program draws its quad in update's opaque white.
const RGBAf whitePixel{1, 1, 1, 1};

// A pass with its fields open to the tests, counting the rebuilds that reach it. With failRebuild the
// rebuild runs without a current context, where no shader object can be made: its genuine failure.
class SourcePass : public ofxFXObject {
public:
    using ofxFXObject::fragmentShader;
    using ofxFXObject::nTextures;
    using ofxFXObject::passes;
    using ofxFXObject::shader;
    using ofxFXObject::shaderFileName;
    using ofxFXObject::shaderLinked;
    using ofxFXObject::textures;
    using ofxFXObject::vertexShader;

    // Every test asserts the program linked after allocate, and rows whose action leaves the
    // program alone expect red to be drawn.
    SourcePass() { fragmentShader = red; }

    // Counted before delegating, so even a failing rebuild shows up in the count each row
    // compares.
    bool rebuildShader() override {
        ++rebuilds;
        if (!failRebuild) {
            return ofxFXObject::rebuildShader();
        }
        // The current context is saved and restored around the rebuild so that the test's later GL
        // calls and draws still have one.
        GLFWwindow* context = glfwGetCurrentContext();
        glfwMakeContextCurrent(nullptr);
        bool built = ofxFXObject::rebuildShader();
        glfwMakeContextCurrent(context);
        return built;
    }

    int rebuilds = 0;
    bool failRebuild = false;
};

// What the pass's program draws now: two passes, so that getTexture holds the last one.
bool draws(SourcePass& pass, RGBAf colour) {
    // Set on every call, so a row's draw does not depend on what passes held before.
    pass.passes = 2;
    pass.update();
    return allPixelsNear(readTexture(pass.getTexture()), colour);
}

// Replaces every "{dir}" with the folder path minus any trailing slash, so "{dir}/first" becomes
// the folder path, a slash, then "first", whether or not path("") ends in '/'.
std::string inFolder(std::string text, const TempFolder& folder) {
    const std::string mark = "{dir}";
    const std::string dir = folder.path("");
    const std::string base = dir.ends_with('/') ? dir.substr(0, dir.size() - 1) : dir;
    // The search resumes past the inserted path, so a path that itself contained "{dir}" is not
    // expanded again.
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + base.size())) {
        text.replace(at, mark.size(), base);
    }
    return text;
}

// True when the expected lines appear in the log in this order, others allowed between them.
bool inOrder(const std::vector<std::string>& log, const std::vector<std::string>& expected) {
    // Greedy match: a log line advances next only when it equals the next expected line. Log {a,
    // x, b} with expected {a, b} ends at next 2, true; with expected {b, a} it ends at 1, false.
    // An empty expected list always matches.
    std::size_t next = 0;
    for (const std::string& line : log) {
        if (next < expected.size() && line == expected[next]) {
            ++next;
        }
    }
    return next == expected.size();
}

// Indents each line by two spaces for the failure messages below.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += "  " + line + "\n";
    }
    return text;
}

// The exact error lines the rows expect; noStage is logged when linking is tried with no stage set
// up.
const std::string noStage = "[error] ofShader: linkProgram(): trying to link GLSL program, but no shaders created yet";
const std::string noVertexSource = "[error] ofShader: No shader source for shader of type: GL_VERTEX_SHADER";
const std::string noFragmentSource = "[error] ofShader: No shader source for shader of type: GL_FRAGMENT_SHADER";
const std::string compileFailure = "[error] ofShader: setupShaderFromSource(): GL_FRAGMENT_SHADER shader failed to compile";
const std::string vertexCompileFailure =
    "[error] ofShader: setupShaderFromSource(): GL_VERTEX_SHADER shader failed to compile";
const std::string linkFailure = "[error] ofShader: checkProgramLinkStatus(): program failed to link";

// The two spaces before "from" are part of the expected message.
std::string noFile(const std::string& stage, const std::string& file) {
    return "[error] ofShader: setupShaderFromFile(): couldn't load " + stage + " shader  from \"" + file + "\"";
}

using Step = std::function<bool(SourcePass&, const TempFolder&)>;

// One row of the table, listed in the order of aggregate initialization used by sourcesCases.
struct SourcesCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // written before the first step
    Step prepare;                                            // may be empty; its log is not checked
    Step action;
    // The value the action must return.
    bool result;
    std::vector<std::string> log;  // {dir} stands for the temporary folder
    bool onlyTheseLines;           // else the lines must appear in order among others
    // The pass afterwards.
    std::string fragment;
    std::string vertex;
    std::string fileName;
    // The expected shaderLinked after the action.
    bool linked;
    int rebuilds;           // by the action
    bool sameProgram;       // the pass's own shader untouched
    // The colour drawn after failRebuild is cleared.
    RGBAf drawn;
};

// Lets gtest print a row by its name rather than its bytes.
void PrintTo(const SourcesCase& row, std::ostream* out) { *out << row.name; }

class SourcesFailureHandling : public ::testing::Test, public ::testing::WithParamInterface<SourcesCase> {
protected:
    // One context for all cases, sized as the passes allocate. Without ARB rectangle textures,
    // texture coordinates are normalized, which the sampling at vec2(0.5) below relies on.
    static void SetUpTestSuite() {
        openGLContext(64, 32);
        ofDisableArbTex();
    }
};

TEST_P(SourcesFailureHandling, ResultLogAndStateAfterwards) {
    const SourcesCase& row = GetParam();
    TempFolder folder;
    for (const auto& [name, text] : row.files) {
        folder.write(name, text);
    }
    SourcePass pass;
    pass.allocate(64, 32);
    ASSERT_TRUE(pass.shaderLinked);
    if (row.prepare) {
        // Only the action's output is checked; the preparing step's log is dropped.
        OutputCapture quiet(OutputCapture::Streams::errorOnly);
        ASSERT_TRUE(row.prepare(pass, folder));
    }
    // Baselines taken after prepare, so only what the action does is judged.
    const int rebuilds = pass.rebuilds;
    const GLuint program = pass.shader.getProgram();

    bool result = false;
    std::vector<std::string> log;
    {
        OutputCapture capture(OutputCapture::Streams::errorOnly);
        result = row.action(pass, folder);
        log = splitLines(capture.take().err);
    }
    // Cleared so nothing after the action rebuilds without a context.
    pass.failRebuild = false;

    std::vector<std::string> expectedLog;
    for (const std::string& line : row.log) {
        expectedLog.push_back(inFolder(line, folder));
    }
    EXPECT_EQ(result, row.result);
    if (row.onlyTheseLines) {
        EXPECT_EQ(log, expectedLog) << "log:\n" << joined(log);
    } else {
        EXPECT_TRUE(inOrder(log, expectedLog)) << "log:\n" << joined(log) << "expected in order:\n" << joined(expectedLog);
    }
    EXPECT_EQ(pass.fragmentShader, row.fragment);
    EXPECT_EQ(pass.vertexShader, row.vertex);
    // The expected file name holds "{dir}" too.
    EXPECT_EQ(pass.shaderFileName, inFolder(row.fileName, folder));
    EXPECT_EQ(pass.shaderLinked, row.linked);
    EXPECT_EQ(pass.rebuilds - rebuilds, row.rebuilds);
    // Rows that build a new program set sameProgram false, so the program is compared only when it
    // must stay the same.
    if (row.sameProgram) {
        EXPECT_EQ(pass.shader.getProgram(), program);
    }
    // The final draw's own log is silenced.
    OutputCapture quiet(OutputCapture::Streams::errorOnly);
    EXPECT_TRUE(draws(pass, row.drawn));
}

bool setSources(SourcePass& pass, const std::string& fragment, const std::string& vertexText) {
    return pass.setShaderSources(fragment, vertexText);
}

// Rows hold name, files, prepare, action, result, log, onlyTheseLines, fragment, vertex, fileName,
// linked, rebuilds, sameProgram, drawn. For example CompileFailure expects true back, its four
// lines in order among others, broken stored, linked true, one rebuild, a new program and white
// drawn.
const SourcesCase sourcesCases[] = {
    {"UnchangedTexts", {},
     [](SourcePass& pass, const TempFolder&) {
         // A value the test must not overwrite.
         pass.shaderLinked = false;
         // Equal texts rebuild nothing, so this flag must stay false afterwards, as the row
         // expects.
         return true;
     },
     [](SourcePass& pass, const TempFolder&) { return setSources(pass, red, ""); }, false, {}, true, red, "", "",
     false, 0, true, redPixel},
    {"BothEmpty", {}, nullptr, [](SourcePass& pass, const TempFolder&) { return setSources(pass, "", ""); }, false,
     {noStage}, true, red, "", "", false, 0, true, redPixel},
    {"CompileFailure", {}, nullptr, [](SourcePass& pass, const TempFolder&) { return setSources(pass, broken, ""); },
     true, {compileFailure, linkFailure, compileFailure, linkFailure}, false, broken, "", "", true, 1, false,
     whitePixel},
    // The fragment stage is set up first, in the test as in the rebuild.
    {"BothTextsFailToCompile", {}, nullptr,
     [](SourcePass& pass, const TempFolder&) { return setSources(pass, broken, brokenVertex); }, true,
     {compileFailure, vertexCompileFailure, linkFailure, compileFailure, vertexCompileFailure, linkFailure}, false,
     broken, brokenVertex, "", true, 1, false, whitePixel},
    {"RebuildFails", {{"first.frag", green}, {"second.frag", blue}},
     [](SourcePass& pass, const TempFolder& folder) { return pass.load(folder.path("first")); },
     [](SourcePass& pass, const TempFolder& folder) {
         // Set inside the action so that only this load's rebuild fails. The row expects blue
         // stored, the file name still first's and the link flag false.
         pass.failRebuild = true;
         return pass.load(folder.path("second"));
     },
     false,
     {noFile("GL_VERTEX_SHADER", "{dir}/second.vert"), noVertexSource,
      "[error] ofShader: setupShaderFromSource(): failed creating GL_FRAGMENT_SHADER shader", noStage},
     true, blue, "", "{dir}/first", false, 1, false, whitePixel},
    {"FragmentFileOnly", {{"only.frag", green}}, nullptr,
     [](SourcePass& pass, const TempFolder& folder) { return pass.load(folder.path("only")); }, true,
     {noFile("GL_VERTEX_SHADER", "{dir}/only.vert"), noVertexSource}, true, green, "", "{dir}/only", true, 1, false,
     greenPixel},
    {"NeitherFile", {}, nullptr,
     [](SourcePass& pass, const TempFolder& folder) { return pass.load(folder.path("missing")); }, false,
     {noFile("GL_VERTEX_SHADER", "{dir}/missing.vert"), noFile("GL_FRAGMENT_SHADER", "{dir}/missing.frag"), noStage,
      noFragmentSource, noVertexSource, "[error] Could not load shader from file {dir}/missing"},
     true, red, "", "", true, 0, true, redPixel},
    {"NeitherFileByRelativeName", {}, nullptr,
     [](SourcePass& pass, const TempFolder&) { return pass.load("no-such-shader"); }, false,
     {noFile("GL_VERTEX_SHADER", "no-such-shader.vert"), noFile("GL_FRAGMENT_SHADER", "no-such-shader.frag"),
      noStage, noFragmentSource, noVertexSource, "[error] Could not load shader from file no-such-shader"},
     true, red, "", "", true, 0, true, redPixel},
    {"FilesEqualToTheStoredTexts", {{"first.frag", green}, {"same.frag", green}},
     [](SourcePass& pass, const TempFolder& folder) { return pass.load(folder.path("first")); },
     [](SourcePass& pass, const TempFolder& folder) { return pass.load(folder.path("same")); }, false,
     {noFile("GL_VERTEX_SHADER", "{dir}/same.vert"), noVertexSource}, true, green, "", "{dir}/first", true, 0, true,
     greenPixel},
    {"ThreeNamesEmptyChoice", {{"only.frag", green}}, nullptr,
     [](SourcePass& pass, const TempFolder& folder) {
         // An empty second name: the row expects false, no log and nothing stored.
         return pass.load(folder.path("only"), "", folder.path("only"));
     },
     false, {}, true, red, "", "", true, 0, true, redPixel},
    {"ReloadWithoutName", {{"only.frag", green}}, nullptr,
     [](SourcePass& pass, const TempFolder&) { return pass.reload(); }, false, {}, true, red, "", "", true, 0, true,
     redPixel},
    // Beside the failures: what the successful paths store.
    {"ThreeNamesTakeTheSecondUnderTheFixedFunctionRenderer", {{"only.frag", green}, {"other.frag", blue}}, nullptr,
     [](SourcePass& pass, const TempFolder& folder) {
         // The row expects the second name to be the one loaded: green drawn and "only" stored as
         // the file name.
         return pass.load(folder.path("other"), folder.path("only"), folder.path("other"));
     },
     true, {noFile("GL_VERTEX_SHADER", "{dir}/only.vert"), noVertexSource}, true, green, "", "{dir}/only", true, 1,
     false, greenPixel},
    {"SameFragmentWithoutVertexKeepsTheStoredVertex", {},
     [](SourcePass& pass, const TempFolder&) { return setSources(pass, red, vertex); },
     [](SourcePass& pass, const TempFolder&) { return setSources(pass, red, ""); }, true, {}, true, red, vertex, "",
     true, 1, false, redPixel},
    {"VertexFileOnlyKeepsTheStoredFragment", {{"shape.vert", vertex}}, nullptr,
     [](SourcePass& pass, const TempFolder& folder) { return pass.load(folder.path("shape")); }, true,
     {noFile("GL_FRAGMENT_SHADER", "{dir}/shape.frag"), noFragmentSource}, true, red, vertex, "{dir}/shape", true, 1,
     false, redPixel},
    {"BothFiles", {{"both.vert", vertex}, {"both.frag", blue}}, nullptr,
     [](SourcePass& pass, const TempFolder& folder) { return pass.load(folder.path("both")); }, true, {}, true, blue,
     vertex, "{dir}/both", true, 1, false, bluePixel},
    {"NameEndingInFragGetsBothExtensions", {{"x.frag.frag", blue}}, nullptr,
     [](SourcePass& pass, const TempFolder& folder) { return pass.load(folder.path("x.frag")); }, true,
     {noFile("GL_VERTEX_SHADER", "{dir}/x.frag.vert"), noVertexSource}, true, blue, "", "{dir}/x.frag", true, 1,
     false, bluePixel},
};

// Each case is named by its name field, e.g.
// Table/SourcesFailureHandling.ResultLogAndStateAfterwards/BothEmpty.
INSTANTIATE_TEST_SUITE_P(Table, SourcesFailureHandling, ::testing::ValuesIn(sourcesCases),
                         [](const ::testing::TestParamInfo<SourcesCase>& info) { return std::string(info.param.name); });

class SourcesTest : public ::testing::Test {
protected:
    // The same one-time setup as the table's suite, for the tests below.
    static void SetUpTestSuite() {
        openGLContext(64, 32);
        ofDisableArbTex();
    }
};

// A reload reads the files of the last successful load again, over texts set directly since.
TEST_F(SourcesTest, LoadThenDirectTextsThenReload) {
    TempFolder folder;
    folder.write("cycle.frag", green);
    SourcePass pass;
    pass.allocate(64, 32);
    // Silences the whole test; no log is checked here.
    OutputCapture quiet(OutputCapture::Streams::errorOnly);

    ASSERT_TRUE(pass.load(folder.path("cycle")));
    EXPECT_TRUE(draws(pass, greenPixel));

    // Direct texts keep the loaded file name, which the reload below reads again.
    EXPECT_TRUE(pass.setShaderSources(blue, ""));
    EXPECT_EQ(pass.shaderFileName, folder.path("cycle"));
    EXPECT_TRUE(draws(pass, bluePixel));

    // The file still holds green while blue is stored, so the reload rebuilds and returns true.
    EXPECT_TRUE(pass.reload());
    EXPECT_EQ(pass.fragmentShader, green);
    EXPECT_TRUE(draws(pass, greenPixel));

    // Nothing changed on disk: the texts read equal the stored ones.
    const int rebuilds = pass.rebuilds;
    EXPECT_FALSE(pass.reload());
    EXPECT_EQ(pass.rebuilds, rebuilds);

    // The file read anew.
    folder.write("cycle.frag", blue);
    EXPECT_TRUE(pass.reload());
    EXPECT_EQ(pass.fragmentShader, blue);
    EXPECT_TRUE(draws(pass, bluePixel));
}

// Input discovery reads the text after its includes are expanded: a sampler declared only in an
// included file makes an input framebuffer, which the program then samples.
TEST_F(SourcesTest, InputNamedInAnIncludedFileIsDiscovered) {
    TempFolder folder;
    const std::string inputs = "uniform sampler2D tex0;\n"
                               "vec4 firstInput() { return texture2D(tex0, vec2(0.5)); }\n";
    // Calls a function declared only in the included file.
    const std::string main = "void main() { gl_FragColor = firstInput(); }\n";
    folder.write("inputs.glsl", inputs);
    folder.write("included.frag", "#pragma include \"inputs.glsl\"\n" + main);
    SourcePass pass;
    pass.allocate(64, 32);
    // No input framebuffer before the load.
    ASSERT_EQ(pass.nTextures, 0);

    OutputCapture capture(OutputCapture::Streams::errorOnly);
    EXPECT_TRUE(pass.load(folder.path("included")));
    // Only the missing vertex file is logged; the include itself produces no error.
    EXPECT_EQ(splitLines(capture.take().err),
              (std::vector<std::string>{noFile("GL_VERTEX_SHADER", folder.path("included.vert")), noVertexSource}));
    EXPECT_EQ(pass.fragmentShader, inputs + main);
    ASSERT_EQ(pass.nTextures, 1);

    // Fills the input with green; the program samples its centre, so a green draw shows the input
    // was bound and sampled.
    pass.textures[0].begin();
    ofClear(0, 255, 0, 255);
    pass.textures[0].end();
    EXPECT_TRUE(draws(pass, greenPixel));
}

} // namespace
