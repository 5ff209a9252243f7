#include "ofxTuringPattern_A.h"

#include "patternUniforms.h"

namespace {

const char* const program =
    "uniform float time; uniform vec3 mouse; uniform vec2 resolution;"
    "void main() { gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0); }";

} // namespace

ofxTuringPattern_A::ofxTuringPattern_A() {
    passes = 1;
    internalFormat = GL_RGBA32F;
    fragmentShader = program;
}

void ofxTuringPattern_A::update() { setPatternUniforms(shader, width, height); }
