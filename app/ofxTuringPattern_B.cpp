#include "ofxTuringPattern_B.h"

#include "patternUniforms.h"

namespace {

// One line of GLSL 1.10; the literals below are joined without line breaks.
const char* const program =
    "uniform float time; uniform vec3 mouse; uniform vec2 resolution; uniform sampler2D tex0;"
    "float pixel = 5.0;"
    // Mean of 40 reads along the row, i = -20..19 steps of sp = pixel * 4z / W texture widths,
    // z the distance below the centre line.
    "vec4 blurx(vec2 uv) {"
    "  vec3 acc = vec3(0.0);"
    "  for (float i = -40.0 / 2.0; i < 40.0 / 2.0; i += 1.0) {"
    "    float z = 0.5 - uv.y;"
    "    float sp = pixel * (z * 4.0) / max(resolution.x, 1.0);"
    "    acc = acc + texture2D(tex0, uv + vec2(sp, 0.0) * i).rgb;"
    "  }"
    "  acc = acc / 40.0;"
    "  return vec4(acc, 1.0);"
    "}"
    "void main() {"
    // A zero resolution (before the uniforms are set) divides by 1 instead.
    "  vec2 pp = gl_FragCoord.xy / max(resolution, vec2(1.0));"
    "  vec4 colour = texture2D(tex0, pp);"
    // Lower half: blurred and darkened by 0.5 + y toward the first row.
    "  if (pp.y < 0.5) colour = blurx(pp) * (1.0 - (0.5 - pp.y));"
    "  gl_FragColor = colour;"
    "}";

} // namespace

ofxTuringPattern_B::ofxTuringPattern_B() {
    passes = 1;
    internalFormat = GL_RGBA32F;
    fragmentShader = program;
}

void ofxTuringPattern_B::update() { setPatternUniforms(shader, width, height); }
