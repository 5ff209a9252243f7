// The program's frame against a bare loop of the same GPU work, in one process on the same frames
// with the same clock values: frame time at full size (and each program's share), processor time at
// a tiny pass size, heap allocations and GL calls per frame.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" timeout 900 bin/bench_frame [full|loop|tiny|all|scaling|tinycpu] [pairs]
//
// full: 1920x1080 passes, pairs of frames (bare, real; then real, bare), each frame bounded by glFinish;
//       then the loop figures.
// loop: the whole main loop, frame timer, swap and events included, no glFinish: the real program
//       through the toolkit's own loop against the bare loop paced as the loop must pace it.
// tiny: the passes allocated again at 8x8, where the GPU work vanishes.
// scaling: full with 2 frames of warm-up, for runs at several LP_NUM_THREADS.
// tinycpu: only the processor time at 8x8, [pairs] frames a round.

#include "bareSchedule.h"
#include "glCalls.h"
#include "heapCount.h"

#include "ofFrameTimer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double startTime = 30.0; // seconds into the run: every overlay ray still hits
constexpr double framePeriod = 1.0 / 60.0;

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    std::size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

double quantile(std::vector<double> values, double q) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::size_t(q * double(values.size() - 1) + 0.5)];
}

// Wall-clock segments of one frame, each closed by glFinish.
struct FrameTimes {
    double renders = 0; // the twelve renders (the update)
    double window = 0;  // window clear and draw
    double swap = 0;    // buffer swap
    double cpu = 0;     // processor time of the main thread over the whole frame
    double total() const { return renders + window + swap; }
};

FrameTimes realFrame(BenchApp& app, double clock) {
    ofSetElapsedTime(clock);
    double c0 = threadSeconds();
    double t0 = wallSeconds();
    app.update();
    glFinish();
    double t1 = wallSeconds();
    BenchApp::windowClear();
    app.draw();
    glFinish();
    double t2 = wallSeconds();
    swapWindow();
    glFinish();
    double t3 = wallSeconds();
    return {t1 - t0, t2 - t1, t3 - t2, threadSeconds() - c0};
}

FrameTimes bareFrame(BareSchedule& bare, double clock) {
    ofSetElapsedTime(clock);
    double c0 = threadSeconds();
    double t0 = wallSeconds();
    bare.update(float(clock));
    glFinish();
    double t1 = wallSeconds();
    bare.windowClear();
    bare.draw();
    glFinish();
    double t2 = wallSeconds();
    swapWindow();
    glFinish();
    double t3 = wallSeconds();
    return {t1 - t0, t2 - t1, t3 - t2, threadSeconds() - c0};
}

struct Series {
    std::vector<double> renders, window, swap, total, cpu;
    void add(const FrameTimes& f) {
        cpu.push_back(f.cpu * 1e3);
        renders.push_back(f.renders * 1e3);
        window.push_back(f.window * 1e3);
        swap.push_back(f.swap * 1e3);
        total.push_back(f.total() * 1e3);
    }
};

void fullSize(BenchApp& app, int pairs, int warmup, int programFrames) {
    BareSchedule bare;
    bare.attach(app);
    double clock = startTime;
    // The first frames compile the programs' code in the driver and run the start-up transient.
    for (int i = 0; i < warmup; ++i) {
        realFrame(app, clock);
        bareFrame(bare, clock);
        clock += framePeriod;
    }
    Series real, floor;
    std::vector<double> ratios;
    for (int i = 0; i < pairs; ++i) {
        FrameTimes r, b;
        // Alternating order within a pair cancels a drift of the machine's load.
        if (i % 2 == 0) {
            b = bareFrame(bare, clock);
            r = realFrame(app, clock);
        } else {
            r = realFrame(app, clock);
            b = bareFrame(bare, clock);
        }
        clock += framePeriod;
        real.add(r);
        floor.add(b);
        ratios.push_back(r.total() / b.total());
    }

    // Each program alone: the bare loop with glFinish after every render.
    std::array<std::vector<double>, 6> perProgram;
    for (int f = 0; f < programFrames; ++f) {
        ofSetElapsedTime(clock);
        bare.beginFrame();
        for (int iteration = 0; iteration < 2; ++iteration) {
            for (std::size_t p = 0; p < 6; ++p) {
                double t0 = wallSeconds();
                bare.render(p, iteration, float(clock));
                glFinish();
                perProgram[p].push_back((wallSeconds() - t0) * 1e3);
            }
        }
        for (auto& pass : bare.passes) ++pass.swaps;
        clock += framePeriod;
    }

    std::printf("### Frame time at %dx%d (ms, %d frames of each after %d, median; p10-p90 in brackets)\n\n",
                app.passWidth(), app.passHeight(), pairs, warmup);
    std::printf("| segment | bare | real | real / bare |\n|---|---:|---:|---:|\n");
    auto row = [](const char* name, const std::vector<double>& b, const std::vector<double>& r) {
        std::printf("| %s | %.1f [%.1f-%.1f] | %.1f [%.1f-%.1f] | %.3f |\n", name, median(b), quantile(b, 0.1),
                    quantile(b, 0.9), median(r), quantile(r, 0.1), quantile(r, 0.9), median(r) / median(b));
    };
    row("twelve renders (update)", floor.renders, real.renders);
    row("window clear and draw", floor.window, real.window);
    row("buffer swap", floor.swap, real.swap);
    row("whole frame", floor.total, real.total);
    row("main thread processor time in the frame", floor.cpu, real.cpu);
    std::printf("\nMedian of the per-pair ratios real / bare: %.3f (p10 %.3f, p90 %.3f).\n", median(ratios),
                quantile(ratios, 0.1), quantile(ratios, 0.9));
    std::vector<double> extra;
    for (std::size_t i = 0; i < real.cpu.size(); ++i) extra.push_back(real.cpu[i] - floor.cpu[i]);
    std::printf("Main-thread processor time of the real frame beyond the bare one: median %.3f ms, that is %.4f of "
                "the bare frame.\n\n",
                median(extra), median(extra) / median(floor.total));

    const char* names[] = {"generator (`ofxTuringPattern_A`)", "horizontal blur (`ofxTuringPattern_B`)",
                           "vertical blur (`ofxTuringPattern_C`)", "horizon (`ofxTuringPattern_D`)",
                           "finishing (`ofxTuringPattern`)", "overlay (`ofxFrontSide`)"};
    double sum = 0;
    for (auto& times : perProgram) sum += 2 * median(times);
    std::printf("### Each program, one render at a time (bare loop, glFinish after each render)\n\n");
    std::printf("| program | ms per render (median) | share of the twelve |\n|---|---:|---:|\n");
    for (std::size_t p = 0; p < 6; ++p) {
        std::printf("| %s | %.1f | %.0f %% |\n", names[p], median(perProgram[p]), 100 * 2 * median(perProgram[p]) / sum);
    }
    std::printf("| sum of the twelve renders | %.1f | |\n\n", sum);
}

// The pacing that the main loop must deliver at 60 frames per second, written out for the bare loop:
// sleep to the deadline when early, not at all when late, the deadlines on the grid while less than a
// period behind and a new grid beyond that.
class BarePacing {
public:
    void wait() {
        int64_t now = nanos();
        if (deadline == 0 || now - deadline > period) {
            deadline = now + period;
            return;
        }
        if (now < deadline) {
            timespec until{time_t(deadline / 1000000000), long(deadline % 1000000000)};
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
            }
        }
        deadline += period;
    }

private:
    static int64_t nanos() {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
    }
    static constexpr int64_t period = 16666666;
    int64_t deadline = 0;
};

// Moments of one frame of the whole loop, in seconds.
struct LoopFrame {
    double start = 0;      // the loop's frame begins
    double updateAt = 0;   // update begins
    double drawEnd = 0;    // draw has returned
    double end = 0;        // timer, swap and events done (and the toolkit's loop returned)
};

// One frame of the toolkit's own loop (ofAppGLFWWindow::run) with the real application: the window
// is asked to close from the draw, so the loop ends after that frame's timer, swap and events.
class OneFrameApp : public ofBaseApp {
public:
    explicit OneFrameApp(BenchApp& app) : app(app) {}
    void setup() override {} // the real application is set up once, before
    void update() override {
        ofSetElapsedTime(clock);
        times.updateAt = wallSeconds();
        app.update();
    }
    void draw() override {
        app.draw();
        times.drawEnd = wallSeconds();
        glfwSetWindowShouldClose(ofGetWindowPtr()->getGLFWWindow(), GLFW_TRUE);
    }
    double clock = 0;
    LoopFrame times;

private:
    BenchApp& app;
};

LoopFrame realLoopFrame(OneFrameApp& oneFrame, double clock) {
    ofAppGLFWWindow* window = ofGetWindowPtr();
    glfwSetWindowShouldClose(window->getGLFWWindow(), GLFW_FALSE);
    oneFrame.clock = clock;
    oneFrame.times.start = wallSeconds();
    // The loop drops its application when it ends; this one lives on the caller's stack.
    window->run(std::shared_ptr<ofBaseApp>(&oneFrame, [](ofBaseApp*) {}));
    oneFrame.times.end = wallSeconds();
    return oneFrame.times;
}

LoopFrame bareLoopFrame(BareSchedule& bare, BarePacing& pacing, double clock) {
    LoopFrame times;
    times.start = wallSeconds();
    ofSetElapsedTime(clock);
    times.updateAt = wallSeconds();
    bare.update(float(clock));
    bare.windowClear();
    bare.draw();
    times.drawEnd = wallSeconds();
    pacing.wait();
    swapWindow();
    glfwPollEvents();
    times.end = wallSeconds();
    return times;
}

void wholeLoop(BenchApp& app, int pairs, int warmup) {
    BareSchedule bare;
    bare.attach(app);
    BarePacing pacing;
    OneFrameApp oneFrame(app);
    // The window's timer, its sleeps counted: the same clock and sleep as its defaults.
    int sleeps = 0;
    double slept = 0;
    ofFrameTimer& timer = ofGetWindowPtr()->frameTimer();
    timer = ofFrameTimer(
        [] {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
        },
        [&](int64_t deadline) {
            double t0 = wallSeconds();
            timespec until{time_t(deadline / 1000000000), long(deadline % 1000000000)};
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
            }
            slept += wallSeconds() - t0;
            ++sleeps;
        });
    timer.setFrameRate(60);
    double clock = startTime;
    for (int i = 0; i < warmup; ++i) {
        realLoopFrame(oneFrame, clock);
        bareLoopFrame(bare, pacing, clock);
        clock += framePeriod;
    }
    sleeps = 0;
    slept = 0;
    std::vector<double> realWhole, bareWhole, realEntry, bareEntry, realWork, bareWork, realRest, bareRest, ratios;
    for (int i = 0; i < pairs; ++i) {
        LoopFrame r, b;
        if (i % 2 == 0) {
            b = bareLoopFrame(bare, pacing, clock);
            r = realLoopFrame(oneFrame, clock);
        } else {
            r = realLoopFrame(oneFrame, clock);
            b = bareLoopFrame(bare, pacing, clock);
        }
        clock += framePeriod;
        realWhole.push_back((r.end - r.start) * 1e3);
        bareWhole.push_back((b.end - b.start) * 1e3);
        realEntry.push_back((r.updateAt - r.start) * 1e3);
        bareEntry.push_back((b.updateAt - b.start) * 1e3);
        realWork.push_back((r.drawEnd - r.updateAt) * 1e3);
        bareWork.push_back((b.drawEnd - b.updateAt) * 1e3);
        realRest.push_back((r.end - r.drawEnd) * 1e3);
        bareRest.push_back((b.end - b.drawEnd) * 1e3);
        ratios.push_back(realWhole.back() / bareWhole.back());
    }
    std::printf("### Whole main loop at %dx%d, 60 frames per second (ms, %d frames of each after %d, median; "
                "p10-p90 in brackets)\n\n",
                app.passWidth(), app.passHeight(), pairs, warmup);
    std::printf("| segment | bare | real | real / bare |\n|---|---:|---:|---:|\n");
    auto row = [](const char* name, const std::vector<double>& b, const std::vector<double>& r) {
        std::printf("| %s | %.1f [%.1f-%.1f] | %.1f [%.1f-%.1f] | %.3f |\n", name, median(b), quantile(b, 0.1),
                    quantile(b, 0.9), median(r), quantile(r, 0.1), quantile(r, 0.9), median(r) / median(b));
    };
    row("update, window clear and draw", bareWork, realWork);
    row("after the draw: timer, swap, events", bareRest, realRest);
    row("whole frame", bareWhole, realWhole);
    std::printf("\nMedian of the per-pair ratios real / bare: %.3f (p10 %.3f, p90 %.3f).\n", median(ratios),
                quantile(ratios, 0.1), quantile(ratios, 0.9));
    std::printf("The frame timer slept in %d of the %d real frames, %.2f ms in all.\n", sleeps, pairs, slept * 1e3);
    std::printf("Before the update (the loop's start, the context made current): median %.0f us real, %.0f us "
                "bare.\n\n",
                median(realEntry) * 1e3, median(bareEntry) * 1e3);
    timer = ofFrameTimer();
    timer.setFrameRate(60);
}

// Out of line, so that an instruction count can be confined to them:
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*Schedule*' bin/bench_frame tinycpu 200
[[gnu::noinline]] void realSchedule(BenchApp& app) {
    app.update();
    app.draw();
}

[[gnu::noinline]] void bareSchedule(BareSchedule& bare, float clock) {
    bare.update(clock);
    bare.draw();
}

// Processor time of the schedule at a tiny size, rounds of each alternating.
void tinySize(BenchApp& app, int frames, bool cpuOnly) {
    BareSchedule bare;
    bare.attach(app);
    double clock = startTime;
    for (int i = 0; i < 50; ++i) {
        app.frameWithoutSwap();
        bare.frameWithoutSwap(float(clock));
        glFinish();
    }
    constexpr int rounds = 9;
    std::vector<double> realCpu, bareCpu, realWall, bareWall;
    for (int r = 0; r < rounds; ++r) {
        for (int variant = 0; variant < 2; ++variant) {
            bool real = (variant + r) % 2 == 0;
            double cpu = 0;
            double w0 = wallSeconds();
            for (int f = 0; f < frames; ++f) {
                ofSetElapsedTime(clock);
                // The window's clear is finished first: its deferred work stays out of the measure.
                if (real) {
                    BenchApp::windowClear();
                } else {
                    bare.windowClear();
                }
                glFinish();
                double c0 = threadSeconds();
                if (real) {
                    realSchedule(app);
                } else {
                    bareSchedule(bare, float(clock));
                }
                cpu += threadSeconds() - c0;
                glFinish();
                clock += framePeriod;
            }
            double wall = (wallSeconds() - w0) / frames;
            (real ? realCpu : bareCpu).push_back(cpu / frames * 1e6);
            (real ? realWall : bareWall).push_back(wall * 1e6);
        }
    }
    std::printf("### Processor time per frame at %dx%d (update and draw; %d frames a round, %d rounds)\n\n",
                app.passWidth(), app.passHeight(), frames, rounds);
    std::printf("| loop | main thread µs per frame (median) | min-max over rounds | wall µs per frame with glFinish |\n");
    std::printf("|---|---:|---:|---:|\n");
    std::printf("| bare | %.1f | %.1f-%.1f | %.1f |\n", median(bareCpu), quantile(bareCpu, 0), quantile(bareCpu, 1),
                median(bareWall));
    std::printf("| real | %.1f | %.1f-%.1f | %.1f |\n", median(realCpu), quantile(realCpu, 0), quantile(realCpu, 1),
                median(realWall));
    std::printf("\nReal / bare processor time: %.2f.\n\n", median(realCpu) / median(bareCpu));
    if (cpuOnly) return;

    // Heap allocations: the whole frame as the main loop runs it, swap included.
    constexpr int allocationFrames = 1000;
    heapCount::start();
    for (int f = 0; f < allocationFrames; ++f) {
        ofSetElapsedTime(clock);
        app.frameWithoutSwap();
        swapWindow();
        clock += framePeriod;
    }
    heapCount::stop();
    glFinish();
    long news = heapCount::news, own = heapCount::ownMallocs, library = heapCount::libraryMallocs,
         all = heapCount::allThreads.load();
    std::printf("### Heap allocations per frame, steady state (real frame with swap, %d frames at %dx%d)\n\n",
                allocationFrames, app.passWidth(), app.passHeight());
    std::printf("| counted | per frame |\n|---|---:|\n");
    std::printf("| operator new, main thread | %.3f |\n", double(news) / allocationFrames);
#ifdef HEAP_COUNT_MALLOC
    std::printf("| malloc family from the program's code (toolkit, passes, app) | %.3f |\n", double(own) / allocationFrames);
    std::printf("| malloc family from libraries on the main thread (GL driver, GLFW, X) | %.3f |\n",
                double(library) / allocationFrames);
    std::printf("| malloc family, all threads | %.3f |\n\n", double(all) / allocationFrames);
#else
    (void)own;
    (void)library;
    (void)all;
    std::printf("| malloc family | not counted under the sanitizer |\n\n");
#endif

}

// GL calls per frame: update, the window's clear and the draw, as the main loop issues them.
void glCallsPerFrame(BenchApp& app, int callFrames) {
    BareSchedule bare;
    bare.attach(app);
    double clock = startTime;
    app.frameWithoutSwap();
    bare.frameWithoutSwap(float(clock));
    auto countCalls = [&](bool real) {
        glCalls::reset();
        glCalls::counting = true;
        for (int f = 0; f < callFrames; ++f) {
            ofSetElapsedTime(clock);
            if (real) {
                app.frameWithoutSwap();
            } else {
                bare.frameWithoutSwap(float(clock));
            }
            clock += framePeriod;
        }
        glCalls::counting = false;
        return glCalls::tally;
    };
    glCalls::Tally realCalls = countCalls(true);
    glCalls::Tally bareCalls = countCalls(false);
    std::printf("### GL calls per frame at %dx%d (update, window clear, draw; %d frames)\n\n", app.passWidth(),
                app.passHeight(), callFrames);
    std::printf("| call | bare | real | of the real, redundant (sets what is in force) |\n|---|---:|---:|---:|\n");
    double realSum = 0, bareSum = 0, redundantSum = 0, queries = 0;
    for (int id = 0; id < glCalls::count; ++id) {
        double r = double(realCalls.calls[id]) / callFrames;
        double b = double(bareCalls.calls[id]) / callFrames;
        double d = double(realCalls.redundant[id]) / callFrames;
        if (r == 0 && b == 0) continue;
        std::printf("| %s | %.0f | %.0f | %.0f |\n", glCalls::names[id], b, r, d);
        realSum += r;
        bareSum += b;
        redundantSum += d;
        if (glCalls::isQuery(id)) queries += r;
    }
    std::printf("| all | %.0f | %.0f | %.0f |\n\nQueries (glGet*, glGetUniformLocation, glCheckFramebufferStatus) per "
                "real frame: %.0f.\n\n",
                bareSum, realSum, redundantSum, queries);
}

} // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "all";
    int pairs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 24;

    ofSetupOpenGL(1920, 1080, OF_WINDOW);
    glCalls::install();
    BenchApp app;
    app.setup();
    glfwShowWindow(ofGetWindowPtr()->getGLFWWindow());

    if (mode == "full" || mode == "all") {
        fullSize(app, pairs, 6, std::max(pairs / 2, 6));
        glCallsPerFrame(app, 3);
    }
    if (mode == "full" || mode == "all" || mode == "loop") {
        wholeLoop(app, pairs, 3);
    }
    if (mode == "scaling") {
        fullSize(app, pairs, 2, 2);
    }
    if (mode == "tiny" || mode == "all" || mode == "tinycpu") {
        app.reallocate(8, 8);
        tinySize(app, mode == "tinycpu" ? pairs : 500, mode == "tinycpu");
        if (mode != "tinycpu") glCallsPerFrame(app, 100);
    }
    return 0;
}
