/*
 * Emits one immediate-mode quad whose corners each pass their position, in the same units, as
 * texture coordinate.
 */
#include "passQuad.h"

#include "ofConstants.h"

void drawQuadAtZero(float width, float height) {
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex3f(0, 0, 0);
    glTexCoord2f(width, 0);
    glVertex3f(width, 0, 0);
    glTexCoord2f(width, height);
    glVertex3f(width, height, 0);
    glTexCoord2f(0, height);
    glVertex3f(0, height, 0);
    glEnd();
}
