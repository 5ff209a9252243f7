/*
 * Reads texture parameters, the GL error queue and a program's link status for tests. Each texture
 * query goes through TemporaryBinding, so the texture is bound on the active unit only for the
 * call, and the earlier binding of that target comes back when the function exits.
 */
#include "glQueries.h"

#include "ofTexture.h"

namespace {

// Binds the texture on the active unit for a query and puts the previous binding back.
class TemporaryBinding {
public:
    // Any target other than GL_TEXTURE_2D is queried as a rectangle binding.
    explicit TemporaryBinding(const ofTextureData& data) : target(data.textureTarget) {
        glGetIntegerv(target == GL_TEXTURE_2D ? GL_TEXTURE_BINDING_2D : GL_TEXTURE_BINDING_RECTANGLE, &previous);
        glBindTexture(target, data.textureID);
    }
    ~TemporaryBinding() { glBindTexture(target, GLuint(previous)); }
    TemporaryBinding(const TemporaryBinding&) = delete;
    TemporaryBinding& operator=(const TemporaryBinding&) = delete;

private:
    GLenum target;
    GLint previous = 0;
};

} // namespace

GLint textureLevelParameter(const ofTexture& texture, GLenum parameter) {
    TemporaryBinding binding(texture.getTextureData());
    GLint value = 0;
    glGetTexLevelParameteriv(texture.getTextureData().textureTarget, 0, parameter, &value);
    return value;
}

GLint textureParameter(const ofTexture& texture, GLenum parameter) {
    TemporaryBinding binding(texture.getTextureData());
    GLint value = 0;
    glGetTexParameteriv(texture.getTextureData().textureTarget, parameter, &value);
    return value;
}

GLenum takeGLError() {
    // glGetError returns one flag per call, so the loop keeps calling until it reports GL_NO_ERROR
    // and later checks start clean.
    GLenum first = glGetError();
    while (first != GL_NO_ERROR && glGetError() != GL_NO_ERROR) {
    }
    return first;
}

bool programIsLinked(unsigned program) {
    // Zero names no program object, so the answer is false with no GL query.
    if (program == 0) {
        return false;
    }
    GLint status = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    return status == GL_TRUE;
}
