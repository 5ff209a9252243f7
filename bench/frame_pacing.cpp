// Frame pacing of the toolkit's main loop at 60 frames per second, with busy work in update: the
// loop (frame timer included) against a bare GLFW loop with the same work and no pacing, on the
// same 64x64 window, in segments that alternate. Frames per second and the frame interval (from
// one update start to the next), over all segments of a work size.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/bench_frame_pacing [frames per segment] [rounds]

#include "ofAppGLFWWindow.h"
#include "ofAppRunner.h"
#include "ofBaseApp.h"
#include "ofGraphics.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Processor work for a given time: arithmetic between reads of the clock.
double sink = 0;
void busyWork(double ms) {
    Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                std::chrono::duration<double, std::milli>(ms));
    double x = sink;
    while (Clock::now() < end) {
        for (int i = 0; i < 200; ++i) x = x * 1.0000001 + 0.5;
    }
    sink = x;
}

struct Work {
    const char* name;
    std::vector<double> ms; // per frame, in turn
};

// The toolkit's loop for a number of frames: the window closes from the last frame's update.
class PacedApp : public ofBaseApp {
public:
    PacedApp(const Work& work, int frames, std::vector<Clock::time_point>& starts)
        : work(work), frames(frames), starts(starts) {}
    void setup() override {
        ofSetFrameRate(60);
        ofBackground(0, 255);
    }
    void update() override {
        starts.push_back(Clock::now());
        busyWork(work.ms[starts.size() % work.ms.size()]);
        if (int(starts.size()) == frames) glfwSetWindowShouldClose(ofGetWindowPtr()->getGLFWWindow(), GLFW_TRUE);
    }

private:
    const Work& work;
    int frames;
    std::vector<Clock::time_point>& starts;
};

void toolkitLoop(const Work& work, int frames, std::vector<Clock::time_point>& starts) {
    PacedApp app(work, frames, starts);
    ofAppGLFWWindow* window = ofGetWindowPtr();
    glfwSetWindowShouldClose(window->getGLFWWindow(), GLFW_FALSE);
    // The loop drops its application when it ends; this one lives on the stack.
    window->run(std::shared_ptr<ofBaseApp>(&app, [](ofBaseApp*) {}));
}

void bareLoop(const Work& work, int frames, std::vector<Clock::time_point>& starts) {
    GLFWwindow* window = ofGetWindowPtr()->getGLFWWindow();
    for (int f = 0; f < frames; ++f) {
        starts.push_back(Clock::now());
        busyWork(work.ms[starts.size() % work.ms.size()]);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glfwSwapBuffers(window);
        glfwPollEvents();
    }
}

// The first interval of a segment is left out: the timer, far behind after the other loop's
// segment, starts its grid afresh there without a wait.
void addIntervals(const std::vector<Clock::time_point>& starts, std::vector<double>& intervals) {
    for (std::size_t i = 2; i < starts.size(); ++i) {
        intervals.push_back(std::chrono::duration<double, std::milli>(starts[i] - starts[i - 1]).count());
    }
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    std::size_t index = std::size_t(std::ceil(p / 100.0 * double(values.size())));
    return values[std::min(index == 0 ? 0 : index - 1, values.size() - 1)];
}

double framesPerSecond(const std::vector<double>& intervals) {
    double sum = 0;
    for (double ms : intervals) sum += ms;
    return 1000.0 * double(intervals.size()) / sum;
}

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

} // namespace

int main(int argc, char** argv) {
    int frames = argc > 1 ? std::max(3, std::atoi(argv[1])) : 30;
    int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 6;
    const std::vector<Work> works = {{"0 ms", {0}},   {"10 ms", {10}}, {"15 ms", {15}},         {"17 ms", {17}},
                                     {"20 ms", {20}}, {"33 ms", {33}}, {"10/20 ms in turn", {10, 20}}};

    ofSetupOpenGL(64, 64, OF_WINDOW);
    glfwShowWindow(ofGetWindowPtr()->getGLFWWindow());

    std::printf("%d frames a segment, %d rounds of the toolkit loop and the bare loop in turn; "
                "load average at the start: %s\n\n",
                frames, rounds, loadAverage().c_str());
    std::printf("| busy work per frame | toolkit loop fps | bare loop fps | toolkit / min(60, bare) | toolkit interval "
                "p50 / p99 ms | bare interval p50 / p99 ms | met (>= 0.97) | load average after |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---|---|\n");
    std::vector<Clock::time_point> starts;
    starts.reserve(std::size_t(frames));
    bool allMet = true;
    for (const Work& work : works) {
        std::vector<double> paced, bare;
        for (int r = 0; r < rounds; ++r) {
            // The order alternates so that a drift of the machine's load falls on both.
            for (int half = 0; half < 2; ++half) {
                bool toolkit = (half + r) % 2 == 0;
                starts.clear();
                if (toolkit) {
                    toolkitLoop(work, frames, starts);
                } else {
                    bareLoop(work, frames, starts);
                }
                addIntervals(starts, toolkit ? paced : bare);
            }
        }
        double pacedFps = framesPerSecond(paced);
        double bareFps = framesPerSecond(bare);
        double ratio = pacedFps / std::min(60.0, bareFps);
        bool met = ratio >= 0.97;
        allMet = allMet && met;
        std::printf("| %s | %.1f | %.1f | %.3f | %.2f / %.2f | %.2f / %.2f | %s | %s |\n", work.name, pacedFps, bareFps,
                    ratio, percentile(paced, 50), percentile(paced, 99), percentile(bare, 50), percentile(bare, 99),
                    met ? "yes" : "no", loadAverage().c_str());
        std::fflush(stdout);
    }
    std::printf("\nEvery work size at 0.97 of min(60, bare) or above: %s.\n", allMet ? "yes" : "no");
    return 0;
}
