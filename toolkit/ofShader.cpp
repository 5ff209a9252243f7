/*
 * Builds a GL program from shader stages compiled from files or strings after include expansion,
 * then links them and caches each active uniform's location and type by name. Each compiled stage,
 * even one that failed, is kept with its source, so unload can delete it and getShaderSource can
 * return it. The uniform setters look names up in that cache and check the cached type first. They
 * act on the program in use, so they belong between begin and end, and linking must come before
 * any lookup. Errors go to the log rather than out of the calls.
 */
#include "ofShader.h"

#include "ofFile.h"
#include "ofLog.h"
#include "ofShaderIncludes.h"
#include "ofTexture.h"
#include "ofUtils.h"

#include <algorithm>
#include <sstream>

namespace {

const char* const module = "ofShader";

// Stage names for log messages; any other type shows as unknown.
std::string typeName(GLenum type) {
    switch (type) {
    case GL_VERTEX_SHADER: return "GL_VERTEX_SHADER";
    case GL_FRAGMENT_SHADER: return "GL_FRAGMENT_SHADER";
    case GL_GEOMETRY_SHADER: return "GL_GEOMETRY_SHADER";
    default: return "UNKNOWN SHADER TYPE";
    }
}

// The text of an info log as the driver wrote it, up to its terminator.
std::string withoutTerminator(std::string log) {
    // The buffer is sized to the reported length, terminator included, so with a length of 20 and
    // 19 characters written the first NUL is at 19 and the string ends there; with no NUL, find
    // gives npos and the size stays.
    log.resize(std::min(log.size(), log.find('\0')));
    return log;
}

std::string shaderInfoLog(GLuint shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // A length of 0, as for an empty log, leaves the string empty and skips the query.
    std::string log(length > 0 ? std::size_t(length) : 0, '\0');
    if (length > 0) {
        glGetShaderInfoLog(shader, length, nullptr, log.data());
    }
    return withoutTerminator(std::move(log));
}

std::string programInfoLog(GLuint program) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string log(length > 0 ? std::size_t(length) : 0, '\0');
    if (length > 0) {
        glGetProgramInfoLog(program, length, nullptr, log.data());
    }
    return withoutTerminator(std::move(log));
}

// Compiler logs name lines as "0:LINE(COLUMN)"; the source lines they name follow the log.
std::string offendingLines(const std::string& log, const std::string& source) {
    // Log line numbers count from 1, so number n maps to lines[n - 1].
    std::vector<std::string> lines;
    std::istringstream in(source);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    std::string result;
    // Marks lines already quoted, so a line named by several messages appears once.
    std::vector<bool> shown(lines.size(), false);
    std::size_t at = 0;
    while ((at = log.find("0:", at)) != std::string::npos) {
        // Stepping past the match first means the continue below can't find the same one again.
        at += 2;
        std::size_t end = at;
        while (end < log.size() && log[end] >= '0' && log[end] <= '9') {
            ++end;
        }
        // More digits than any source has lines: not a line reference.
        if (end == at || end - at > 9 || end >= log.size() || (log[end] != '(' && log[end] != ':')) {
            continue;
        }
        // At most 9 digits, so stoul can't go out of range here.
        std::size_t number = std::stoul(log.substr(at, end - at));
        // Zero and numbers past the source's end are dropped.
        if (number >= 1 && number <= lines.size() && !shown[number - 1]) {
            shown[number - 1] = true;
            result += "\n" + std::to_string(number) + "\t" + lines[number - 1];
        }
    }
    return result;
}

// The uniform types glUniform1i sets: int, bool and every sampler and image type, whose value is a unit.
bool takesOneInteger(GLenum type) {
    switch (type) {
    case GL_INT:
    case GL_BOOL:
    case GL_SAMPLER_1D:
    case GL_SAMPLER_2D:
    case GL_SAMPLER_3D:
    case GL_SAMPLER_CUBE:
    case GL_SAMPLER_1D_SHADOW:
    case GL_SAMPLER_2D_SHADOW:
    case GL_SAMPLER_CUBE_SHADOW:
    case GL_SAMPLER_1D_ARRAY:
    case GL_SAMPLER_2D_ARRAY:
    case GL_SAMPLER_1D_ARRAY_SHADOW:
    case GL_SAMPLER_2D_ARRAY_SHADOW:
    case GL_SAMPLER_2D_RECT:
    case GL_SAMPLER_2D_RECT_SHADOW:
    case GL_SAMPLER_BUFFER:
    case GL_SAMPLER_2D_MULTISAMPLE:
    case GL_SAMPLER_2D_MULTISAMPLE_ARRAY:
    case GL_SAMPLER_CUBE_MAP_ARRAY:
    case GL_SAMPLER_CUBE_MAP_ARRAY_SHADOW:
    case GL_INT_SAMPLER_1D:
    case GL_INT_SAMPLER_2D:
    case GL_INT_SAMPLER_3D:
    case GL_INT_SAMPLER_CUBE:
    case GL_INT_SAMPLER_1D_ARRAY:
    case GL_INT_SAMPLER_2D_ARRAY:
    case GL_INT_SAMPLER_2D_RECT:
    case GL_INT_SAMPLER_BUFFER:
    case GL_INT_SAMPLER_2D_MULTISAMPLE:
    case GL_INT_SAMPLER_2D_MULTISAMPLE_ARRAY:
    case GL_INT_SAMPLER_CUBE_MAP_ARRAY:
    case GL_UNSIGNED_INT_SAMPLER_1D:
    case GL_UNSIGNED_INT_SAMPLER_2D:
    case GL_UNSIGNED_INT_SAMPLER_3D:
    case GL_UNSIGNED_INT_SAMPLER_CUBE:
    case GL_UNSIGNED_INT_SAMPLER_1D_ARRAY:
    case GL_UNSIGNED_INT_SAMPLER_2D_ARRAY:
    case GL_UNSIGNED_INT_SAMPLER_2D_RECT:
    case GL_UNSIGNED_INT_SAMPLER_BUFFER:
    case GL_UNSIGNED_INT_SAMPLER_2D_MULTISAMPLE:
    case GL_UNSIGNED_INT_SAMPLER_2D_MULTISAMPLE_ARRAY:
    case GL_UNSIGNED_INT_SAMPLER_CUBE_MAP_ARRAY:
    case GL_IMAGE_1D:
    case GL_IMAGE_2D:
    case GL_IMAGE_3D:
    case GL_IMAGE_2D_RECT:
    case GL_IMAGE_CUBE:
    case GL_IMAGE_BUFFER:
    case GL_IMAGE_1D_ARRAY:
    case GL_IMAGE_2D_ARRAY:
    case GL_IMAGE_CUBE_MAP_ARRAY:
    case GL_IMAGE_2D_MULTISAMPLE:
    case GL_IMAGE_2D_MULTISAMPLE_ARRAY:
    case GL_INT_IMAGE_1D:
    case GL_INT_IMAGE_2D:
    case GL_INT_IMAGE_3D:
    case GL_INT_IMAGE_2D_RECT:
    case GL_INT_IMAGE_CUBE:
    case GL_INT_IMAGE_BUFFER:
    case GL_INT_IMAGE_1D_ARRAY:
    case GL_INT_IMAGE_2D_ARRAY:
    case GL_INT_IMAGE_CUBE_MAP_ARRAY:
    case GL_INT_IMAGE_2D_MULTISAMPLE:
    case GL_INT_IMAGE_2D_MULTISAMPLE_ARRAY:
    case GL_UNSIGNED_INT_IMAGE_1D:
    case GL_UNSIGNED_INT_IMAGE_2D:
    case GL_UNSIGNED_INT_IMAGE_3D:
    case GL_UNSIGNED_INT_IMAGE_2D_RECT:
    case GL_UNSIGNED_INT_IMAGE_CUBE:
    case GL_UNSIGNED_INT_IMAGE_BUFFER:
    case GL_UNSIGNED_INT_IMAGE_1D_ARRAY:
    case GL_UNSIGNED_INT_IMAGE_2D_ARRAY:
    case GL_UNSIGNED_INT_IMAGE_CUBE_MAP_ARRAY:
    case GL_UNSIGNED_INT_IMAGE_2D_MULTISAMPLE:
    case GL_UNSIGNED_INT_IMAGE_2D_MULTISAMPLE_ARRAY: return true;
    default: return false;
    }
}

} // namespace

ofShader::~ofShader() { unload(); }

bool ofShader::setupShaderFromSource(GLenum type, std::string source, std::string sourceDirectoryPath) {
    // Without a directory, included names lie in the data folder.
    return compileStage(type, ofExpandShaderIncludes(source, ofToDataPath(sourceDirectoryPath),
                                                     "the " + typeName(type) + " source"));
}

bool ofShader::compileStage(GLenum type, std::string source) {
    // A zero id means GL created nothing, so no stage is recorded.
    GLuint shader = glCreateShader(type);
    if (shader == 0) {
        ofLogError(module, "setupShaderFromSource(): failed creating " + typeName(type) + " shader");
        return false;
    }
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE) {
        std::string log = shaderInfoLog(shader);
        ofLogError(module, "setupShaderFromSource(): " + typeName(type) + " shader failed to compile");
        // The quoted lines come from the expanded source the driver compiled, so the log's numbers
        // match them.
        ofLogError(module, "ofShader: " + typeName(type) + " shader reports:\n" + log + offendingLines(log, source));
    }
    // Kept even when compilation failed, so unload deletes the shader and its source stays
    // readable.
    stages.push_back({type, shader, std::move(source), false});
    return compiled == GL_TRUE;
}

bool ofShader::setupShaderFromFile(GLenum type, const std::filesystem::path& filename) {
    const std::filesystem::path path = ofToDataPath(filename.string());
    // An unreadable file and an empty one both come out empty and are refused alike.
    const std::string text = ofReadRegularFile(path).value_or("");
    if (text.empty()) {
        ofLogError(module, "setupShaderFromFile(): couldn't load " + typeName(type) + " shader " + " from \"" +
                               filename.string() + "\"");
        return false;
    }
    return compileStage(type, ofExpandShaderIncludes(text, path));
}

bool ofShader::linkProgram() {
    if (stages.empty()) {
        ofLogError(module, "linkProgram(): trying to link GLSL program, but no shaders created yet");
        return false;
    }
    // The program is created once and reused across links; unload resets it to 0.
    if (program == 0) {
        program = glCreateProgram();
    }
    for (Stage& stage : stages) {
        // The attached flag keeps a stage from being attached twice when linking again after
        // adding stages.
        if (!stage.attached) {
            glAttachShader(program, stage.id);
            stage.attached = true;
        }
    }
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    programLinked = linked == GL_TRUE;
    // Cleared on every link, so a failed relink leaves no uniforms from the last good one.
    uniforms.clear();
    if (!programLinked) {
        ofLogError(module, "checkProgramLinkStatus(): program failed to link");
        ofLogError(module, "ofShader: program reports:\n" + programInfoLog(program));
    } else {
        GLint count = 0;
        GLint maxLength = 0;
        glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
        glGetProgramiv(program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &maxLength);
        // At least one byte, so data() has room even when GL reports no uniform names.
        std::string name(std::size_t(maxLength > 0 ? maxLength : 1), '\0');
        for (GLint i = 0; i < count; ++i) {
            GLsizei length = 0;
            GLint size = 0;
            GLenum type = 0;
            glGetActiveUniform(program, GLuint(i), maxLength, &length, &size, &type, name.data());
            // length excludes the terminator GL writes, so the name holds just its characters.
            std::string uniformName(name.data(), std::size_t(length));
            // Looked up with the name as GL reported it, before any suffix is dropped.
            GLint location = glGetUniformLocation(program, uniformName.c_str());
            // GL names an array uniform by its first element, such as "lights[0]"; storing it as
            // "lights" lets callers use the plain name, and the size check leaves at least one
            // character.
            if (uniformName.size() > 3 && uniformName.ends_with("[0]")) {
                uniformName.resize(uniformName.size() - 3);
            }
            uniforms[uniformName] = {location, type};
        }
    }
    // Set whether or not linking succeeded; begin also checks programLinked before using the
    // program.
    loaded = true;
    return true;
}

bool ofShader::load(const std::filesystem::path& shaderName) {
    std::string base = shaderName.string();
    // Results are not checked here: if neither file can be read, no stage exists and linkProgram
    // logs and returns false.
    setupShaderFromFile(GL_VERTEX_SHADER, base + ".vert");
    setupShaderFromFile(GL_FRAGMENT_SHADER, base + ".frag");
    return linkProgram();
}

void ofShader::unload() {
    // Each attached shader is detached while the program still exists, then deleted.
    for (const Stage& stage : stages) {
        if (stage.attached) {
            glDetachShader(program, stage.id);
        }
        glDeleteShader(stage.id);
    }
    stages.clear();
    if (program) {
        glDeleteProgram(program);
        program = 0;
    }
    uniforms.clear();
    loaded = false;
    programLinked = false;
}

void ofShader::begin() const {
    // GL refuses to use a program that did not link; not asking keeps the error queue clean.
    if (loaded && programLinked) {
        glUseProgram(program);
    }
}

// Whatever this shader holds, and whoever bound the program in use.
void ofShader::end() const { glUseProgram(0); }

const ofShader::Uniform* ofShader::findUniform(std::string_view name) const {
    if (!loaded) {
        return nullptr;
    }
    auto found = uniforms.find(name);
    // A negative location, GL's -1 for a name with no settable location, counts as not found.
    if (found == uniforms.end() || found->second.location < 0) {
        return nullptr;
    }
    return &found->second;
}

// A value whose type does not match the uniform's is refused by GL; it is skipped here the same way.
void ofShader::setUniform1f(std::string_view name, float v1) const {
    const Uniform* uniform = findUniform(name);
    // GL also lets glUniform1f set a bool uniform, so GL_BOOL passes too.
    if (uniform && (uniform->type == GL_FLOAT || uniform->type == GL_BOOL)) {
        glUniform1f(uniform->location, v1);
    }
}

void ofShader::setUniform2f(std::string_view name, float v1, float v2) const {
    const Uniform* uniform = findUniform(name);
    if (uniform && (uniform->type == GL_FLOAT_VEC2 || uniform->type == GL_BOOL_VEC2)) {
        glUniform2f(uniform->location, v1, v2);
    }
}

void ofShader::setUniformTexture(std::string_view name, const ofTexture& texture, int textureLocation) const {
    // Before linking nothing is bound, not even the texture.
    if (!loaded) {
        return;
    }
    const ofTextureData& data = texture.getTextureData();
    // Unit 0 is the active one between toolkit calls: only another unit needs switching to and back.
    if (textureLocation != 0) {
        glActiveTexture(GL_TEXTURE0 + textureLocation);
    }
    // The texture is bound on the unit even when the uniform is missing or of another type.
    glBindTexture(data.textureTarget, data.textureID);
    const Uniform* uniform = findUniform(name);
    if (uniform && takesOneInteger(uniform->type)) {
        // The uniform gets the unit number, not the texture id; glUniform1i applies to the program
        // in use.
        glUniform1i(uniform->location, textureLocation);
    }
    if (textureLocation != 0) {
        glActiveTexture(GL_TEXTURE0);
    }
}

GLint ofShader::getUniformLocation(std::string_view name) const {
    const Uniform* uniform = findUniform(name);
    // -1 is GL's own value for no location, which GL's uniform calls ignore, so it can be passed
    // on.
    return uniform ? uniform->location : -1;
}

std::string ofShader::getShaderSource(GLenum type) const {
    // The latest set-up of that stage.
    for (auto stage = stages.rbegin(); stage != stages.rend(); ++stage) {
        if (stage->type == type) {
            return stage->source;
        }
    }
    // No stage of that type: logged, and an empty string is returned.
    ofLogError(module, "No shader source for shader of type: " + typeName(type));
    return {};
}
