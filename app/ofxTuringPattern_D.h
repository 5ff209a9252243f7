#pragma once

#include "ofxFXObject.h"

// The horizon pass: darkens a band on both sides of the centre line.
class ofxTuringPattern_D : public ofxFXObject {
public:
    ofxTuringPattern_D();
    void update() override;
};
