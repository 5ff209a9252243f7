#pragma once

#include "ofBaseTypes.h"
#include "ofConstants.h"

// A handle to one GL texture. Copies share the texture and never delete it: the framebuffer or
// image that made it owns it and frees it.
struct ofTextureData {
    GLuint textureID = 0;
    GLenum textureTarget = GL_TEXTURE_2D;
    GLint glInternalFormat = GL_RGBA;
    float width = 0;
    float height = 0;
    // Texture coordinates of the far corner: 1, 1 for GL_TEXTURE_2D, the size in pixels for rectangles.
    float tex_t = 0;
    float tex_u = 0;
};

class ofTexture : public ofBaseDraws {
public:
    ofTexture() = default;
    explicit ofTexture(const ofTextureData& data) : texData(data) {}

    bool isAllocated() const { return texData.textureID != 0; }
    const ofTextureData& getTextureData() const { return texData; }
    ofTextureData& getTextureData() { return texData; }

    float getWidth() const override { return texData.width; }
    float getHeight() const override { return texData.height; }

    void bind(int textureUnit = 0) const;
    void unbind(int textureUnit = 0) const;

    // A rectangle at (x, y) of that size, the texture's row 0 along its top edge.
    void draw(float x, float y, float width, float height) const override;
    using ofBaseDraws::draw;

private:
    ofTextureData texData;
};
