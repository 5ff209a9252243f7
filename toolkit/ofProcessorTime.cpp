#include "ofProcessorTime.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

std::optional<unsigned long long> ofProcessorTicks(pid_t process) {
    const std::string path = "/proc/" + std::to_string(process) + "/stat";
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        return std::nullopt;
    }
    char line[1024];
    ssize_t got = 0;
    do {
        got = read(file, line, sizeof line - 1);
    } while (got < 0 && errno == EINTR);
    close(file);
    if (got <= 0) {
        return std::nullopt;
    }
    line[got] = '\0';
    // pid (command) state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt utime
    // stime ...: the command may hold any character, so the fields are counted from its last ')'.
    const char* at = std::strrchr(line, ')');
    if (!at) {
        return std::nullopt;
    }
    ++at;
    for (int field = 0; field < 11; ++field) {
        at = std::strchr(at + 1, ' ');
        if (!at) {
            return std::nullopt;
        }
    }
    char* end = nullptr;
    const unsigned long long user = std::strtoull(at, &end, 10);
    if (end == at || *end != ' ') {
        return std::nullopt;
    }
    const char* next = end;
    const unsigned long long system = std::strtoull(next, &end, 10);
    if (end == next) {
        return std::nullopt;
    }
    return user + system;
}
