#pragma once

#include "ofConstants.h"
#include "ofStyle.h"

#include <array>

// What a framebuffer's begin saves and its end must bring back, read from GL and the renderer.
struct GLStateSnapshot {
    GLint framebuffer = 0;
    std::array<GLint, 4> viewport{};
    std::array<GLfloat, 16> projection{};
    std::array<GLfloat, 16> modelview{};
    std::array<GLfloat, 4> colour{};
    GLboolean blending = GL_FALSE;
    ofStyle style;
};

GLStateSnapshot takeGLState();
