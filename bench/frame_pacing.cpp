// Frame pacing at 60 frames per second, 600 frames: first the frame timer alone (nothing but its
// waits), then the main loop with an application that draws nothing, in a 1920 by 1080 window.
// A period is the time between two successive wake-ups (timer) or update starts (loop); its
// deviation is |period - 16.667 ms|.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/bench_frame_pacing

#include "ofAppGLFWWindow.h"
#include "ofAppRunner.h"
#include "ofBaseApp.h"
#include "ofFrameTimer.h"
#include "ofGraphics.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <vector>

namespace {

constexpr int frames = 600;
constexpr double targetMs = 1000.0 / 60.0;

using Clock = std::chrono::steady_clock;

class TrivialApp : public ofBaseApp {
public:
    explicit TrivialApp(std::vector<Clock::time_point>& starts) : starts(starts) {}
    void setup() override {
        ofSetFrameRate(60);
        ofBackground(0, 255);
    }
    void update() override {
        starts.push_back(Clock::now());
        // One more start than periods; the first frame, which shows the window, is left out.
        if (starts.size() == frames + 2) glfwSetWindowShouldClose(ofGetWindowPtr()->getGLFWWindow(), GLFW_TRUE);
    }

private:
    std::vector<Clock::time_point>& starts;
};

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    std::size_t index = std::size_t(std::ceil(p / 100.0 * double(values.size()))) - 1;
    return values[std::min(index, values.size() - 1)];
}

} // namespace

void report(const char* name, const std::vector<Clock::time_point>& starts) {
    std::vector<double> periods;
    std::vector<double> deviations;
    for (std::size_t i = 2; i < starts.size(); ++i) {
        double ms = std::chrono::duration<double, std::milli>(starts[i] - starts[i - 1]).count();
        periods.push_back(ms);
        deviations.push_back(std::abs(ms - targetMs));
    }
    if (periods.empty()) return;
    double mean = std::accumulate(periods.begin(), periods.end(), 0.0) / double(periods.size());
    std::printf("%-12s frames %zu  mean %.4f ms (%+.3f %%)  p50 dev %.4f ms  p99 dev %.4f ms  max dev %.4f ms\n",
                name, periods.size(), mean, (mean / targetMs - 1) * 100, percentile(deviations, 50),
                percentile(deviations, 99), *std::max_element(deviations.begin(), deviations.end()));
}

int main() {
    std::vector<Clock::time_point> starts;
    starts.reserve(frames + 2);
    ofFrameTimer timer;
    timer.setFrameRate(60);
    while (starts.size() < frames + 2) {
        timer.waitNext();
        starts.push_back(Clock::now());
    }
    report("timer alone", starts);

    starts.clear();
    ofSetupOpenGL(1920, 1080, OF_WINDOW);
    ofRunApp(new TrivialApp(starts));
    report("main loop", starts);
    return 0;
}
