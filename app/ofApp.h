#pragma once

#include "ofBaseApp.h"
#include "ofImage.h"
#include "ofSoundPlayer.h"
#include "ofxFrontSide.h"
#include "ofxTuringPattern.h"
#include "ofxTuringPattern_A.h"
#include "ofxTuringPattern_B.h"
#include "ofxTuringPattern_C.h"
#include "ofxTuringPattern_D.h"

#include <cstdint>

// The program: six passes rendered as one chain twice a frame, the last one shown, music playing.
// Members are built, allocated and destroyed in declaration order (reverse for destruction);
// the chain runs A, B, C, D, turingPattern, frontSide.
class ofApp : public ofBaseApp {
public:
    ~ofApp() override = default;

    void setup() override;
    void update() override;
    void draw() override;

protected:
    void allocatePasses();

    ofxTuringPattern turingPattern;
    ofxTuringPattern_A turingPatternA;
    ofxTuringPattern_B turingPatternB;
    ofxTuringPattern_C turingPatternC;
    ofxTuringPattern_D turingPatternD;
    ofxFrontSide frontSide;
    ofImage noiseImage;
    ofSoundPlayer music;
    int32_t width = 0;
    int32_t height = 0;
};
