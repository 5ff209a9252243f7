/*
 * Redirects file descriptors 1 and 2, or 2 alone, into unnamed temporary files, then puts the
 * saved descriptors back and returns what the files collected.
 */
#include "outputCapture.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

int scratchFile() {
    char name[] = "/tmp/zelvane-capture-XXXXXX";
    int fd = mkstemp(name);
    // Unlinking at once leaves the file reachable only through fd, so it vanishes when closed.
    if (fd >= 0) unlink(name);
    return fd;
}

std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(n));
    close(fd);
    return text;
}

} // namespace

OutputCapture::OutputCapture(Streams streams) {
    // Flushing first sends text still buffered by stdio to the real streams, not into the capture.
    std::fflush(stdout);
    std::fflush(stderr);
    if (streams == Streams::both) {
        savedOut = dup(1);
        outFile = scratchFile();
        dup2(outFile, 1);
    }
    savedErr = dup(2);
    errFile = scratchFile();
    dup2(errFile, 2);
}

OutputCapture::~OutputCapture() { take(); }

OutputCapture::Text OutputCapture::take() {
    // After the first take savedErr is -1, so later calls, the destructor's included, return empty
    // texts.
    if (savedErr < 0) return {};
    std::fflush(stdout);
    std::fflush(stderr);
    Text text;
    if (savedOut >= 0) {
        dup2(savedOut, 1);
        close(savedOut);
        savedOut = -1;
        text.out = readAll(outFile);
    }
    dup2(savedErr, 2);
    close(savedErr);
    savedErr = -1;
    text.err = readAll(errFile);
    return text;
}
