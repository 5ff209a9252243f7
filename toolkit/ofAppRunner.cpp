#include "ofAppRunner.h"

#include "ofAppGLFWWindow.h"
#include "ofBaseApp.h"
#include "ofImage.h"
#include "ofSoundPlayer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

namespace {

// The toolkit's current window; the renderer lives in it.
std::shared_ptr<ofAppGLFWWindow> currentWindow;

using Clock = std::chrono::steady_clock;
bool clockStarted = false;
Clock::time_point clockOrigin;
// Where a test stopped the clock, in microseconds; negative while it runs.
int64_t frozenMicros = -1;

// A program that exits with its window still open must close it before the GL driver's libraries
// tear themselves down, or destroying the context hangs. Exit handlers run in reverse order of
// registration, and this one is registered after the first window loaded the driver.
void closeWindowAtExit() { currentWindow.reset(); }

} // namespace

void ofSetupOpenGL(int width, int height, ofWindowMode mode) {
    ofGLWindowSettings settings;
    settings.width = width;
    settings.height = height;
    settings.windowMode = mode;
    settings.setGLVersion(2, 1);
    ofCreateWindow(settings);
}

std::shared_ptr<ofAppGLFWWindow> ofCreateWindow(const ofGLWindowSettings& settings) {
    if (!clockStarted) {
        clockOrigin = Clock::now();
        clockStarted = true;
    }
    currentWindow.reset();
    auto window = std::make_shared<ofAppGLFWWindow>();
    if (!window->setup(settings)) {
        // Nothing can run without a window and its context: end in order.
        std::exit(EXIT_FAILURE);
    }
    currentWindow = window;
    static const bool closesAtExit = std::atexit(closeWindowAtExit) == 0;
    (void)closesAtExit;
    return window;
}

int ofRunApp(ofBaseApp* app) {
    std::shared_ptr<ofBaseApp> owned(app);
    if (!currentWindow) {
        return EXIT_FAILURE;
    }
    currentWindow->run(std::move(owned));
    ofSoundShutdown();
    ofImageLibraryShutdown();
    currentWindow.reset();
    return EXIT_SUCCESS;
}

ofAppGLFWWindow* ofGetWindowPtr() { return currentWindow.get(); }

ofGLRenderer* ofGetGLRenderer() { return currentWindow ? &currentWindow->renderer() : nullptr; }

bool ofIsGLProgrammableRenderer() { return false; }

void ofSetFrameRate(int targetRate) {
    if (currentWindow) currentWindow->frameTimer().setFrameRate(targetRate);
}

float ofGetElapsedTimef() { return float(ofGetElapsedTimeMicros() / 1000000.0); }

uint64_t ofGetElapsedTimeMicros() {
    if (!clockStarted) {
        return 0;
    }
    if (frozenMicros >= 0) {
        return uint64_t(frozenMicros);
    }
    return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - clockOrigin).count());
}

void ofSetElapsedTime(double seconds) {
    clockOrigin = Clock::now() - std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    clockStarted = true;
    frozenMicros = -1;
}

void ofFreezeElapsedTime(double seconds) {
    ofSetElapsedTime(seconds);
    frozenMicros = int64_t(std::llround(std::max(seconds, 0.0) * 1000000.0));
}

int ofGetMouseX() { return currentWindow ? currentWindow->getMouseX() : 0; }

int ofGetMouseY() { return currentWindow ? currentWindow->getMouseY() : 0; }
