#include "ofTexture.h"

// Unit 0 is the active one between toolkit calls: only another unit needs switching to and back.
void ofTexture::bind(int textureUnit) const {
    if (textureUnit != 0) glActiveTexture(GL_TEXTURE0 + textureUnit);
    glEnable(texData.textureTarget);
    glBindTexture(texData.textureTarget, texData.textureID);
    if (textureUnit != 0) glActiveTexture(GL_TEXTURE0);
}

void ofTexture::unbind(int textureUnit) const {
    if (textureUnit != 0) glActiveTexture(GL_TEXTURE0 + textureUnit);
    glBindTexture(texData.textureTarget, 0);
    glDisable(texData.textureTarget);
    if (textureUnit != 0) glActiveTexture(GL_TEXTURE0);
}

void ofTexture::draw(float x, float y, float width, float height) const {
    if (!isAllocated()) {
        return;
    }
    bind();
    // Row 0 of the texture (t = 0) goes along the top edge, at y.
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex3f(x, y, 0);
    glTexCoord2f(texData.tex_t, 0);
    glVertex3f(x + width, y, 0);
    glTexCoord2f(texData.tex_t, texData.tex_u);
    glVertex3f(x + width, y + height, 0);
    glTexCoord2f(0, texData.tex_u);
    glVertex3f(x, y + height, 0);
    glEnd();
    unbind();
}
