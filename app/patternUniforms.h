#pragma once

class ofShader;

// The per-frame uniforms of every pattern pass, set on its bound program: "time", "resolution", "mouse".
void setPatternUniforms(const ofShader& shader, int width, int height);
