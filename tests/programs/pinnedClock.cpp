// The real program with its clock pinned: every frame's update first moves the toolkit's clock to
// the given time. After the given number of frames it logs the pass counters and that the frame is
// on screen, and waits for a line on its standard input: "close" (or the end of the input) ends the
// program, any other line lets it run on, clock still pinned, until Escape or the close button.
// Every frame is checked for pending GL errors.
//
//   pinnedClock [--time SECONDS] [--frames N] [--counters C] [--break PASS]
//   --time      the clock at the start of each update (default 30)
//   --frames    frames before the stop (default 8)
//   --counters  every pass's swap counter after start-up (default: left at 0)
//   --break     a pass ("turingPattern", "turingPatternA" to "turingPatternD", "frontSide" or "all")
//               rebuilt after start-up from a fragment text that does not compile
//
// Lines: "[notice] pinnedClock: swap counters C1 C2 C3 C4 C5 C6" (chain order),
// "[notice] pinnedClock: frame N shown"; on a GL error,
// "[error] pinnedClock: GL error 0xCODE before frame N" (or "after the update of frame N",
// "after the draw of frame N").

#include "ofApp.h"
#include "ofAppGLFWWindow.h"
#include "ofAppRunner.h"
#include "ofLog.h"

#include <GLFW/glfw3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Options {
    double time = 30;
    int frames = 8;
    bool setCounters = false;
    int32_t counters = 0;
    std::string broken;
};

// Reaches the protected state of any pass through a pointer to member named in a derived class.
struct PassAccess : ofxFXObject {
    static ofxSwapBuffer& pairOf(ofxFXObject& pass) { return pass.*(&PassAccess::pingPong); }
    static std::string& fragmentOf(ofxFXObject& pass) { return pass.*(&PassAccess::fragmentShader); }
};

class PinnedClockApp : public ofApp {
public:
    explicit PinnedClockApp(Options options) : options(std::move(options)) {}

    void setup() override {
        ofApp::setup();
        for (auto& [name, pass] : named()) {
            if (options.broken == name || options.broken == "all") {
                PassAccess::fragmentOf(*pass) = "void main() { gl_FragColor = vec4(undeclared); }";
                pass->rebuildShader();
            }
            if (options.setCounters) {
                PassAccess::pairOf(*pass).swapCount = options.counters;
            }
        }
    }

    void update() override {
        checkGL("before frame " + std::to_string(frame + 1));
        if (frame == options.frames && !stopped) {
            stopped = true;
            stop();
        }
        ++frame;
        ofFreezeElapsedTime(options.time);
        ofApp::update();
        checkGL("after the update of frame " + std::to_string(frame));
    }

    void draw() override {
        ofApp::draw();
        checkGL("after the draw of frame " + std::to_string(frame));
    }

private:
    // Chain order.
    std::vector<std::pair<std::string, ofxFXObject*>> named() {
        return {{"turingPatternA", &turingPatternA}, {"turingPatternB", &turingPatternB},
                {"turingPatternC", &turingPatternC}, {"turingPatternD", &turingPatternD},
                {"turingPattern", &turingPattern},   {"frontSide", &frontSide}};
    }

    void stop() {
        std::string counters;
        for (auto& [name, pass] : named()) {
            counters += " " + std::to_string(PassAccess::pairOf(*pass).swapCount);
        }
        ofLogNotice("pinnedClock", "swap counters" + counters);
        // A round trip: the X server has carried out the last frame's swap before the line goes out.
        GLFWwindow* window = ofGetWindowPtr()->getGLFWWindow();
        int x = 0, y = 0;
        glfwGetWindowPos(window, &x, &y);
        ofLogNotice("pinnedClock", "frame " + std::to_string(frame) + " shown");
        char line[256];
        if (!std::fgets(line, sizeof line, stdin) || std::string(line) == "close\n") {
            glfwSetWindowShouldClose(window, GLFW_TRUE);
        }
    }

    void checkGL(const std::string& when) {
        for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError()) {
            char code[16];
            std::snprintf(code, sizeof code, "0x%04X", error);
            ofLogError("pinnedClock", std::string("GL error ") + code + " " + when);
        }
    }

    Options options;
    int frame = 0;
    bool stopped = false;
};

} // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string name = argv[i];
        std::string value = argv[i + 1];
        if (name == "--time") {
            options.time = std::strtod(value.c_str(), nullptr);
        } else if (name == "--frames") {
            options.frames = std::atoi(value.c_str());
        } else if (name == "--counters") {
            options.setCounters = true;
            options.counters = int32_t(std::strtol(value.c_str(), nullptr, 10));
        } else if (name == "--break") {
            options.broken = value;
        }
    }
    ofSetupOpenGL(1920, 1080, OF_WINDOW);
    ofRunApp(new PinnedClockApp(options));
    return 0;
}
