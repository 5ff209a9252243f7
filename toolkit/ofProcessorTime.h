#pragma once

#include <sys/types.h>

#include <optional>

// The processor time a process has had so far, user and system, in clock ticks, as the kernel
// shows it in /proc; nothing when that can't be read.
std::optional<unsigned long long> ofProcessorTicks(pid_t process);
