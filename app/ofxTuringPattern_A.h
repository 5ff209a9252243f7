#pragma once

#include "ofxFXObject.h"

// The generator pass: a mirrored pattern of cosine products over a deep-blue lower half.
class ofxTuringPattern_A : public ofxFXObject {
public:
    ofxTuringPattern_A();
    void update() override;
};
