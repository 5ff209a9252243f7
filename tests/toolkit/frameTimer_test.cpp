// The frame timer on a clock that the test moves: each frame's work advances it, and the sleep
// records the deadline it is asked for and wakes there (late by the row's wake-up latency).

#include "ofFrameTimer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

namespace {

constexpr int64_t ms = 1000000;          // nanoseconds
constexpr int64_t period = 16666666;     // 60 frames per second
constexpr int64_t period30 = 33333333;   // 30
constexpr int64_t origin = 5000 * ms;    // any moment of a running clock

struct Frame {
    std::optional<int> rate; // set before the frame's work
    int64_t work;
    std::vector<int64_t> sleeps; // deadlines asked for after the work, since the origin
};

Frame frame(int64_t work, std::vector<int64_t> sleeps) { return {std::nullopt, work, std::move(sleeps)}; }
Frame frameAtRate(int rate, int64_t work, std::vector<int64_t> sleeps) { return {rate, work, std::move(sleeps)}; }

struct TimerCase {
    const char* name;
    int rate;
    int64_t wakeLatency;
    std::vector<Frame> frames;
};

void PrintTo(const TimerCase& row, std::ostream* os) { *os << row.name; }

class FrameTimerTest : public ::testing::TestWithParam<TimerCase> {};

TEST_P(FrameTimerTest, SleepsAskedFor) {
    const TimerCase& row = GetParam();
    int64_t now = origin;
    std::vector<int64_t> asked;
    ofFrameTimer timer([&now] { return now; },
                       [&](int64_t deadline) {
                           asked.push_back(deadline - origin);
                           if (deadline > now) now = deadline + row.wakeLatency;
                       });
    timer.setFrameRate(row.rate);
    std::vector<std::vector<int64_t>> expected;
    std::vector<std::vector<int64_t>> seen;
    for (const Frame& f : row.frames) {
        if (f.rate) timer.setFrameRate(*f.rate);
        now += f.work;
        asked.clear();
        timer.waitNext();
        seen.push_back(asked);
        expected.push_back(f.sleeps);
    }
    EXPECT_EQ(seen, expected) << "deadlines asked for, frame by frame, in ns since the origin";
}

// The first frame starts the grid at its end (5 ms); from then on deadlines lie at 5 ms + k periods.
INSTANTIATE_TEST_SUITE_P(
    Frames, FrameTimerTest,
    ::testing::Values(
        TimerCase{"FirstFrameDoesNotSleep", 60, 0, {frame(5 * ms, {})}},
        TimerCase{"OnTimeSleepsUntilTheDeadline",
                  60,
                  0,
                  {frame(5 * ms, {}), frame(5 * ms, {5 * ms + period}), frame(5 * ms, {5 * ms + 2 * period}),
                   frame(16 * ms, {5 * ms + 3 * period})}},
        TimerCase{"LateWakeUpsDoNotDrift",
                  60,
                  ms / 5,
                  {frame(5 * ms, {}), frame(5 * ms, {5 * ms + period}), frame(5 * ms, {5 * ms + 2 * period}),
                   frame(5 * ms, {5 * ms + 3 * period})}},
        // 25 ms of work from 5 ms + 1 period ends 8.3 ms after the deadline at 5 ms + 2 periods.
        TimerCase{"LateByAFractionKeepsTheGrid",
                  60,
                  0,
                  {frame(5 * ms, {}), frame(5 * ms, {5 * ms + period}), frame(25 * ms, {}),
                   frame(5 * ms, {5 * ms + 3 * period}), frame(5 * ms, {5 * ms + 4 * period})}},
        // 10 and 20 ms in turn: every long frame ends late and the short one after it catches up.
        TimerCase{"AlternatingFramesHoldTheRate",
                  60,
                  0,
                  {frame(10 * ms, {}), frame(10 * ms, {10 * ms + period}), frame(20 * ms, {}),
                   frame(10 * ms, {10 * ms + 3 * period}), frame(20 * ms, {}),
                   frame(10 * ms, {10 * ms + 5 * period})}},
        // Around the boundary: ending a millisecond less than a period after the deadline keeps the
        // grid (the next frame sleeps to 5 ms + 2 periods); a millisecond more starts a new one.
        TimerCase{"LateByJustUnderAPeriodKeepsTheGrid",
                  60,
                  0,
                  {frame(5 * ms, {}), frame(2 * period - ms, {}), frame(ms / 2, {5 * ms + 2 * period})}},
        TimerCase{"LateByJustOverAPeriodRestartsTheGrid",
                  60,
                  0,
                  {frame(5 * ms, {}), frame(2 * period + ms, {}), frame(ms / 2, {6 * ms + 3 * period})}},
        // 60 ms of work from 5 ms + 1 period ends at 81.7 ms, 43 ms after its deadline: a new grid.
        TimerCase{"LateBySeveralPeriodsRestartsTheGrid",
                  60,
                  0,
                  {frame(5 * ms, {}), frame(5 * ms, {5 * ms + period}), frame(60 * ms, {}),
                   frame(5 * ms, {65 * ms + 2 * period}), frame(5 * ms, {65 * ms + 3 * period})}},
        TimerCase{"RateZeroDoesNotPace", 0, 0, {frame(5 * ms, {}), frame(5 * ms, {}), frame(40 * ms, {})}},
        TimerCase{"NegativeRateDoesNotPace", -5, 0, {frame(5 * ms, {}), frame(5 * ms, {})}},
        // From 60 to 30 frames per second: the running frame's deadline is one new period after the
        // grid point it began at.
        TimerCase{"ChangeOfRateKeepsTheGridPoint",
                  60,
                  0,
                  {frame(5 * ms, {}), frame(5 * ms, {5 * ms + period}),
                   frameAtRate(30, 5 * ms, {5 * ms + period + period30}),
                   frame(5 * ms, {5 * ms + period + 2 * period30})}},
        // Pacing switched off and on again starts afresh: the first frame at the new rate starts the grid.
        TimerCase{"PacingResumedStartsAfresh",
                  60,
                  0,
                  {frame(5 * ms, {}), frameAtRate(0, 5 * ms, {}), frameAtRate(60, 5 * ms, {}),
                   frame(5 * ms, {15 * ms + period})}}),
    [](const ::testing::TestParamInfo<TimerCase>& info) { return info.param.name; });

} // namespace
