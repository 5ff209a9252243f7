#include "waitLimit.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds testTimeout = std::chrono::seconds(ZELVANE_TEST_TIMEOUT);
// Room for what follows the last wait: comparing pictures, ending child processes, leaving.
constexpr std::chrono::milliseconds margin = 60s;

} // namespace

std::chrono::milliseconds testTimeLeft() {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    if (!test) {
        return testTimeout - margin;
    }
    // The start as GoogleTest took it, in milliseconds since the epoch.
    const auto start = std::chrono::system_clock::time_point(std::chrono::milliseconds(test->result()->start_timestamp()));
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now() - start);
    return std::max(testTimeout - margin - spent, std::chrono::milliseconds(0));
}

std::chrono::milliseconds waitLimit(std::chrono::milliseconds own) { return std::min(own, testTimeLeft()); }
