#pragma once

#include "ofBaseTypes.h"
#include "ofFbo.h"
#include "ofShader.h"
#include "ofTexture.h"
#include "ofxSwapBuffer.h"

#include <cstdint>
#include <memory>
#include <string>

// A fragment-shader pass: renders one quad over its ping-pong pair through its own program and
// offers the result as a texture. Its inputs, one framebuffer per "tex" + digit in the fragment
// text, are found by scanning that text.
class ofxFXObject : public ofBaseHasTexture {
public:
    ofxFXObject();
    ~ofxFXObject() override;
    ofxFXObject(const ofxFXObject&) = delete;
    ofxFXObject& operator=(const ofxFXObject&) = delete;

    // The destination's texture.
    const ofTexture& getTexture() const override;
    ofTexture& getTexture() override;
    void setUseTexture(bool) override {}
    bool isUsingTexture() const override { return true; }

    virtual bool allocate(int width, int height);
    virtual bool allocate(int width, int height, int internalFormat);

    // Loads the second name under the fixed-function renderer, the third under the programmable one.
    virtual bool load(std::string unusedName, std::string fixedName, std::string programmableName);
    virtual bool load(std::string shaderName);
    virtual bool reload();
    virtual bool setShaderSources(std::string fragmentSource, std::string vertexSource);
    virtual bool rebuildShader();

    virtual void drawIntoTexture(ofBaseDraws& drawable, int textureNumber);
    virtual void beginTexture(int textureNumber);
    virtual void endTexture(int textureNumber);
    virtual void update();
    virtual void setExtraUniforms() {}
    virtual void allocateTextureFbo(ofFbo& fbo, int width, int height, int internalFormat);
    virtual void drawQuad(float width, float height);

    // A render: beginPass, samplers and uniforms while the shader is bound, endPass.
    void beginPass();
    void endPass();
    void setTextureUniform(std::string name, ofTexture texture, int textureUnit);
    void swap();
    void draw(int x, int y, float width, float height);

    void selectDefaultSources();

protected:
    int32_t passes = 1;
    ofxSwapBuffer pingPong;
    std::unique_ptr<ofFbo[]> textures;
    ofShader shader;
    int32_t nTextures = 0;
    int32_t internalFormat = GL_RGBA;
    int32_t width = 0;
    int32_t height = 0;
    bool shaderLinked = false;
    bool textureBegun = false;
    std::string shaderFileName;
    std::string fragmentShader;
    std::string vertexShader;
    std::string fixedFragmentDefault;
    std::string fixedVertexDefault;
    std::string programmableVertexDefault;
    std::string programmableFragmentDefault;
};
