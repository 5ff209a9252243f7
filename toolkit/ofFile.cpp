/*
 * Opens and reads files only when they are regular files, refusing folders, pipes and devices
 * before any read can block. ofOpenRegularFile does the open and the check; ofReadRegularFile uses
 * it and reads to end of file.
 */
#include "ofFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <utility>

int ofOpenRegularFile(const std::filesystem::path& path, off_t& size) {
    // Without O_NONBLOCK, opening a named pipe waits for a writer.
    const int file = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file < 0) {
        return -1;
    }
    struct stat status {};
    // Once fstat shows a regular file, the non-blocking flag is cleared so later reads block
    // normally; a failure of either fcntl call counts as a failed open and closes the descriptor.
    const int flags = fcntl(file, F_GETFL);
    if (fstat(file, &status) != 0 || !S_ISREG(status.st_mode) || flags < 0 ||
        fcntl(file, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(file);
        return -1;
    }
    size = status.st_size;
    return file;
}

std::optional<std::string> ofReadRegularFile(const std::filesystem::path& path) {
    off_t size = 0;
    const int file = ofOpenRegularFile(path, size);
    if (file < 0) {
        return std::nullopt;
    }
    std::string text;
    char buffer[1 << 16];
    for (;;) {
        // Reads in 64 KiB chunks until read returns 0 at end of file; EINTR is retried, and any
        // other error gives nothing.
        const ssize_t got = read(file, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            close(file);
            return got == 0 ? std::optional<std::string>(std::move(text)) : std::nullopt;
        }
        text.append(buffer, std::size_t(got));
    }
}
