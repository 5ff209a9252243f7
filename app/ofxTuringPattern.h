#pragma once

#include "ofxFXObject.h"

// The finishing pass: flips the image, spreads its colour channels, tone-maps and adds grain.
class ofxTuringPattern : public ofxFXObject {
public:
    ofxTuringPattern();
    void update() override;
};
