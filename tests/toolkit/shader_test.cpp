#include "floatImage.h"
#include "glContext.h"
#include "glQueries.h"
#include "outputCapture.h"
#include "passQuad.h"
#include "tempFolder.h"

#include "ofAppRunner.h"
#include "ofFbo.h"
#include "ofGLRenderer.h"
#include "ofGraphics.h"
#include "ofShader.h"
#include "ofUtils.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Size handed to setupScreen; the drawing target keeps its own 2x2 size.
constexpr int windowWidth = 64;
constexpr int windowHeight = 48;

// The exact line linkProgram logs when there are no stages; several tests require it to be the
// last thing written to standard error.
const std::string noStageMessage =
    "[error] ofShader: linkProgram(): trying to link GLSL program, but no shaders created yet\n";

// typeName is the GL constant spelled out, such as "GL_VERTEX_SHADER", giving "...of type:
// GL_VERTEX_SHADER\n".
std::string missingSourceMessage(const std::string& typeName) {
    return "[error] ofShader: No shader source for shader of type: " + typeName + "\n";
}

// The two spaces between "shader" and "from" are part of the expected text, which is compared
// exactly.
std::string couldNotLoadMessage(const std::string& typeName, const std::string& file) {
    return "[error] ofShader: setupShaderFromFile(): couldn't load " + typeName + " shader  from \"" + file + "\"\n";
}

// Passes 1e-5 as the tolerance to pixelNear; where labels the failure message.
void expectNear(const RGBAf& actual, const RGBAf& expected, const std::string& where) {
    EXPECT_TRUE(pixelNear(actual, expected, 1e-5f)) << where;
}

class ShaderTest : public PassContextTest {
protected:
    void SetUp() override {
        PassContextTest::SetUp();
        // Stops when base setup failed fatally, so that no GL calls run without a context.
        if (HasFatalFailure()) return;
        ofGetGLRenderer()->setupScreen(windowWidth, windowHeight, true);
        // Discards errors left over from setup, so that TearDown's check sees only errors raised
        // by the test body.
        takeGLError();
        // 32-bit float texels hold values such as 0.125 or 0.2 closely enough for the 1e-5
        // comparisons.
        target.allocate(2, 2, GL_RGBA32F, 0);
        green.allocate(2, 2, GL_RGBA32F, 0);
        green.begin();
        // green ends up as (0, 1, 0, 1); a shader that samples it can only produce green.
        ofClear(0, 255, 0, 255);
        green.end();
    }

    // Every test must end with no pending GL error; tests that provoke driver errors take those
    // errors themselves.
    void TearDown() override { EXPECT_EQ(takeGLError(), GLenum(GL_NO_ERROR)); }

    // Renders the pass quad through the shader into the target, as a pass does, with the green
    // texture bound as "tex0" on unit 0; returns the target's texels.
    FloatImage renderThrough(const ofShader& shader) {
        target.begin();
        // Transparent black, so any texel the quad missed reads as all zeros and fails the colour
        // checks.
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

// Samples the green texture at its centre and halves it, so a working program would draw (0, 0.5,
// 0, 0.5) rather than the current colour.
const char* const passingFragment = "uniform sampler2D tex0;\n"
                                    "void main() { gl_FragColor = texture2D(tex0, vec2(0.5)) * 0.5; }\n";

// One stage of a program under test: its type, its text and whether that text compiles.
struct Stage {
    GLenum type;
    std::string source;
    // The return value setupShaderFromSource must give for this stage.
    bool compiles;
};

TEST_F(ShaderTest, FailedCompileOrLinkIsLoggedYetLinksTrueAndDrawsTheCurrentColourUntextured) {
    struct Case {
        std::string name;
        std::vector<Stage> stages;
        // Substrings of the error stream, in the order they must appear.
        std::vector<std::string> log;
    };
    // The two-line header logged for a failed link; the driver's report follows it, so cases match
    // it as a substring.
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
    // White and a second colour with partial alpha, so the result must follow ofSetColor rather
    // than a fixed colour; 51/255 etc. give (0.2, 0.4, 0.6, 0.8).
    const std::array<std::array<float, 4>, 2> colours{{{255, 255, 255, 255}, {51, 102, 153, 204}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ofShader shader;
        OutputCapture capture;
        for (const Stage& stage : c.stages) {
            EXPECT_EQ(shader.setupShaderFromSource(stage.type, stage.source), stage.compiles);
        }
        // linkProgram returns true even when a stage did not compile or the program did not link,
        // and isLoaded agrees.
        EXPECT_TRUE(shader.linkProgram());
        const OutputCapture::Text log = capture.take();
        EXPECT_TRUE(shader.isLoaded());
        EXPECT_EQ(log.out, "");
        // from moves past each match, so the parts must appear in order; after a miss it stays put
        // so later parts are still searched.
        std::size_t from = 0;
        for (const std::string& part : c.log) {
            const std::size_t found = log.err.find(part, from);
            EXPECT_NE(found, std::string::npos) << "missing, in order: " << part << "\nin:\n" << log.err;
            from = found == std::string::npos ? from : found + part.size();
        }
        // Only the case whose first expected part is the link failure has no compile failure, so
        // for that case no compile message may appear at all.
        if (c.log.front() == linkFailure) {
            EXPECT_EQ(log.err.find("failed to compile"), std::string::npos) << log.err;
        }

        for (const auto& colour : colours) {
            ofSetColor(colour[0], colour[1], colour[2], colour[3]);
            const RGBAf expected{colour[0] / 255, colour[1] / 255, colour[2] / 255, colour[3] / 255};
            // Every texel must show the untextured current colour; the green that the shader would
            // sample never appears.
            for (const RGBAf& texel : renderThrough(shader)) {
                expectNear(texel, expected, "colour " + std::to_string(colour[1]));
            }
        }
        // Restores white, the colour the later cases and tests expect by default.
        ofSetColor(255);
    }
}

TEST_F(ShaderTest, LinkWithoutAnyStageIsFalseWithItsMessage) {
    struct Case {
        std::string name;
        void (*prepare)(ofShader&);
        std::string log;
    };
    // No earlier log, a rejected stage type, and an unload after a successful link: three routes
    // to a shader with no stages left.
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
        OutputCapture capture;
        c.prepare(shader);
        // Removes the GL error that the rejected stage type leaves, so that later queries and
        // TearDown are not blamed for it.
        takeGLError();
        EXPECT_FALSE(shader.linkProgram());
        const OutputCapture::Text log = capture.take();
        EXPECT_EQ(log.out, "");
        // Guards the substr calls below against a standard error stream shorter than the expected
        // message.
        ASSERT_GE(log.err.size(), noStageMessage.size());
        EXPECT_EQ(log.err.substr(log.err.size() - noStageMessage.size()), noStageMessage);
        const std::string before = log.err.substr(0, log.err.size() - noStageMessage.size());
        if (c.log.empty()) {
            EXPECT_EQ(before, "");
        } else {
            // rfind at position 0 is a prefix test; the rest of the line may vary, but it must end
            // in " shader\n" and be the only line before the final message.
            EXPECT_EQ(before.rfind(c.log, 0), 0u) << before;
            EXPECT_TRUE(before.ends_with(" shader\n")) << before;
            EXPECT_EQ(before.find('\n'), before.size() - 1) << before;
        }
        EXPECT_FALSE(shader.isLoaded());

        // Such a shader binds nothing and sends nothing.
        GLint program = -1;
        // begin on a shader with no program must not make any program current, and the setters
        // must send nothing.
        shader.begin();
        shader.setUniform1f("time", 1);
        shader.setUniformTexture("tex0", green.getTexture(), 3);
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        shader.end();
        EXPECT_EQ(program, 0);
        GLint unitThree = -1;
        // Switches to unit 3 only to read its binding, then back to unit 0 so that later drawing
        // is unaffected.
        glActiveTexture(GL_TEXTURE3);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &unitThree);
        glActiveTexture(GL_TEXTURE0);
        EXPECT_EQ(unitThree, 0);
    }
}

TEST_F(ShaderTest, UniformsAbsentInactiveOrOfAnotherTypeAreSkippedSilently) {
    ofShader shader;
    // Only one and two feed the output, so the linker drops the three unused uniforms and their
    // locations become -1.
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
    // Inactive and absent names with each setter, then active names with a setter of the wrong
    // shape: a float given two values, a vec2 given one, and a float given a sampler unit.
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
            // Confirms that the linker really dropped the name; otherwise the case would not be
            // testing an inactive uniform.
            EXPECT_EQ(shader.getUniformLocation(c.name), -1);
        }
        target.begin();
        shader.begin();
        // The real values are set first; the drawn colour (0.25, 0.5, 0.75, 1) then shows that the
        // odd call below neither overwrote them nor broke the draw.
        shader.setUniform1f("one", 0.25f);
        shader.setUniform2f("two", 0.5f, 0.75f);
        // Opened after the valid setters so that only the odd call's output is judged.
        OutputCapture capture;
        switch (c.setter) {
        case Setter::oneFloat: shader.setUniform1f(c.name, 9); break;
        case Setter::twoFloats: shader.setUniform2f(c.name, 9, 9); break;
        case Setter::sampler: shader.setUniformTexture(c.name, green.getTexture(), 2); break;
        }
        const OutputCapture::Text log = capture.take();
        // The mismatched set must leave no GL error, checked right after the call.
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
    // Channels are given on the 0-255 scale, so the textures hold (0.25, 0.5, 0, 1) and (0, 0,
    // 0.625, 0.875), and the program picks rg from the first and ba from the second.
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

    // Unit pairs in both orders and far apart, so each sampler must receive the unit its texture
    // was actually bound on.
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
        // However many units were used, the active unit is back at 0 afterwards.
        EXPECT_EQ(active, GL_TEXTURE0);
        drawQuadAtZero(target.getWidth(), target.getHeight());
        shader.end();
        target.end();
        for (const RGBAf& texel : readTexture(target.getTexture())) {
            expectNear(texel, {0.25f, 0.5f, 0.625f, 0.875f}, "");
        }
        // After end, every unit used, including unit 4 for the absent name, still holds the
        // texture bound to it.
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
    // The fragment stage halves the colour that the vertex stage sets, so (0.1, 0.2, 0.3, 0.4)
    // appears only if both stages are in one program.
    ASSERT_TRUE(shader.setupShaderFromSource(GL_FRAGMENT_SHADER, "void main() { gl_FragColor = gl_Color * 0.5; }\n"));
    ASSERT_TRUE(shader.setupShaderFromSource(GL_VERTEX_SHADER, "void main() {\n"
                                                               "    gl_FrontColor = vec4(0.2, 0.4, 0.6, 0.8);\n"
                                                               "    gl_Position = ftransform();\n"
                                                               "}\n"));
    ASSERT_TRUE(shader.linkProgram());
    for (const RGBAf& texel : renderThrough(shader)) {
        expectNear(texel, {0.1f, 0.2f, 0.3f, 0.4f}, "both stages");
    }

    // Kept so that the GL program object can be checked after unload.
    const GLuint program = shader.getProgram();
    ASSERT_TRUE(glIsProgram(program));
    shader.unload();
    EXPECT_FALSE(shader.isLoaded());
    // unload deletes the GL program, not just the shader's reference to it.
    EXPECT_FALSE(glIsProgram(program));
    // A second unload on an empty shader; TearDown's check requires that it raises no GL error.
    shader.unload();
    // Unloaded, it draws like no program at all: the current colour.
    for (const RGBAf& texel : renderThrough(shader)) {
        // White, the default current colour here, just as for a shader that never linked.
        expectNear(texel, {1, 1, 1, 1}, "after unload");
    }
}

// Declares a function it never defines.
const char* const unlinkedFragment = "vec4 shade();\nvoid main() { gl_FragColor = shade(); }\n";

// The highest GLSL version the context compiles, as 100 * major + minor.
int shadingLanguageVersion() {
    // Parses the leading "major.minor"; for example "4.60" gives 4 * 100 + 60 = 460 and "1.30"
    // gives 130. A missing or unparsable string gives 0.
    const char* text = reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION));
    int major = 0;
    int minor = 0;
    if (text == nullptr || std::sscanf(text, "%d.%d", &major, &minor) != 2) {
        return 0;
    }
    return major * 100 + minor;
}

// The type GL lists for the active uniform "u" (or its first element).
GLenum activeUniformType(GLuint program) {
    GLint count = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    // Walks the active uniforms; an array reports its name as "u[0]". A 64-byte buffer holds these
    // short names, and the result is 0 when u is not active.
    for (GLint i = 0; i < count; ++i) {
        char name[64] = {};
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(program, GLuint(i), sizeof(name), nullptr, &size, &type, name);
        if (std::string(name) == "u" || std::string(name) == "u[0]") {
            return type;
        }
    }
    return 0;
}

TEST_F(ShaderTest, SamplerSetterSetsTheUnitOnEveryUniformThatTakesOneInteger) {
    // A unit that differs from 0 and 1, so it cannot be confused with an untouched value or with
    // true.
    constexpr int unit = 3;
    struct Case {
        int version;
        std::string declaration;  // of "u"
        std::string use;          // a float that keeps "u" active
        GLenum type;
        GLint expected;  // first value of "u" afterwards: the unit, true as 1, or untouched 0
    };
    // Expressions that keep u active: textureSize with a level for types that have mipmaps,
    // without one for rectangle, buffer and multisample types, and imageSize for images.
    const std::string size1 = "float(textureSize(u, 0))";
    const std::string size2 = "float(textureSize(u, 0).x)";
    const std::string sizeNoLod1 = "float(textureSize(u))";
    const std::string sizeNoLod2 = "float(textureSize(u).x)";
    const std::string image1 = "float(imageSize(u))";
    const std::string image2 = "float(imageSize(u).x)";
    // Integers take the unit, a bool reads back as true, float, unsigned and vector or matrix
    // types stay 0, and every sampler and image type takes the unit.
    const Case cases[] = {
        {130, "uniform int u;", "float(u)", GL_INT, unit},
        {130, "uniform bool u;", "float(u)", GL_BOOL, 1},
        {130, "uniform float u;", "u", GL_FLOAT, 0},
        {130, "uniform uint u;", "float(u)", GL_UNSIGNED_INT, 0},
        {130, "uniform vec2 u;", "u.y", GL_FLOAT_VEC2, 0},
        {130, "uniform ivec2 u;", "float(u.y)", GL_INT_VEC2, 0},
        {130, "uniform uvec2 u;", "float(u.y)", GL_UNSIGNED_INT_VEC2, 0},
        {130, "uniform bvec2 u;", "float(u.y)", GL_BOOL_VEC2, 0},
        {130, "uniform vec4 u;", "u.w", GL_FLOAT_VEC4, 0},
        {130, "uniform mat2 u;", "u[1][1]", GL_FLOAT_MAT2, 0},
        {130, "uniform mat4 u;", "u[3][3]", GL_FLOAT_MAT4, 0},
        {130, "uniform sampler1D u;", size1, GL_SAMPLER_1D, unit},
        {130, "uniform sampler2D u;", size2, GL_SAMPLER_2D, unit},
        {130, "uniform sampler2D u[2];", "float(textureSize(u[1], 0).x)", GL_SAMPLER_2D, unit},
        {130, "uniform sampler3D u;", size2, GL_SAMPLER_3D, unit},
        {130, "uniform samplerCube u;", size2, GL_SAMPLER_CUBE, unit},
        {130, "uniform sampler1DShadow u;", size1, GL_SAMPLER_1D_SHADOW, unit},
        {130, "uniform sampler2DShadow u;", size2, GL_SAMPLER_2D_SHADOW, unit},
        {130, "uniform samplerCubeShadow u;", size2, GL_SAMPLER_CUBE_SHADOW, unit},
        {130, "uniform sampler1DArray u;", size2, GL_SAMPLER_1D_ARRAY, unit},
        {130, "uniform sampler2DArray u;", size2, GL_SAMPLER_2D_ARRAY, unit},
        {130, "uniform sampler1DArrayShadow u;", size2, GL_SAMPLER_1D_ARRAY_SHADOW, unit},
        {130, "uniform sampler2DArrayShadow u;", size2, GL_SAMPLER_2D_ARRAY_SHADOW, unit},
        {130, "uniform isampler1D u;", size1, GL_INT_SAMPLER_1D, unit},
        {130, "uniform isampler2D u;", size2, GL_INT_SAMPLER_2D, unit},
        {130, "uniform isampler3D u;", size2, GL_INT_SAMPLER_3D, unit},
        {130, "uniform isamplerCube u;", size2, GL_INT_SAMPLER_CUBE, unit},
        {130, "uniform isampler1DArray u;", size2, GL_INT_SAMPLER_1D_ARRAY, unit},
        {130, "uniform isampler2DArray u;", size2, GL_INT_SAMPLER_2D_ARRAY, unit},
        {130, "uniform usampler1D u;", size1, GL_UNSIGNED_INT_SAMPLER_1D, unit},
        {130, "uniform usampler2D u;", size2, GL_UNSIGNED_INT_SAMPLER_2D, unit},
        {130, "uniform usampler3D u;", size2, GL_UNSIGNED_INT_SAMPLER_3D, unit},
        {130, "uniform usamplerCube u;", size2, GL_UNSIGNED_INT_SAMPLER_CUBE, unit},
        {130, "uniform usampler1DArray u;", size2, GL_UNSIGNED_INT_SAMPLER_1D_ARRAY, unit},
        {130, "uniform usampler2DArray u;", size2, GL_UNSIGNED_INT_SAMPLER_2D_ARRAY, unit},
        {140, "uniform sampler2DRect u;", sizeNoLod2, GL_SAMPLER_2D_RECT, unit},
        {140, "uniform sampler2DRectShadow u;", sizeNoLod2, GL_SAMPLER_2D_RECT_SHADOW, unit},
        {140, "uniform isampler2DRect u;", sizeNoLod2, GL_INT_SAMPLER_2D_RECT, unit},
        {140, "uniform usampler2DRect u;", sizeNoLod2, GL_UNSIGNED_INT_SAMPLER_2D_RECT, unit},
        {140, "uniform samplerBuffer u;", sizeNoLod1, GL_SAMPLER_BUFFER, unit},
        {140, "uniform isamplerBuffer u;", sizeNoLod1, GL_INT_SAMPLER_BUFFER, unit},
        {140, "uniform usamplerBuffer u;", sizeNoLod1, GL_UNSIGNED_INT_SAMPLER_BUFFER, unit},
        {150, "uniform sampler2DMS u;", sizeNoLod2, GL_SAMPLER_2D_MULTISAMPLE, unit},
        {150, "uniform isampler2DMS u;", sizeNoLod2, GL_INT_SAMPLER_2D_MULTISAMPLE, unit},
        {150, "uniform usampler2DMS u;", sizeNoLod2, GL_UNSIGNED_INT_SAMPLER_2D_MULTISAMPLE, unit},
        {150, "uniform sampler2DMSArray u;", sizeNoLod2, GL_SAMPLER_2D_MULTISAMPLE_ARRAY, unit},
        {150, "uniform isampler2DMSArray u;", sizeNoLod2, GL_INT_SAMPLER_2D_MULTISAMPLE_ARRAY, unit},
        {150, "uniform usampler2DMSArray u;", sizeNoLod2, GL_UNSIGNED_INT_SAMPLER_2D_MULTISAMPLE_ARRAY, unit},
        {400, "uniform samplerCubeArray u;", size2, GL_SAMPLER_CUBE_MAP_ARRAY, unit},
        {400, "uniform samplerCubeArrayShadow u;", size2, GL_SAMPLER_CUBE_MAP_ARRAY_SHADOW, unit},
        {400, "uniform isamplerCubeArray u;", size2, GL_INT_SAMPLER_CUBE_MAP_ARRAY, unit},
        {400, "uniform usamplerCubeArray u;", size2, GL_UNSIGNED_INT_SAMPLER_CUBE_MAP_ARRAY, unit},
        {430, "layout(rgba8) uniform image1D u;", image1, GL_IMAGE_1D, unit},
        {430, "layout(rgba8) uniform image2D u;", image2, GL_IMAGE_2D, unit},
        {430, "layout(rgba8) uniform image3D u;", image2, GL_IMAGE_3D, unit},
        {430, "layout(rgba8) uniform image2DRect u;", image2, GL_IMAGE_2D_RECT, unit},
        {430, "layout(rgba8) uniform imageCube u;", image2, GL_IMAGE_CUBE, unit},
        {430, "layout(rgba8) uniform imageBuffer u;", image1, GL_IMAGE_BUFFER, unit},
        {430, "layout(rgba8) uniform image1DArray u;", image2, GL_IMAGE_1D_ARRAY, unit},
        {430, "layout(rgba8) uniform image2DArray u;", image2, GL_IMAGE_2D_ARRAY, unit},
        {430, "layout(rgba8) uniform imageCubeArray u;", image2, GL_IMAGE_CUBE_MAP_ARRAY, unit},
        {430, "layout(rgba8) uniform image2DMS u;", image2, GL_IMAGE_2D_MULTISAMPLE, unit},
        {430, "layout(rgba8) uniform image2DMSArray u;", image2, GL_IMAGE_2D_MULTISAMPLE_ARRAY, unit},
        {430, "layout(r32i) uniform iimage1D u;", image1, GL_INT_IMAGE_1D, unit},
        {430, "layout(r32i) uniform iimage2D u;", image2, GL_INT_IMAGE_2D, unit},
        {430, "layout(r32i) uniform iimage3D u;", image2, GL_INT_IMAGE_3D, unit},
        {430, "layout(r32i) uniform iimage2DRect u;", image2, GL_INT_IMAGE_2D_RECT, unit},
        {430, "layout(r32i) uniform iimageCube u;", image2, GL_INT_IMAGE_CUBE, unit},
        {430, "layout(r32i) uniform iimageBuffer u;", image1, GL_INT_IMAGE_BUFFER, unit},
        {430, "layout(r32i) uniform iimage1DArray u;", image2, GL_INT_IMAGE_1D_ARRAY, unit},
        {430, "layout(r32i) uniform iimage2DArray u;", image2, GL_INT_IMAGE_2D_ARRAY, unit},
        {430, "layout(r32i) uniform iimageCubeArray u;", image2, GL_INT_IMAGE_CUBE_MAP_ARRAY, unit},
        {430, "layout(r32i) uniform iimage2DMS u;", image2, GL_INT_IMAGE_2D_MULTISAMPLE, unit},
        {430, "layout(r32i) uniform iimage2DMSArray u;", image2, GL_INT_IMAGE_2D_MULTISAMPLE_ARRAY, unit},
        {430, "layout(r32ui) uniform uimage1D u;", image1, GL_UNSIGNED_INT_IMAGE_1D, unit},
        {430, "layout(r32ui) uniform uimage2D u;", image2, GL_UNSIGNED_INT_IMAGE_2D, unit},
        {430, "layout(r32ui) uniform uimage3D u;", image2, GL_UNSIGNED_INT_IMAGE_3D, unit},
        {430, "layout(r32ui) uniform uimage2DRect u;", image2, GL_UNSIGNED_INT_IMAGE_2D_RECT, unit},
        {430, "layout(r32ui) uniform uimageCube u;", image2, GL_UNSIGNED_INT_IMAGE_CUBE, unit},
        {430, "layout(r32ui) uniform uimageBuffer u;", image1, GL_UNSIGNED_INT_IMAGE_BUFFER, unit},
        {430, "layout(r32ui) uniform uimage1DArray u;", image2, GL_UNSIGNED_INT_IMAGE_1D_ARRAY, unit},
        {430, "layout(r32ui) uniform uimage2DArray u;", image2, GL_UNSIGNED_INT_IMAGE_2D_ARRAY, unit},
        {430, "layout(r32ui) uniform uimageCubeArray u;", image2, GL_UNSIGNED_INT_IMAGE_CUBE_MAP_ARRAY, unit},
        {430, "layout(r32ui) uniform uimage2DMS u;", image2, GL_UNSIGNED_INT_IMAGE_2D_MULTISAMPLE, unit},
        {430, "layout(r32ui) uniform uimage2DMSArray u;", image2, GL_UNSIGNED_INT_IMAGE_2D_MULTISAMPLE_ARRAY, unit},
    };
    const int supported = shadingLanguageVersion();
    // 1.30 is the lowest version in the table, needed for textureSize and the integer sampler
    // types.
    ASSERT_GE(supported, 130);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.declaration);
        // A type the driver's language lacks cannot be declared at all.
        if (c.version > supported) {
            continue;
        }
        const std::string version =
            "#version " + std::to_string(c.version) + (c.version >= 150 ? " compatibility\n" : "\n");
        ofShader shader;
        ASSERT_TRUE(shader.setupShaderFromSource(GL_FRAGMENT_SHADER, version + c.declaration + "\n" +
                                                                         "void main() { gl_FragColor = vec4(" + c.use +
                                                                         "); }\n"));
        ASSERT_TRUE(shader.linkProgram());
        // Confirms that the driver saw the declared type, so each row really covers that type.
        EXPECT_EQ(activeUniformType(shader.getProgram()), c.type);
        const GLint location = shader.getUniformLocation("u");
        ASSERT_NE(location, -1);
        ASSERT_EQ(takeGLError(), GLenum(GL_NO_ERROR));

        // The setter runs between begin and end so that the program is current when the value is
        // sent.
        shader.begin();
        OutputCapture capture;
        shader.setUniformTexture("u", green.getTexture(), unit);
        const OutputCapture::Text log = capture.take();
        EXPECT_EQ(takeGLError(), GLenum(GL_NO_ERROR));
        shader.end();
        EXPECT_EQ(log.out, "");
        EXPECT_EQ(log.err, "");
        // Room for 16 values, because glGetUniformiv writes the whole uniform and a mat4 has 16 of
        // them.
        std::array<GLint, 16> values{};
        glGetUniformiv(shader.getProgram(), location, values.data());
        // Uniforms start at 0 after a link, so 0 means the setter left that type alone.
        EXPECT_EQ(values[0], c.expected);
        EXPECT_EQ(takeGLError(), GLenum(GL_NO_ERROR));
    }
}

TEST_F(ShaderTest, EndLeavesNoProgramInUseWhateverTheShaderHolds) {
    // A linked program made current before each case, so end's effect shows as a change to 0 even
    // when the shader under test never bound anything itself.
    ofShader other;
    ASSERT_TRUE(other.setupShaderFromSource(GL_FRAGMENT_SHADER, passingFragment));
    ASSERT_TRUE(other.linkProgram());
    struct Case {
        std::string name;
        void (*prepare)(ofShader&);
    };
    const Case cases[] = {
        {"never set up", [](ofShader&) {}},
        {"link without a stage, which returns false", [](ofShader& shader) { EXPECT_FALSE(shader.linkProgram()); }},
        {"stage that could not be made",
         [](ofShader& shader) {
             shader.setupShaderFromSource(0x1234, passingFragment);
             EXPECT_FALSE(shader.linkProgram());
         }},
        {"program that failed to link",
         [](ofShader& shader) {
             shader.setupShaderFromSource(GL_FRAGMENT_SHADER, unlinkedFragment);
             EXPECT_TRUE(shader.linkProgram());
         }},
        {"unloaded after a link",
         [](ofShader& shader) {
             shader.setupShaderFromSource(GL_FRAGMENT_SHADER, passingFragment);
             shader.linkProgram();
             shader.unload();
         }},
        {"linked", [](ofShader& shader) {
             shader.setupShaderFromSource(GL_FRAGMENT_SHADER, passingFragment);
             shader.linkProgram();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ofShader shader;
        OutputCapture quiet;
        c.prepare(shader);
        quiet.take();
        // A stage of an unknown type leaves the driver's own error behind.
        takeGLError();
        other.begin();
        GLint program = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        // Precondition: the other program really is current before the shader under test begins
        // and ends.
        ASSERT_EQ(GLuint(program), other.getProgram());
        shader.begin();
        shader.end();
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        // end leaves no program in use for every kind of shader, including ones that could not
        // bind any program.
        EXPECT_EQ(program, 0);
    }
}

// The driver's info log of a shader object or a program, cut at its terminating NUL.
std::string driverLog(GLuint object, bool program) {
    GLint length = 0;
    (program ? glGetProgramiv : glGetShaderiv)(object, GL_INFO_LOG_LENGTH, &length);
    // GL's length counts the terminating NUL, so length 12 gives 11 characters after the cut; a
    // negative length is treated as 0.
    std::string log(std::size_t(std::max(length, 0)), '\0');
    if (length > 0) {
        (program ? glGetProgramInfoLog : glGetShaderInfoLog)(object, length, nullptr, log.data());
    }
    return log.substr(0, log.find('\0'));
}

TEST_F(ShaderTest, CompilerAndLinkerLogsArePrintedAsTheDriverGivesThem) {
    struct Case {
        std::string name;
        std::vector<Stage> stages;
    };
    const Case cases[] = {
        {"fragment stage does not compile",
         {{GL_FRAGMENT_SHADER, "void main() {\n    gl_FragColor = undefinedColour;\n}\n", false}}},
        {"vertex stage does not compile",
         {{GL_FRAGMENT_SHADER, passingFragment, true},
          {GL_VERTEX_SHADER, "void main() {\n    gl_Position = missingMatrix * gl_Vertex;\n}\n", false}}},
        {"program does not link", {{GL_FRAGMENT_SHADER, unlinkedFragment, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same objects built by hand give the driver's own texts.
        std::vector<std::pair<std::string, std::string>> expected;
        // Built by hand with the same sources, so the expected texts are whatever this driver
        // reports for them.
        const GLuint program = glCreateProgram();
        std::vector<GLuint> objects;
        for (const Stage& stage : c.stages) {
            const GLuint object = glCreateShader(stage.type);
            const char* text = stage.source.c_str();
            glShaderSource(object, 1, &text, nullptr);
            glCompileShader(object);
            glAttachShader(program, object);
            objects.push_back(object);
            if (!stage.compiles) {
                // The cases use only fragment and vertex stages, so this pair of names covers
                // every failing stage.
                const std::string name = stage.type == GL_FRAGMENT_SHADER ? "GL_FRAGMENT_SHADER" : "GL_VERTEX_SHADER";
                expected.emplace_back("ofShader: " + name + " shader reports:\n", driverLog(object, false));
            }
        }
        glLinkProgram(program);
        // The program report is always expected, even when the link succeeds, and it must come
        // last.
        expected.emplace_back("ofShader: program reports:\n", driverLog(program, true));
        for (GLuint object : objects) {
            glDeleteShader(object);
        }
        glDeleteProgram(program);

        ofShader shader;
        OutputCapture capture;
        for (const Stage& stage : c.stages) {
            shader.setupShaderFromSource(stage.type, stage.source);
        }
        shader.linkProgram();
        const OutputCapture::Text log = capture.take();
        // Otherwise a cut line break could not show.
        ASSERT_TRUE(std::any_of(expected.begin(), expected.end(),
                                [](const auto& logged) { return logged.second.ends_with('\n'); }));
        for (const auto& [header, text] : expected) {
            SCOPED_TRACE(header);
            // Each logged message is the header followed by the driver's text exactly as given.
            const std::string message = "[error] ofShader: " + header + text;
            const std::size_t at = log.err.find(message);
            ASSERT_NE(at, std::string::npos) << log.err;
            // Then the message's offending source lines, each after a line break, or the end of the line.
            EXPECT_EQ(log.err.substr(at + message.size(), 1), "\n") << log.err;
        }
        // The program report is the final message, ended by one more line break.
        EXPECT_TRUE(log.err.ends_with("[error] ofShader: " + expected.back().first + expected.back().second + "\n"))
            << log.err;
    }
}

// Runs the load; one still under way after two seconds is let go by opening the other end of the
// named pipe, which a load that waits for a writer is waiting on. True when it had to be.
bool waitedForAWriter(const std::filesystem::path& pipe, const std::function<void()>& load) {
    using namespace std::chrono_literals;
    // done is set once the load returns; the watcher checks it every 10 ms.
    std::atomic<bool> done{false};
    std::atomic<bool> released{false};
    std::thread watch([&] {
        const auto limit = std::chrono::steady_clock::now() + 2s;
        while (!done) {
            if (std::chrono::steady_clock::now() > limit) {
                // A non-blocking open for writing succeeds only while a reader holds the pipe
                // open, so success means the load was stuck on the pipe. Opening and closing gives
                // that reader end of file.
                const int writer = open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (writer >= 0) {
                    released = true;
                    close(writer);
                }
            }
            std::this_thread::sleep_for(10ms);
        }
    });
    load();
    done = true;
    // Joined before returning so that the thread never outlives the locals it captured by
    // reference.
    watch.join();
    return released;
}

class ShaderFileTest : public ShaderTest {
protected:
    // Declared before folder, so it is already built when folder copies its root, since members
    // initialize in declaration order.
    TempFolder temporary;
    const std::filesystem::path folder = temporary.root();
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
        // Absolute cases live in the temporary folder; the last case passes a bare name that load
        // looks up in the data folder.
        const std::string base = c.absolute ? (folder / c.name).string() : c.name;
        if (c.vertexFile) {
            std::ofstream(base + ".vert", std::ios::binary) << *c.vertexFile;
        }
        if (c.fragmentFile) {
            std::ofstream(base + ".frag", std::ios::binary) << *c.fragmentFile;
        }
        // An empty file counts as not read: its stage gets the could-not-load message and stores
        // no source.
        const bool vertexRead = c.vertexFile && !c.vertexFile->empty();
        const bool fragmentRead = c.fragmentFile && !c.fragmentFile->empty();

        ofShader shader;
        OutputCapture capture;
        // load returns true whenever at least one of the two files was read, and false only when
        // neither was.
        EXPECT_EQ(shader.load(base), c.linked);
        OutputCapture::Text log = capture.take();
        std::string expected;
        // Messages come in a fixed order: vertex file, fragment file, then the no-stage message
        // when both were missing.
        if (!vertexRead) expected += couldNotLoadMessage("GL_VERTEX_SHADER", base + ".vert");
        if (!fragmentRead) expected += couldNotLoadMessage("GL_FRAGMENT_SHADER", base + ".frag");
        if (!vertexRead && !fragmentRead) expected += noStageMessage;
        EXPECT_EQ(log.err, expected);
        EXPECT_EQ(log.out, "");
        EXPECT_EQ(shader.isLoaded(), c.linked);

        OutputCapture sources;
        // Asking for a stage that holds no source returns "" and logs missingSourceMessage for it.
        EXPECT_EQ(shader.getShaderSource(GL_VERTEX_SHADER), vertexRead ? vertex : "");
        EXPECT_EQ(shader.getShaderSource(GL_FRAGMENT_SHADER), fragmentRead ? fragment : "");
        log = sources.take();
        expected.clear();
        if (!vertexRead) expected += missingSourceMessage("GL_VERTEX_SHADER");
        if (!fragmentRead) expected += missingSourceMessage("GL_FRAGMENT_SHADER");
        EXPECT_EQ(log.err, expected);

        // With neither file read, the quad shows white, the untextured current colour.
        for (const RGBAf& texel : renderThrough(shader)) {
            expectNear(texel, c.shown, "drawn through it");
        }
    }
}

// A name that is not a regular file cannot be loaded, and is refused without waiting on it.
TEST_F(ShaderFileTest, AFileThatIsNotARegularFileIsNotLoaded) {
    const std::filesystem::path pipe = folder / "pipe.frag";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    std::filesystem::create_directory(folder / "folder.frag");
    // A directory and a pipe, each named like a fragment file.
    for (const std::filesystem::path& file : {folder / "folder.frag", pipe}) {
        SCOPED_TRACE(file.filename().string());
        ofShader shader;
        OutputCapture capture;
        // Starts true, so false afterwards proves that the call itself returned false.
        bool compiled = true;
        const bool waited =
            waitedForAWriter(pipe, [&] { compiled = shader.setupShaderFromFile(GL_FRAGMENT_SHADER, file); });
        const OutputCapture::Text log = capture.take();
        EXPECT_FALSE(waited) << "the load waited for a writer";
        EXPECT_FALSE(compiled);
        EXPECT_EQ(log.err, couldNotLoadMessage("GL_FRAGMENT_SHADER", file.string()));
        EXPECT_EQ(log.out, "");
    }
}

// The include directives of a text are expanded before it compiles, and the expanded text is what the
// stage stores. In the texts {dir} stands for the temporary folder, {sub} for a folder of this
// process in the data folder and {data} for that folder's full path.
TEST_F(ShaderFileTest, IncludeDirectivesAreExpandedIntoTheStoredSource) {
    // The process ID keeps this folder apart from other runs sharing the data folder.
    const std::string sub = "zelvane-includes-" + std::to_string(getpid());
    // Normalized so that it matches the path text in the expected messages.
    const std::filesystem::path dataFolder = std::filesystem::path(ofToDataPath(sub)).lexically_normal();
    auto placed = [&](std::string text) {
        const std::array<std::pair<std::string, std::string>, 3> marks{
            {{"{dir}", folder.string()}, {"{sub}", sub}, {"{data}", dataFolder.string()}}};
        for (const auto& [mark, value] : marks) {
            // The search resumes after the inserted value, so a value that happens to contain the
            // mark is not rescanned. For example, "{dir}/half.glsl" becomes the temporary folder
            // path followed by "/half.glsl".
            for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size())) {
                text.replace(at, mark.size(), value);
            }
        }
        return text;
    };
    const std::string quarter = "vec4 quarter() { return vec4(0.25, 0.5, 0.75, 1.0); }\n";
    const std::string half = "vec4 halved() { return quarter() * 0.5; }\n";
    const RGBAf quarterShown{0.25f, 0.5f, 0.75f, 1};
    // quarter() halved, which shows that halved() from half.glsl was compiled in.
    const RGBAf halfShown{0.125f, 0.25f, 0.375f, 0.5f};
    const std::string mainUsingQuarter = "void main() { gl_FragColor = quarter(); }\n";
    const std::string mainUsingHalf = "void main() { gl_FragColor = halved(); }\n";
    enum class Entry { file, text, textInDataFolder };
    struct Case {
        std::string name;
        std::vector<std::pair<std::string, std::string>> files;  // in the temporary folder, or in {sub}
        Entry entry;
        std::string text;       // the file "main.frag" set up as the stage, or the string text
        std::string directory;  // given with a string text
        std::string source;     // stored afterwards
        std::string err;
        RGBAf shown;
    };
    // Each row gives the included files, how the stage is entered, the stored source expected, the
    // exact error text, and the colour drawn. Rows cover nesting, paths relative to the including
    // file, directive spelling, non-directives, repeats, cycles, missing files, and string texts
    // with or without a folder.
    const Case cases[] = {
        {"nested",
         {{"half.glsl", "#pragma include \"quarter.glsl\"\n" + half}, {"quarter.glsl", quarter}},
         Entry::file, "#pragma include \"half.glsl\"\n" + mainUsingHalf, "", quarter + half + mainUsingHalf, "",
         halfShown},
        {"relative to the folder of the including file",
         {{"lib/half.glsl", "#pragma include \"../common/quarter.glsl\"\n" + half},
          {"common/quarter.glsl", "#pragma include \"deeper/unit.glsl\"\n" + quarter},
          {"common/deeper/unit.glsl", "const float unit = 1.0;\n"}},
         Entry::file, "#pragma include \"lib/half.glsl\"\n" + mainUsingHalf, "",
         "const float unit = 1.0;\n" + quarter + half + mainUsingHalf, "", halfShown},
        {"angle form, blanks around the directive, and a file without a last line break",
         {{"quarter.glsl", quarter.substr(0, quarter.size() - 1)}}, Entry::file,
         "  #  pragma\tinclude  <quarter.glsl>  // the colour\r\n" + mainUsingQuarter, "", quarter + mainUsingQuarter,
         "", quarterShown},
        {"not a directive: other pragmas and words are left as they are",
         {{"quarter.glsl", quarter}}, Entry::file,
         "#pragma includes \"quarter.glsl\"\n#pragma optimize(on)\n// #pragma include \"quarter.glsl\"\n"
         "#pragma include \"quarter.glsl\"\n" + mainUsingQuarter, "",
         "#pragma includes \"quarter.glsl\"\n#pragma optimize(on)\n// #pragma include \"quarter.glsl\"\n" + quarter +
             mainUsingQuarter, "", quarterShown},
        {"the same file twice, once through another file",
         {{"half.glsl", "#pragma include \"quarter.glsl\"\n" + half}, {"quarter.glsl", quarter}},
         Entry::file,
         "#pragma include \"quarter.glsl\"\n#pragma include \"./half.glsl\"\n#pragma include <quarter.glsl>\n" +
             mainUsingHalf,
         "", quarter + half + mainUsingHalf, "", halfShown},
        {"a cycle",
         {{"half.glsl", "#pragma include \"quarter.glsl\"\n" + half},
          {"quarter.glsl", "#pragma include \"half.glsl\"\n" + quarter}},
         Entry::file, "#pragma include \"half.glsl\"\n" + mainUsingHalf, "", quarter + half + mainUsingHalf,
         "[error] ofShader: include cycle: \"{dir}/half.glsl\" included again from \"{dir}/quarter.glsl\", not "
         "followed\n",
         halfShown},
        {"a file that includes itself", {{"quarter.glsl", quarter}}, Entry::file,
         "#pragma include \"quarter.glsl\"\n#pragma include \"main.frag\"\n" + mainUsingQuarter, "",
         quarter + mainUsingQuarter,
         "[error] ofShader: include cycle: \"{dir}/main.frag\" included again from \"{dir}/main.frag\", not "
         "followed\n",
         quarterShown},
        {"a missing file", {{"quarter.glsl", quarter}}, Entry::file,
         "#pragma include \"missing.glsl\"\n#pragma include \"quarter.glsl\"\n" + mainUsingQuarter, "",
         quarter + mainUsingQuarter,
         "[error] ofShader: couldn't load include file \"{dir}/missing.glsl\", included from \"{dir}/main.frag\"\n",
         quarterShown},
        {"a missing file named by an included one",
         {{"lib/quarter.glsl", "#pragma include <deeper/missing.glsl>\n" + quarter}}, Entry::file,
         "#pragma include \"lib/quarter.glsl\"\n" + mainUsingQuarter, "", quarter + mainUsingQuarter,
         "[error] ofShader: couldn't load include file \"{dir}/lib/deeper/missing.glsl\", included from "
         "\"{dir}/lib/quarter.glsl\"\n",
         quarterShown},
        {"a string text with its directory",
         {{"half.glsl", "#pragma include \"quarter.glsl\"\n" + half}, {"quarter.glsl", quarter}}, Entry::text,
         "#pragma include \"half.glsl\"\n" + mainUsingHalf, "{dir}", quarter + half + mainUsingHalf, "", halfShown},
        {"a string text without a directory reads the data folder",
         {{"half.glsl", "#pragma include \"quarter.glsl\"\n" + half}, {"quarter.glsl", quarter}},
         Entry::textInDataFolder, "#pragma include \"{sub}/half.glsl\"\n" + mainUsingHalf, "",
         quarter + half + mainUsingHalf, "", halfShown},
        {"a string text with a missing file", {{"quarter.glsl", quarter}}, Entry::textInDataFolder,
         "#pragma include \"{sub}/quarter.glsl\"\n#pragma include \"{sub}/missing.glsl\"\n" + mainUsingQuarter, "",
         quarter + mainUsingQuarter,
         "[error] ofShader: couldn't load include file \"{data}/missing.glsl\", included from the "
         "GL_FRAGMENT_SHADER source\n",
         quarterShown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // For text in the data folder, the included files go under {sub} rather than the temporary
        // folder.
        const std::filesystem::path base = c.entry == Entry::textInDataFolder ? dataFolder : folder;
        for (const auto& [name, text] : c.files) {
            std::filesystem::create_directories((base / name).parent_path());
            std::ofstream(base / name, std::ios::binary) << text;
        }
        // The entry is always main.frag in the temporary folder, so that messages can name it.
        const std::filesystem::path entry = folder / "main.frag";
        if (c.entry == Entry::file) {
            std::ofstream(entry, std::ios::binary) << c.text;
        }

        ofShader shader;
        OutputCapture capture;
        const bool compiled =
            c.entry == Entry::file
                ? shader.setupShaderFromFile(GL_FRAGMENT_SHADER, entry)
                : shader.setupShaderFromSource(GL_FRAGMENT_SHADER, placed(c.text), placed(c.directory));
        // Linking succeeds in every row, because each expansion still yields a complete program.
        EXPECT_TRUE(shader.linkProgram());
        const OutputCapture::Text log = capture.take();
        EXPECT_TRUE(compiled);
        // The error text, after mark substitution, must match exactly, including the empty string
        // when nothing is wrong.
        EXPECT_EQ(log.err, placed(c.err));
        EXPECT_EQ(log.out, "");
        EXPECT_EQ(shader.getShaderSource(GL_FRAGMENT_SHADER), c.source);
        for (const RGBAf& texel : renderThrough(shader)) {
            expectNear(texel, c.shown, "drawn through it");
        }
        // Cleared after each row so that files from one row cannot satisfy another row's includes.
        std::filesystem::remove_all(dataFolder);
        for (const auto& file : std::filesystem::directory_iterator(folder)) {
            std::filesystem::remove_all(file.path());
        }
    }
}

// A name the file system cannot look up is a missing include, whatever the reason.
TEST_F(ShaderFileTest, IncludesThatCannotBeLookedAtAreMissing) {
    const std::string quarter = "vec4 quarter() { return vec4(0.25, 0.5, 0.75, 1.0); }\n";
    const std::string mainUsingQuarter = "void main() { gl_FragColor = quarter(); }\n";
    std::filesystem::create_directories(folder / "loop");
    // Two links pointing at each other, so looking up either one loops.
    std::filesystem::create_symlink("b.glsl", folder / "loop" / "a.glsl");
    std::filesystem::create_symlink("a.glsl", folder / "loop" / "b.glsl");
    std::filesystem::create_directories(folder / "closed");
    std::ofstream(folder / "closed" / "quarter.glsl") << quarter;
    // Without search permission, the file inside cannot be reached by path.
    std::filesystem::permissions(folder / "closed", std::filesystem::perms::none);
    // Checks whether this user can still read the file despite the permissions; if so, that row is
    // skipped.
    const bool closedIsClosed = access((folder / "closed" / "quarter.glsl").c_str(), R_OK) != 0;
    std::ofstream(folder / "quarter.glsl") << quarter;
    const std::filesystem::path pipe = folder / "pipe.glsl";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    const std::string entry = (folder / "main.frag").string();
    struct Case {
        std::string name;
        std::string included;
    };
    // One 300-character component, a loop of links, a closed folder and a named pipe: each fails
    // in a different way when looked up.
    const Case cases[] = {
        {"a name longer than a file name can be", std::string(300, 'n') + "/quarter.glsl"},
        {"a loop of symbolic links", "loop/a.glsl"},
        {"a folder without search permission", "closed/quarter.glsl"},
        {"a named pipe", "pipe.glsl"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.included.starts_with("closed/") && !closedIsClosed) {
            std::printf("skipped \"%s\": this user reads the folder anyway\n", c.name.c_str());
            continue;
        }
        // The bad include comes first and a good one second, so the load must carry on after the
        // failure.
        std::ofstream(entry, std::ios::binary)
            << "#pragma include \"" + c.included + "\"\n#pragma include \"quarter.glsl\"\n" + mainUsingQuarter;
        ofShader shader;
        OutputCapture capture;
        bool compiled = false;
        const bool waited =
            waitedForAWriter(pipe, [&] { compiled = shader.setupShaderFromFile(GL_FRAGMENT_SHADER, entry); });
        EXPECT_TRUE(shader.linkProgram());
        const OutputCapture::Text log = capture.take();
        EXPECT_FALSE(waited) << "the load waited for a writer";
        EXPECT_TRUE(compiled);
        // The message quotes the folder joined with the name as written, followed by the including
        // file.
        EXPECT_EQ(log.err, "[error] ofShader: couldn't load include file \"" + (folder / c.included).string() +
                               "\", included from \"" + entry + "\"\n");
        // The failed include contributes nothing, and the good one is expanded in place.
        EXPECT_EQ(shader.getShaderSource(GL_FRAGMENT_SHADER), quarter + mainUsingQuarter);
        for (const RGBAf& texel : renderThrough(shader)) {
            expectNear(texel, {0.25f, 0.5f, 0.75f, 1}, "drawn through it");
        }
    }
    // Restores access so that the folder can be listed and removed once the test ends.
    std::filesystem::permissions(folder / "closed", std::filesystem::perms::owner_all);
}

} // namespace
