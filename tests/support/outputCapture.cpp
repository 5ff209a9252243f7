#include "outputCapture.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

int scratchFile() {
    char name[] = "/tmp/zelvane-capture-XXXXXX";
    int fd = mkstemp(name);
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

OutputCapture::OutputCapture() {
    std::fflush(stdout);
    std::fflush(stderr);
    savedOut = dup(1);
    savedErr = dup(2);
    outFile = scratchFile();
    errFile = scratchFile();
    dup2(outFile, 1);
    dup2(errFile, 2);
}

OutputCapture::~OutputCapture() { take(); }

OutputCapture::Text OutputCapture::take() {
    if (savedOut < 0) return {};
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(savedOut, 1);
    dup2(savedErr, 2);
    close(savedOut);
    close(savedErr);
    savedOut = savedErr = -1;
    return {readAll(outFile), readAll(errFile)};
}
