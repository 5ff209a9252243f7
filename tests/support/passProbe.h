#pragma once

#include "ofxFXObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Opens the toolkit's hidden window once per process (openReadbackWindow), unless one is open, with its context
// current; rectangle textures off, blending off, colour opaque white.
void openPassContext();

// Fixture for tests that render passes: the context above, and each test starts with blending off
// and the colour opaque white, as the frame schedule has them.
class PassContextTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
};

struct PassPixel {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 0;
};

// Every texel of level 0 of a GL_TEXTURE_2D texture as floats, row 0 (the smallest gl_FragCoord.y)
// first, x across.
std::vector<PassPixel> readPassTexture(const ofTexture& texture);

// One level-0 parameter of the texture (GL_TEXTURE_WIDTH, GL_TEXTURE_INTERNAL_FORMAT, ...).
GLint passTextureParameter(const ofTexture& texture, GLenum parameter);

// Success when every pixel is within the tolerance of the value; otherwise names the first that is not.
::testing::AssertionResult allPixelsAre(const std::vector<PassPixel>& pixels, PassPixel expected,
                                        float tolerance = 1e-6f);

// A fragment text that writes (stamp, stamp, stamp, 1) everywhere, "stamp" being a float uniform.
extern const char* const stampFragment;

// A pass with its fields open to tests.
class ProbePass : public ofxFXObject {
public:
    using ofxFXObject::fixedFragmentDefault;
    using ofxFXObject::fixedVertexDefault;
    using ofxFXObject::fragmentShader;
    using ofxFXObject::height;
    using ofxFXObject::internalFormat;
    using ofxFXObject::nTextures;
    using ofxFXObject::passes;
    using ofxFXObject::pingPong;
    using ofxFXObject::programmableFragmentDefault;
    using ofxFXObject::programmableVertexDefault;
    using ofxFXObject::shader;
    using ofxFXObject::shaderFileName;
    using ofxFXObject::shaderLinked;
    using ofxFXObject::textureBegun;
    using ofxFXObject::textures;
    using ofxFXObject::vertexShader;
    using ofxFXObject::width;

    // A pass with stampFragment (or the given text) that is not allocated yet.
    explicit ProbePass(std::string fragment = stampFragment, int format = GL_RGBA32F);

    // One render bracket with "stamp" set to the value.
    void renderStamp(float value);
};
