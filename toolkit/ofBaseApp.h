#pragma once

#include "ofBaseSoundInput.h"
#include "ofBaseSoundOutput.h"

#include <string>

// The application: the main loop calls setup once, then update and draw every frame.
// Every handler does nothing by default, but for the mouse handlers, which record the position.
class ofBaseApp : public ofBaseSoundInput, public ofBaseSoundOutput {
public:
    ~ofBaseApp() override = default;

    virtual void setup() {}
    virtual void update() {}
    virtual void draw() {}
    virtual void exit() {}

    virtual void windowResized(int, int) {}
    virtual void keyPressed(int) {}
    virtual void keyReleased(int) {}
    virtual void mouseMoved(int x, int y) { mouseX = x; mouseY = y; }
    virtual void mouseDragged(int x, int y, int) { mouseX = x; mouseY = y; }
    virtual void mousePressed(int x, int y, int) { mouseX = x; mouseY = y; }
    virtual void mouseReleased(int x, int y, int) { mouseX = x; mouseY = y; }
    virtual void mouseScrolled(int, int, float, float) {}
    virtual void mouseEntered(int x, int y) { mouseX = x; mouseY = y; }
    virtual void mouseExited(int x, int y) { mouseX = x; mouseY = y; }
    virtual void dragEvent(const std::string&) {}
    virtual void gotMessage(const std::string&) {}

    int mouseX = 0;
    int mouseY = 0;
};
