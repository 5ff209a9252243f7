#include "ofFrameTimer.h"

#include <cerrno>
#include <ctime>

namespace {

int64_t nowNanos() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

} // namespace

void ofFrameTimer::setFrameRate(int rate) {
    period = rate > 0 ? 1000000000 / rate : 0;
    deadline = 0;
}

void ofFrameTimer::waitNext() {
    if (period <= 0) {
        return;
    }
    int64_t now = nowNanos();
    if (deadline == 0 || now - deadline > period) {
        deadline = now;
    }
    deadline += period;
    timespec until{time_t(deadline / 1000000000), long(deadline % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}
