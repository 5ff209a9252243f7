#pragma once

#include <cstdint>

// Paces the main loop on absolute deadlines, so that frames do not drift; it sleeps, never spins.
class ofFrameTimer {
public:
    void setFrameRate(int rate);
    int64_t getPeriodNanos() const { return period; }

    // Sleeps until the next deadline. A loop that fell more than a period behind starts afresh.
    void waitNext();

private:
    int64_t period = 0;
    int64_t deadline = 0;
};
