#include "ofxFrontSide.h"

#include "patternUniforms.h"

namespace {

// One line of GLSL 1.10; the literals below are joined without line breaks.
const char* const program =
    "uniform float time; uniform vec3 mouse; uniform vec2 resolution; uniform sampler2D tex0;"
    "const int max_iterations = 1;"
    "float stop_threshold = 0.001;"
    "float grad_step = 0.01;"
    "const float clip_far = 1000.0;"
    "float stride = 8.0;"
    "bool wiggle = true;"
    "const float PI = 3.14159265359;"
    "const float DEG_TO_RAD = PI / 180.0;"
    // Sign of the sphere field: 0 positive inside the spheres, else positive outside.
    "int mode = 0;"
    // Scaled time, set first thing in main.
    "float t = 0.0;"
    // The unit vector along v, or the zero vector where v has no length.
    "vec3 unit(vec3 v) {"
    "  float l = length(v);"
    "  return l > 0.0 ? v / l : vec3(0.0);"
    "}"
    "float dist_sphere(vec3 pos, float r) { return length(pos) - r; }"
    // Spheres of radius 0.5 centred in the unit cells.
    "float repeat(vec3 pos) {"
    "  vec3 q = mod(pos, 1.0) - 0.5;"
    "  if (mode == 0) return -dist_sphere(q, 0.5);"
    "  return dist_sphere(q, 0.5);"
    "}"
    "float dist_field(vec3 pos) { return max(repeat(pos), 0.0); }"
    // Two lights on normal n as passed: diffuse plus specular, each times its colour.
    "vec3 shading(vec3 v, vec3 n, vec3 eye) {"
    "  float shininess = 2.8;"
    "  vec3 sum = vec3(0.0);"
    "  vec3 ev = unit(v - eye);"
    "  vec3 ref_ev = ev - 2.0 * dot(n, ev) * n;"
    "  {"
    "    vec3 light_pos = vec3(100.0 * cos(0.1 * t), 0.0, -1.0 + 0.0001 * v.z);"
    "    vec3 light_color = vec3(0.4 * n.z, 0.49 * n.z, 0.5 * n.z);"
    "    vec3 vl = normalize(light_pos - v);"
    "    float diffuse = 0.6 * max(0.8 * n.z - 1.0, dot(vl, n));"
    "    float specular = pow(0.8 * max(0.0, dot(vl, ref_ev)), shininess);"
    "    sum = sum + light_color * (diffuse + specular);"
    "  }"
    // The black light: a negative base of its power counts as 0, so it always adds 0.
    "  {"
    "    vec3 light_pos = vec3(100.0 - abs(200.0 * cos(0.1 * t)), 50.0 + abs(180.0 * cos(t)), 10.0);"
    "    vec3 light_color = vec3(0.0, 0.0, 0.0);"
    "    vec3 vl = normalize(light_pos - v);"
    "    float diffuse = max(-1.0, dot(vl, n));"
    "    float specular = pow(max(max(-10.5 + 25.0 * sin(0.1 * n.z * t * t), dot(vl, ref_ev)), 0.0), shininess);"
    "    sum = sum + light_color * (diffuse + specular);"
    "  }"
    "  return sum;"
    "}"
    // Forward samples plus backward samples weighted by a coordinate; zero where the field vanishes.
    "vec3 gradient(vec3 pos) {"
    "  vec3 dx = vec3(grad_step, 0.0, 0.0);"
    "  vec3 dy = vec3(0.0, grad_step, 0.0);"
    "  vec3 dz = vec3(0.0, 0.0, grad_step);"
    "  return unit(vec3("
    "    dist_field(pos + dx) + 0.1 * pos.x * dist_field(pos - dx),"
    "    dist_field(pos + dy) + 0.01 * pos.y * dist_field(pos - dy),"
    "    dist_field(pos + dz) + 0.5 * pos.z * dist_field(pos - dz)));"
    "}"
    // One step: a hit at start when the scaled field there is under the threshold, else end.
    "float ray_marching(vec3 origin, vec3 dir, float start, float end) {"
    "  float depth = start;"
    "  for (int i = 0; i < max_iterations; i++) {"
    "    float dist = dist_field(origin + dir * depth) * t * 0.00035;"
    "    if (dist < stop_threshold) return depth;"
    "    depth = depth + dist;"
    "    if (depth >= end) return end;"
    "  }"
    "  return end;"
    "}"
    "vec3 ray_dir(float fov, vec2 size, vec2 pos) {"
    "  vec2 xy = pos - 0.5 * size;"
    "  float cot_half_fov = tan((150.0 - 0.5 * fov) * DEG_TO_RAD);"
    "  float z = 0.5 * size.y * cot_half_fov;"
    "  return normalize(vec3(xy, -z));"
    "}"
    // Rotation by a.x about x, then by a.y about y (columns of the matrix).
    "mat3 rotationXY(vec2 a) {"
    "  vec2 c = cos(a);"
    "  vec2 s = sin(a);"
    "  return mat3(c.y, 0.0, -s.y, s.y * s.x, c.x, c.y * s.x, s.y * c.x, -s.x, c.y * c.x);"
    "}"
    "void main() {"
    "  t = 0.1 * time;"
    // A zero resolution (before the uniforms are set) counts as 1 by 1.
    "  vec2 R = max(resolution, vec2(1.0));"
    "  vec2 uv = gl_FragCoord.xy / R;"
    "  float vig = 0.2 + 0.8 * pow(max(26.0 * uv.x * uv.y * (3.0 - uv.x) * (1.05 - uv.y), 0.0), 0.55);"
    "  vec3 origin = vec3(0.0, 0.0, 0.0);"
    "  vec3 dir = ray_dir(0.001 * t, R, uv * R);"
    "  dir = rotationXY(vec2(t, t)) * dir;"
    "  float depth = ray_marching(origin, dir, t, clip_far);"
    "  if (depth >= clip_far) {"
    "    gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0);"
    "    return;"
    "  }"
    "  vec3 pos = dir * depth;"
    // Outside-positive field; a vanished gradient gives no normal, and its term is 0 after the clamp.
    "  mode = 1;"
    "  vec3 N1 = gradient(pos);"
    "  vec4 oc1 = vec4(shading(0.001 * t * pos, 0.61 * N1, origin), 1.0) * vig;"
    "  vec4 oc2 = 1.2 * vec4(shading(pos, 0.4 * t * N1, origin), 1.0);"
    "  oc1 = oc1 - 0.1 * abs(N1.z * cos(0.3 * t + 90.1 * N1.z)) * (oc1 + 0.01 * oc2);"
    "  oc1 = 3.4 * clamp(oc1, 0.0, 1.0) * float(N1 != vec3(0.0)) + 0.00005 * pos.z;"
    // Inside-positive field, likewise.
    "  mode = 0;"
    "  vec3 N2 = gradient(pos);"
    "  vec4 oc3 = vec4(shading(pos, 0.8 * N2, origin), 1.0) * vig;"
    "  vec4 oc4 = 1.2 * vec4(shading(pos, 0.01 * t * N2, origin), 1.0);"
    "  oc3 = oc3 - 0.1 * abs(N2.z * cos(0.3 * t + 500.1 * N2.z)) * (oc3 + 0.01 * oc4);"
    "  oc3 = 2.0 * clamp(oc3, 0.0, 1.0) * float(N2 != vec3(0.0));"
    // Tone value v picks how many of the six hatch line families are cut.
    "  vec3 S = oc1.rgb + oc3.rgb;"
    "  float v = dot(S, S) * 0.1 * N2.z;"
    "  float x = gl_FragCoord.x;"
    "  float y = gl_FragCoord.y;"
    "  if (wiggle) x = x + floor(2.0 * sin(0.08 * x) + sin(0.01 * y + 0.07 * x));"
    "  float a = mod(x + y, stride);"
    "  float b = mod(x - y, stride);"
    "  float m = 1.0;"
    "  if (v <= 1.00 && a == 0.0) m = 0.0;"
    "  if (v <= 0.70 && b == 0.0) m = 0.0;"
    "  if (v <= 0.35 && a == stride / 2.0) m = 0.0;"
    "  if (v <= 0.18 && b == stride / 2.0) m = 0.0;"
    "  if (v <= 0.10 && a == stride / 4.0) m = 0.0;"
    "  if (v <= 0.02 && b == stride / 4.0) m = 0.0;"
    "  float h = m * (3.0 - pos.z);"
    // Overlay weighted by k on the input, plus the drifting wash c on all four channels.
    "  vec4 sampleback = texture2D(tex0, uv);"
    "  float k = (0.8 - 0.1 * uv.y) * 0.02 * t;"
    "  float c = 0.2 * cos(uv.y + t);"
    "  gl_FragColor = vec4(sampleback.rgb + (oc1.rgb + oc3.rgb + 0.1 * oc3.b * h) * k + c,"
    "                      sampleback.a + (oc1.a + oc3.a + 0.1 * oc3.b) * k + c);"
    "}";

} // namespace

ofxFrontSide::ofxFrontSide() {
    passes = 1;
    internalFormat = GL_RGBA32F;
    fragmentShader = program;
}

void ofxFrontSide::update() { setPatternUniforms(shader, width, height); }
