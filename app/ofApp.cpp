/*
 * Sets up six shader passes at 1920 by 1080, then runs them each frame as a chain in which every
 * pass after the first reads the previous pass's texture as tex0. The chain is rendered twice per
 * frame, with each pass's update called only on the second run, and then every pass swaps once
 * more. Draw shows only the last pass.
 */
#include "ofApp.h"

#include "ofAppRunner.h"
#include "ofGraphics.h"

void ofApp::setup() {
    width = 1920;
    height = 1080;
    ofSetFrameRate(60);
    ofBackground(0, 255);
    ofDisableBlendMode();
    // Before the passes are allocated, so their framebuffers are 2D textures read from 0 to 1.
    ofDisableArbTex();
    allocatePasses();
    noiseImage.loadImage("noise.png");
    noiseImage.allocate(width, height, OF_IMAGE_COLOR);
    music.load("music.mp3", false);
    music.play();
}

void ofApp::allocatePasses() {
    turingPattern.allocate(width, height);
    turingPatternA.allocate(width, height);
    turingPatternB.allocate(width, height);
    turingPatternC.allocate(width, height);
    turingPatternD.allocate(width, height);
    frontSide.allocate(width, height);
}

void ofApp::update() {
    ofxFXObject* const chain[] = {&turingPatternA, &turingPatternB, &turingPatternC,
                                  &turingPatternD, &turingPattern,  &frontSide};
    // The first run renders with the uniforms the programs already hold. On the very first frame
    // the resolution is still zero, which the shaders treat as 1 by 1.
    for (int iteration = 0; iteration < 2; ++iteration) {
        ofxFXObject* previous = nullptr;
        for (ofxFXObject* pass : chain) {
            pass->beginPass();
            // Taken after the previous pass's endPass, so after its swap.
            if (previous) {
                pass->setTextureUniform("tex0", previous->getTexture(), 0);
            }
            if (iteration == 1) {
                pass->update();
            }
            pass->endPass();
            previous = pass;
        }
    }
    for (ofxFXObject* pass : chain) {
        pass->swap();
    }
}

void ofApp::draw() {
    frontSide.draw(0, 0, -1, -1);
    ofSetColor(255, 255, 255, 255);
}
