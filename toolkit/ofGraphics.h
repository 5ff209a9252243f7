#pragma once

#include "ofConstants.h"
#include "ofStyle.h"

// Drawing state of the current renderer. Components are on the 0..255 scale.
void ofPushStyle();
void ofPopStyle();
ofStyle ofGetStyle();

void ofSetColor(float r, float g, float b, float a = 255);
void ofSetColor(float gray);

void ofEnableBlendMode(ofBlendMode mode);
void ofDisableBlendMode();

void ofBackground(float gray, float alpha = 255);
void ofBackground(float r, float g, float b, float a);

// Clear colour and depth of the bound target.
void ofClear(float r, float g, float b, float a);
void ofClear(float brightness, float alpha);

void ofPushMatrix();
void ofPopMatrix();

// Textures allocated after ofDisableArbTex are GL_TEXTURE_2D with coordinates from 0 to 1.
void ofDisableArbTex();
void ofEnableArbTex();
bool ofGetUsingArbTex();
