#pragma once

#include "ofConstants.h"

#include <vector>

class ofTexture;

// Opens the toolkit's hidden window once per process, with its context current.
void openReadbackWindow(int width, int height);

struct RGBAf {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 0;
};

// Every texel of level 0 as floats, row 0 (the smallest gl_FragCoord.y) first.
std::vector<RGBAf> readTexture(const ofTexture& texture);

// The window's back buffer as floats, the top row first.
std::vector<RGBAf> readWindowTopDown(int width, int height);

// One level-0 parameter of the texture (GL_TEXTURE_WIDTH, GL_TEXTURE_INTERNAL_FORMAT, ...).
GLint textureLevelParameter(const ofTexture& texture, GLenum parameter);

// The quad a pass draws, in immediate mode: (0, 0) to (width, height) at z = 0, texture
// coordinates equal to the vertices.
void drawQuadAtZero(float width, float height);

// The first pending GL error, or GL_NO_ERROR; the queue is left empty.
GLenum takeGLError();

// One parameter of the texture object (GL_TEXTURE_MIN_FILTER, GL_TEXTURE_WRAP_S, ...).
GLint textureParameter(const ofTexture& texture, GLenum parameter);
