#pragma once

#include "ofxFXObject.h"

#include <string>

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
