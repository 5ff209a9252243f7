#pragma once

#include "ofFbo.h"
#include "ofTexture.h"

#include <cstddef>
#include <string>
#include <vector>

// RGBA floats of one framebuffer, row 0 first: the row a program sees at gl_FragCoord.y = 0.5.
struct FloatImage {
    int width = 0;
    int height = 0;
    std::vector<float> rgba;

    FloatImage() = default;
    FloatImage(int w, int h) : width(w), height(h), rgba(std::size_t(w) * std::size_t(h) * 4, 0.f) {}
    float* at(int x, int y) { return &rgba[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4]; }
    const float* at(int x, int y) const {
        return &rgba[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
    }
};

// The hidden window and its context, set up as the application does: 2D textures, blending off.
void openPassContext(int width = 1920, int height = 1080);

// A GL_RGBA32F framebuffer holding the image.
void fillFloatFramebuffer(ofFbo& fbo, const FloatImage& image);
FloatImage readFloatImage(const ofTexture& texture);

// A pass class under test: renders once with the given uniforms and reads its image back.
template <class Pass>
class RenderedPass : public Pass {
public:
    FloatImage render(float time, float resolutionX, float resolutionY, const ofTexture* input = nullptr) {
        // The image lands in the destination of the render, wherever the swap leaves it.
        ofFbo* target = this->pingPong.dst;
        this->beginPass();
        if (input) {
            this->setTextureUniform("tex0", *input, 0);
        }
        this->shader.setUniform1f("time", time);
        this->shader.setUniform2f("resolution", resolutionX, resolutionY);
        this->endPass();
        return readFloatImage(target->getTexture());
    }
    FloatImage render(float time, const ofTexture* input = nullptr) {
        return render(time, float(this->width), float(this->height), input);
    }
    int inputCount() const { return this->nTextures; }
    bool programLinked() const;
    const std::string& fragmentText() const { return this->fragmentShader; }
};

// Linked and valid: the toolkit's link result alone is true also after a failed compile.
bool passProgramIsValid(unsigned program);

template <class Pass>
bool RenderedPass<Pass>::programLinked() const {
    return this->shaderLinked && passProgramIsValid(this->shader.getProgram());
}

// What a GL_LINEAR, clamp-to-edge read of a 2D texture at (u, v) returns, in single precision.
struct Rgba {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 0;
};
Rgba sampleLinear(const FloatImage& image, float u, float v);

// How closely a render follows its reference over the compared values.
struct Agreement {
    std::size_t compared = 0;
    std::size_t within = 0;
    double worst = 0;
    double fraction() const { return compared ? double(within) / double(compared) : 0.0; }
};

// Counts values with |actual - expected| <= absolute + relative * |expected|.
void accumulate(Agreement& agreement, float actual, float expected, float absolute, float relative);
