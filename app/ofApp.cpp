#include "ofApp.h"

#include "ofAppRunner.h"
#include "ofGraphics.h"

void ofApp::setup() {
    ofSetFrameRate(60);
    ofBackground(0, 255);
}

void ofApp::update() {}

void ofApp::draw() {}
