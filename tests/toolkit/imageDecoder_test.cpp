/*
 * Tests the image loader's out-of-process decoder. A load runs on this thread, which holds the GL
 * context, while a watcher thread scans /proc for a child named ofImageDecoder and then inspects
 * or signals it. A temporary folder made once per suite holds an 8000 by 8000 PNG that every
 * decoder-watching case loads. Other cases run helper programs through runProgram, or spawn the
 * decoder directly with the descriptor layout the loader hands it (picture on 0, record pipe on 1,
 * /dev/null on 2, a memfd on 3) and read how it exits. The sandbox cases run a helper that makes
 * one call inside the decoder's sandbox and expect either a normal exit or death by SIGSYS.
 */
#include "childProcess.h"
#include "fixtureFiles.h"
#include "glContext.h"
#include "tempFolder.h"

#include "ofImage.h"
#include "ofImageDecoder.h"
#include "imageDecoder/pictureFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>

// posix_spawn in runDecoder passes this process's environment through it to the decoder.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The single line the loader writes to stderr on any failed load; the tests compare captured
// output against it whole.
std::string errorLine(const std::string& name) {
    return "[error] ofImage: loadImage(): couldn't load image from \"" + name + "\"\n";
}

// The decoder process this one started, 0 while there is none.
pid_t decoderProcess() {
    // Every /proc entry is read, so the cost grows with the number of processes; a match needs
    // both this process as parent and the command name.
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        // Skips entries such as "self" or "meminfo" that are not processes.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // pid (command) state parent ...
        const std::size_t close = line.rfind(')');
        const std::size_t open = line.find('(');
        // A process that ended between listing and reading leaves an empty line, which is skipped
        // here.
        if (close == std::string::npos || open == std::string::npos) continue;
        // close + 2 steps over ") ", so "1234 (ofImageDecoder) S 987 ..." streams state 'S' and
        // then parent 987.
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == getpid() && line.substr(open + 1, close - open - 1) == "ofImageDecoder") return std::stoi(name);
    }
    return 0;
}

// Runs `load` on this thread (it needs the GL context) while `watch` gets the decoder process as
// soon as it runs; watch is not called when no decoder is seen.
void whileDecoding(const std::function<void()>& load, const std::function<void(pid_t)>& watch) {
    // Atomic because the watcher reads it while this thread sets it.
    std::atomic<bool> done = false;
    // The watcher returns after its first call to watch, so watch runs at most once per load.
    std::thread watcher([&] {
        while (!done) {
            if (const pid_t decoder = decoderProcess()) {
                watch(decoder);
                return;
            }
            std::this_thread::sleep_for(1ms);
        }
    });
    load();
    // Stops the watcher if the load ended before any decoder was seen.
    done = true;
    // Joined before returning, so the references load and watch captured are still alive while the
    // watcher uses them.
    watcher.join();
}

// waitpid fails with ECHILD only when this process has no children at all; a running child gives
// 0, and a zombie is reaped and its pid returned, so both make this false.
bool noChildLeft() { return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD; }

class ImageDecoderTest : public testing::Test {
protected:
    // The GL context and the folder last for the whole suite; path() works only between these two
    // hooks.
    static void SetUpTestSuite() {
        openGLContext(64, 64);
        temporary = std::make_unique<TempFolder>();
        ofImage starter;
        // Every test that watches the decoder loads this picture.
        ASSERT_TRUE(writeFlatPng(path("slow.png"), 8000, 8000, 90));
    }
    static void TearDownTestSuite() { temporary.reset(); }
    static std::string path(const std::string& name) { return (temporary->root() / name).string(); }

    // Shared by this fixture and the parameterized fixtures derived from it.
    static std::unique_ptr<TempFolder> temporary;
};

std::unique_ptr<TempFolder> ImageDecoderTest::temporary;

// What a process was handed: where each of its descriptors leads, and its limits, as the kernel
// shows them.
struct Handed {
    // Descriptor number mapped to the kernel's link target for it, such as a file path or
    // "pipe:[...]".
    std::map<int, std::string> descriptors;
    std::string limits;
    std::string status;  // /proc/PID/status once it is in its sandbox
};

// Declared ahead because handedTo polls with it.
std::string limitLine(const Handed& handed, const std::string& name);

Handed handedTo(pid_t process) {
    Handed handed;
    const fs::path folder = "/proc/" + std::to_string(process);
    // It sets its limits as it starts: wait until they are there.
    for (int tries = 0; tries < 2000; ++tries) {
        std::ifstream in(folder / "limits");
        std::ostringstream text;
        text << in.rdbuf();
        handed.limits = text.str();
        if (limitLine(handed, "Max cpu time") != "unlimited unlimited") break;
        std::this_thread::sleep_for(1ms);
    }
    // Then it enters its sandbox.
    for (int tries = 0; tries < 2000; ++tries) {
        std::ifstream in(folder / "status");
        std::ostringstream text;
        text << in.rdbuf();
        handed.status = text.str();
        if (handed.status.find("\nSeccomp:\t2\n") != std::string::npos) break;
        std::this_thread::sleep_for(1ms);
    }
    // The error code keeps a decoder that has already exited from throwing here; the map is then
    // simply left partial or empty.
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder / "fd", error)) {
        handed.descriptors[std::stoi(entry.path().filename())] = fs::read_symlink(entry.path(), error).string();
    }
    return handed;
}

// Returns the soft and hard columns of the named row joined by one space, dropping the units; "Max
// core file size 0 0 bytes" gives "0 0". Empty when no row starts with the name.
std::string limitLine(const Handed& handed, const std::string& name) {
    std::istringstream lines(handed.limits);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(name, 0) == 0) {
            std::istringstream fields(line.substr(name.size()));
            std::string soft, hard;
            fields >> soft >> hard;
            return soft + " " + hard;
        }
    }
    return "";
}

TEST_F(ImageDecoderTest, TheDecoderHasItsOwnDescriptorsOnlyAndItsLimits) {
    // Open without close-on-exec, as a library might: it must not reach the decoder.
    const int stray = open("/dev/zero", O_RDONLY);
    ASSERT_GE(stray, 0);
    Handed handed;
    bool seen = false;
    ofImage image;
    bool loaded = false;
    whileDecoding([&] { loaded = image.loadImage(path("slow.png")); },
                  [&](pid_t decoder) {
                      handed = handedTo(decoder);
                      seen = true;
                  });
    close(stray);
    ASSERT_TRUE(seen) << "no decoder process was seen";
    EXPECT_TRUE(loaded);
    EXPECT_EQ(image.getWidth(), 8000);
    EXPECT_TRUE(noChildLeft());

    // Exactly four: the picture on 0, the record pipe on 1, /dev/null on 2 and the pixel memfd on
    // 3.
    ASSERT_EQ(handed.descriptors.size(), 4u);
    EXPECT_EQ(handed.descriptors[0], path("slow.png"));
    EXPECT_EQ(handed.descriptors[1].rfind("pipe:", 0), 0u) << handed.descriptors[1];
    EXPECT_EQ(handed.descriptors[2], "/dev/null");
    EXPECT_EQ(handed.descriptors[3].rfind("/memfd:", 0), 0u) << handed.descriptors[3];

    const std::string cpu = std::to_string(ofImageDecoderLimits::cpuSeconds);
    // The hard limit is one second above the soft, so the kernel sends SIGXCPU at the soft limit
    // before ending the process at the hard one.
    EXPECT_EQ(limitLine(handed, "Max cpu time"), cpu + " " + std::to_string(ofImageDecoderLimits::cpuSeconds + 1));
    EXPECT_EQ(limitLine(handed, "Max core file size"), "0 0");
    // Filtered system calls, and no privileges to gain.
    EXPECT_NE(handed.status.find("\nSeccomp:\t2\n"), std::string::npos) << handed.status;
    EXPECT_NE(handed.status.find("\nNoNewPrivs:\t1\n"), std::string::npos) << handed.status;
#if !defined(__SANITIZE_ADDRESS__)
    GLint largest = 0;
    glGetIntegerv(GL_MAX_RECTANGLE_TEXTURE_SIZE, &largest);
    // The expected value is computed from this context's largest rectangle texture size.
    const std::string space = std::to_string(ofImageDecoderLimits::addressSpace(largest));
    EXPECT_EQ(limitLine(handed, "Max address space"), space + " " + space);
#endif
}

// However the decoder ends before it is done, the load fails with its one line, the image stays
// empty and the decoder is reaped; one that stops is ended once it has gained no processor time
// for a while.
struct DecoderEnd {
    const char* label;
    int signal;
};

void PrintTo(const DecoderEnd& row, std::ostream* out) { *out << row.label; }

class DecoderEndTest : public ImageDecoderTest, public testing::WithParamInterface<DecoderEnd> {};

TEST_P(DecoderEndTest, IsAFailedLoadAndTheDecoderIsReaped) {
    const DecoderEnd& row = GetParam();
    ofImage image;
    // Starts true, so the later check shows that loadImage itself returned false.
    bool loaded = true;
    bool seen = false;
    // Both streams are captured so the loader's single error line can be compared whole and stdout
    // shown empty.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const auto start = std::chrono::steady_clock::now();
    whileDecoding([&] { loaded = image.loadImage(path("slow.png")); },
                  [&](pid_t decoder) {
                      seen = true;
                      // The watcher sends the row's signal as soon as the decoder is found.
                      kill(decoder, row.signal);
                  });
    const auto took = std::chrono::steady_clock::now() - start;
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(seen) << "no decoder process was seen";
    EXPECT_FALSE(loaded);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, errorLine(path("slow.png")));
    EXPECT_FALSE(image.isAllocated());
    EXPECT_TRUE(noChildLeft());
    // A stopped decoder gains no processor time, so only the loader's stall wait ends it; the
    // window allows up to 25 seconds past stallSeconds.
    if (row.signal == SIGSTOP) {
        // Ended once it has had no processor time for the while allowed, not long after.
        EXPECT_GE(took, std::chrono::seconds(ofImageDecoderLimits::stallSeconds));
        EXPECT_LT(took, std::chrono::seconds(ofImageDecoderLimits::stallSeconds + 25));
    }
}

// Each label becomes the instance name.
INSTANTIATE_TEST_SUITE_P(Signals, DecoderEndTest,
                         testing::Values(DecoderEnd{"crashes", SIGSEGV}, DecoderEnd{"is_killed", SIGKILL},
                                         DecoderEnd{"ends_by_its_processor_time_limit", SIGXCPU},
                                         DecoderEnd{"stops", SIGSTOP}),
                         [](const testing::TestParamInfo<DecoderEnd>& info) { return std::string(info.param.label); });

// A program without the decoder beside it says so, then fails the load with its line.
TEST_F(ImageDecoderTest, WithoutTheDecoderTheLoadFailsWithTheReason) {
    // The folder holds only the program, so nothing named ofImageDecoder lies beside it.
    const fs::path alone = temporary->root() / "alone";
    fs::create_directories(alone);
    fs::copy_file(fs::path(ZELVANE_BIN_DIR) / "imageUnderLimit", alone / "imageUnderLimit");
    // The program itself exits with 0 and reports "not loaded" on stdout.
    const ChildProcess::Result result = runProgram({(alone / "imageUnderLimit").string(), path("slow.png"), "3000"});
    ASSERT_TRUE(result.exited) << "ended by signal " << result.signal << "\n" << result.err;
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "[error] ofImage: loadImage(): couldn't start the image decoder \"" +
                              (alone / "ofImageDecoder").string() + "\": No such file or directory\n" +
                              errorLine(path("slow.png")));
    EXPECT_EQ(result.out, "[notice] imageUnderLimit: not loaded\n");
}

// An ignored SIGCHLD, as some launchers hand down, would have the kernel reap the decoder before
// its status is read.
TEST_F(ImageDecoderTest, LoadsWhenSIGCHLDIsIgnored) {
    // Small enough that the load is quick.
    ASSERT_TRUE(writeFlatPng(path("small.png"), 64, 64, 7));
    struct sigaction ignored {};
    ignored.sa_handler = SIG_IGN;
    struct sigaction before {};
    // The old disposition is kept so it can be restored right after the load, before the checks,
    // which leaves later tests unaffected.
    ASSERT_EQ(sigaction(SIGCHLD, &ignored, &before), 0);
    ofImage image;
    const bool loaded = image.loadImage(path("small.png"));
    sigaction(SIGCHLD, &before, nullptr);
    EXPECT_TRUE(loaded);
    EXPECT_EQ(image.getWidth(), 64);
    EXPECT_TRUE(noChildLeft());
}

// How the decoder, run by itself as the loader starts it, ended on a picture.
struct DecoderExit {
    bool exited = false;
    int status = -1;
    int signal = 0;
};

// Sets up the descriptors and arguments as the loader would: the picture's file name, 16384 as the
// largest texture side, the address space computed for that side and the processor seconds.
DecoderExit runDecoder(const fs::path& picture) {
    DecoderExit ended;
    int records[2];
    // Both the memfd and the pipe are close-on-exec, so the decoder receives only the copies dup2
    // places on 1 and 3.
    const int pixels = memfd_create("pixels", MFD_CLOEXEC);
    // Failing setup returns the defaults: not exited, status -1.
    if (pipe2(records, O_CLOEXEC) != 0 || pixels < 0) return ended;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, picture.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, records[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pixels, 3);
    const std::string program = fs::path(ZELVANE_BIN_DIR) / "ofImageDecoder";
    const std::string space = std::to_string(ofImageDecoderLimits::addressSpace(16384));
    const std::string seconds = std::to_string(ofImageDecoderLimits::cpuSeconds);
    const std::string name = picture.filename();
    const char* arguments[] = {program.c_str(), name.c_str(), "16384", space.c_str(), seconds.c_str(), nullptr};
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, const_cast<char**>(arguments), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed, or the read loop below would never see end of file
    // after the decoder exits.
    close(records[1]);
    close(pixels);
    char buffer[4096];
    // Records are read and thrown away so the decoder never blocks on a full pipe.
    while (failed == 0 && read(records[0], buffer, sizeof buffer) > 0) {
    }
    close(records[0]);
    int status = 0;
    if (failed != 0 || waitpid(pid, &status, 0) != pid) return ended;
    // An exit gives its code with signal 0; a signal gives its number with status -1.
    ended.exited = WIFEXITED(status);
    ended.status = ended.exited ? WEXITSTATUS(status) : -1;
    ended.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return ended;
}

// Damaged files on which the image library asks past their end without end: the decoder ends
// itself, not at its processor-time limit.
struct PastTheEnd {
    const char* label;
    // Produces the file's bytes when the test runs.
    std::string (*bytes)();
    // The file name given to the decoder; its extension need not match the contents, as with
    // "mng.png".
    const char* name;
};

void PrintTo(const PastTheEnd& row, std::ostream* out) { *out << row.label; }

// Eleven bytes give the first five; ten give the first five as well.
std::string firstHalf(const std::string& bytes) { return bytes.substr(0, bytes.size() / 2); }

class PastTheEndTest : public ImageDecoderTest, public testing::WithParamInterface<PastTheEnd> {};

TEST_P(PastTheEndTest, TheDecoderEndsItself) {
    const PastTheEnd& row = GetParam();
    const fs::path file = path(row.name);
    {
        std::ofstream out(file, std::ios::binary);
        out << row.bytes();
    }
    const DecoderExit ended = runDecoder(file);
    EXPECT_TRUE(ended.exited) << "ended by signal " << ended.signal;
    // The decoder's own exit code for reading past the end, rather than death at its
    // processor-time limit.
    EXPECT_EQ(ended.status, ofPictureFile::readPastTheEnd);
}

INSTANTIATE_TEST_SUITE_P(
    Files, PastTheEndTest,
    testing::Values(PastTheEnd{"mng_signature_alone", [] { return std::string("\x8aMNG\r\n\x1a\n", 8); }, "mng.png"},
                    PastTheEnd{"jng_signature_alone", [] { return std::string("\x8bJNG\r\n\x1a\n", 8); }, "jng.jpg"},
                    PastTheEnd{"sgi_header_of_20000_square", [] { return sgiBytes(20000, 20000, false); }, "sgi.png"},
                    PastTheEnd{"xbm_data_on_its_declaration_line", [] { return xbmBytes(17, 5, true, "", true); },
                               "one-line.png"},
                    PastTheEnd{"xbm_cut_in_half", [] { return firstHalf(xbmBytes(64, 64, true)); }, "cut.xbm"}),
    [](const testing::TestParamInfo<PastTheEnd>& info) { return std::string(info.param.label); });

// A call made inside the decoder's sandbox: those decoding needs go on, any other ends the
// process by SIGSYS.
struct SandboxedCall {
    const char* call;
    bool allowed;
    // Used instead of allowed in AddressSanitizer builds.
    bool allowedUnderSanitizers;  // their runtime reads its own files
};

void PrintTo(const SandboxedCall& row, std::ostream* out) { *out << row.call; }

class SandboxTest : public ImageDecoderTest, public testing::WithParamInterface<SandboxedCall> {};

TEST_P(SandboxTest, OnlyWhatDecodingNeedsIsAllowed) {
    const SandboxedCall& row = GetParam();
    // One file per call in the shared folder, so the rows do not interfere.
    const fs::path file = temporary->root() / (std::string(row.call) + ".txt");
    // Made beforehand so that its survival shows the remove was refused.
    if (std::string(row.call) == "remove_a_file") std::ofstream(file) << "kept\n";
    const ChildProcess::Result result =
        runProgram({(fs::path(ZELVANE_BIN_DIR) / "sandboxedCall").string(), row.call, file.string()});
#if defined(__SANITIZE_ADDRESS__)
    const bool allowed = row.allowed || row.allowedUnderSanitizers;
#else
    const bool allowed = row.allowed;
#endif
    if (allowed) {
        EXPECT_TRUE(result.exited) << "ended by signal " << result.signal;
        EXPECT_EQ(result.status, 0);
        // An allowed call prints "<call> returned ..." and exits with 0.
        EXPECT_EQ(result.out.rfind(std::string(row.call) + " returned ", 0), 0u) << result.out;
    } else {
        // A refused call ends the helper by SIGSYS before it prints anything.
        EXPECT_FALSE(result.exited) << result.out;
        EXPECT_EQ(result.signal, SIGSYS);
        EXPECT_EQ(result.out, "");
    }
    if (std::string(row.call) == "create_a_file") {
        // A refused create must leave no file behind.
        EXPECT_FALSE(fs::exists(file));
    }
    if (std::string(row.call) == "remove_a_file") {
        EXPECT_TRUE(fs::exists(file));
    }
}

// The first four rows are the calls decoding needs; the next two are refused except under
// sanitizers, and the rest are always refused.
INSTANTIATE_TEST_SUITE_P(Calls, SandboxTest,
                         testing::Values(SandboxedCall{"take_memory", true, true},
                                         SandboxedCall{"read_the_picture", true, true},
                                         SandboxedCall{"write_a_record", true, true},
                                         SandboxedCall{"size_and_map_the_pixels", true, true},
                                         SandboxedCall{"open_a_file_to_read", false, true},
                                         SandboxedCall{"read_another_descriptor", false, true},
                                         SandboxedCall{"create_a_file", false, false},
                                         SandboxedCall{"remove_a_file", false, false},
                                         SandboxedCall{"start_a_program", false, false},
                                         SandboxedCall{"fork", false, false},
                                         SandboxedCall{"open_a_socket", false, false},
                                         SandboxedCall{"signal_another_process", false, false},
                                         SandboxedCall{"map_executable_memory", false, false},
                                         SandboxedCall{"write_the_picture", false, false}),
                         [](const testing::TestParamInfo<SandboxedCall>& info) { return std::string(info.param.call); });

} // namespace
