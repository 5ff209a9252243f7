// Stands in for the image decoder, taking its arguments and descriptors:
//
//   leftOverDecoder NAME LARGEST_SIDE ADDRESS_SPACE CPU_SECONDS
//
// The picture file's text picks what it sends:
//   "picture"     4x2 grey pixels (bytes 0, 1, ... 7) and their picture record
//   "wrong size"  the same record over 7 bytes only
//   "no picture"  the pixels without a record
// It then leaves a child behind that holds the records' pipe and the pixel file, writes that
// child's pid to NAME.left-over.pid, and exits 0.
//
// The child waits, at most 20 s, for the pixel file to be sealed against shrinking, tries to
// shrink it, and writes one line to NAME.left-over:
//   "PID sealed refused" / "PID sealed shrunk" / "PID sealed failed ERRNO"
//   "PID not sealed shrunk" / "PID not sealed failed ERRNO"
// then sleeps for 300 s with the pipe still open.

#include "ofConstants.h"
#include "ofImageDecoderRecords.h"

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace records = ofImageDecoderRecords;

namespace {

bool writeAll(int fd, const void* data, std::size_t size) {
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t wrote = write(fd, at, size);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        at += wrote;
        size -= std::size_t(wrote);
    }
    return true;
}

// Writes the text as the whole file, whole or not at all for a reader.
bool writeFile(const std::string& path, const std::string& text) {
    const std::string partial = path + ".partial";
    const int fd = open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool wrote = writeAll(fd, text.data(), text.size());
    close(fd);
    return wrote && rename(partial.c_str(), path.c_str()) == 0;
}

std::string readMode() {
    char text[64];
    ssize_t got;
    do {
        got = read(records::pictureDescriptor, text, sizeof text);
    } while (got < 0 && errno == EINTR);
    std::string mode(text, got > 0 ? std::size_t(got) : 0);
    while (!mode.empty() && (mode.back() == '\n' || mode.back() == '\r')) mode.pop_back();
    return mode;
}

void stayBehind(const std::string& name) {
    using namespace std::chrono;
    const auto until = steady_clock::now() + seconds(20);
    bool sealed = false;
    while (!sealed && steady_clock::now() < until) {
        const int seals = fcntl(records::pixelDescriptor, F_GET_SEALS);
        sealed = seals >= 0 && (seals & F_SEAL_SHRINK);
        if (!sealed) std::this_thread::sleep_for(milliseconds(1));
    }
    const int shrunk = ftruncate(records::pixelDescriptor, 0);
    const int error = errno;
    std::string line = std::to_string(getpid()) + (sealed ? " sealed " : " not sealed ");
    if (shrunk == 0) {
        line += "shrunk";
    } else if (error == EPERM) {
        line += "refused";
    } else {
        line += "failed " + std::to_string(error);
    }
    writeFile(name + ".left-over", line + "\n");
    std::this_thread::sleep_for(seconds(300));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    const std::string name = argv[1];
    const std::string mode = readMode();

    constexpr records::Picture picture{4, 2, OF_IMAGE_GRAYSCALE};
    const unsigned char pixels[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    const std::size_t size = mode == "wrong size" ? sizeof pixels - 1 : sizeof pixels;
    if (ftruncate(records::pixelDescriptor, off_t(size)) != 0 || !writeAll(records::pixelDescriptor, pixels, size)) {
        return 1;
    }
    if (mode != "no picture") {
        unsigned char record[1 + sizeof picture];
        record[0] = records::picture;
        std::memcpy(record + 1, &picture, sizeof picture);
        if (!writeAll(records::recordDescriptor, record, sizeof record)) return 1;
    }

    const pid_t child = fork();
    if (child < 0) return 1;
    if (child == 0) {
        stayBehind(name);
        _exit(0);
    }
    // Known before this process ends, so that whoever ran it can end the child.
    return writeFile(name + ".left-over.pid", std::to_string(child) + "\n") ? 0 : 1;
}
