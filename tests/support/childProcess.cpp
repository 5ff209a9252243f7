/*
 * Runs a program as a child process with pipes on its standard input, output and error, collecting
 * its output for tests. The constructor spawns it with a changed copy of the environment.
 * waitForLine and wait pull output through readSome, which polls both pipes up to a deadline and
 * appends what it reads to outText and errText. wait closes the input, drains output until both
 * pipes close or the limit passes, then reaps the child, killing it if it still runs; the
 * destructor kills and reaps a child never waited for.
 */
#include "childProcess.h"

#include "waitLimit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Copies environ minus every entry whose name is in changes, then appends name=value for changes
// that have a value. A change without a value therefore removes that variable.
std::vector<std::string> changedEnvironment(const ChildProcess::Environment& changes) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry; ++entry) {
        std::string text = *entry;
        std::string name = text.substr(0, text.find('='));
        bool changed = std::any_of(changes.begin(), changes.end(), [&](const auto& c) { return c.first == name; });
        if (!changed) result.push_back(text);
    }
    for (const auto& [name, value] : changes) {
        if (value) result.push_back(name + "=" + *value);
    }
    return result;
}

// The pointers point into the strings' buffers, so the strings must outlive them and not be
// resized. The trailing null ends the array, as spawn needs.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (std::string& s : strings) result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

// Setting -1 makes repeated calls harmless and lets readSome and waitForLine see the stream as
// closed.
void closeFd(int& fd) {
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

// Whether a complete line equal to `line` lies in text past `scanned`; moves `scanned` past whole lines.
bool scanForLine(const std::string& text, std::size_t& scanned, const std::string& line) {
    // An unfinished last line is not consumed: text "ab\ncd" from 0 checks "ab", moves scanned to
    // 3, then finds no newline and returns false with scanned still 3, so "cd" is checked again
    // once its newline arrives.
    for (;;) {
        std::size_t end = text.find('\n', scanned);
        if (end == std::string::npos) return false;
        bool found = text.compare(scanned, end - scanned, line) == 0;
        scanned = end + 1;
        if (found) return true;
    }
}

double seconds(std::chrono::milliseconds time) { return std::chrono::duration<double>(time).count(); }

} // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const Environment& environment)
    : program(argv.empty() ? "" : argv[0]) {
    // A child that ends early must not take the test down with a SIGPIPE on its input.
    std::signal(SIGPIPE, SIG_IGN);
    // Close-on-exec keeps every pipe end out of the child except those duplicated onto 0, 1 and 2,
    // since dup2 clears the flag on the copy.
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<std::string> args = argv;
    std::vector<std::string> env = changedEnvironment(environment);
    std::vector<char*> argPointers = pointers(args);
    std::vector<char*> envPointers = pointers(env);
    // posix_spawnp searches PATH. On failure pid stays -1; the pipes remain, and reads see end of
    // file at once because the parent closes the write ends below.
    if (posix_spawnp(&pid, args[0].c_str(), &actions, nullptr, argPointers.data(), envPointers.data()) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    // Closing the parent's copies of the child's ends is what lets reads reach end of file once
    // the child exits.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    inFd = in[1];
    outFd = out[0];
    errFd = err[0];
}

ChildProcess::~ChildProcess() {
    if (pid > 0) {
        // Reaping after the kill leaves no zombie behind.
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    closeFd(inFd);
    closeFd(outFd);
    closeFd(errFd);
}

bool ChildProcess::readSome(Clock::time_point until) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    // False only when both streams are closed, which ends wait's draining loop.
    if (outFd < 0 && errFd < 0) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    // A timeout or poll error still returns true; callers check the deadline themselves. Negative
    // descriptors are ignored by poll.
    if (poll(fds, 2, int(std::max<long long>(left, 0))) <= 0) return true;
    int* streams[2] = {&outFd, &errFd};
    std::string* texts[2] = {&outText, &errText};
    for (int i = 0; i < 2; ++i) {
        if (fds[i].revents == 0) continue;
        char buffer[65536];
        // End of file or a read error closes that stream for good.
        ssize_t count = read(*streams[i], buffer, sizeof buffer);
        if (count > 0) {
            texts[i]->append(buffer, std::size_t(count));
        } else {
            closeFd(*streams[i]);
        }
    }
    return true;
}

bool ChildProcess::waitForLine(const std::string& line, Stream stream, std::chrono::milliseconds limit) {
    const std::string& text = stream == Stream::out ? outText : errText;
    std::size_t& scanned = stream == Stream::out ? outScanned : errScanned;
    const int& fd = stream == Stream::out ? outFd : errFd;
    // The limit as waitLimit returns it is used for both the deadline and the failure message.
    limit = waitLimit(limit);
    Clock::time_point until = Clock::now() + limit;
    for (;;) {
        // Already read text is scanned first, so a line that has arrived is found without waiting.
        if (scanForLine(text, scanned, line)) return true;
        // A closed stream can bring no more text: false without reporting a failure.
        if (fd < 0) return false;
        if (Clock::now() >= until) {
            ADD_FAILURE() << program << ": no line \"" << line << "\" on its standard "
                          << (stream == Stream::out ? "output" : "error") << " within " << seconds(limit) << " s";
            return false;
        }
        readSome(until);
    }
}

void ChildProcess::writeLine(const std::string& line) {
    std::string text = line + "\n";
    // With SIGPIPE ignored, a write after the child closed its input fails instead of killing the
    // test; the input is then closed and later writes are skipped.
    if (inFd >= 0 && write(inFd, text.data(), text.size()) < 0) closeFd(inFd);
}

ChildProcess::Result ChildProcess::wait(std::chrono::milliseconds limit) {
    Result result;
    // Closing the input gives the child end of file on its standard input.
    closeFd(inFd);
    limit = waitLimit(limit);
    Clock::time_point until = Clock::now() + limit;
    while (readSome(until) && Clock::now() < until) {
    }
    if (pid > 0) {
        int status = 0;
        pid_t reaped = 0;
        // Polls every 5 ms until the child is reaped or the deadline passes.
        while ((reaped = waitpid(pid, &status, WNOHANG)) == 0 && Clock::now() < until) {
            usleep(5000);
        }
        if (reaped == 0) {
            // Still running at the limit: a hang.
            ADD_FAILURE() << program << ": still running after " << seconds(limit) << " s of waiting for its end; killed";
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        // Reset so the destructor does not kill or wait again.
        pid = -1;
        result.exited = WIFEXITED(status);
        // status is -1 when the child did not exit normally, and signal is 0 unless a signal ended
        // it.
        result.status = result.exited ? WEXITSTATUS(status) : -1;
        result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    // The output is returned even when no child was spawned.
    result.out = outText;
    result.err = errText;
    return result;
}

ChildProcess::Result runProgram(const std::vector<std::string>& argv, const ChildProcess::Environment& environment,
                                std::chrono::milliseconds limit) {
    ChildProcess child(argv, environment);
    return child.wait(limit);
}
