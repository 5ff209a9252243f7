#include "ofxTuringPattern_B.h"

#include "patternUniforms.h"

namespace {

const char* const program =
    "uniform float time; uniform vec3 mouse; uniform vec2 resolution; uniform sampler2D tex0;"
    "void main() { gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0); }";

} // namespace

ofxTuringPattern_B::ofxTuringPattern_B() {
    passes = 1;
    internalFormat = GL_RGBA32F;
    fragmentShader = program;
}

void ofxTuringPattern_B::update() { setPatternUniforms(shader, width, height); }
