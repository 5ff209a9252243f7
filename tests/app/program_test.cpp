// Both builds as a user runs them: on a screen of their own, ended by Escape or the close button.
#include "childProcess.h"
#include "programFolder.h"
#include "waitLimit.h"
#include "xServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Polls every 200 ms until the child owns a window that is also viewable, so a window that exists
// but is not yet shown keeps the loop going. On timeout it records a non-fatal failure with the
// limit in seconds and returns 0, which the callers turn into a fatal assert.
unsigned long waitForViewableWindow(XConnection& x, pid_t pid, std::chrono::seconds own) {
    const std::chrono::milliseconds limit = waitLimit(own);
    // The steady clock is used for the deadline so that changes to the wall clock can neither
    // stretch nor cut the wait.
    auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        unsigned long window = x.findWindow(pid);
        if (window && x.isViewable(window)) {
            return window;
        }
        std::this_thread::sleep_for(200ms);
    }
    ADD_FAILURE() << "no viewable window of process " << pid << " within "
                  << std::chrono::duration<double>(limit).count() << " s";
    return 0;
}

// Mean brightness (0..255) of a region of the screen.
double meanBrightness(const RgbImage& image, int x0, int y0, int x1, int y1) {
    // Averages the three channels of each pixel over the half-open rectangle [x0, x1) × [y0, y1).
    // For example, 0, 0, 1920, 540 is the top half of a 1080-row screen.
    double sum = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            RgbImage::Pixel p = image.at(x, y);
            sum += (p.r + p.g + p.b) / 3.0;
        }
    }
    return sum / (double(x1 - x0) * double(y1 - y0));
}

// Screenshots until the picture has come through the chain: the first frames are still cut off by black.
std::optional<RgbImage> waitForPicture(const std::string& display, std::chrono::seconds own) {
    const std::chrono::milliseconds limit = waitLimit(own);
    auto until = std::chrono::steady_clock::now() + limit;
    std::optional<RgbImage> shot;
    // Each pass takes a fresh screenshot, one second apart. Both halves must average above 8 of
    // 255, so a picture that is still black in either half keeps the wait going until the limit,
    // and then nullopt is returned.
    while (std::chrono::steady_clock::now() < until) {
        shot = captureScreen(display);
        if (shot && meanBrightness(*shot, 0, 0, 1920, 540) > 8 && meanBrightness(*shot, 0, 540, 1920, 1080) > 8) {
            return shot;
        }
        std::this_thread::sleep_for(1s);
    }
    return std::nullopt;
}

// What the sound system played into its wave file: seconds, the loudest sample, and whether the
// file was closed properly (its data size written into the header).
struct Played {
    double seconds = 0;
    double peak = 0;
    bool closed = false;
};

// Reads the whole file and walks its RIFF chunks from byte 12, after the RIFF tag, size and form
// type. A missing, short or non-RIFF file gives the zeroed Played, with closed false.
Played readPlayed(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Played played;
    auto u32 = [&](std::size_t at) {
        uint32_t v = 0;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    auto u16 = [&](std::size_t at) {
        uint16_t v = 0;
        std::memcpy(&v, bytes.data() + at, 2);
        return v;
    };
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0) {
        return played;
    }
    std::size_t at = 12;
    unsigned channels = 0, rate = 0, bits = 0, format = 0;
    // Every chunk starts with an 8-byte header: a four-character id, then a little-endian 32-bit
    // size.
    while (at + 8 <= bytes.size()) {
        std::string id = bytes.substr(at, 4);
        uint32_t size = u32(at + 4);
        if (id == "fmt ") {
            // Offsets count from the chunk header: format at 8, channels at 10, rate at 12, bits
            // per sample at 22.
            format = u16(at + 8);
            if (format == 0xFFFE && size >= 26) {
                format = u16(at + 32);  // the extensible form names its sample format further on
            }
            channels = u16(at + 10);
            rate = u32(at + 12);
            bits = u16(at + 22);
        } else if (id == "data") {
            // The data chunk is taken to run to the end of the file. The file counts as closed
            // only when the header's size matches those bytes exactly.
            std::size_t available = bytes.size() - (at + 8);
            played.closed = size == available;
            std::size_t frameBytes = std::size_t(channels) * (bits / 8);
            if (frameBytes == 0 || rate == 0) {
                return played;
            }
            // Counts whole frames only. For example, 16-bit stereo at 48000 Hz gives 4-byte
            // frames, so 384000 bytes is 96000 frames, which is 2.0 s.
            played.seconds = double(available / frameBytes) / rate;
            // Scans to the end of the file rather than to the size field. Samples in a format
            // other than 16-bit, 8-bit unsigned (centred on 128) or 32-bit float stay 0, so they
            // never raise the peak.
            for (std::size_t i = at + 8; i + bits / 8 <= bytes.size(); i += bits / 8) {
                double sample = 0;
                if (bits == 16) {
                    int16_t v;
                    std::memcpy(&v, bytes.data() + i, 2);
                    sample = v / 32768.0;
                } else if (bits == 32 && format == 3) {
                    float v;
                    std::memcpy(&v, bytes.data() + i, 4);
                    sample = v;
                } else if (bits == 8) {
                    sample = (uint8_t(bytes[i]) - 128) / 128.0;
                }
                played.peak = std::max(played.peak, std::abs(sample));
            }
            return played;
        }
        // Chunks are padded to an even length, so an odd size skips one more byte.
        at += 8 + size + (size & 1);
    }
    return played;
}

struct Build {
    const char* program;
    int screenWidth;
    int screenHeight;
};

class ProgramTest : public ::testing::TestWithParam<Build> {};

// The windowed build is expected at 1920 x 1080 and the full-screen one at the whole screen,
// whatever the --size and -f arguments say.
TEST_P(ProgramTest, ShowsThePictureIgnoresInputAndEndsOnEscape) {
    const Build& run = GetParam();
    XvfbServer screen(run.screenWidth, run.screenHeight);
    ASSERT_TRUE(screen.running());
    ProgramFolder folder(run.program);
    ChildProcess child({folder.executable().string(), "--size", "640x480", "-f"},
                       folder.environment(screen.display()));
    ASSERT_TRUE(child.started());
    // Taken before the window wait, so ran covers the program's whole life, against which the
    // sound's length is bounded.
    auto started = std::chrono::steady_clock::now();
    XConnection x(screen.display());
    unsigned long window = waitForViewableWindow(x, child.processId(), 120s);
    ASSERT_NE(window, 0u) << child.err();

    std::optional<RgbImage> shot = waitForPicture(screen.display(), 180s);
    ASSERT_TRUE(shot) << "the picture did not come through within 180 s (or what the test had left)";
    bool fullScreen = std::string(run.program) == "zelvane";
    ScreenRect where = x.geometry(window);
    if (fullScreen) {
        EXPECT_EQ(where, (ScreenRect{0, 0, run.screenWidth, run.screenHeight}));
    } else {
        EXPECT_EQ(where.width, 1920);
        EXPECT_EQ(where.height, 1080);
    }
    // Only the 2560 x 1440 build has room outside the 1920 x 1080 picture, and that area must be
    // exactly black.
    if (run.screenWidth > 1920) {
        // Nothing is scaled: past the picture the window stays black.
        EXPECT_EQ(meanBrightness(*shot, 1920, 0, run.screenWidth, run.screenHeight), 0);
        EXPECT_EQ(meanBrightness(*shot, 0, 1080, 1920, run.screenHeight), 0);
    }

    // Keys other than Escape and the mouse do nothing.
    EXPECT_TRUE(runProgram({"xdotool", "mousemove", "--window", std::to_string(window), "300", "200", "click", "1"},
                           {{"DISPLAY", screen.display()}})
                    .exited);
    EXPECT_TRUE(sendKey(screen.display(), window, "space"));
    EXPECT_TRUE(sendKey(screen.display(), window, "q"));
    std::this_thread::sleep_for(2s);
    // Two seconds after the click and keys, the child must still own a window.
    EXPECT_NE(x.findWindow(child.processId()), 0u) << "still running";

    EXPECT_TRUE(sendKey(screen.display(), window, "Escape"));
    ChildProcess::Result result = child.wait(120s);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    // Escape must end the child within the limit with status 0 and nothing written to stderr.
    EXPECT_EQ(result.err, "");

    // The music played from the start and stopped with the program, and the sound system closed after.
    double ran = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    Played played = readPlayed(folder.capturedSound());
    EXPECT_TRUE(played.closed);
    EXPECT_GT(played.seconds, 1.0);
    EXPECT_LT(played.seconds, ran + 1.0);
    // The sound must last over a second, be no longer than the run plus one second of slack, and
    // peak above 0.05 of full scale.
    EXPECT_GT(played.peak, 0.05);
}

// The close request alone must end the child cleanly; there is no wait for the picture first.
TEST_P(ProgramTest, EndsOnTheCloseButton) {
    const Build& run = GetParam();
    XvfbServer screen(run.screenWidth, run.screenHeight);
    ASSERT_TRUE(screen.running());
    ProgramFolder folder(run.program);
    ChildProcess child({folder.executable().string()}, folder.environment(screen.display()));
    XConnection x(screen.display());
    unsigned long window = waitForViewableWindow(x, child.processId(), 120s);
    ASSERT_NE(window, 0u) << child.err();
    x.requestClose(window);
    ChildProcess::Result result = child.wait(120s);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
}

INSTANTIATE_TEST_SUITE_P(Builds, ProgramTest,
                         ::testing::Values(Build{"zelvane-windowed", 1920, 1080}, Build{"zelvane", 2560, 1440}),
                         [](const auto& info) {
                             // Test names come from the build: the one named exactly "zelvane" is
                             // FullScreen, and any other is Windowed.
                             return std::string(info.param.program) == "zelvane" ? "FullScreen" : "Windowed";
                         });

} // namespace
