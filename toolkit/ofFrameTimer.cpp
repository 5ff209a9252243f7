/*
 * Implements frame pacing either with the real monotonic clock and absolute sleeps, or with clock
 * and sleep functions passed in.
 */
#include "ofFrameTimer.h"

#include <cerrno>
#include <ctime>
#include <utility>

namespace {

int64_t monotonicNanos() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void sleepUntilMonotonic(int64_t deadline) {
    // Splits the nanosecond deadline for timespec, so 2500000000 becomes 2 s and 500000000 ns;
    // each retry after EINTR aims at the same absolute deadline, so a signal does not shorten the
    // wait.
    timespec until{time_t(deadline / 1000000000), long(deadline % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

} // namespace

ofFrameTimer::ofFrameTimer() : ofFrameTimer(monotonicNanos, sleepUntilMonotonic) {}

ofFrameTimer::ofFrameTimer(Clock clock, SleepUntil sleepUntil)
    : clock(std::move(clock)), sleepUntil(std::move(sleepUntil)) {}

void ofFrameTimer::setFrameRate(int rate) {
    // Integer division: a rate of 60 gives 16666666 ns. Turning pacing off also clears started, so
    // the first wait after pacing resumes starts a new grid.
    period = rate > 0 ? 1000000000 / rate : 0;
    if (period == 0) {
        started = false;
    }
}

void ofFrameTimer::waitNext() {
    if (period <= 0) {
        return;
    }
    int64_t now = clock();
    if (!started) {
        started = true;
        frameStart = now;
        return;
    }
    // With a period of 10 and frameStart at 100: at now 105 it sleeps until 110; at now 115 it
    // keeps 110 as the start; at now 125 it is more than a period late and restarts at 125.
    int64_t deadline = frameStart + period;
    if (now < deadline) {
        sleepUntil(deadline);
        frameStart = deadline;
    } else if (now - deadline <= period) {
        // Late, but less than a period: the next frame keeps the grid and may catch up.
        frameStart = deadline;
    } else {
        frameStart = now;
    }
}
