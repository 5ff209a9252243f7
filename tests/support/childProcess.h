#pragma once

#include "textLines.h"

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

// A program run as a child process, with pipes on its standard input, output and error.
// Waits take a generous time limit, cut to what the test has left (waitLimit), so that a hung child
// fails the test instead of hanging it; a wait that runs out is a test failure that names it.
class ChildProcess {
public:
    enum class Stream { out, err };

    struct Result {
        bool exited = false;   // ended by exit or return from main
        int status = -1;       // exit status when exited
        int signal = 0;        // the signal that ended it otherwise (SIGKILL after a time-out)
        std::string out;
        std::string err;
    };

    // Environment changes: {"NAME", "value"} sets, {"NAME", std::nullopt} removes.
    using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;

    static constexpr std::chrono::seconds defaultLimit{60};

    // Starts argv[0] (a path, or a name looked up in PATH) with the rest as its arguments.
    explicit ChildProcess(const std::vector<std::string>& argv, const Environment& environment = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid > 0; }
    pid_t processId() const { return pid; }

    // Reads until a whole line equal to `line` arrives on the stream; false when the stream
    // ends or the time limit passes first (a failure).
    bool waitForLine(const std::string& line, Stream stream = Stream::out,
                     std::chrono::milliseconds limit = defaultLimit);

    // Writes the text and a newline to its standard input.
    void writeLine(const std::string& line);

    // Closes its standard input, reads both streams to their end and reaps it. A child still
    // running at the limit is killed (a failure).
    Result wait(std::chrono::milliseconds limit = defaultLimit);

    // What arrived so far.
    const std::string& out() const { return outText; }
    const std::string& err() const { return errText; }

private:
    // Reads what is ready on the open streams, waiting at most until `until`; false once both ended.
    bool readSome(std::chrono::steady_clock::time_point until);

    std::string program;
    pid_t pid = -1;
    int inFd = -1;
    int outFd = -1;
    int errFd = -1;
    std::string outText;
    std::string errText;
    std::size_t outScanned = 0;
    std::size_t errScanned = 0;
};

// Runs a program to its end with no input, as ChildProcess::wait gives it.
ChildProcess::Result runProgram(const std::vector<std::string>& argv, const ChildProcess::Environment& environment = {},
                                std::chrono::milliseconds limit = ChildProcess::defaultLimit);
