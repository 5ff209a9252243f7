#include "glReadback.h"

#include "ofAppRunner.h"
#include "ofFbo.h"
#include "ofGLRenderer.h"
#include "ofGraphics.h"
#include "ofShader.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int windowWidth = 64;
constexpr int windowHeight = 48;

const std::string noStageMessage =
    "[error] ofShader: linkProgram(): trying to link GLSL program, but no shaders created yet\n";

std::string missingSourceMessage(const std::string& typeName) {
    return "[error] ofShader: No shader source for shader of type: " + typeName + "\n";
}

std::string couldNotLoadMessage(const std::string& typeName, const std::string& file) {
    return "[error] ofShader: setupShaderFromFile(): couldn't load " + typeName + " shader  from \"" + file + "\"\n";
}

void expectNear(const RGBAf& actual, const RGBAf& expected, const std::string& where) {
    constexpr float tolerance = 1e-5f;
    EXPECT_NEAR(actual.r, expected.r, tolerance) << where;
    EXPECT_NEAR(actual.g, expected.g, tolerance) << where;
    EXPECT_NEAR(actual.b, expected.b, tolerance) << where;
    EXPECT_NEAR(actual.a, expected.a, tolerance) << where;
}

// Both standard streams from now until the call of take().
class LogCapture {
public:
    LogCapture() {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
    }
    struct Text {
        std::string out;
        std::string err;
    };
    Text take() {
        Text text;
        text.err = testing::internal::GetCapturedStderr();
        text.out = testing::internal::GetCapturedStdout();
        return text;
    }
};

class ShaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { openReadbackWindow(windowWidth, windowHeight); }

    void SetUp() override {
        ASSERT_NE(ofGetGLRenderer(), nullptr);
        ofGetGLRenderer()->setupScreen(windowWidth, windowHeight, true);
        ofDisableArbTex();
        ofSetColor(255);
        ofDisableBlendMode();
        takeGLError();
        target.allocate(2, 2, GL_RGBA32F, 0);
        green.allocate(2, 2, GL_RGBA32F, 0);
        green.begin();
        ofClear(0, 255, 0, 255);
        green.end();
    }

    void TearDown() override { EXPECT_EQ(takeGLError(), GLenum(GL_NO_ERROR)); }

    // Renders the pass quad through the shader into the target, as a pass does, with the green
    // texture bound as "tex0" on unit 0; returns the target's texels.
    std::vector<RGBAf> renderThrough(const ofShader& shader) {
        target.begin();
        ofClear(0, 0);
        shader.begin();
        shader.setUniformTexture("tex0", green.getTexture(), 0);
        drawQuadAtZero(target.getWidth(), target.getHeight());
        shader.end();
        target.end();
        return readTexture(target.getTexture());
    }

    ofFbo target;
    ofFbo green;
};

const char* const passingFragment = "uniform sampler2D tex0;\n"
                                    "void main() { gl_FragColor = texture2D(tex0, vec2(0.5)) * 0.5; }\n";

TEST_F(ShaderTest, FailedCompileOrLinkIsLoggedYetLinksTrueAndDrawsTheCurrentColourUntextured) {
    struct Stage {
        GLenum type;
        std::string source;
        bool compiles;
    };
    struct Case {
        std::string name;
        std::vector<Stage> stages;
        // Substrings of the error stream, in the order they must appear.
        std::vector<std::string> log;
    };
    const std::string linkFailure = "[error] ofShader: checkProgramLinkStatus(): program failed to link\n"
                                    "[error] ofShader: ofShader: program reports:\n";
    const Case cases[] = {
        {"fragment stage does not compile",
         {{GL_FRAGMENT_SHADER, "uniform sampler2D tex0;\nvoid main() {\n    gl_FragColor = undefinedColour;\n}\n", false}},
         {"[error] ofShader: setupShaderFromSource(): GL_FRAGMENT_SHADER shader failed to compile\n"
          "[error] ofShader: ofShader: GL_FRAGMENT_SHADER shader reports:\n",
          "undefinedColour", "\n3\t    gl_FragColor = undefinedColour;", linkFailure}},
        {"vertex stage does not compile",
         {{GL_FRAGMENT_SHADER, passingFragment, true},
          {GL_VERTEX_SHADER, "void main() {\n    gl_Position = missingMatrix * gl_Vertex;\n}\n", false}},
         {"[error] ofShader: setupShaderFromSource(): GL_VERTEX_SHADER shader failed to compile\n"
          "[error] ofShader: ofShader: GL_VERTEX_SHADER shader reports:\n",
          "\n2\t    gl_Position = missingMatrix * gl_Vertex;", linkFailure}},
        {"program does not link",
         {{GL_FRAGMENT_SHADER, "vec4 shade();\nvoid main() { gl_FragColor = shade(); }\n", true}},
         {linkFailure}},
    };
    const std::array<std::array<float, 4>, 2> colours{{{255, 255, 255, 255}, {51, 102, 153, 204}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ofShader shader;
        LogCapture capture;
        for (const Stage& stage : c.stages) {
            EXPECT_EQ(shader.setupShaderFromSource(stage.type, stage.source), stage.compiles);
        }
        EXPECT_TRUE(shader.linkProgram());
        const LogCapture::Text log = capture.take();
        EXPECT_TRUE(shader.isLoaded());
        EXPECT_EQ(log.out, "");
        std::size_t from = 0;
        for (const std::string& part : c.log) {
            const std::size_t found = log.err.find(part, from);
            EXPECT_NE(found, std::string::npos) << "missing, in order: " << part << "\nin:\n" << log.err;
            from = found == std::string::npos ? from : found + part.size();
        }
        if (c.log.front() == linkFailure) {
            EXPECT_EQ(log.err.find("failed to compile"), std::string::npos) << log.err;
        }

        for (const auto& colour : colours) {
            ofSetColor(colour[0], colour[1], colour[2], colour[3]);
            const RGBAf expected{colour[0] / 255, colour[1] / 255, colour[2] / 255, colour[3] / 255};
            for (const RGBAf& texel : renderThrough(shader)) {
                expectNear(texel, expected, "colour " + std::to_string(colour[1]));
            }
        }
        ofSetColor(255);
    }
}

TEST_F(ShaderTest, LinkWithoutAnyStageIsFalseWithItsMessage) {
    struct Case {
        std::string name;
        void (*prepare)(ofShader&);
        std::string log;
    };
    const Case cases[] = {
        {"new shader", [](ofShader&) {}, ""},
        {"stage of an unknown type",
         [](ofShader& shader) { EXPECT_FALSE(shader.setupShaderFromSource(0x1234, passingFragment)); },
         "[error] ofShader: setupShaderFromSource(): failed creating "},
        {"unloaded after a link",
         [](ofShader& shader) {
             shader.setupShaderFromSource(GL_FRAGMENT_SHADER, passingFragment);
             shader.linkProgram();
             shader.unload();
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ofShader shader;
        LogCapture capture;
        c.prepare(shader);
        takeGLError();
        EXPECT_FALSE(shader.linkProgram());
        const LogCapture::Text log = capture.take();
        EXPECT_EQ(log.out, "");
        ASSERT_GE(log.err.size(), noStageMessage.size());
        EXPECT_EQ(log.err.substr(log.err.size() - noStageMessage.size()), noStageMessage);
        const std::string before = log.err.substr(0, log.err.size() - noStageMessage.size());
        if (c.log.empty()) {
            EXPECT_EQ(before, "");
        } else {
            EXPECT_EQ(before.rfind(c.log, 0), 0u) << before;
            EXPECT_TRUE(before.ends_with(" shader\n")) << before;
            EXPECT_EQ(before.find('\n'), before.size() - 1) << before;
        }
        EXPECT_FALSE(shader.isLoaded());

        // Such a shader binds nothing and sends nothing.
        GLint program = -1;
        shader.begin();
        shader.setUniform1f("time", 1);
        shader.setUniformTexture("tex0", green.getTexture(), 3);
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        shader.end();
        EXPECT_EQ(program, 0);
        GLint unitThree = -1;
        glActiveTexture(GL_TEXTURE3);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &unitThree);
        glActiveTexture(GL_TEXTURE0);
        EXPECT_EQ(unitThree, 0);
    }
}

TEST_F(ShaderTest, UniformsAbsentInactiveOrOfAnotherTypeAreSkippedSilently) {
    ofShader shader;
    ASSERT_TRUE(shader.setupShaderFromSource(GL_FRAGMENT_SHADER, "uniform float one;\n"
                                                                 "uniform vec2 two;\n"
                                                                 "uniform float unusedOne;\n"
                                                                 "uniform vec2 unusedTwo;\n"
                                                                 "uniform sampler2D unusedSampler;\n"
                                                                 "void main() { gl_FragColor = vec4(one, two, 1.0); }\n"));
    ASSERT_TRUE(shader.linkProgram());
    EXPECT_NE(shader.getUniformLocation("one"), -1);
    EXPECT_NE(shader.getUniformLocation("two"), -1);

    enum class Setter { oneFloat, twoFloats, sampler };
    struct Case {
        std::string name;
        Setter setter;
        bool active;
    };
    const Case cases[] = {
        {"unusedOne", Setter::oneFloat, false},   {"unusedTwo", Setter::twoFloats, false},
        {"unusedSampler", Setter::sampler, false}, {"absent", Setter::oneFloat, false},
        {"absent", Setter::twoFloats, false},      {"absent", Setter::sampler, false},
        {"two", Setter::oneFloat, true},          {"one", Setter::twoFloats, true},
        {"one", Setter::sampler, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " set through setter " + std::to_string(int(c.setter)));
        if (!c.active) {
            EXPECT_EQ(shader.getUniformLocation(c.name), -1);
        }
        target.begin();
        shader.begin();
        shader.setUniform1f("one", 0.25f);
        shader.setUniform2f("two", 0.5f, 0.75f);
        LogCapture capture;
        switch (c.setter) {
        case Setter::oneFloat: shader.setUniform1f(c.name, 9); break;
        case Setter::twoFloats: shader.setUniform2f(c.name, 9, 9); break;
        case Setter::sampler: shader.setUniformTexture(c.name, green.getTexture(), 2); break;
        }
        const LogCapture::Text log = capture.take();
        EXPECT_EQ(takeGLError(), GLenum(GL_NO_ERROR));
        drawQuadAtZero(target.getWidth(), target.getHeight());
        shader.end();
        target.end();
        EXPECT_EQ(log.out, "");
        EXPECT_EQ(log.err, "");
        for (const RGBAf& texel : readTexture(target.getTexture())) {
            expectNear(texel, {0.25f, 0.5f, 0.75f, 1}, "");
        }
    }
}

TEST_F(ShaderTest, SamplerBoundOnAUnitReachesTheProgram) {
    ofFbo first;
    ofFbo second;
    first.allocate(2, 2, GL_RGBA32F, 0);
    second.allocate(2, 2, GL_RGBA32F, 0);
    first.begin();
    ofClear(0.25f * 255, 0.5f * 255, 0, 255);
    first.end();
    second.begin();
    ofClear(0, 0, 0.625f * 255, 0.875f * 255);
    second.end();

    ofShader shader;
    ASSERT_TRUE(shader.setupShaderFromSource(GL_FRAGMENT_SHADER,
                                             "uniform sampler2D first;\n"
                                             "uniform sampler2D second;\n"
                                             "void main() {\n"
                                             "    gl_FragColor = vec4(texture2D(first, vec2(0.5)).rg,\n"
                                             "                        texture2D(second, vec2(0.5)).ba);\n"
                                             "}\n"));
    ASSERT_TRUE(shader.linkProgram());

    const std::array<std::array<int, 2>, 4> units{{{0, 1}, {1, 0}, {3, 7}, {5, 2}}};
    for (const auto& [firstUnit, secondUnit] : units) {
        SCOPED_TRACE("units " + std::to_string(firstUnit) + " and " + std::to_string(secondUnit));
        target.begin();
        shader.begin();
        shader.setUniformTexture("first", first.getTexture(), firstUnit);
        shader.setUniformTexture("second", second.getTexture(), secondUnit);
        // A name the program lacks still gets its texture bound on the unit.
        shader.setUniformTexture("absent", green.getTexture(), 4);
        GLint active = 0;
        glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
        EXPECT_EQ(active, GL_TEXTURE0);
        drawQuadAtZero(target.getWidth(), target.getHeight());
        shader.end();
        target.end();
        for (const RGBAf& texel : readTexture(target.getTexture())) {
            expectNear(texel, {0.25f, 0.5f, 0.625f, 0.875f}, "");
        }
        const std::array<std::pair<int, const ofFbo*>, 3> bound{
            {{firstUnit, &first}, {secondUnit, &second}, {4, &green}}};
        for (const auto& [unit, fbo] : bound) {
            GLint texture = 0;
            glActiveTexture(GLenum(GL_TEXTURE0 + unit));
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
            glActiveTexture(GL_TEXTURE0);
            EXPECT_EQ(GLuint(texture), fbo->getTexture().getTextureData().textureID) << "unit " << unit;
        }
    }
}

TEST_F(ShaderTest, StagesSetUpBeforeALinkEndUpInOneProgramUntilUnload) {
    ofShader shader;
    ASSERT_TRUE(shader.setupShaderFromSource(GL_FRAGMENT_SHADER, "void main() { gl_FragColor = gl_Color * 0.5; }\n"));
    ASSERT_TRUE(shader.setupShaderFromSource(GL_VERTEX_SHADER, "void main() {\n"
                                                               "    gl_FrontColor = vec4(0.2, 0.4, 0.6, 0.8);\n"
                                                               "    gl_Position = ftransform();\n"
                                                               "}\n"));
    ASSERT_TRUE(shader.linkProgram());
    for (const RGBAf& texel : renderThrough(shader)) {
        expectNear(texel, {0.1f, 0.2f, 0.3f, 0.4f}, "both stages");
    }

    const GLuint program = shader.getProgram();
    ASSERT_TRUE(glIsProgram(program));
    shader.unload();
    EXPECT_FALSE(shader.isLoaded());
    EXPECT_FALSE(glIsProgram(program));
    shader.unload();
    // Unloaded, it draws like no program at all: the current colour.
    for (const RGBAf& texel : renderThrough(shader)) {
        expectNear(texel, {1, 1, 1, 1}, "after unload");
    }
}

class ShaderFileTest : public ShaderTest {
protected:
    void SetUp() override {
        ShaderTest::SetUp();
        folder = std::filesystem::temp_directory_path() / ("zelvane-shader-files-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        std::filesystem::remove_all(folder);
        ShaderTest::TearDown();
    }

    std::filesystem::path folder;
};

TEST_F(ShaderFileTest, LoadReadsTheVertexThenTheFragmentFileAndLinks) {
    const std::string vertex = "void main() {\n"
                               "    gl_FrontColor = vec4(0.1, 0.2, 0.3, 1.0);\n"
                               "    gl_Position = ftransform();\n"
                               "}\n";
    const std::string fragment = "void main() { gl_FragColor = vec4(0.5, 0.25, 0.125, 1.0); }\n";
    struct Case {
        std::string name;
        bool absolute;
        std::optional<std::string> vertexFile;
        std::optional<std::string> fragmentFile;
        bool linked;
        // With the colour a quad drawn through the result shows.
        RGBAf shown;
    };
    const Case cases[] = {
        {"both", true, vertex, fragment, true, {0.5f, 0.25f, 0.125f, 1}},
        {"only-frag", true, std::nullopt, fragment, true, {0.5f, 0.25f, 0.125f, 1}},
        {"only-vert", true, vertex, std::nullopt, true, {0.1f, 0.2f, 0.3f, 1}},
        {"neither", true, std::nullopt, std::nullopt, false, {1, 1, 1, 1}},
        {"empty-frag", true, vertex, std::string(), true, {0.1f, 0.2f, 0.3f, 1}},
        // Ends in an extension, and still gets both appended.
        {"named.frag", true, std::nullopt, fragment, true, {0.5f, 0.25f, 0.125f, 1}},
        // Resolved in the data folder, quoted as given.
        {"zelvane-no-such-shader", false, std::nullopt, std::nullopt, false, {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string base = c.absolute ? (folder / c.name).string() : c.name;
        if (c.vertexFile) {
            std::ofstream(base + ".vert", std::ios::binary) << *c.vertexFile;
        }
        if (c.fragmentFile) {
            std::ofstream(base + ".frag", std::ios::binary) << *c.fragmentFile;
        }
        const bool vertexRead = c.vertexFile && !c.vertexFile->empty();
        const bool fragmentRead = c.fragmentFile && !c.fragmentFile->empty();

        ofShader shader;
        LogCapture capture;
        EXPECT_EQ(shader.load(base), c.linked);
        LogCapture::Text log = capture.take();
        std::string expected;
        if (!vertexRead) expected += couldNotLoadMessage("GL_VERTEX_SHADER", base + ".vert");
        if (!fragmentRead) expected += couldNotLoadMessage("GL_FRAGMENT_SHADER", base + ".frag");
        if (!vertexRead && !fragmentRead) expected += noStageMessage;
        EXPECT_EQ(log.err, expected);
        EXPECT_EQ(log.out, "");
        EXPECT_EQ(shader.isLoaded(), c.linked);

        LogCapture sources;
        EXPECT_EQ(shader.getShaderSource(GL_VERTEX_SHADER), vertexRead ? vertex : "");
        EXPECT_EQ(shader.getShaderSource(GL_FRAGMENT_SHADER), fragmentRead ? fragment : "");
        log = sources.take();
        expected.clear();
        if (!vertexRead) expected += missingSourceMessage("GL_VERTEX_SHADER");
        if (!fragmentRead) expected += missingSourceMessage("GL_FRAGMENT_SHADER");
        EXPECT_EQ(log.err, expected);

        for (const RGBAf& texel : renderThrough(shader)) {
            expectNear(texel, c.shown, "drawn through it");
        }
    }
}

} // namespace
