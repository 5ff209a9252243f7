#pragma once

#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <string>

// Limits the address space to what the process holds now plus `megabytes`, as on a machine short
// of memory; false when that can't be done.
inline bool limitAddressSpace(long long megabytes) {
    // VmSize of /proc/self/status, in kilobytes.
    rlim_t inUse = 0;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmSize:", 0) == 0) inUse = rlim_t(std::strtoull(line.c_str() + 7, nullptr, 10)) * 1024;
    }
    const rlimit limit{inUse + rlim_t(megabytes) * 1024 * 1024, RLIM_INFINITY};
    return inUse != 0 && setrlimit(RLIMIT_AS, &limit) == 0;
}
