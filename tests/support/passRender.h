#pragma once

#include "floatImage.h"
#include "glQueries.h"

#include "ofFbo.h"
#include "ofTexture.h"

#include <string>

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
        return readTexture(target->getTexture());
    }
    FloatImage render(float time, const ofTexture* input = nullptr) {
        return render(time, float(this->width), float(this->height), input);
    }
    int inputCount() const { return this->nTextures; }
    bool programLinked() const { return this->shaderLinked && programIsLinked(this->shader.getProgram()); }
    const std::string& fragmentText() const { return this->fragmentShader; }
};
