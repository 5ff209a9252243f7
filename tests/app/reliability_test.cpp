// The whole program under faults: spoilt data files, no display, no sound device, a driver without
// float framebuffers, broken pass programs, its counters across their wrap-around and its clock
// late in a run. Each run has a private X server, so a screenshot sees nothing but its window.
#include "childProcess.h"
#include "fixtureFiles.h"
#include "mpegFrames.h"
#include "programFolder.h"
#include "waitLimit.h"
#include "xServer.h"

#include "ofSoundDecoder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The first frame that shows the whole chain; with the clock stopped every later frame is the same.
constexpr int settledFrame = 6;
constexpr double pinnedTime = 30;
const std::string shownLine = "[notice] pinnedClock: frame " + std::to_string(settledFrame) + " shown";

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string randomBytes(std::size_t count) {
    std::mt19937 generator(20261215);
    std::string bytes(count, '\0');
    for (char& c : bytes) c = char(generator() & 0xFF);
    return bytes;
}

// A 24-bit BMP of a small gradient: a picture the decoder reads, though not a PNG.
std::string bmpPicture(int width, int height) {
    const int rowBytes = (width * 3 + 3) & ~3;
    const uint32_t pixelBytes = uint32_t(rowBytes * height);
    std::string bytes(54 + pixelBytes, '\0');
    auto put32 = [&](std::size_t at, uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); };
    auto put16 = [&](std::size_t at, uint16_t v) { std::memcpy(bytes.data() + at, &v, 2); };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, uint32_t(bytes.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(width));
    put32(22, uint32_t(height));
    put16(26, 1);
    put16(28, 24);
    put32(34, pixelBytes);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            char* p = bytes.data() + 54 + y * rowBytes + x * 3;
            p[0] = char(x * 4);
            p[1] = char(y * 8);
            p[2] = char(128);
        }
    }
    return bytes;
}

// What the sound system wrote into its wave file so far (16-bit or float samples).
struct CapturedSound {
    double loudest = -1;  // the loudest sample: 0 for silence, negative when the file holds no wave data
    double seconds = 0;   // of sound
};

// No file is silence: a program that opens no sound device writes none.
CapturedSound readCapture(const fs::path& file) {
    std::error_code error;
    if (!fs::exists(file, error) && !error) return {0, 0};
    std::string bytes = readFile(file);
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0) return {};
    unsigned format = 0, bits = 0;
    uint32_t bytesPerSecond = 0;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (bytes.compare(at, 4, "fmt ") == 0 && at + 26 <= bytes.size()) {
            uint16_t tag = 0, sampleBits = 0;
            std::memcpy(&tag, bytes.data() + at + 8, 2);
            std::memcpy(&bytesPerSecond, bytes.data() + at + 16, 4);
            std::memcpy(&sampleBits, bytes.data() + at + 22, 2);
            // An extensible header names the sample format in the first two bytes of its subformat.
            if (tag == 0xFFFE && at + 34 <= bytes.size()) std::memcpy(&tag, bytes.data() + at + 32, 2);
            format = tag;
            bits = sampleBits;
        } else if (bytes.compare(at, 4, "data") == 0) {
            CapturedSound sound{0, 0};
            // The header's size is written at the close; read whatever arrived.
            std::size_t i = at + 8;
            for (; i + bits / 8 <= bytes.size() && bits >= 16; i += bits / 8) {
                if (format == 1 && bits == 16) {
                    int16_t v;
                    std::memcpy(&v, bytes.data() + i, 2);
                    sound.loudest = std::max(sound.loudest, std::abs(v / 32768.0));
                } else if (format == 3 && bits == 32) {
                    float v;
                    std::memcpy(&v, bytes.data() + i, 4);
                    sound.loudest = std::max(sound.loudest, double(std::abs(v)));
                } else {
                    return {};
                }
            }
            if (bytesPerSecond > 0) sound.seconds = double(i - (at + 8)) / bytesPerSecond;
            return sound;
        }
        at += 8 + size + (size & 1);
    }
    return {};
}

// The music stays below this level for its first 1.63 s.
constexpr double musicLevel = 0.05;
// Enough of the capture to tell music from silence: the music starts with the sound device.
constexpr double decidingSeconds = 5;

// Waits until the capture holds a sample above the music's level or decidingSeconds of sound.
// The device opens during start-up, so a capture still missing once the frames run stays missing.
void waitForDecidingSound(const fs::path& file) {
    const std::chrono::milliseconds limit = waitLimit(60s);
    const auto until = std::chrono::steady_clock::now() + limit;
    std::error_code error;
    for (;;) {
        if (!fs::exists(file, error) && !error) return;
        CapturedSound sound = readCapture(file);
        if (sound.loudest > musicLevel || sound.seconds >= decidingSeconds) return;
        if (std::chrono::steady_clock::now() >= until) {
            ADD_FAILURE() << "the captured sound " << file << " held " << sound.seconds << " s, none above "
                          << musicLevel << ", after " << std::chrono::duration<double>(limit).count()
                          << " s of waiting for " << decidingSeconds << " s";
            return;
        }
        std::this_thread::sleep_for(100ms);
    }
}

struct PictureDifference {
    long differing = 0;  // pixels with a channel more than the tolerance apart
    int largest = 0;     // the largest channel difference
};

// Over the picture's own 1920 by 1080 pixels from the top-left corner.
PictureDifference compare(const RgbImage& a, const RgbImage& b, int tolerance) {
    PictureDifference difference;
    for (int y = 0; y < 1080; ++y) {
        for (int x = 0; x < 1920; ++x) {
            RgbImage::Pixel p = a.at(x, y), q = b.at(x, y);
            int d = std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
            difference.largest = std::max(difference.largest, d);
            if (d > tolerance) ++difference.differing;
        }
    }
    return difference;
}

long pixelsUnlike(const RgbImage& image, RgbImage::Pixel colour) {
    long count = 0;
    for (int y = 0; y < 1080; ++y) {
        for (int x = 0; x < 1920; ++x) {
            if (!(image.at(x, y) == colour)) ++count;
        }
    }
    return count;
}

double meanBrightness(const RgbImage& image) {
    double sum = 0;
    for (int y = 0; y < 1080; ++y) {
        for (int x = 0; x < 1920; ++x) {
            RgbImage::Pixel p = image.at(x, y);
            sum += (p.r + p.g + p.b) / 3.0;
        }
    }
    return sum / (1920.0 * 1080.0);
}

std::vector<std::string> linesOf(const std::string& text, const std::string& prefix = "") {
    std::vector<std::string> lines;
    for (std::string& line : splitLines(text)) {
        if (line.rfind(prefix, 0) == 0) lines.push_back(std::move(line));
    }
    return lines;
}

// The environment with each of the changes in place of a setting of the same name.
ChildProcess::Environment changed(ChildProcess::Environment environment, const ChildProcess::Environment& changes) {
    for (const auto& change : changes) {
        auto same = std::find_if(environment.begin(), environment.end(),
                                 [&](const auto& setting) { return setting.first == change.first; });
        if (same != environment.end()) {
            same->second = change.second;
        } else {
            environment.push_back(change);
        }
    }
    return environment;
}

struct PinnedRun {
    bool shown = false;                // the settled frame was reported
    std::optional<RgbImage> picture;  // the screen at that frame
    bool endedOnEscape = false;
    ChildProcess::Result result;
};

// Runs pinnedClock from the folder on a screen of its own until the settled frame, takes the
// screen, calls whileStopped (when given) with the program still stopped there, then ends it with
// Escape (or, with escape false, by a line on its input).
PinnedRun runPinned(const ProgramFolder& folder, std::vector<std::string> arguments,
                    const ChildProcess::Environment& extra = {}, bool escape = true,
                    const std::function<void()>& whileStopped = {}) {
    PinnedRun run;
    XvfbServer screen(1920, 1080);
    if (!screen.running()) return run;
    ChildProcess::Environment environment = changed(folder.environment(screen.display()), extra);
    std::vector<std::string> argv = {folder.executable().string(), "--time", std::to_string(pinnedTime), "--frames",
                                     std::to_string(settledFrame)};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ChildProcess child(argv, environment);
    run.shown = child.waitForLine(shownLine, ChildProcess::Stream::out, 420s);
    if (run.shown) {
        run.picture = captureScreen(screen.display());
        if (whileStopped) whileStopped();
        if (escape) {
            child.writeLine("run");
            XConnection x(screen.display());
            unsigned long window = x.findWindow(child.processId());
            run.endedOnEscape = window != 0 && sendKey(screen.display(), window, "Escape");
        } else {
            child.writeLine("close");
        }
    }
    run.result = child.wait(120s);
    return run;
}

// The picture of the good files at the pinned time. Rendered once per build and kept beside the
// programs (the first test to need it renders it, the others wait for it), since every case
// compares against the same picture.
std::optional<RgbImage> goodPicture() {
    const fs::path bin = ZELVANE_BIN_DIR;
    const fs::path stored = bin / "reliability-good-picture.rgb";
    const std::string lockName = stored.string() + ".lock";
    int lock = open(lockName.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    if (lock < 0) {
        ADD_FAILURE() << "cannot open " << lockName << ": " << std::strerror(errno);
        return std::nullopt;
    }
    // Held by a test while it renders the picture: waited for as long as this test has left.
    const std::chrono::milliseconds limit = testTimeLeft();
    const auto until = std::chrono::steady_clock::now() + limit;
    while (flock(lock, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= until) {
            ADD_FAILURE() << "no turn at " << lockName << " (held while a test renders the good picture) within "
                          << std::chrono::duration<double>(limit).count() << " s: " << std::strerror(errno);
            close(lock);
            return std::nullopt;
        }
        std::this_thread::sleep_for(100ms);
    }
    std::optional<RgbImage> picture;
    std::error_code error;
    if (fs::exists(stored, error) && fs::last_write_time(stored, error) > fs::last_write_time(bin / "pinnedClock", error)) {
        std::string bytes = readFile(stored);
        if (bytes.size() == 1920u * 1080u * 3u) picture = RgbImage{1920, 1080, {bytes.begin(), bytes.end()}};
    }
    if (!picture) {
        ProgramFolder folder("pinnedClock");
        PinnedRun run = runPinned(folder, {}, {}, false);
        if (run.picture && run.result.exited && run.result.status == 0 && run.result.err.empty()) {
            picture = run.picture;
            const fs::path partial = stored.string() + ".partial";
            writeFile(partial, std::string(picture->pixels.begin(), picture->pixels.end()));
            fs::rename(partial, stored, error);
        }
    }
    close(lock);
    return picture;
}

// The same picture as the good files': llvmpipe renders the same frame alike from run to run,
// so the tolerance only has to absorb a stray rounding.
void expectGoodPicture(const std::optional<RgbImage>& picture) {
    ASSERT_TRUE(picture) << "no screenshot";
    std::optional<RgbImage> good = goodPicture();
    ASSERT_TRUE(good) << "the good files gave no clean picture";
    PictureDifference difference = compare(*picture, *good, 2);
    EXPECT_LE(difference.differing, 1920 * 1080 / 1000) << "largest difference " << difference.largest;
    EXPECT_GT(meanBrightness(*picture), 8) << "the good picture is not black";
}

std::string imageLine() { return "[error] ofImage: loadImage(): couldn't load image from \"noise.png\""; }

std::string soundLine(const ProgramFolder& folder) {
    return "[error] ofFmodSoundPlayer: loadSound(): could not load \"" +
           (fs::canonical(folder.data().parent_path()) / "data" / "music.mp3").string() + "\"";
}

// ---------------------------------------------------------------------------------------------
// Data files

struct DataCase {
    const char* name;
    std::function<void(const fs::path& data)> spoil;
    bool imageFails;
    bool soundFails;
};

const fs::path noise = "noise.png";
const fs::path music = "music.mp3";

void truncateToHalf(const fs::path& file) {
    std::string bytes = readFile(file);
    writeFile(file, bytes.substr(0, bytes.size() / 2));
}

// A GIF of one transparent pixel, byte by byte: header, screen, a two-colour table, transparency,
// the image with its two bytes of LZW data, the end.
std::string gifPicture() {
    return std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01\x00\x00\x00\x00,"
                       "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02" "D\x01\x00;",
                       43);
}

// The first seconds of the music as a 16-bit PCM WAV: samples that hold many frame-like patterns.
std::string musicAsWav(const fs::path& mp3, double seconds) {
    std::optional<ofDecodedSound> sound = ofDecodeSoundFile(mp3.string(), std::size_t(1) << 30);
    if (!sound) return "";
    const std::size_t count = std::min(sound->samples.size(), std::size_t(seconds * double(sound->rate)) *
                                                                  std::size_t(sound->channels));
    sound->samples.resize(count);
    return pcmWav(sound->samples, int(sound->rate), sound->channels);
}

void zerosBetweenTheHalves(const fs::path& file) {
    const std::string bytes = readFile(file);
    const std::size_t middle = mpegFrameAt(bytes, bytes.size() / 2).start;
    EXPECT_GT(middle, 0u) << "the music's frames are not where expected";
    writeFile(file, bytes.substr(0, middle) + std::string(4096, '\0') + bytes.substr(middle));
}

const DataCase dataCases[] = {
    {"GoodFiles", [](const fs::path&) {}, false, false},
    {"ImageMissing", [](const fs::path& d) { fs::remove(d / noise); }, true, false},
    {"ImageEmpty", [](const fs::path& d) { writeFile(d / noise, ""); }, true, false},
    {"ImageTruncatedToHalf", [](const fs::path& d) { truncateToHalf(d / noise); }, true, false},
    {"ImageRandomBytes", [](const fs::path& d) { writeFile(d / noise, randomBytes(150000)); }, true, false},
    {"ImageHoldsTheMusic", [](const fs::path& d) { fs::copy_file(d / music, d / noise, fs::copy_options::overwrite_existing); },
     true, false},
    // A picture of another format under the name loads like any picture: no message.
    {"ImageIsABmp", [](const fs::path& d) { writeFile(d / noise, bmpPicture(64, 32)); }, false, false},
    {"ImageIsAFolder", [](const fs::path& d) { fs::remove(d / noise); fs::create_directory(d / noise); }, true, false},
    {"SoundMissing", [](const fs::path& d) { fs::remove(d / music); }, false, true},
    {"SoundEmpty", [](const fs::path& d) { writeFile(d / music, ""); }, false, true},
    // Cut inside its first frame nothing decodes; cut in half, the first half still plays.
    {"SoundTruncatedInsideTheFirstFrame", [](const fs::path& d) { writeFile(d / music, readFile(d / music).substr(0, 50)); },
     false, true},
    {"SoundTruncatedToHalf", [](const fs::path& d) { truncateToHalf(d / music); }, false, false},
    {"SoundRandomBytes", [](const fs::path& d) { writeFile(d / music, randomBytes(300000)); }, false, true},
    {"SoundHoldsTheImage", [](const fs::path& d) { fs::copy_file(d / noise, d / music, fs::copy_options::overwrite_existing); },
     false, true},
    {"SoundIsAFolder", [](const fs::path& d) { fs::remove(d / music); fs::create_directory(d / music); }, false, true},
    {"ImageIsAFifo", [](const fs::path& d) { fs::remove(d / noise); mkfifo((d / noise).c_str(), 0644); }, true, false},
    {"SoundIsAFifo", [](const fs::path& d) { fs::remove(d / music); mkfifo((d / music).c_str(), 0644); }, false, true},
    {"ImageIsAGif", [](const fs::path& d) { writeFile(d / noise, gifPicture()); }, false, false},
    {"ImageIs8000Square", [](const fs::path& d) { writeFlatPng(d / noise, 8000, 8000, 90); }, false, false},
    // 1.2 MB that declare 1.2 GB of pixels, more than any texture holds.
    {"ImageDeclares20000Square", [](const fs::path& d) { writeFlatPng(d / noise, 20000, 20000, 90); }, true, false},
    {"ImageIsASparse100GbFile",
     [](const fs::path& d) { EXPECT_TRUE(writeSparseFile(d / noise, std::uintmax_t(100) << 30)) << "no sparse file here"; },
     true, false},
    {"SoundIsAWav", [](const fs::path& d) { writeFile(d / music, musicAsWav(d / music, 30)); }, false, true},
    // The music plays to where the junk begins, or past junk between its frames.
    {"SoundWithRandomJunkAtTheEnd", [](const fs::path& d) { writeFile(d / music, readFile(d / music) + randomBytes(20000)); },
     false, false},
    {"SoundWithZerosBetweenItsHalves", [](const fs::path& d) { zerosBetweenTheHalves(d / music); }, false, false},
    // A download not filled yet: the music, then zeros to the file's full size.
    {"SoundFollowedBy256MbOfZeros",
     [](const fs::path& d) { fs::resize_file(d / music, fs::file_size(d / music) + (std::uintmax_t(256) << 20)); }, false,
     false},
    {"NoDataFolder", [](const fs::path& d) { fs::remove_all(d); }, true, true},
};

void PrintTo(const DataCase& row, std::ostream* out) { *out << row.name; }

class DataFiles : public ::testing::TestWithParam<DataCase> {};

TEST_P(DataFiles, StartsShowsTheGoodPictureLogsEachBadFileOnceAndEndsOnEscape) {
    const DataCase& row = GetParam();
    ProgramFolder folder("pinnedClock");
    row.spoil(folder.data());
    PinnedRun run = runPinned(folder, {}, {}, true, [&] { waitForDecidingSound(folder.capturedSound()); });
    ASSERT_TRUE(run.shown) << run.result.err;
    EXPECT_TRUE(run.endedOnEscape);
    EXPECT_TRUE(run.result.exited);
    EXPECT_EQ(run.result.status, 0);

    std::vector<std::string> expected;
    if (row.imageFails) expected.push_back(imageLine());
    if (row.soundFails) expected.push_back(soundLine(folder));
    EXPECT_EQ(linesOf(run.result.err), expected);
    EXPECT_EQ(linesOf(run.result.out), linesOf(run.result.out, "[notice] pinnedClock: "));

    // No device is opened without decodable music; the music plays otherwise.
    if (row.soundFails) {
        EXPECT_FALSE(fs::exists(folder.capturedSound())) << "a device was opened with nothing to play";
    } else {
        CapturedSound sound = readCapture(folder.capturedSound());
        EXPECT_GT(sound.loudest, musicLevel) << sound.seconds << " s captured";
    }
    expectGoodPicture(run.picture);
}

INSTANTIATE_TEST_SUITE_P(reliability, DataFiles, ::testing::ValuesIn(dataCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// No display: the toolkit says why and the process ends with a failure status, not by a signal
// (so without a core dump).

struct DisplayCase {
    const char* name;
    std::optional<std::string> display;
    std::string reason;  // GLFW's own words after "X11: "
};

void PrintTo(const DisplayCase& row, std::ostream* out) { *out << row.name; }

class NoDisplay : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(NoDisplay, ExitsWithAFailureStatusAndSaysWhy) {
    const DisplayCase& row = GetParam();
    ProgramFolder folder("zelvane-windowed");
    ChildProcess::Result result =
        runProgram({folder.executable().string()}, changed(folder.environment(""), {{"DISPLAY", row.display}}), 120s);
    EXPECT_TRUE(result.exited) << "ended by signal " << result.signal;
    EXPECT_EQ(result.signal, 0);
    EXPECT_NE(result.status, 0);
    EXPECT_EQ(linesOf(result.err), (std::vector<std::string>{
                                       "[error] ofAppGLFWWindow: GLFW error 65544: X11: " + row.reason,
                                       "[error] ofAppGLFWWindow: couldn't init GLFW",
                                   }));
    EXPECT_EQ(result.out, "");
}

INSTANTIATE_TEST_SUITE_P(reliability, NoDisplay,
                         ::testing::Values(DisplayCase{"Unset", std::nullopt, "The DISPLAY environment variable is missing"},
                                           DisplayCase{"NoServer", ":4093", "Failed to open display :4093"},
                                           DisplayCase{"NotADisplayName", "nowhere", "Failed to open display nowhere"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// No sound device: one line, no sound, the same picture.

struct AudioCase {
    const char* name;
    std::string config;  // the sound library's configuration
    ChildProcess::Environment environment;
};

void PrintTo(const AudioCase& row, std::ostream* out) { *out << row.name; }

class NoSoundDevice : public ::testing::TestWithParam<AudioCase> {};

TEST_P(NoSoundDevice, LogsOneLineAndRunsSilent) {
    const AudioCase& row = GetParam();
    ProgramFolder folder("pinnedClock");
    const fs::path config = folder.root() / "nodevice.conf";
    writeFile(config, row.config);
    ChildProcess::Environment environment = row.environment;
    environment.push_back({"ALSOFT_CONF", config.string()});
    PinnedRun run = runPinned(folder, {}, environment);
    ASSERT_TRUE(run.shown) << run.result.err;
    EXPECT_TRUE(run.endedOnEscape);
    EXPECT_TRUE(run.result.exited);
    EXPECT_EQ(run.result.status, 0);
    EXPECT_EQ(run.result.err, "[error] ofFmodSoundPlayer: no audio device could be opened: running without sound\n");
    EXPECT_FALSE(fs::exists(folder.capturedSound()));
    expectGoodPicture(run.picture);
}

// Nothing to play and nothing to play it on: the music's line alone, as with a device.
TEST(reliability_NoSoundDeviceNorMusic, LogsOnlyTheMusicsLine) {
    ProgramFolder folder("pinnedClock");
    fs::remove(folder.data() / music);
    const fs::path config = folder.root() / "nodevice.conf";
    writeFile(config, "[general]\ndrivers = nosuchbackend\n");
    PinnedRun run = runPinned(folder, {}, {{"ALSOFT_CONF", config.string()}});
    ASSERT_TRUE(run.shown) << run.result.err;
    EXPECT_TRUE(run.endedOnEscape);
    EXPECT_TRUE(run.result.exited);
    EXPECT_EQ(run.result.status, 0);
    EXPECT_EQ(run.result.err, soundLine(folder) + "\n");
    expectGoodPicture(run.picture);
}

INSTANTIATE_TEST_SUITE_P(
    reliability, NoSoundDevice,
    ::testing::Values(AudioCase{"UnknownBackend", "[general]\ndrivers = nosuchbackend\n", {}},
                      AudioCase{"NoSoundServer", "[general]\ndrivers = pulse\n", {{"PULSE_SERVER", "unix:/nonexistent/pulse"}}},
                      // The sound libraries' own reports of the missing device stay off the console, at
                      // their default level and at the level 0 a user may set.
                      AudioCase{"NoDeviceFile", "[general]\ndrivers = oss\n[oss]\ndevice = /nonexistent/dsp\n",
                                {{"ALSOFT_LOGLEVEL", "0"}}},
                      AudioCase{"NoDeviceFileAtTheLibrarysLevel",
                                "[general]\ndrivers = oss\n[oss]\ndevice = /nonexistent/dsp\n", {}},
                      AudioCase{"UnknownAlsaDevice",
                                "[general]\ndrivers = alsa\n[alsa]\ndevice = zelvane-no-such-pcm\n", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// GL faults

// A driver that takes no float textures: every framebuffer of the passes is refused and logged
// once, nothing draws into the window, which stays black, and the frames go on without errors.
TEST(reliability_GLFaults, DriverWithoutFloatTexturesLogsEachRefusedFramebuffer) {
    ProgramFolder folder("pinnedClock");
    PinnedRun run = runPinned(folder, {}, {{"MESA_EXTENSION_OVERRIDE", "-GL_ARB_texture_float"}});
    ASSERT_TRUE(run.shown) << run.result.err;
    EXPECT_TRUE(run.endedOnEscape);
    EXPECT_TRUE(run.result.exited);
    EXPECT_EQ(run.result.status, 0);
    const std::string refused =
        "[error] ofFbo: framebuffer 1920x1080 with internal format 34836 is incomplete: "
        "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT";
    // Twelve in the pairs, five inputs.
    EXPECT_EQ(countLines(run.result.err, refused), 17) << run.result.err;
    // The refused texture's own error stays queued from start-up; no frame adds one.
    std::vector<std::string> others;
    for (const std::string& line : linesOf(run.result.err)) {
        if (line != refused && line != "[error] pinnedClock: GL error 0x0501 before frame 1") others.push_back(line);
    }
    EXPECT_EQ(others, std::vector<std::string>{});
    ASSERT_TRUE(run.picture);
    EXPECT_EQ(pixelsUnlike(*run.picture, {0, 0, 0}), 0);
}

struct BrokenCase {
    const char* pass;
    int brokenPrograms;
};

void PrintTo(const BrokenCase& row, std::ostream* out) { *out << row.pass; }

class BrokenProgram : public ::testing::TestWithParam<BrokenCase> {};

// A pass whose program does not compile draws its quad in the current colour, so a broken last
// pass shows plain white.
TEST_P(BrokenProgram, IsLoggedAndTheWindowShowsPlainWhite) {
    const BrokenCase& row = GetParam();
    ProgramFolder folder("pinnedClock");
    PinnedRun run = runPinned(folder, {"--break", row.pass});
    ASSERT_TRUE(run.shown) << run.result.err;
    EXPECT_TRUE(run.endedOnEscape);
    EXPECT_TRUE(run.result.exited);
    EXPECT_EQ(run.result.status, 0) << run.result.err;
    std::vector<std::string> expected;
    for (int i = 0; i < row.brokenPrograms; ++i) {
        expected.insert(expected.end(), {
                                            "[error] ofShader: setupShaderFromSource(): GL_FRAGMENT_SHADER shader failed to compile",
                                            "[error] ofShader: ofShader: GL_FRAGMENT_SHADER shader reports:",
                                            "[error] ofShader: checkProgramLinkStatus(): program failed to link",
                                            "[error] ofShader: ofShader: program reports:",
                                        });
    }
    // The driver's own report follows each of these lines; only the toolkit's lines are fixed.
    EXPECT_EQ(linesOf(run.result.err, "["), expected) << run.result.err;
    ASSERT_TRUE(run.picture);
    EXPECT_EQ(pixelsUnlike(*run.picture, {255, 255, 255}), 0);
}

INSTANTIATE_TEST_SUITE_P(reliability, BrokenProgram,
                         ::testing::Values(BrokenCase{"frontSide", 1}, BrokenCase{"all", 6}),
                         [](const auto& info) { return std::string(info.param.pass); });

// No GL error after any frame of the real program, nor after its start-up: pinnedClock checks
// the error queue before and after each update and after each draw, and logs what it finds.
TEST(reliability_GLState, NoErrorInAnyFrame) {
    ProgramFolder folder("pinnedClock");
    PinnedRun run = runPinned(folder, {});
    ASSERT_TRUE(run.shown) << run.result.err;
    EXPECT_TRUE(run.endedOnEscape);
    EXPECT_EQ(run.result.err, "");
    EXPECT_EQ(run.result.status, 0);
}

// ---------------------------------------------------------------------------------------------
// Long runs

// Counters started so that they pass their largest value in frame 5, between the second render
// and the last swap of every pass: the alternation holds and the picture stays the good one.
TEST(reliability_LongRun, SwapCountersAcrossTheirWrapAround) {
    const int32_t start = INT32_MAX - 13;
    const int32_t after = int32_t(uint32_t(start) + uint32_t(3 * settledFrame));
    ASSERT_LT(after, 0);
    ProgramFolder folder("pinnedClock");
    PinnedRun run = runPinned(folder, {"--counters", std::to_string(start)});
    ASSERT_TRUE(run.shown) << run.result.err;
    EXPECT_EQ(run.result.err, "");
    const std::string a = std::to_string(after);
    EXPECT_EQ(countLines(run.result.out,
                         "[notice] pinnedClock: swap counters " + a + " " + a + " " + a + " " + a + " " + a + " " + a),
              1)
        << run.result.out;
    expectGoodPicture(run.picture);
}

struct LateCase {
    const char* name;
    double seconds;
    bool black;
};

void PrintTo(const LateCase& row, std::ostream* out) { *out << row.name; }

class LateInARun : public ::testing::TestWithParam<LateCase> {};

// From 10000 s on the last pass writes opaque black everywhere.
TEST_P(LateInARun, PictureUntilTenThousandSecondsThenBlack) {
    const LateCase& row = GetParam();
    ProgramFolder folder("pinnedClock");
    XvfbServer screen(1920, 1080);
    ASSERT_TRUE(screen.running());
    ChildProcess child({folder.executable().string(), "--time", std::to_string(row.seconds), "--frames",
                        std::to_string(settledFrame)},
                       folder.environment(screen.display()));
    ASSERT_TRUE(child.waitForLine(shownLine, ChildProcess::Stream::out, 420s)) << child.err();
    std::optional<RgbImage> picture = captureScreen(screen.display());
    child.writeLine("close");
    ChildProcess::Result result = child.wait(120s);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    ASSERT_TRUE(picture);
    if (row.black) {
        EXPECT_EQ(pixelsUnlike(*picture, {0, 0, 0}), 0);
    } else {
        // Most of the picture is lit.
        EXPECT_LT(pixelsUnlike(*picture, {0, 0, 0}), 1920 * 1080);
        EXPECT_GT(pixelsUnlike(*picture, {0, 0, 0}), 1920 * 1080 / 2);
        EXPECT_GT(meanBrightness(*picture), 40);
    }
}

INSTANTIATE_TEST_SUITE_P(reliability, LateInARun,
                         ::testing::Values(LateCase{"At9999Seconds", 9999, false}, LateCase{"At10001Seconds", 10001, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
