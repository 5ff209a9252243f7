#pragma once

#include "ofConstants.h"

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class ofTexture;

// A GLSL program built from stages set up one by one. The active uniforms are listed once, when the
// program links; the setters look names up there and never ask GL.
class ofShader {
public:
    ofShader() = default;
    ~ofShader();
    ofShader(const ofShader&) = delete;
    ofShader& operator=(const ofShader&) = delete;

    // Creates and compiles a shader object of that stage; it is kept for the next link, also when
    // compiling fails. False when it did not compile or could not be made. Include directives are
    // expanded first (ofShaderIncludes.h): names lie in the directory, resolved like a data path, and
    // in a file's text in the file's folder.
    bool setupShaderFromSource(GLenum type, std::string source, std::string sourceDirectoryPath = "");
    bool setupShaderFromFile(GLenum type, const std::filesystem::path& filename);

    // Attaches every kept stage and links. True after any link that had a stage, whatever the outcome.
    bool linkProgram();

    // The name followed by ".vert" and by ".frag", each when it yields text, then linked.
    bool load(const std::filesystem::path& shaderName);

    void unload();
    bool isLoaded() const { return loaded; }

    void begin() const;
    void end() const;

    void setUniform1f(std::string_view name, float v1) const;
    void setUniform2f(std::string_view name, float v1, float v2) const;
    void setUniformTexture(std::string_view name, const ofTexture& texture, int textureLocation) const;

    // The location of an active uniform, or -1.
    GLint getUniformLocation(std::string_view name) const;

    // The text a stage was set up with, its includes expanded; logged and empty for a stage never set up.
    std::string getShaderSource(GLenum type) const;

    GLuint getProgram() const { return program; }

private:
    struct Stage {
        GLenum type;
        GLuint id;
        std::string source;
        bool attached = false;
    };
    struct Uniform {
        GLint location;
        GLenum type;
    };

    bool compileStage(GLenum type, std::string source);
    const Uniform* findUniform(std::string_view name) const;

    GLuint program = 0;
    std::vector<Stage> stages;
    std::map<std::string, Uniform, std::less<>> uniforms;
    bool loaded = false;
    bool programLinked = false;
};
