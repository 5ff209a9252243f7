#pragma once

#include "ofxFXObject.h"

// The overlay pass: a ray-marched, cross-hatched lattice of spheres and a colour wash over the finished image.
class ofxFrontSide : public ofxFXObject {
public:
    ofxFrontSide();
    void update() override;
};
