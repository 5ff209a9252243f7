#include "passRender.h"

#include "ofAppRunner.h"
#include "ofGraphics.h"

void openPassContext(int width, int height) {
    ofSetupOpenGL(width, height, OF_WINDOW);
    ofDisableArbTex();
    ofDisableBlendMode();
}

void fillFloatFramebuffer(ofFbo& fbo, const FloatImage& image) {
    fbo.allocate(image.width, image.height, GL_RGBA32F);
    const ofTextureData& data = fbo.getTexture().getTextureData();
    glBindTexture(data.textureTarget, data.textureID);
    glTexSubImage2D(data.textureTarget, 0, 0, 0, image.width, image.height, GL_RGBA, GL_FLOAT, image.rgba.data());
    glBindTexture(data.textureTarget, 0);
}

FloatImage readFloatImage(const ofTexture& texture) {
    const ofTextureData& data = texture.getTextureData();
    FloatImage image(int(data.width), int(data.height));
    glBindTexture(data.textureTarget, data.textureID);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(data.textureTarget, 0, GL_RGBA, GL_FLOAT, image.rgba.data());
    glBindTexture(data.textureTarget, 0);
    return image;
}

bool passProgramIsValid(unsigned program) {
    if (program == 0) {
        return false;
    }
    GLint status = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    return status == GL_TRUE;
}
