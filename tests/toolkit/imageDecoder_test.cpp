#include "childProcess.h"
#include "fixtureFiles.h"
#include "glContext.h"
#include "tempFolder.h"

#include "ofImage.h"
#include "ofImageDecoder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string errorLine(const std::string& name) {
    return "[error] ofImage: loadImage(): couldn't load image from \"" + name + "\"\n";
}

// The decoder process this one started, 0 while there is none.
pid_t decoderProcess() {
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // pid (command) state parent ...
        const std::size_t close = line.rfind(')');
        const std::size_t open = line.find('(');
        if (close == std::string::npos || open == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == getpid() && line.substr(open + 1, close - open - 1) == "ofImageDecoder") return std::stoi(name);
    }
    return 0;
}

// Runs `load` on this thread (it needs the GL context) while `watch` gets the decoder process as
// soon as it runs; watch is not called when no decoder is seen.
void whileDecoding(const std::function<void()>& load, const std::function<void(pid_t)>& watch) {
    std::atomic<bool> done = false;
    std::thread watcher([&] {
        while (!done) {
            if (const pid_t decoder = decoderProcess()) {
                watch(decoder);
                return;
            }
            std::this_thread::sleep_for(1ms);
        }
    });
    load();
    done = true;
    watcher.join();
}

bool noChildLeft() { return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD; }

class ImageDecoderTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        openGLContext(64, 64);
        temporary = std::make_unique<TempFolder>();
        ofImage starter;
        ASSERT_TRUE(writeFlatPng(path("slow.png"), 8000, 8000, 90));
    }
    static void TearDownTestSuite() { temporary.reset(); }
    static std::string path(const std::string& name) { return (temporary->root() / name).string(); }

    static std::unique_ptr<TempFolder> temporary;
};

std::unique_ptr<TempFolder> ImageDecoderTest::temporary;

// What a process was handed: where each of its descriptors leads, and its limits, as the kernel
// shows them.
struct Handed {
    std::map<int, std::string> descriptors;
    std::string limits;
};

std::string limitLine(const Handed& handed, const std::string& name);

Handed handedTo(pid_t process) {
    Handed handed;
    const fs::path folder = "/proc/" + std::to_string(process);
    // It sets its limits as it starts: wait until they are there.
    for (int tries = 0; tries < 2000; ++tries) {
        std::ifstream in(folder / "limits");
        std::ostringstream text;
        text << in.rdbuf();
        handed.limits = text.str();
        if (limitLine(handed, "Max cpu time") != "unlimited unlimited") break;
        std::this_thread::sleep_for(1ms);
    }
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder / "fd", error)) {
        handed.descriptors[std::stoi(entry.path().filename())] = fs::read_symlink(entry.path(), error).string();
    }
    return handed;
}

std::string limitLine(const Handed& handed, const std::string& name) {
    std::istringstream lines(handed.limits);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(name, 0) == 0) {
            std::istringstream fields(line.substr(name.size()));
            std::string soft, hard;
            fields >> soft >> hard;
            return soft + " " + hard;
        }
    }
    return "";
}

TEST_F(ImageDecoderTest, TheDecoderHasItsOwnDescriptorsOnlyAndItsLimits) {
    // Open without close-on-exec, as a library might: it must not reach the decoder.
    const int stray = open("/dev/zero", O_RDONLY);
    ASSERT_GE(stray, 0);
    Handed handed;
    bool seen = false;
    ofImage image;
    bool loaded = false;
    whileDecoding([&] { loaded = image.loadImage(path("slow.png")); },
                  [&](pid_t decoder) {
                      handed = handedTo(decoder);
                      seen = true;
                  });
    close(stray);
    ASSERT_TRUE(seen) << "no decoder process was seen";
    EXPECT_TRUE(loaded);
    EXPECT_EQ(image.getWidth(), 8000);
    EXPECT_TRUE(noChildLeft());

    ASSERT_EQ(handed.descriptors.size(), 4u);
    EXPECT_EQ(handed.descriptors[0], path("slow.png"));
    EXPECT_EQ(handed.descriptors[1].rfind("pipe:", 0), 0u) << handed.descriptors[1];
    EXPECT_EQ(handed.descriptors[2], "/dev/null");
    EXPECT_EQ(handed.descriptors[3].rfind("/memfd:", 0), 0u) << handed.descriptors[3];

    const std::string cpu = std::to_string(ofImageDecoderLimits::cpuSeconds);
    EXPECT_EQ(limitLine(handed, "Max cpu time"), cpu + " " + std::to_string(ofImageDecoderLimits::cpuSeconds + 1));
    EXPECT_EQ(limitLine(handed, "Max core file size"), "0 0");
#if !defined(__SANITIZE_ADDRESS__)
    GLint largest = 0;
    glGetIntegerv(GL_MAX_RECTANGLE_TEXTURE_SIZE, &largest);
    const std::string space = std::to_string(ofImageDecoderLimits::addressSpace(largest));
    EXPECT_EQ(limitLine(handed, "Max address space"), space + " " + space);
#endif
}

// However the decoder ends before it is done, the load fails with its one line, the image stays
// empty and the decoder is reaped; one that stops is ended once it has gained no processor time
// for a while.
struct DecoderEnd {
    const char* label;
    int signal;
};

void PrintTo(const DecoderEnd& row, std::ostream* out) { *out << row.label; }

class DecoderEndTest : public ImageDecoderTest, public testing::WithParamInterface<DecoderEnd> {};

TEST_P(DecoderEndTest, IsAFailedLoadAndTheDecoderIsReaped) {
    const DecoderEnd& row = GetParam();
    ofImage image;
    bool loaded = true;
    bool seen = false;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const auto start = std::chrono::steady_clock::now();
    whileDecoding([&] { loaded = image.loadImage(path("slow.png")); },
                  [&](pid_t decoder) {
                      seen = true;
                      kill(decoder, row.signal);
                  });
    const auto took = std::chrono::steady_clock::now() - start;
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(seen) << "no decoder process was seen";
    EXPECT_FALSE(loaded);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, errorLine(path("slow.png")));
    EXPECT_FALSE(image.isAllocated());
    EXPECT_TRUE(noChildLeft());
    if (row.signal == SIGSTOP) {
        // Ended once it has had no processor time for the while allowed, not long after.
        EXPECT_GE(took, std::chrono::seconds(ofImageDecoderLimits::stallSeconds));
        EXPECT_LT(took, std::chrono::seconds(ofImageDecoderLimits::stallSeconds + 25));
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, DecoderEndTest,
                         testing::Values(DecoderEnd{"crashes", SIGSEGV}, DecoderEnd{"is_killed", SIGKILL},
                                         DecoderEnd{"ends_by_its_processor_time_limit", SIGXCPU},
                                         DecoderEnd{"stops", SIGSTOP}),
                         [](const testing::TestParamInfo<DecoderEnd>& info) { return std::string(info.param.label); });

// A program without the decoder beside it says so, then fails the load with its line.
TEST_F(ImageDecoderTest, WithoutTheDecoderTheLoadFailsWithTheReason) {
    const fs::path alone = temporary->root() / "alone";
    fs::create_directories(alone);
    fs::copy_file(fs::path(ZELVANE_BIN_DIR) / "imageUnderLimit", alone / "imageUnderLimit");
    const ChildProcess::Result result = runProgram({(alone / "imageUnderLimit").string(), path("slow.png"), "3000"});
    ASSERT_TRUE(result.exited) << "ended by signal " << result.signal << "\n" << result.err;
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "[error] ofImage: loadImage(): couldn't start the image decoder \"" +
                              (alone / "ofImageDecoder").string() + "\": No such file or directory\n" +
                              errorLine(path("slow.png")));
    EXPECT_EQ(result.out, "[notice] imageUnderLimit: not loaded\n");
}

} // namespace
