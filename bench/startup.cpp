// The real program through the toolkit's main loop: time from process start to the first frame
// shown, split by stage; frame time of the loop at 1920x1080; resident memory by stage and the peak.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" timeout 1500 bin/bench_startup [runs] [frames]
//
// Each run is a fresh process started by this one; the clock is CLOCK_MONOTONIC, shared by both.
// The child opens the null sound device (ALSOFT_DRIVERS=null) unless the caller set ALSOFT_DRIVERS,
// so that the music is decoded as on a machine with sound.

#include "glCalls.h"

#include "ofApp.h"
#include "ofAppGLFWWindow.h"
#include "ofAppRunner.h"
#include "ofGraphics.h"
#include "ofUtils.h"

#include <mpg123.h>

#include <AL/al.h>
#include <AL/alc.h>
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// environ is passed to posix_spawn so the child inherits the variables that main sets with setenv.
extern char** environ;

// Time spent opening the sound device and handing the samples to it, apart from the decoding.
namespace soundCalls {
// deviceMs and bufferMs accumulate over every call in the child, so a second device open would add
// to the first.
double deviceMs = 0;
double bufferMs = 0;
// Times are in milliseconds; for example, tv_sec 2 and tv_nsec 500000000 give 2500.
double nowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) * 1e-6;
}
} // namespace soundCalls

// The wrapped function is looked up by name once, on first use, and kept in a function-local
// static. Only the time inside it is added to deviceMs.
extern "C" ALCdevice* alcOpenDevice(const ALCchar* name) {
    static auto real = glCalls::next<ALCdevice* (*)(const ALCchar*)>("alcOpenDevice");
    double t0 = soundCalls::nowMs();
    ALCdevice* device = real(name);
    soundCalls::deviceMs += soundCalls::nowMs() - t0;
    return device;
}

extern "C" ALCcontext* alcCreateContext(ALCdevice* device, const ALCint* attributes) {
    static auto real = glCalls::next<ALCcontext* (*)(ALCdevice*, const ALCint*)>("alcCreateContext");
    double t0 = soundCalls::nowMs();
    ALCcontext* context = real(device, attributes);
    soundCalls::deviceMs += soundCalls::nowMs() - t0;
    return context;
}

// Time handing samples over goes to bufferMs, kept apart from the device time so the parent can
// report it as its own row.
extern "C" void alBufferData(ALuint buffer, ALenum format, const ALvoid* data, ALsizei size, ALsizei rate) {
    static auto real = glCalls::next<void (*)(ALuint, ALenum, const ALvoid*, ALsizei, ALsizei)>("alBufferData");
    double t0 = soundCalls::nowMs();
    real(buffer, format, data, size, rate);
    soundCalls::bufferMs += soundCalls::nowMs() - t0;
}

namespace {

// Parent and child both read CLOCK_MONOTONIC, so an absolute time written by the child can be
// subtracted from the parent's start time.
double monotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) * 1e-6;
}

// A field of /proc/self/status in MB.
double statusMB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    std::size_t n = std::strlen(field);
    while (std::getline(status, line)) {
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':') {
            return std::atof(line.c_str() + n + 1) / 1024.0;
        }
    }
    return 0;
}

// Resident memory by mapping: the file's name, or the kind of anonymous memory.
std::vector<std::pair<std::string, double>> residentByMapping() {
    std::ifstream smaps("/proc/self/smaps");
    std::map<std::string, double> sums;
    std::string line, current;
    while (std::getline(smaps, line)) {
        if (line.empty()) continue;
        // A header line starts with a hex address range, and its first ':' (in the device field)
        // comes after a space. A field line such as "Rss:" has its colon before any space.
        if (std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') != std::string::npos &&
            line.find(':') > line.find(' ')) {
            std::istringstream fields(line);
            std::string range, perms, offset, device, inode, path;
            fields >> range >> perms >> offset >> device >> inode;
            // The path is the rest of the line, since it may contain spaces. Only the last path
            // component is kept, so all mappings of one library sum under one name. Bracketed
            // kinds such as [heap] stay as they are.
            std::getline(fields, path);
            path.erase(0, path.find_first_not_of(' '));
            if (path.empty()) path = "[anonymous]";
            std::size_t slash = path.rfind('/');
            current = slash == std::string::npos ? path : path.substr(slash + 1);
        } else if (line.compare(0, 4, "Rss:") == 0) {
            // The Rss value in kB is converted to MB and added to the name of the header last
            // seen.
            sums[current] += std::atof(line.c_str() + 4) / 1024.0;
        }
    }
    std::vector<std::pair<std::string, double>> sorted(sums.begin(), sums.end());
    // The result is sorted by resident MB, largest first.
    std::sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return a.second > b.second; });
    return sorted;
}

// The child writes one "key value" line per figure here. A few keys (passcall, mapping, frame)
// carry several fields, which main parses specially.
std::ofstream report;

void put(const std::string& key, double value) { report << key << ' ' << value << '\n'; }

// Adds the per-call time differences between two tally snapshots and returns milliseconds; for
// example, 0.002 s gives 2.
double seconds(const glCalls::Tally& a, const glCalls::Tally& b, std::initializer_list<int> ids) {
    double sum = 0;
    for (int id : ids) sum += b.seconds[id] - a.seconds[id];
    return sum * 1e3;
}

// The program's start-up and frames, timed: setup takes ofApp::setup's steps one by one.
class TimedApp : public ofApp {
public:
    // frames is how many frames run, start to start, before the window is asked to close.
    explicit TimedApp(int frames) : frames(frames) {}

    void setup() override {
        double t0 = monotonicMs();
        width = 1920;
        height = 1080;
        ofSetFrameRate(60);
        ofBackground(0, 255);
        ofDisableBlendMode();
        ofDisableArbTex();
        // The tally is copied by value before and after, so the differences cover allocatePasses
        // alone.
        glCalls::Tally before = glCalls::tally;
        allocatePasses();
        glCalls::Tally after = glCalls::tally;
        double t1 = monotonicMs();
        noiseImage.loadImage("noise.png");
        noiseImage.allocate(width, height, OF_IMAGE_COLOR);
        double t2 = monotonicMs();
        // Taken at t2, so this resident figure includes the image as well as the passes.
        put("rss.passes", statusMB("VmRSS"));
        music.load("music.mp3", false);
        music.play();
        double t3 = monotonicMs();
        put("rss.sound", statusMB("VmRSS"));
        using namespace glCalls;
        // An absolute time; the parent subtracts the window time from it to get the gap before
        // setup.
        put("setup.start", t0);
        put("passes", t1 - t0);
        put("passes.framebuffers",
            seconds(before, after,
                    {GenTextures, TexParameteri, TexImage2D, GenRenderbuffers, BindRenderbuffer, RenderbufferStorage,
                     GenFramebuffers, FramebufferTexture2D, FramebufferRenderbuffer, CheckFramebufferStatus,
                     BindFramebuffer, Clear, ClearColor, GetIntegerv, BindTexture, Viewport}));
        put("passes.shaders", seconds(before, after,
                                      {CreateShader, ShaderSource, CompileShader, GetShaderiv, CreateProgram,
                                       AttachShader, LinkProgram, GetProgramiv, GetActiveUniform, GetUniformLocation}));
        // Every GL call that spent 1 ms or more in allocatePasses is written out; the parent
        // gathers these by name across runs.
        for (int id = 0; id < glCalls::count; ++id) {
            double ms = (after.seconds[id] - before.seconds[id]) * 1e3;
            if (ms >= 1) report << "passcall " << ms << ' ' << glCalls::names[id] << '\n';
        }
        put("image", t2 - t1);
        put("sound", t3 - t2);
        put("sound.device", soundCalls::deviceMs);
        put("sound.buffer", soundCalls::bufferMs);
    }

    void update() override {
        double t0 = monotonicMs();
        starts.push_back(t0);
        // The clock is forced to 30 s plus one sixtieth per frame, whatever the real speed; the
        // third frame sees 30.0333 s.
        ofSetElapsedTime(30.0 + double(starts.size() - 1) / 60.0);
        ofApp::update();
        updates.push_back(monotonicMs() - t0);
        // This is true at the start of frame frames+1, so frames complete start-to-start periods
        // exist. Closing the window ends the loop, and exit then writes the frame lines.
        if (int(starts.size()) == frames + 1) {
            // After the frames asked for: the resident memory at its height, then the loop ends.
            put("rss.frames", statusMB("VmRSS"));
            put("rss.peak", statusMB("VmHWM"));
            put("rss.anonymous", statusMB("RssAnon"));
            put("rss.files", statusMB("RssFile"));
            int shown = 0;
            for (auto& [name, mb] : residentByMapping()) {
                // Only the eight largest mappings are written.
                if (shown++ == 8) break;
                report << "mapping " << mb << ' ' << name << '\n';
            }
            glfwSetWindowShouldClose(ofGetWindowPtr()->getGLFWWindow(), GLFW_TRUE);
        }
    }

    void draw() override {
        double t0 = monotonicMs();
        ofApp::draw();
        draws.push_back(monotonicMs() - t0);
    }

    void exit() override {
        put("frame1.update", updates[0]);
        put("frame1.draw", draws[0]);
        // The start of the second update is taken as the moment the first frame was shown.
        put("frame1.shown", starts[1]);
        // Each line pairs a start-to-start period with that frame's update and draw. It stops at
        // whichever runs out first.
        for (std::size_t i = 0; i + 1 < starts.size() && i < draws.size(); ++i) {
            report << "frame " << i + 1 << ' ' << starts[i + 1] - starts[i] << ' ' << updates[i] << ' ' << draws[i]
                   << '\n';
        }
    }

private:
    int frames;
    std::vector<double> starts, updates, draws;
};

// The music decoded alone, to 16-bit samples in memory: the floor of what loading it costs.
double decodeAloneMs() {
    double t0 = monotonicMs();
    mpg123_handle* handle = mpg123_new(nullptr, nullptr);
    if (!handle) return 0;
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0.);
    std::vector<unsigned char> chunk(1 << 16);
    std::vector<unsigned char> all;
    if (mpg123_open(handle, ofToDataPath("music.mp3").c_str()) == MPG123_OK) {
        for (;;) {
            std::size_t bytes = 0;
            int result = mpg123_read(handle, chunk.data(), chunk.size(), &bytes);
            all.insert(all.end(), chunk.begin(), chunk.begin() + long(bytes));
            if (result != MPG123_OK && result != MPG123_NEW_FORMAT) break;
        }
        mpg123_close(handle);
    }
    mpg123_delete(handle);
    put("decoded.bytes", double(all.size()));
    return monotonicMs() - t0;
}

int child(int frames) {
    double mainEntry = monotonicMs();
    // The report path comes from the parent. The main entry time is written first, as the parent's
    // first stage ends there.
    report.open(std::getenv("ZELVANE_BENCH_OUT"));
    put("main", mainEntry);
    ofSetupOpenGL(1920, 1080, OF_WINDOW);
    put("window", monotonicMs());
    put("rss.window", statusMB("VmRSS"));
    // The GL tally is switched on only after ofSetupOpenGL, so window and context creation are not
    // in it.
    glCalls::install();
    glCalls::timing = true;
    ofRunApp(new TimedApp(frames));
    // Runs after ofRunApp returns, once the loop has ended, so it does not disturb the frames.
    put("decode.alone", decodeAloneMs());
    report.flush();
    return 0;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    std::size_t n = v.size();
    // An even count averages the middle two: {1, 3, 5, 7} gives 4.
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

std::string range(const std::vector<double>& v) {
    char text[64];
    // Both ends are rounded to whole numbers: {9.6, 12.4, 15.2} gives "10-15".
    std::snprintf(text, sizeof text, "%.0f-%.0f", *std::min_element(v.begin(), v.end()),
                  *std::max_element(v.begin(), v.end()));
    return text;
}

} // namespace

int main(int argc, char** argv) {
    // The same executable, started again with this variable holding the frame count, takes the
    // child's part.
    if (const char* frames = std::getenv("ZELVANE_BENCH_CHILD")) {
        return child(std::atoi(frames));
    }
    // runs is at least 1 and defaults to 3. frames is at least 8 and defaults to 30, so some
    // frames remain after the first six are dropped.
    int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    int frames = argc > 2 ? std::max(8, std::atoi(argv[2])) : 30;

    std::map<std::string, std::vector<double>> figures;
    std::vector<double> period, update, draw;
    std::map<std::string, std::vector<double>> mappings;
    std::map<std::string, std::vector<double>> passCalls;
    for (int run = 0; run < runs; ++run) {
        // The file is named by the parent's pid, so every run reuses it; it is removed after
        // reading.
        std::string out = "/tmp/bench_startup." + std::to_string(getpid()) + ".txt";
        setenv("ZELVANE_BENCH_OUT", out.c_str(), 1);
        setenv("ZELVANE_BENCH_CHILD", std::to_string(frames).c_str(), 1);
        // The last argument 0 leaves an ALSOFT_DRIVERS that the caller already set unchanged.
        setenv("ALSOFT_DRIVERS", "null", 0);
        double start = monotonicMs();
        pid_t pid = 0;
        char* childArgs[] = {argv[0], nullptr};
        // Spawning /proc/self/exe starts this same executable; the environment tells it to act as
        // the child.
        if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, childArgs, environ) != 0) {
            std::perror("posix_spawn");
            return 1;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        std::ifstream in(out);
        std::map<std::string, double> got;
        std::string key;
        while (in >> key) {
            if (key == "frame") {
                int n = 0;
                double p = 0, u = 0, d = 0;
                in >> n >> p >> u >> d;
                // The first six frames are dropped, so the loop figures cover frames 7 onward of
                // each run.
                if (n > 6) {
                    period.push_back(p);
                    update.push_back(u);
                    draw.push_back(d);
                }
            } else if (key == "passcall") {
                double ms = 0;
                std::string name;
                in >> ms >> name;
                passCalls[name].push_back(ms);
            } else if (key == "mapping") {
                double mb = 0;
                std::string name;
                in >> mb;
                // The name is the rest of the line, as it may contain spaces; substr(1) drops the
                // space before it.
                std::getline(in, name);
                mappings[name.substr(1)].push_back(mb);
            } else {
                in >> got[key];
            }
        }
        std::remove(out.c_str());
        // frame1.shown is written only in exit. Without it the run is left out of the stage
        // figures, though its frame, passcall and mapping lines were already collected above.
        if (got.count("frame1.shown") == 0) {
            std::fprintf(stderr, "run %d: no report (status %d)\n", run, status);
            continue;
        }
        // The child's main entry time minus the parent's time just before the spawn.
        figures["process start to main"].push_back(got["main"] - start);
        figures["window and GL context (ofSetupOpenGL)"].push_back(got["window"] - got["main"]);
        figures["run call to setup"].push_back(got["setup.start"] - got["window"]);
        figures["six passes (allocatePasses)"].push_back(got["passes"]);
        figures["- of which framebuffer calls (17 allocations and clears)"].push_back(got["passes.framebuffers"]);
        figures["- of which shader compiles and links (6)"].push_back(got["passes.shaders"]);
        figures["noise.png load and allocate"].push_back(got["image"]);
        figures["music.mp3 load (decode) and play"].push_back(got["sound"]);
        figures["- of which opening the sound device"].push_back(got["sound.device"]);
        figures["- of which handing the samples to it (alBufferData)"].push_back(got["sound.buffer"]);
        figures["music.mp3 decoded alone (after the run)"].push_back(got["decode.alone"]);
        figures["decoded MB"].push_back(got["decoded.bytes"] / 1048576.0);
        figures["first frame: update"].push_back(got["frame1.update"]);
        figures["first frame: draw"].push_back(got["frame1.draw"]);
        figures["total: process start to first frame shown"].push_back(got["frame1.shown"] - start);
        figures["rss.window"].push_back(got["rss.window"]);
        figures["rss.passes"].push_back(got["rss.passes"]);
        figures["rss.sound"].push_back(got["rss.sound"]);
        figures["rss.frames"].push_back(got["rss.frames"]);
        figures["rss.peak"].push_back(got["rss.peak"]);
        figures["rss.anonymous"].push_back(got["rss.anonymous"]);
        figures["rss.files"].push_back(got["rss.files"]);
    }
    // Returns 1 when no run produced a report.
    if (figures.empty()) return 1;

    std::printf("### Start-up to the first frame shown (ms, median of %d runs, min-max)\n\n", runs);
    std::printf("| stage | ms | min-max |\n|---|---:|---:|\n");
    for (const char* stage :
         {"process start to main", "window and GL context (ofSetupOpenGL)", "run call to setup",
          "six passes (allocatePasses)", "- of which framebuffer calls (17 allocations and clears)",
          "- of which shader compiles and links (6)", "noise.png load and allocate", "music.mp3 load (decode) and play",
          "- of which opening the sound device", "- of which handing the samples to it (alBufferData)",
          "music.mp3 decoded alone (after the run)",
          "first frame: update", "first frame: draw", "total: process start to first frame shown"}) {
        std::printf("| %s | %.0f | %s |\n", stage, median(figures[stage]), range(figures[stage]).c_str());
    }

    std::printf("\nThe music decodes to %.1f MB of samples.\n", median(figures["decoded MB"]));
    std::printf("\nGL calls that took 1 ms or more in allocatePasses (ms, median):\n\n| call | ms |\n|---|---:|\n");
    // The map gives the calls in name order. Each median is taken only over the runs in which that
    // call reached 1 ms.
    for (auto& [name, ms] : passCalls) std::printf("| %s | %.0f |\n", name.c_str(), median(ms));

    std::printf("\n### Frame time of the main loop at 1920x1080 (ms, frames 7 to %d of each run, %zu frames)\n\n",
                frames, period.size());
    std::printf("| part | median | min-max |\n|---|---:|---:|\n");
    std::vector<double> rest;
    // The rest of each frame is its period minus its update and draw.
    for (std::size_t i = 0; i < period.size(); ++i) rest.push_back(period[i] - update[i] - draw[i]);
    std::printf("| ofApp::update (the twelve renders) | %.0f | %s |\n", median(update), range(update).c_str());
    std::printf("| ofApp::draw | %.0f | %s |\n", median(draw), range(draw).c_str());
    std::printf("| the rest of the loop (clear, timer, swap, events) | %.0f | %s |\n", median(rest), range(rest).c_str());
    std::printf("| whole frame (start to start) | %.0f | %s |\n", median(period), range(period).c_str());

    std::printf("\n### Resident memory (MB, median of %d runs)\n\n", runs);
    std::printf("| when | resident |\n|---|---:|\n");
    std::printf("| window and context made | %.0f |\n", median(figures["rss.window"]));
    std::printf("| passes and image made | %.0f |\n", median(figures["rss.passes"]));
    std::printf("| music loaded | %.0f |\n", median(figures["rss.sound"]));
    std::printf("| after the frames | %.0f (anonymous %.0f, files %.0f) |\n", median(figures["rss.frames"]),
                median(figures["rss.anonymous"]), median(figures["rss.files"]));
    std::printf("| peak (VmHWM) | %.0f |\n", median(figures["rss.peak"]));
    std::printf("\nLargest mappings after the frames (MB, median):\n\n| mapping | resident |\n|---|---:|\n");
    std::vector<std::pair<double, std::string>> largest;
    for (auto& [name, mbs] : mappings) largest.push_back({median(mbs), name});
    // Sorting through reverse iterators gives the largest median first.
    std::sort(largest.rbegin(), largest.rend());
    for (auto& [mb, name] : largest) std::printf("| %s | %.1f |\n", name.c_str(), mb);
    return 0;
}
