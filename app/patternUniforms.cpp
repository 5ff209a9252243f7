/*
 * Sets elapsed seconds, the pass size, and the mouse position as a fraction of the pass size on
 * the shader.
 */
#include "patternUniforms.h"

#include "ofAppRunner.h"
#include "ofShader.h"

void setPatternUniforms(const ofShader& shader, int width, int height) {
    shader.setUniform1f("time", ofGetElapsedTimef());
    shader.setUniform2f("resolution", float(width), float(height));
    shader.setUniform2f("mouse", float(ofGetMouseX()) / float(width), float(ofGetMouseY()) / float(height));
}
