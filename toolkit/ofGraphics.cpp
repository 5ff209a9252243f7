/*
 * Free functions that forward drawing state to the renderer that ofGetGLRenderer returns. With no
 * renderer, the setters do nothing, ofGetStyle gives a default style and ofGetUsingArbTex gives
 * true.
 */
#include "ofGraphics.h"

#include "ofAppRunner.h"
#include "ofGLRenderer.h"

namespace {

ofGLRenderer* renderer() { return ofGetGLRenderer(); }

} // namespace

void ofPushStyle() {
    if (auto* r = renderer()) r->pushStyle();
}

void ofPopStyle() {
    if (auto* r = renderer()) r->popStyle();
}

ofStyle ofGetStyle() {
    if (auto* r = renderer()) return r->getStyle();
    return {};
}

void ofSetColor(float r, float g, float b, float a) {
    if (auto* gl = renderer()) gl->setColor({r, g, b, a});
}

// The grey overloads repeat one value over red, green and blue, so ofSetColor(128) sets 128, 128,
// 128, 255.
void ofSetColor(float gray) { ofSetColor(gray, gray, gray, 255); }

void ofEnableBlendMode(ofBlendMode mode) {
    if (auto* r = renderer()) r->setBlendMode(mode);
}

void ofDisableBlendMode() { ofEnableBlendMode(OF_BLENDMODE_DISABLED); }

void ofBackground(float gray, float alpha) { ofBackground(gray, gray, gray, alpha); }

// Only records the colour in the renderer; nothing is cleared here.
void ofBackground(float r, float g, float b, float a) {
    if (auto* gl = renderer()) gl->setBackgroundColor({r, g, b, a});
}

void ofClear(float r, float g, float b, float a) {
    if (auto* gl = renderer()) gl->clear(r, g, b, a);
}

void ofClear(float brightness, float alpha) { ofClear(brightness, brightness, brightness, alpha); }

void ofPushMatrix() {
    if (auto* r = renderer()) r->pushMatrix();
}

void ofPopMatrix() {
    if (auto* r = renderer()) r->popMatrix();
}

void ofDisableArbTex() {
    if (auto* r = renderer()) r->setUsingArbTex(false);
}

void ofEnableArbTex() {
    if (auto* r = renderer()) r->setUsingArbTex(true);
}

bool ofGetUsingArbTex() {
    if (auto* r = renderer()) return r->getUsingArbTex();
    return true;
}
