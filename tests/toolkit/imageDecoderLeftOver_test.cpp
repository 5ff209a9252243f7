#include "childProcess.h"
#include "tempFolder.h"
#include "waitLimit.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

// A decoder that leaves a process behind, holding the records' pipe and the pixel file
// (tests/programs/leftOverDecoder.cpp), stands in for the real one beside the program.

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::optional<std::string> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The process's state letter from /proc, 0 when there is no such process.
char processState(pid_t pid) {
    const std::optional<std::string> stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return 0;
    // pid (command) state ...
    const std::size_t close = stat->rfind(')');
    return close != std::string::npos && close + 2 < stat->size() ? (*stat)[close + 2] : 0;
}

bool isLeftOver(pid_t pid) {
    const std::optional<std::string> command = readFile("/proc/" + std::to_string(pid) + "/comm");
    return command && *command == "ofImageDecoder\n";
}

// The process the stand-in leaves behind, found by the pid it writes; killed at destruction,
// whatever the test made of it.
class LeftOver {
public:
    explicit LeftOver(fs::path pidFile) : pidFile(std::move(pidFile)) {}
    ~LeftOver() {
        if (find() > 1 && isLeftOver(pid)) kill(pid, SIGKILL);
    }
    LeftOver(const LeftOver&) = delete;
    LeftOver& operator=(const LeftOver&) = delete;

    // Its pid, 0 while it is not known.
    pid_t find() {
        if (pid == 0) {
            if (const std::optional<std::string> text = readFile(pidFile)) {
                pid = pid_t(std::atol(text->c_str()));
            }
        }
        return pid;
    }

    bool alive() { return find() > 1 && kill(pid, 0) == 0 && processState(pid) != 'Z' && isLeftOver(pid); }

    std::string recordDescriptor() {
        std::error_code error;
        return fs::read_symlink("/proc/" + std::to_string(find()) + "/fd/1", error).string();
    }

private:
    fs::path pidFile;
    pid_t pid = 0;
};

// Its report, once written; nullopt when none came within the limit.
std::optional<std::string> waitForReport(const fs::path& path, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + waitLimit(limit);
    for (;;) {
        if (std::optional<std::string> report = readFile(path)) return report;
        if (std::chrono::steady_clock::now() >= until) return std::nullopt;
        std::this_thread::sleep_for(5ms);
    }
}

struct Sending {
    const char* label;
    const char* sends;  // the picture file's text, which the stand-in acts on
    bool loads;
    bool seals;  // whether the loader comes to seal the pixel file
};

void PrintTo(const Sending& row, std::ostream* out) { *out << row.label; }

class LeftOverDecoderTest : public testing::TestWithParam<Sending> {};

// The load ends with the decoder, while what it left behind still holds the pipe, and the pixel
// file is sealed before it is looked at, so that the left-over can't shrink it under the mapping.
TEST_P(LeftOverDecoderTest, TheLoadEndsWithTheDecoderAndThePixelsCannotShrink) {
    const Sending& row = GetParam();
    TempFolder folder;
    ASSERT_FALSE(folder.root().empty());
    std::error_code error;
    fs::copy_file(fs::path(ZELVANE_BIN_DIR) / "imageUnderLimit", folder.root() / "imageUnderLimit", error);
    ASSERT_FALSE(error) << "imageUnderLimit: " << error.message();
    fs::copy_file(fs::path(ZELVANE_BIN_DIR) / "leftOverDecoder", folder.root() / "ofImageDecoder", error);
    ASSERT_FALSE(error) << "leftOverDecoder: " << error.message();
    const std::string picture = folder.path("picture.png");
    folder.write("picture.png", row.sends);
    LeftOver leftOver(picture + ".left-over.pid");

    const ChildProcess::Result result = runProgram({folder.path("imageUnderLimit"), picture, "3000"}, {}, 60s);

    // Looked at before anything else: the left-over must still be there, holding the pipe.
    const bool alive = leftOver.alive();
    const std::string holds = leftOver.recordDescriptor();
    ASSERT_TRUE(result.exited) << "ended by signal " << result.signal << "\n" << result.err;
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    ASSERT_GT(leftOver.find(), 1) << "the stand-in wrote no pid";
    EXPECT_TRUE(alive) << "the left-over process " << leftOver.find() << " ended before the load did";
    EXPECT_EQ(holds.rfind("pipe:", 0), 0u) << holds;
    if (row.loads) {
        EXPECT_EQ(result.out, "[notice] imageUnderLimit: loaded 4x2\n");
        EXPECT_EQ(result.err, "");
    } else {
        EXPECT_EQ(result.out, "[notice] imageUnderLimit: not loaded\n");
        EXPECT_EQ(result.err, "[error] ofImage: loadImage(): couldn't load image from \"" + picture + "\"\n");
    }

    if (row.seals) {
        const std::optional<std::string> report = waitForReport(picture + ".left-over", 40s);
        ASSERT_TRUE(report) << "the left-over wrote no report";
        EXPECT_EQ(*report, std::to_string(leftOver.find()) + " sealed refused\n");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sends, LeftOverDecoderTest,
    testing::Values(Sending{"a_picture", "picture", true, true},
                    Sending{"a_size_the_pixels_do_not_have", "wrong size", false, true},
                    Sending{"no_picture", "no picture", false, false}),
    [](const testing::TestParamInfo<Sending>& info) { return std::string(info.param.label); });

} // namespace
