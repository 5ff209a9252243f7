#include "ofxFXObject.h"

#include "ofGraphics.h"

ofxFXObject::ofxFXObject() = default;

ofxFXObject::~ofxFXObject() {
    // The inputs go first; the strings, the shader and the pair follow in reverse declaration order.
    if (textures && nTextures > 0) {
        textures.reset();
    }
}

// Before the first allocation there is no destination: the second framebuffer, still empty, stands in.
const ofTexture& ofxFXObject::getTexture() const {
    return pingPong.dst ? pingPong.dst->getTexture() : pingPong.buffers[1].getTexture();
}

ofTexture& ofxFXObject::getTexture() {
    return pingPong.dst ? pingPong.dst->getTexture() : pingPong.buffers[1].getTexture();
}

bool ofxFXObject::allocate(int w, int h) {
    // The size comes first: the rebuild sizes the input framebuffers from it.
    width = w;
    height = h;
    pingPong.allocate(width, height, internalFormat);
    return rebuildShader();
}

bool ofxFXObject::allocate(int w, int h, int format) {
    internalFormat = format;
    return allocate(w, h);
}

void ofxFXObject::beginPass() {
    if (!pingPong.dst) {
        return;
    }
    pingPong.dst->begin();
    shader.begin();
}

void ofxFXObject::endPass() {
    if (!pingPong.dst) {
        return;
    }
    drawQuad(-1, -1);
    shader.end();
    pingPong.dst->end();
    pingPong.swap();
}

void ofxFXObject::setTextureUniform(std::string name, ofTexture texture, int textureUnit) {
    shader.setUniformTexture(name, texture, textureUnit);
}

void ofxFXObject::swap() { pingPong.swap(); }

void ofxFXObject::draw(int x, int y, float w, float h) {
    if (w == -1) {
        w = float(width);
    }
    if (h == -1) {
        h = float(height);
    }
    ofPushStyle();
    ofEnableBlendMode(OF_BLENDMODE_ALPHA);
    if (pingPong.dst) {
        pingPong.dst->draw(float(x), float(y), w, h);
    }
    ofPopStyle();
}

// Texture coordinates are pixel positions, the same as the vertices; only exactly -1 means the pass size.
void ofxFXObject::drawQuad(float w, float h) {
    if (w == -1) {
        w = float(width);
    }
    if (h == -1) {
        h = float(height);
    }
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex3f(0, 0, 0);
    glTexCoord2f(w, 0);
    glVertex3f(w, 0, 0);
    glTexCoord2f(w, h);
    glVertex3f(w, h, 0);
    glTexCoord2f(0, h);
    glVertex3f(0, h, 0);
    glEnd();
}
