#pragma once

#include "ofConstants.h"

class ofTexture;

// One level-0 parameter of the texture (GL_TEXTURE_WIDTH, GL_TEXTURE_INTERNAL_FORMAT, ...).
GLint textureLevelParameter(const ofTexture& texture, GLenum parameter);

// One parameter of the texture object (GL_TEXTURE_MIN_FILTER, GL_TEXTURE_WRAP_S, ...).
GLint textureParameter(const ofTexture& texture, GLenum parameter);

// The first pending GL error, or GL_NO_ERROR; the queue is left empty.
GLenum takeGLError();

// Linked and valid: a link result alone can be true also after a failed compile.
bool programIsLinked(unsigned program);
