#include "ofxTuringPattern_A.h"

#include "patternUniforms.h"

namespace {

// One line of GLSL 1.10; the literals below are joined without line breaks.
const char* const program =
    "uniform float time; uniform vec3 mouse; uniform vec2 resolution;"
    // Nine-factor cosine product of p at time t: e grows by 1 + cos(...) per step, ending in [0, 512].
    "vec3 func1(vec2 p, float t) {"
    "  float e = 1.0;"
    "  for (float i = 0.0; i < 5.0; i += 0.6) {"
    "    float a = p.x + i + 0.01 * t;"
    "    float b = p.y + i + 0.01 * t;"
    "    float d1 = distance(cos(a) * 100.1, tan(b) * 100.1);"
    "    float d2 = distance(cos(b) * 100.1, tan(a) * 100.1 - 0.1 * t);"
    "    e = e + cos(abs((i + d1) - (i + d2))) * e;"
    "  }"
    "  return vec3(e - 0.02 * t, e / 2.0 - 0.003 * t - 0.01 * cos(time + e), e / 3.0 + 0.005 * t);"
    "}"
    "void main() {"
    // A zero resolution (before the uniforms are set) divides by 1 instead.
    "  vec2 screen_uv = gl_FragCoord.xy / max(resolution, vec2(1.0));"
    "  vec2 u = screen_uv;"
    // Fold about the centre lines: four mirrored quadrants.
    "  if (u.y > 0.5) u.y = 1.0 - u.y;"
    "  if (u.x > 0.5) u.x = 1.0 - u.x;"
    "  float k = 0.0001 + tan(0.001 * time);"
    "  vec3 c = func1(u * k, 1.4 * time) * 0.5;"
    "  for (int j = 0; j < 5; j++) {"
    "    float m = 0.001 + (0.01 * time + float(j) * u.y * 0.0001 + 0.001 * time);"
    "    c = c - func1(u * m, 0.04 * time) * cos(0.9 * float(j) + 0.1 * time) * 0.01;"
    "  }"
    // Lower half: lift v, then blend toward deep blue with the pattern's weight adhoc. A negative
    // base of the weight's power (below y = 0.2) counts as 0, so the weight stays at its floor 0.01.
    "  if (screen_uv.y < 0.5) {"
    "    float v = -0.5 + smoothstep(0.0, 2.0, pow((0.6 - (0.5 - screen_uv.y)) * 1.5, 2.0));"
    "    c = c - v;"
    "    float adhoc = clamp(pow(max((0.3 - (0.5 - screen_uv.y)) * 2.0, 0.0), 2.7), 0.01, 1.0);"
    "    c = mix(vec3(0.0, 0.0, 0.1 + 0.004 * time), c, adhoc);"
    "  }"
    "  gl_FragColor = vec4(clamp(c, 0.0, 3.0), 1.0);"
    "}";

} // namespace

ofxTuringPattern_A::ofxTuringPattern_A() {
    passes = 1;
    internalFormat = GL_RGBA32F;
    fragmentShader = program;
}

void ofxTuringPattern_A::update() { setPatternUniforms(shader, width, height); }
