#include "ofxTuringPattern_D.h"

#include "patternUniforms.h"

namespace {

// One line of GLSL 1.10; the literals below are joined without line breaks.
const char* const program =
    "uniform float time; uniform vec3 mouse; uniform vec2 resolution; uniform sampler2D tex0;"
    "void main() {"
    // A zero resolution (before the uniforms are set) divides by 1 instead.
    "  vec2 pp = gl_FragCoord.xy / max(resolution, vec2(1.0));"
    "  vec4 colour = texture2D(tex0, pp);"
    // f: smooth step from -0.2 to 0.5 of the square root of the distance from the centre line.
    "  float f = smoothstep(-0.2, 0.5, pow(abs(0.5 - pp.y), 0.5));"
    "  gl_FragColor = colour * vec4(f, f, f, f);"
    "}";

} // namespace

ofxTuringPattern_D::ofxTuringPattern_D() {
    passes = 1;
    internalFormat = GL_RGBA32F;
    fragmentShader = program;
}

void ofxTuringPattern_D::update() { setPatternUniforms(shader, width, height); }
