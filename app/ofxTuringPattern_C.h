#pragma once

#include "ofxFXObject.h"

// The vertical blur of the lower half.
class ofxTuringPattern_C : public ofxFXObject {
public:
    ofxTuringPattern_C();
    void update() override;
};
