#include "ofxTuringPattern.h"

#include "patternUniforms.h"

namespace {

// One line of GLSL 1.10; the literals below are joined without line breaks.
const char* const program =
    "uniform float time; uniform vec3 mouse; uniform vec2 resolution; uniform sampler2D tex0;"
    // White point W, curve parameter T2, number of chromatic taps N.
    "const float W = 10.0;"
    "const float T2 = 1.25;"
    "const int N = 12;"
    "float hash(float c) { return fract(sin(c * 12.9898) * 43758.5453); }"
    // q / (q + x + T2^2) with q = (T2^2 + 1) x^2.
    "float filmic_reinhard_curve(float x) {"
    "  float q = (T2 * T2 + 1.0) * x * x;"
    "  return q / (q + x + T2 * T2);"
    "}"
    // Normalised so that W maps to 1.
    "vec3 filmic_reinhard(vec3 x) {"
    "  float w = filmic_reinhard_curve(W);"
    "  return vec3(filmic_reinhard_curve(x.r), filmic_reinhard_curve(x.g), filmic_reinhard_curve(x.b)) / w;"
    "}"
    "vec2 co(vec2 uv) { return 0.5 - 0.5 * uv; }"
    // Mean of N reads per channel, each tap zooming its channel toward the centre by its own rate.
    "vec3 ca(sampler2D image, vec2 UV) {"
    "  vec2 uv = 1.0 - 2.0 * UV;"
    "  vec3 c = vec3(0.0);"
    "  float rf = 1.0;"
    "  float gf = 1.0;"
    "  float bf = 1.0;"
    "  float f = 1.0 / float(N);"
    "  for (int i = 0; i < N; i++) {"
    "    c.r = c.r + f * texture2D(image, co(uv * rf)).r;"
    "    c.g = c.g + f * texture2D(image, co(uv * gf)).g;"
    "    c.b = c.b + f * texture2D(image, co(uv * bf)).b;"
    "    rf = rf * 0.9972;"
    "    gf = gf * 0.998;"
    "    bf = bf * 0.9988;"
    "  }"
    "  return c;"
    "}"
    "void main() {"
    "  const float brightness = 1.5;"
    // A zero resolution (before the uniforms are set) divides by 1 instead.
    "  vec2 R = max(resolution, vec2(1.0));"
    "  vec2 F = gl_FragCoord.xy;"
    // Upside-down read position; grain position p in half widths from the centre.
    "  vec2 UV = vec2(F.x / R.x, 1.0 - F.y / R.y);"
    "  vec2 p = vec2(1.0 - 2.0 * F.x / R.x, (1.0 - 2.0 * F.y / R.y) * R.y / R.x);"
    "  vec3 colour = ca(tex0, UV);"
    // Gamma 1/2.2; a negative channel counts as 0.
    "  colour = pow(max(colour, vec3(0.0)), vec3(1.0 / 2.2));"
    "  float g = .02 * hash(length(p) * time);"
    "  colour = filmic_reinhard(brightness * colour);"
    "  gl_FragColor = vec4(clamp(colour + g, 0.0, 1.0), 1.0);"
    "}";

} // namespace

ofxTuringPattern::ofxTuringPattern() {
    passes = 1;
    internalFormat = GL_RGBA32F;
    fragmentShader = program;
}

void ofxTuringPattern::update() { setPatternUniforms(shader, width, height); }
