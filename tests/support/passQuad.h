#pragma once

// The quad a pass draws, in immediate mode: (0, 0) to (width, height) at z = 0, texture
// coordinates equal to the vertices.
void drawQuadAtZero(float width, float height);
