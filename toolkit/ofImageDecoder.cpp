#include "ofImageDecoder.h"

#include "ofFile.h"
#include "ofImageDecoderRecords.h"
#include "ofLog.h"
#include "ofProcessorTime.h"

#include <FreeImage.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>

extern char** environ;

namespace records = ofImageDecoderRecords;
using Clock = std::chrono::steady_clock;

namespace {

class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(Descriptor&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        reset(std::exchange(other.fd, -1));
        return *this;
    }
    int get() const { return fd; }
    explicit operator bool() const { return fd >= 0; }
    void reset(int next = -1) {
        if (fd >= 0) {
            close(fd);
        }
        fd = next;
    }

private:
    int fd = -1;
};

// The decoder's descriptors are placed at 0 to 3: those it is handed from must lie above, or
// placing one would close another.
Descriptor aboveTheDecoders(Descriptor fd) {
    if (!fd || fd.get() > records::pixelDescriptor) {
        return fd;
    }
    return Descriptor(fcntl(fd.get(), F_DUPFD_CLOEXEC, records::pixelDescriptor + 1));
}

std::string decoderPath() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return ((error ? std::filesystem::path() : self.parent_path()) / "ofImageDecoder").string();
}

struct Started {
    pid_t pid = -1;
    Descriptor records;
};

Started start(const std::string& path, int largestSide, Descriptor picture, const Descriptor& pixels) {
    int ends[2] = {-1, -1};
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return {};
    }
    Descriptor reading = aboveTheDecoders(Descriptor(ends[0]));
    Descriptor writing = aboveTheDecoders(Descriptor(ends[1]));
    picture = aboveTheDecoders(std::move(picture));
    Descriptor shared(pixels ? fcntl(pixels.get(), F_DUPFD_CLOEXEC, records::pixelDescriptor + 1) : -1);
    // This end is read without waiting; the decoder's end is a file of its own and still waits.
    const int flags = reading ? fcntl(reading.get(), F_GETFL) : -1;
    if (!reading || !writing || !picture || !shared || flags < 0 ||
        fcntl(reading.get(), F_SETFL, flags | O_NONBLOCK) != 0) {
        return {};
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, picture.get(), records::pictureDescriptor);
    posix_spawn_file_actions_adddup2(&actions, writing.get(), records::recordDescriptor);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, shared.get(), records::pixelDescriptor);
    // Nothing else of this process reaches the decoder, whatever was opened without close-on-exec.
    posix_spawn_file_actions_addclosefrom_np(&actions, records::pixelDescriptor + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    sigfillset(&signals);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const std::string program = decoderPath();
    std::string side = std::to_string(largestSide);
    std::string space = std::to_string(ofImageDecoderLimits::addressSpace(largestSide));
    std::string seconds = std::to_string(ofImageDecoderLimits::cpuSeconds);
    std::string name = path;
    char* arguments[] = {const_cast<char*>(program.c_str()), name.data(), side.data(), space.data(), seconds.data(),
                         nullptr};
    Started started;
    const int failed = posix_spawn(&started.pid, program.c_str(), &actions, &attributes, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0) {
        ofLogError("ofImage", "loadImage(): couldn't start the image decoder \"" + program + "\": " + std::strerror(failed));
        return {};
    }
    started.records = std::move(reading);
    return started;
}

// Takes the decoder's records as they come, passing its messages on.
class RecordReader {
public:
    explicit RecordReader(int fd) : fd(fd) {}

    int descriptor() const { return fd; }

    // Reads what the pipe holds now, without waiting; false once it is closed, or the records
    // make no sense.
    bool readReady() {
        for (;;) {
            const ssize_t got = read(fd, buffer.data() + held, buffer.size() - held);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0 && errno == EAGAIN) {
                return true;
            }
            if (got <= 0) {
                return false;
            }
            held += std::size_t(got);
            take();
            if (broken) {
                return false;
            }
        }
    }

    bool broken = false;
    bool hasPicture = false;
    records::Picture picture{};

private:
    // Passes on the whole records held and keeps the start of the next.
    void take() {
        std::size_t at = 0;
        while (!broken && at < held) {
            const std::size_t length = recordLength(at);
            if (length == 0 || at + length > held) {
                break;
            }
            const unsigned char kind = buffer[at];
            if (kind == records::message) {
                records::Message message;
                std::memcpy(&message, buffer.data() + at + 1, sizeof message);
                const std::string text(reinterpret_cast<const char*>(buffer.data() + at + 1 + sizeof message),
                                       message.length);
                // To whatever handler the image library has in this process.
                FreeImage_OutputMessageProc(message.format, "%s", text.c_str());
                ++messages;
            } else {
                std::memcpy(&picture, buffer.data() + at + 1, sizeof picture);
                hasPicture = true;
            }
            at += length;
        }
        std::memmove(buffer.data(), buffer.data() + at, held - at);
        held -= at;
    }

    // The length of the record at `at`, 0 while it can't be told; a record of no known shape, or
    // one message past the most, breaks the stream.
    std::size_t recordLength(std::size_t at) {
        const unsigned char kind = buffer[at];
        if (kind == records::message) {
            if (held - at < 1 + sizeof(records::Message)) {
                return 0;
            }
            records::Message message;
            std::memcpy(&message, buffer.data() + at + 1, sizeof message);
            if (message.length > records::maxMessageLength || messages >= records::maxMessages) {
                broken = true;
                return 0;
            }
            return 1 + sizeof message + message.length;
        }
        if (kind == records::picture && !hasPicture) {
            return 1 + sizeof(records::Picture);
        }
        broken = true;
        return 0;
    }

    int fd;
    std::array<unsigned char, 4096> buffer{};
    std::size_t held = 0;
    int messages = 0;
};

// True once the decoder has ended; it is left to be reaped.
bool hasEnded(pid_t pid) {
    siginfo_t info{};
    return waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == pid;
}

// Reads the decoder's records until it ends, however long that takes while it has processor
// time: its limit bounds that. A decoder that gains none for a while (stopped, or waiting on
// something that doesn't come), or whose records make no sense, is ended. What holds the pipe
// doesn't matter: the decoder's end is the load's. True when it exited with 0.
bool runToItsEnd(pid_t pid, RecordReader& reader) {
    using namespace std::chrono;
    constexpr auto tick = milliseconds(20);
    bool open = true;
    std::optional<unsigned long long> ticks = ofProcessorTicks(pid);
    Clock::time_point lastGain = Clock::now();
    Clock::time_point lastLook = lastGain;
    auto pause = microseconds(200);
    bool ended = false;
    while (!(ended = hasEnded(pid))) {
        if (open) {
            pollfd ready{reader.descriptor(), POLLIN, 0};
            if (poll(&ready, 1, int(tick.count())) > 0) {
                open = reader.readReady();
                if (reader.broken) {
                    break;
                }
            }
        } else {
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, microseconds(tick));
        }
        const Clock::time_point now = Clock::now();
        if (now - lastLook < tick) {
            continue;
        }
        lastLook = now;
        const std::optional<unsigned long long> nowTicks = ofProcessorTicks(pid);
        if (nowTicks && (!ticks || *nowTicks > *ticks)) {
            ticks = nowTicks;
            lastGain = now;
        } else if (now - lastGain >= seconds(ofImageDecoderLimits::stallSeconds)) {
            break;
        }
    }
    if (ended && open) {
        // What it wrote before it ended.
        reader.readReady();
    }
    if (!ended) {
        kill(pid, SIGKILL);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// An ignored SIGCHLD, which a launcher may hand down across exec, has the kernel reap the decoder
// as it ends, leaving no status to wait for: such a disposition goes back to the default, which
// also ignores the signal.
void keepChildrenToWaitFor() {
    struct sigaction current {};
    if (sigaction(SIGCHLD, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) ||
        current.sa_handler != SIG_IGN) {
        return;
    }
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(SIGCHLD, &fallback, nullptr);
}

bool validType(int type) { return type == OF_IMAGE_GRAYSCALE || type == OF_IMAGE_COLOR || type == OF_IMAGE_COLOR_ALPHA; }

} // namespace

std::optional<ofDecodedImage> ofDecodeImageFile(const std::string& path, int largestSide) {
    // Anything but a regular file is refused without waiting on it.
    off_t fileSize = 0;
    Descriptor picture(ofOpenRegularFile(path, fileSize));
    if (!picture || largestSide < 1) {
        return std::nullopt;
    }
    const Descriptor pixels(memfd_create("ofImage pixels", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!pixels) {
        return std::nullopt;
    }
    keepChildrenToWaitFor();
    Started decoder = start(path, largestSide, std::move(picture), pixels);
    if (decoder.pid < 0) {
        return std::nullopt;
    }
    RecordReader reader(decoder.records.get());
    const bool exited = runToItsEnd(decoder.pid, reader);
    decoder.records.reset();
    const records::Picture& got = reader.picture;
    if (!exited || reader.broken || !reader.hasPicture || got.width < 1 || got.height < 1 || got.width > largestSide ||
        got.height > largestSide || !validType(got.type)) {
        return std::nullopt;
    }
    const std::size_t size = std::size_t(got.width) * std::size_t(got.height) * std::size_t(ofChannelsOf(ofImageType(got.type)));
    // Sealed first, so that whatever else holds the file can't shrink it under the mapping.
    struct stat status {};
    if (fcntl(pixels.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW) != 0 || fstat(pixels.get(), &status) != 0 ||
        std::size_t(status.st_size) != size) {
        return std::nullopt;
    }
    ofDecodedImage image;
    image.pixels = ofPixels::mapped(pixels.get(), size);
    if (image.pixels.empty()) {
        return std::nullopt;
    }
    image.width = got.width;
    image.height = got.height;
    image.type = ofImageType(got.type);
    return image;
}
