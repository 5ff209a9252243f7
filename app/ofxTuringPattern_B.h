#pragma once

#include "ofxFXObject.h"

// The horizontal blur of the lower half.
class ofxTuringPattern_B : public ofxFXObject {
public:
    ofxTuringPattern_B();
    void update() override;
};
