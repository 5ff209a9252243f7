#pragma once

#include <chrono>

// CTest ends a test that runs past ZELVANE_TEST_TIMEOUT seconds (tests/CMakeLists.txt) with no more
// than "Timeout". The waits of one test share that time, less a margin for the work after them,
// from the test's start, so that a wait that runs out ends the test with its own message first.

// What the current test has left for its waits; the whole margin-less time outside a test.
std::chrono::milliseconds testTimeLeft();

// The limit for one wait: its own, or what the test has left when that is less.
std::chrono::milliseconds waitLimit(std::chrono::milliseconds own);
