// Frame pacing of the main loop with an application that draws nothing: 600 frames at 60 frames
// per second in a 1920 by 1080 window. The period of a frame is the time between the starts of two
// successive updates; its deviation is |period - 16.667 ms|.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/bench_frame_pacing

#include "ofAppGLFWWindow.h"
#include "ofAppRunner.h"
#include "ofBaseApp.h"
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

int main() {
    std::vector<Clock::time_point> starts;
    starts.reserve(frames + 2);
    ofSetupOpenGL(1920, 1080, OF_WINDOW);
    ofRunApp(new TrivialApp(starts));

    std::vector<double> periods;
    std::vector<double> deviations;
    for (std::size_t i = 2; i < starts.size(); ++i) {
        double ms = std::chrono::duration<double, std::milli>(starts[i] - starts[i - 1]).count();
        periods.push_back(ms);
        deviations.push_back(std::abs(ms - targetMs));
    }
    if (periods.empty()) return 1;
    double mean = std::accumulate(periods.begin(), periods.end(), 0.0) / double(periods.size());
    std::printf("frames            %zu\n", periods.size());
    std::printf("mean period       %.4f ms (%+.3f %% of %.4f ms)\n", mean, (mean / targetMs - 1) * 100, targetMs);
    std::printf("p50 deviation     %.4f ms\n", percentile(deviations, 50));
    std::printf("p99 deviation     %.4f ms\n", percentile(deviations, 99));
    std::printf("max deviation     %.4f ms\n", *std::max_element(deviations.begin(), deviations.end()));
    return 0;
}
