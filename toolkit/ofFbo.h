#pragma once

#include "ofBaseTypes.h"
#include "ofConstants.h"
#include "ofTexture.h"

// An off-screen framebuffer: one colour texture and a depth-stencil buffer, owned here.
class ofFbo : public ofBaseDraws, public ofBaseHasTexture {
public:
    ofFbo() = default;
    ~ofFbo() override;
    ofFbo(const ofFbo&) = delete;
    ofFbo& operator=(const ofFbo&) = delete;

    // Colour texture of exactly that size and format, linear filtering, clamped to the edge.
    // A width or height below 1 is logged and leaves the framebuffer unallocated. Either way the
    // width and height read back as asked.
    void allocate(int width, int height, int internalformat = GL_RGBA, int numSamples = 0);
    bool isAllocated() const { return fbo != 0; }
    void release();

    // Makes this the render target with the screen set up for its size; end returns to the
    // previous target and restores viewport, matrices and style. A begin while unallocated saves the same and
    // makes no framebuffer the target: the previous one stays bound, and clears until the end reach nothing.
    void begin(bool setupScreen = true) const;
    void end() const;

    float getWidth() const override { return float(width); }
    float getHeight() const override { return float(height); }

    const ofTexture& getTexture() const override { return texture; }
    ofTexture& getTexture() override { return texture; }
    void setUseTexture(bool) override {}
    bool isUsingTexture() const override { return true; }

    void draw(float x, float y, float width, float height) const override;
    using ofBaseDraws::draw;

    GLuint getId() const { return fbo; }

private:
    GLuint fbo = 0;
    GLuint depthStencil = 0;
    ofTexture texture;
    int width = 0;
    int height = 0;
    // Begins that pushed a render target and wait for their end.
    mutable int beginsInForce = 0;
};
