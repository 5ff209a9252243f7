/*
 * Adds one value to an Agreement: counted within when its error meets the tolerance, with the
 * largest error kept.
 */
#include "agreement.h"

#include <algorithm>
#include <cmath>

void accumulate(Agreement& agreement, float actual, float expected, float absolute, float relative) {
    double error = std::fabs(double(actual) - double(expected));
    ++agreement.compared;
    if (error <= double(absolute) + double(relative) * std::fabs(double(expected))) {
        ++agreement.within;
    }
    agreement.worst = std::max(agreement.worst, error);
}
