/*
 * Opens the test window, reads GL state back as floats (texture level 0, the window's back buffer,
 * texture parameters, the error queue) and draws a pass's quad. Texture reads and queries bind the
 * texture through TemporaryBinding, which restores the prior binding of that target on the active
 * unit when it goes out of scope. readWindowTopDown switches to the default framebuffer for its
 * read and then rebinds whichever one was bound before.
 */
#include "glReadback.h"

#include "ofAppRunner.h"
#include "ofTexture.h"

#include <dlfcn.h>
#include <link.h>

#include <string_view>

namespace {

// The window closes in a static destructor, which unloads the GL driver before the leak check at
// exit runs; what the driver still holds would then show as leaked. Keeping the driver mapped
// keeps its memory reachable.
void keepDriverLoaded() {
    // Visits every loaded object, and returning 0 from the callback keeps the walk going.
    // RTLD_NOLOAD only takes another reference to a library already mapped, and RTLD_NODELETE
    // keeps it mapped after its last dlclose.
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void*) {
            std::string_view name = info->dlpi_name ? info->dlpi_name : "";
            if (name.find("_dri.so") != std::string_view::npos || name.find("libgallium") != std::string_view::npos) {
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            }
            return 0;
        },
        nullptr);
}

// Binds the texture on the active unit for a query and puts the previous binding back.
class TemporaryBinding {
public:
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

void openReadbackWindow(int width, int height) {
    // ofGetGLRenderer is null until a window exists, so only the first call opens one and later
    // sizes are ignored.
    if (!ofGetGLRenderer()) {
        ofSetupOpenGL(width, height, OF_WINDOW);
        keepDriverLoaded();
    }
}

std::vector<RGBAf> readTexture(const ofTexture& texture) {
    const ofTextureData& data = texture.getTextureData();
    std::vector<RGBAf> texels(std::size_t(data.width) * std::size_t(data.height));
    // A texture with no size gets an empty vector and no GL calls.
    if (texels.empty()) {
        return texels;
    }
    TemporaryBinding binding(data);
    // The vector holds exactly width * height texels, so rows must be packed with no padding.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(data.textureTarget, 0, GL_RGBA, GL_FLOAT, texels.data());
    return texels;
}

std::vector<RGBAf> readWindowTopDown(int width, int height) {
    // glReadPixels fills rows from the bottom of the window upwards.
    std::vector<RGBAf> bottomUp(std::size_t(width) * std::size_t(height));
    GLint framebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, bottomUp.data());
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(framebuffer));
    std::vector<RGBAf> topDown(bottomUp.size());
    for (int row = 0; row < height; ++row) {
        for (int x = 0; x < width; ++x) {
            // Row 0 of the result takes the window's last GL row: with height 48, row 0 takes GL
            // row 47 and row 47 takes GL row 0.
            topDown[std::size_t(row * width + x)] = bottomUp[std::size_t((height - 1 - row) * width + x)];
        }
    }
    return topDown;
}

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

void drawQuadAtZero(float width, float height) {
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex3f(0, 0, 0);
    glTexCoord2f(width, 0);
    glVertex3f(width, 0, 0);
    glTexCoord2f(width, height);
    glVertex3f(width, height, 0);
    glTexCoord2f(0, height);
    glVertex3f(0, height, 0);
    glEnd();
}

GLenum takeGLError() {
    GLenum first = glGetError();
    while (first != GL_NO_ERROR && glGetError() != GL_NO_ERROR) {
    }
    return first;
}
