#pragma once

#include <cstddef>

// How closely a render follows its reference over the compared values.
struct Agreement {
    std::size_t compared = 0;
    std::size_t within = 0;
    double worst = 0;
    double fraction() const { return compared ? double(within) / double(compared) : 0.0; }
};

// Counts values with |actual - expected| <= absolute + relative * |expected|.
void accumulate(Agreement& agreement, float actual, float expected, float absolute, float relative);
