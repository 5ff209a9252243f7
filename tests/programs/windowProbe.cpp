// A small application for the window tests: it logs its lifecycle and can stop at named
// points until the test writes a line to its standard input.
//
//   windowProbe MODE [STOP...]
//   MODE: "window" (window mode 0, 1920 by 1080), "fullscreen" (window mode 1, 1920 by 1080),
//         "gl9" (asks for an OpenGL 9.0 context, which no driver gives)
//   STOP: "setup", "updateN" or "drawN" (N counts frames from 1)
//
// Lines: "[notice] probe: setup done", "[notice] probe: stopped at STOP", "[notice] probe: destroyed",
// "[notice] probe: run returned N". The background is (10, 200, 30).

#include "ofAppGLFWWindow.h"
#include "ofAppRunner.h"
#include "ofBaseApp.h"
#include "ofGraphics.h"
#include "ofLog.h"
#include "ofUtils.h"

#include <GLFW/glfw3.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

class ProbeApp : public ofBaseApp {
public:
    explicit ProbeApp(std::set<std::string> stops) : stops(std::move(stops)) {}
    ~ProbeApp() override { ofLogNotice("probe", "destroyed"); }

    void setup() override {
        ofSetFrameRate(60);
        ofBackground(10, 200, 30, 255);
        stopIfAsked("setup");
        ofLogNotice("probe", "setup done");
    }
    void update() override {
        ++frame;
        stopIfAsked("update" + ofToString(frame));
    }
    void draw() override { stopIfAsked("draw" + ofToString(frame)); }

private:
    void stopIfAsked(const std::string& name) {
        if (!stops.contains(name)) return;
        // A round trip, so that the X server has carried out every request made so far.
        int x = 0, y = 0;
        glfwGetWindowPos(ofGetWindowPtr()->getGLFWWindow(), &x, &y);
        ofLogNotice("probe", "stopped at " + name);
        char line[256];
        if (!std::fgets(line, sizeof line, stdin)) return;
    }

    std::set<std::string> stops;
    int frame = 0;
};

} // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "window";
    std::set<std::string> stops(argv + (argc > 1 ? 2 : 1), argv + argc);
    if (mode == "gl9") {
        ofGLWindowSettings settings;
        settings.width = 1920;
        settings.height = 1080;
        settings.setGLVersion(9, 0);
        ofCreateWindow(settings);
    } else {
        ofSetupOpenGL(1920, 1080, mode == "fullscreen" ? OF_FULLSCREEN : OF_WINDOW);
    }
    int status = ofRunApp(new ProbeApp(std::move(stops)));
    ofLogNotice("probe", "run returned " + ofToString(status));
    return 0;
}
