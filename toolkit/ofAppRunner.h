#pragma once

#include "ofConstants.h"
#include "ofGLWindowSettings.h"

#include <cstdint>
#include <memory>

class ofAppGLFWWindow;
class ofBaseApp;
class ofGLRenderer;

// Opens the one window: hidden, with a current OpenGL context and the fixed-function renderer.
// The first set-up also starts the elapsed-time clock. When no window can be made the toolkit
// logs why and the process exits with status 1.
void ofSetupOpenGL(int width, int height, ofWindowMode mode);
std::shared_ptr<ofAppGLFWWindow> ofCreateWindow(const ofGLWindowSettings& settings);

// Takes ownership of the application, runs the main loop until Escape or the close button,
// destroys the application, closes the sound system and the image library, and closes the window.
int ofRunApp(ofBaseApp* app);

ofAppGLFWWindow* ofGetWindowPtr();
ofGLRenderer* ofGetGLRenderer();
bool ofIsGLProgrammableRenderer();

void ofSetFrameRate(int targetRate);

// Seconds since the clock started, as a float.
float ofGetElapsedTimef();
uint64_t ofGetElapsedTimeMicros();

// Moves the clock so that it reads that many seconds now, and runs on from there: a seam for tests
// of what the picture does late in a run.
void ofSetElapsedTime(double seconds);

// Stops the clock at that many seconds, so every read gives the same value however long a frame
// takes; ofSetElapsedTime lets it run again.
void ofFreezeElapsedTime(double seconds);

// Mouse position in window pixels, origin top-left, y down; 0, 0 before the first mouse event.
int ofGetMouseX();
int ofGetMouseY();
