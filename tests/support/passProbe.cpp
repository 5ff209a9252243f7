/*
 * Defines the stamp shader and a pass that takes its fragment text and format at construction and
 * renders one stamp driven by a uniform.
 */
#include "passProbe.h"

#include <utility>

const char* const stampFragment =
    "uniform float stamp;\n"
    "void main() { gl_FragColor = vec4(stamp, stamp, stamp, 1.0); }\n";

ProbePass::ProbePass(std::string fragment, int format) {
    fragmentShader = std::move(fragment);
    internalFormat = format;
}

void ProbePass::renderStamp(float value) {
    beginPass();
    shader.setUniform1f("stamp", value);
    endPass();
}
