/*
 * Checks toolkit utilities that need no drawing: the decimal text of integers out to both ends of
 * int, how data file names resolve, the frame timer's period for a given rate, and the clock and
 * mouse before and after the first window. Only the last test opens a window, through
 * ofSetupOpenGL, and it expects the clock and mouse to read zero beforehand, so no window may have
 * been opened earlier in the process.
 */
#include "glContext.h"

#include "ofAppRunner.h"
#include "ofFrameTimer.h"
#include "ofUtils.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

struct ToStringCase {
    int value;
    const char* text;
};

void PrintTo(const ToStringCase& row, std::ostream* os) { *os << row.value; }

class ToStringTest : public ::testing::TestWithParam<ToStringCase> {};

TEST_P(ToStringTest, DecimalDigits) { EXPECT_EQ(ofToString(GetParam().value), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(Values, ToStringTest,
                         ::testing::Values(ToStringCase{0, "0"}, ToStringCase{7, "7"}, ToStringCase{-42, "-42"},
                                           ToStringCase{1920, "1920"}, ToStringCase{INT_MAX, "2147483647"},
                                           ToStringCase{INT_MIN, "-2147483648"}));

// The folder holding the running binary, read from the Linux /proc link so that it does not depend
// on the working directory.
std::filesystem::path executableFolder() { return std::filesystem::read_symlink("/proc/self/exe").parent_path(); }

TEST(DataPath, RelativeNamesResolveInTheDataFolderBesideTheExecutable) {
    // Whatever the working directory is.
    ASSERT_EQ(chdir("/"), 0);
    // With the working directory at the root, a result inside the executable's folder cannot have
    // come from the working directory.
    EXPECT_EQ(ofToDataPath("noise.png"), (executableFolder() / "data" / "noise.png").string());
    EXPECT_EQ(ofToDataPath("sub/music.mp3"), (executableFolder() / "data" / "sub" / "music.mp3").string());
}

TEST(DataPath, AbsoluteNamesStay) { EXPECT_EQ(ofToDataPath("/tmp/noise.png"), "/tmp/noise.png"); }

struct RateCase {
    int rate;
    int64_t period;
};

void PrintTo(const RateCase& row, std::ostream* os) { *os << row.rate; }

class FrameRateTest : public ::testing::TestWithParam<RateCase> {};

TEST_P(FrameRateTest, PeriodInNanoseconds) {
    ofFrameTimer timer;
    timer.setFrameRate(GetParam().rate);
    EXPECT_EQ(timer.getPeriodNanos(), GetParam().period);
}

// The period is one second in nanoseconds divided by the rate, truncated rather than rounded: 60
// gives 16666666, not 16666667. A rate of zero or below gives 0.
INSTANTIATE_TEST_SUITE_P(Rates, FrameRateTest,
                         ::testing::Values(RateCase{60, 16666666}, RateCase{30, 33333333}, RateCase{1, 1000000000},
                                           RateCase{0, 0}, RateCase{-5, 0}));

TEST(ElapsedTimeAndMouse, ZeroBeforeTheFirstWindowThenTheClockRuns) {
    // Before any window exists, the clock reads zero rather than the time since the process
    // started.
    EXPECT_EQ(ofGetElapsedTimeMicros(), 0u);
    EXPECT_EQ(ofGetElapsedTimef(), 0.0f);
    EXPECT_EQ(ofGetMouseX(), 0);
    EXPECT_EQ(ofGetMouseY(), 0);

    ofSetupOpenGL(GLContextTest::windowWidth, GLContextTest::windowHeight, OF_WINDOW);
    ASSERT_NE(ofGetWindowPtr(), nullptr);
    float first = ofGetElapsedTimef();
    uint64_t firstMicros = ofGetElapsedTimeMicros();
    // Spins until the microsecond clock moves, which shows the clock runs once the window exists.
    while (ofGetElapsedTimeMicros() == firstMicros) {
    }
    EXPECT_GT(ofGetElapsedTimeMicros(), firstMicros);
    // The float clock is only required not to go backwards, since it may not yet show the change.
    EXPECT_GE(ofGetElapsedTimef(), first);
    EXPECT_EQ(ofGetMouseX(), 0) << "no mouse event yet";
    EXPECT_EQ(ofGetMouseY(), 0);
}

} // namespace
