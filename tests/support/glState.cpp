#include "glState.h"

#include "ofGraphics.h"

// Snapshots the bound framebuffer, viewport, both fixed-function matrices, current colour,
// blending and the renderer's style, so before and after can be compared.
GLStateSnapshot takeGLState() {
    GLStateSnapshot s;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &s.framebuffer);
    glGetIntegerv(GL_VIEWPORT, s.viewport.data());
    glGetFloatv(GL_PROJECTION_MATRIX, s.projection.data());
    glGetFloatv(GL_MODELVIEW_MATRIX, s.modelview.data());
    glGetFloatv(GL_CURRENT_COLOR, s.colour.data());
    s.blending = glIsEnabled(GL_BLEND);
    s.style = ofGetStyle();
    return s;
}
