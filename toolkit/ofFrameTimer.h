#pragma once

#include <cstdint>
#include <functional>

// Paces the main loop on absolute deadlines of a fixed period, so that frames do not drift; it sleeps,
// never spins. A frame that ends before its deadline sleeps until it; one that ends after it does not
// sleep. While the loop is less than a period behind, the deadlines stay on the period grid, so a
// short frame can make up for a long one; once it is more than a period behind, the grid starts
// again from the present rather than running a burst of frames without a wait. The first wait after
// the timer starts pacing has no deadline to keep and starts the grid. A rate of 0 or below does not
// pace.
class ofFrameTimer {
public:
    // Nanoseconds on a monotonic clock; a sleep until such a time.
    using Clock = std::function<int64_t()>;
    using SleepUntil = std::function<void(int64_t)>;

    // CLOCK_MONOTONIC and clock_nanosleep with an absolute time.
    ofFrameTimer();
    ofFrameTimer(Clock clock, SleepUntil sleepUntil);

    // A change of rate keeps the grid point the running frame started at; its deadline is one new
    // period after it.
    void setFrameRate(int rate);
    int64_t getPeriodNanos() const { return period; }

    // Called once a frame, when the frame's work is done.
    void waitNext();

private:
    Clock clock;
    SleepUntil sleepUntil;
    int64_t period = 0;
    bool started = false;
    // The grid point at which the running frame began.
    int64_t frameStart = 0;
};
