#include "childProcess.h"
#include "fixtureFiles.h"
#include "mpegFrames.h"
#include "outputCapture.h"
#include "ofMpegFrameReader.h"
#include "ofSoundDecoder.h"
#include "ofSoundPlayer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <optional>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The fixture: a linear sweep from 220 Hz to 1760 Hz at amplitude 0.5 for 1.5 s. A sweep has one
// alignment only, and it ends at full amplitude so a cut end shows.
constexpr int fixtureRate = 44100;
constexpr std::size_t fixtureFrames = 66150;
constexpr double sweepAmplitude = 0.5;

std::vector<float> sweep() {
    std::vector<float> samples(fixtureFrames);
    const double seconds = double(fixtureFrames) / fixtureRate;
    for (std::size_t i = 0; i < fixtureFrames; ++i) {
        // Phase of a sweep f(t) = f0 + (f1 - f0) t / T: 2 pi (f0 t + (f1 - f0) t^2 / 2T).
        const double t = double(i) / fixtureRate;
        const double phase = 2 * std::numbers::pi * (220 * t + (1760 - 220) * t * t / (2 * seconds));
        samples[i] = float(sweepAmplitude * std::sin(phase));
    }
    return samples;
}

// A 16-bit PCM WAV file with the mono samples in every channel.
void writeWav(const fs::path& path, const std::vector<float>& mono, int channels) {
    std::vector<short> interleaved;
    for (float sample : mono) interleaved.insert(interleaved.end(), std::size_t(channels), short(std::lround(sample * 32767)));
    std::ofstream(path, std::ios::binary) << pcmWav(interleaved, fixtureRate, channels);
}

struct Capture {
    int channels = 0;
    int rate = 0;
    std::vector<float> samples;
};

std::uint32_t readLittleEndian(const std::string& bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = 0; i < size; ++i) value |= std::uint32_t(std::uint8_t(bytes[at + i])) << (8 * i);
    return value;
}

// What the sound system's wave writer recorded: 32-bit float samples, as its configuration asks.
std::optional<Capture> readCapture(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
        return std::nullopt;
    }
    Capture capture;
    int bits = 0;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        const std::size_t size = readLittleEndian(bytes, at + 4, 4);
        const std::size_t body = at + 8;
        if (id == "fmt " && body + 16 <= bytes.size()) {
            capture.channels = int(readLittleEndian(bytes, body + 2, 2));
            capture.rate = int(readLittleEndian(bytes, body + 4, 4));
            bits = int(readLittleEndian(bytes, body + 14, 2));
        } else if (id == "data") {
            if (bits != 32) return std::nullopt;
            const std::size_t end = std::min(bytes.size(), body + size);
            capture.samples.resize((end - body) / 4);
            std::memcpy(capture.samples.data(), bytes.data() + body, capture.samples.size() * 4);
            return capture;
        }
        at = body + size + (size & 1);
    }
    return std::nullopt;
}

float peak(const std::vector<float>& samples, std::size_t from, std::size_t to) {
    float largest = 0;
    for (std::size_t i = from; i < std::min(to, samples.size()); ++i) largest = std::max(largest, std::abs(samples[i]));
    return largest;
}

double rms(const float* samples, std::size_t count) {
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i) sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(count));
}

struct ChildResult {
    bool exited = false;
    int status = -1;
    std::string out;
    std::string err;
};

std::string readText(const fs::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string randomBytes(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (char& c : bytes) c = char(random());
    return bytes;
}

// The frame count of the encoder's "Info" (or "Xing") frame replaced: a header that claims more
// audio than the file holds. Flags, then the count, big-endian, after the four letters.
std::optional<std::string> claimingFrames(std::string mp3, std::uint32_t frames) {
    std::size_t at = mp3.find("Info");
    if (at == std::string::npos || at > 64) at = mp3.find("Xing");
    if (at == std::string::npos || at > 64 || (mp3[at + 7] & 1) == 0) return std::nullopt;
    for (int i = 0; i < 4; ++i) mp3[at + 8 + i] = char(frames >> (24 - 8 * i));
    return mp3;
}

// A Lyrics3 version 2 tag of about `size` bytes: fields, their length in six digits, "LYRICS200".
std::string lyrics3Tag(std::size_t size) {
    const std::string text(size - 40, 'l');
    char length[6];
    std::snprintf(length, sizeof length, "%05zu", text.size());
    const std::string fields = "LYRICSBEGIN" + std::string("IND00002") + "10" + "LYR" + length + text;
    char total[7];
    std::snprintf(total, sizeof total, "%06zu", fields.size());
    return fields + total + "LYRICS200";
}

// The sound system reads its configuration once per process, so every case runs in a child of
// its own with the environment given. The child's expectations are its exit status; what it writes
// comes back. A child still running after a minute is killed.
ChildResult runInChild(const fs::path& folder, const std::vector<std::pair<std::string, std::string>>& environment,
                       const std::function<void()>& body) {
    const fs::path outPath = folder / "child.out";
    const fs::path errPath = folder / "child.err";
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        // Only the case's own settings reach the sound system, not the caller's.
        unsetenv("ALSOFT_DRIVERS");
        unsetenv("ALSOFT_LOGLEVEL");
        for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        body();
        std::fflush(stdout);
        std::fflush(stderr);
        std::exit(testing::Test::HasFailure() ? 1 : 0);
    }
    ChildResult result;
    if (pid < 0) {
        ADD_FAILURE() << "fork failed";
        return result;
    }
    int status = 0;
    const auto limit = std::chrono::steady_clock::now() + 60s;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > limit) {
            ADD_FAILURE() << "the child still ran after a minute; killed";
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(10ms);
    }
    result.exited = WIFEXITED(status);
    result.status = result.exited ? WEXITSTATUS(status) : -1;
    result.out = readText(outPath);
    result.err = readText(errPath);
    return result;
}

// Waits for the end of the sound; a sound that never ends gives up after half a minute.
void waitWhilePlaying(const ofSoundPlayer& player) {
    const auto limit = std::chrono::steady_clock::now() + 30s;
    while (player.isPlaying() && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(10ms);
}

class SoundTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = fs::temp_directory_path() / ("zelvane-sound-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        if (std::system("command -v lame >/dev/null 2>&1") != 0) {
            skipReason = "lame is not installed: no MP3 fixture (apt-get install lame)";
            return;
        }
        const std::vector<float> samples = sweep();
        writeWav(folder / "mono.wav", samples, 1);
        writeWav(folder / "stereo.wav", samples, 2);
        for (const char* mode : {"mono", "stereo"}) {
            const std::string command = std::string("lame --quiet --cbr -b 128 -m ") + (mode[0] == 'm' ? "m" : "s") +
                                        " '" + (folder / mode).string() + ".wav' '" + (folder / mode).string() + ".mp3'";
            if (std::system(command.c_str()) != 0) {
                skipReason = "lame could not make the fixture: " + command;
                return;
            }
        }
        std::ofstream(folder / "wave.conf") << "[general]\ndrivers = wave\nchannels = mono\nsample-type = float32\n"
                                               "frequency = 44100\ndither = false\noutput-limiter = false\n"
                                               "[wave]\nfile = "
                                            << (folder / "capture.wav").string() << "\n";
        std::ofstream(folder / "none.conf") << "[general]\ndrivers = none-such-backend\n";
        std::ofstream(folder / "null.conf") << "[general]\ndrivers = null\n";
        std::ofstream(folder / "alsa.conf") << "[general]\ndrivers = alsa\n[alsa]\ndevice = zelvane-no-such-pcm\n";

        const std::string mp3 = readBytes(folder / "mono.mp3");
        std::ofstream(folder / "empty.mp3");
        writeBytes(folder / "truncated.mp3", mp3.substr(0, 100));
        writeBytes(folder / "random.mp3", randomBytes(8192, 11));
        std::ofstream(folder / "notes.mp3") << "not a sound\n";
        fs::create_directories(folder / "folder" / "music.mp3");
        mkfifo((folder / "pipe.mp3").c_str(), 0644);

        // The whole sound, then junk; or junk between two frames.
        writeBytes(folder / "mono_zeros_after.mp3", mp3 + std::string(2048, '\0'));
        writeBytes(folder / "mono_random_after.mp3", mp3 + randomBytes(20000, 5));
        writeBytes(folder / "mono_lyrics_after.mp3", mp3 + lyrics3Tag(3000));
        // A download not filled yet: the sound, then zeros to the file's full size, taking no disk.
        writeBytes(folder / "mono_256mb_zeros_after.mp3", mp3);
        fs::resize_file(folder / "mono_256mb_zeros_after.mp3", mp3.size() + (std::uintmax_t(256) << 20));
        const std::size_t middle = mpegFrameAt(mp3, mp3.size() / 2).start;
        writeBytes(folder / "mono_twice.mp3", mp3 + mp3);
        writeBytes(folder / "mono_zeros_between.mp3", mp3.substr(0, middle) + std::string(4096, '\0') + mp3.substr(middle));
        writeBytes(folder / "mono_random_between.mp3", mp3.substr(0, middle) + randomBytes(4096, 6) + mp3.substr(middle));
        // More frames claimed than there are.
        const std::optional<std::string> claims = claimingFrames(mp3, 100000000);
        const std::optional<std::string> claimsAll = claimingFrames(mp3, 0xFFFFFFFF);
        if (middle == 0 || !claims || !claimsAll) {
            skipReason = "the MP3 fixture has no frames or no Info frame where expected";
            return;
        }
        writeBytes(folder / "mono_claims_1e8_frames.mp3", *claims);
        writeBytes(folder / "mono_claims_2e32_frames.mp3", *claimsAll);
        // Sixteen-bit samples hold frame-like patterns, far from the file's start.
        const std::string sox = "sox -n -r 44100 -c 1 -b 16 '" + (folder / "tone.wav").string() +
                                "' synth 1.5 sine 220-1760 vol 0.5 2>/dev/null";
        if (std::system(sox.c_str()) != 0) {
            skipReason = "sox could not make the WAV fixture: " + sox;
            return;
        }
        // The stereo sweep in other streams: layer II, another rate, free format.
        const std::string stereo = "'" + (folder / "stereo.wav").string() + "' '" + folder.string() + "/stereo";
        for (const std::string& command : {"sox " + stereo + ".mp2'", "lame --quiet --cbr -b 128 -m s --resample 48 " +
                                                                           stereo + "_48k.mp3'",
                                           "lame --quiet --freeformat -b 200 -m s " + stereo + "_free.mp3'"}) {
            if (std::system((command + " 2>/dev/null").c_str()) != 0) {
                skipReason = "could not make the fixture: " + command;
                return;
            }
        }
    }

    static void TearDownTestSuite() {
        std::error_code error;
        fs::remove_all(folder, error);
    }

    void SetUp() override {
        if (!skipReason.empty()) GTEST_SKIP() << skipReason;
        fs::remove(capturePath());
    }

    static std::string path(const std::string& name) { return (folder / name).string(); }
    static fs::path capturePath() { return folder / "capture.wav"; }
    static std::vector<std::pair<std::string, std::string>> waveDevice() { return {{"ALSOFT_CONF", path("wave.conf")}}; }

    static inline fs::path folder;
    static inline std::string skipReason;
};

struct Fixture {
    const char* name;
    // Mono plays at volume 1 exactly; the sound system sums the two channels of a stereo file
    // (each at about 0.95) into the one channel of the recording.
    double minGain;
    double maxGain;
};

void PrintTo(const Fixture& fixture, std::ostream* out) { *out << fixture.name; }

class PlaybackTest : public SoundTest, public testing::WithParamInterface<Fixture> {};

TEST_P(PlaybackTest, PlaysTheWholeFileOnceAndStops) {
    const Fixture& fixture = GetParam();
    const ChildResult child = runInChild(folder, waveDevice(), [&] {
        {
            ofSoundPlayer player;
            EXPECT_FALSE(fs::exists(capturePath())) << "the device opened before the first load";
            ASSERT_TRUE(player.load(path(fixture.name)));
            EXPECT_TRUE(player.isLoaded());
            EXPECT_TRUE(fs::exists(capturePath())) << "the first load did not open the device";
            player.play();
            EXPECT_TRUE(player.isPlaying());
            waitWhilePlaying(player);
            EXPECT_FALSE(player.isPlaying()) << "still playing after half a minute";
            // Room after the end, where a restart would be heard.
            std::this_thread::sleep_for(300ms);
            EXPECT_FALSE(player.isPlaying());
        }
        ofSoundShutdown();
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.status, 0) << child.out;
    EXPECT_EQ(child.out, "");
    EXPECT_EQ(child.err, "");

    const std::optional<Capture> capture = readCapture(capturePath());
    ASSERT_TRUE(capture);
    ASSERT_EQ(capture->channels, 1);
    ASSERT_EQ(capture->rate, fixtureRate);
    const std::vector<float>& heard = capture->samples;
    const std::vector<float> reference = sweep();

    // Align on the onset: the lag within a few hundred samples of it that best matches the sweep.
    std::size_t onset = 0;
    while (onset < heard.size() && std::abs(heard[onset]) < 0.05f) ++onset;
    ASSERT_LT(onset + fixtureFrames, heard.size()) << "nothing, or not all of it, was heard";
    std::size_t lag = 0;
    double best = -1;
    for (std::size_t candidate = onset > 256 ? onset - 256 : 0; candidate <= onset + 256; ++candidate) {
        if (candidate + fixtureFrames > heard.size()) break;
        double dot = 0;
        for (std::size_t i = 0; i < fixtureFrames; ++i) dot += double(heard[candidate + i]) * reference[i];
        if (dot > best) {
            best = dot;
            lag = candidate;
        }
    }
    const float* played = heard.data() + lag;
    const double playedRms = rms(played, fixtureFrames);
    const double referenceRms = rms(reference.data(), fixtureFrames);
    const double correlation = best / (double(fixtureFrames) * playedRms * referenceRms);
    EXPECT_GT(correlation, 0.99);
    EXPECT_GE(playedRms / referenceRms, fixture.minGain);
    EXPECT_LE(playedRms / referenceRms, fixture.maxGain);
    // The fixture's length: silence before it, its last 10 ms still sounding, silence after it to the end.
    EXPECT_LT(peak(heard, 0, lag), 1e-3f);
    EXPECT_GT(rms(played + fixtureFrames - 441, 441) / referenceRms, fixture.minGain * 0.8);
    EXPECT_LT(peak(heard, lag + fixtureFrames, heard.size()), 1e-3f) << "heard past the end: restarted or too long";
    EXPECT_GT(heard.size() - (lag + fixtureFrames), std::size_t(fixtureRate / 5)) << "too little silence recorded after it";
}

INSTANTIATE_TEST_SUITE_P(Files, PlaybackTest,
                         testing::Values(Fixture{"mono.mp3", 0.9, 1.1}, Fixture{"stereo.mp3", 1.7, 2.0},
                                         Fixture{"mono_zeros_after.mp3", 0.9, 1.1},
                                         Fixture{"mono_random_after.mp3", 0.9, 1.1},
                                         Fixture{"mono_lyrics_after.mp3", 0.9, 1.1},
                                         Fixture{"mono_256mb_zeros_after.mp3", 0.9, 1.1}),
                         [](const testing::TestParamInfo<Fixture>& info) {
                             return std::string(info.param.name).substr(0, std::strlen(info.param.name) - 4);
                         });

// Files that hold the whole sound with a fault: each plays its audio once, to within a frame
// (1152 samples). The frame after junk may lose to it the earlier frames' data that it builds
// on; a header that claims more frames than there are keeps the encoder's padding at the end,
// which its true count would have cut.
struct DamagedFile {
    const char* name;
    std::size_t missing;  // samples that may go missing at the junk
};

void PrintTo(const DamagedFile& file, std::ostream* out) { *out << file.name; }

class DamagedFileTest : public SoundTest, public testing::WithParamInterface<DamagedFile> {};

TEST_P(DamagedFileTest, PlaysTheAudioItHoldsOnce) {
    const DamagedFile& file = GetParam();
    const ChildResult child = runInChild(folder, waveDevice(), [&] {
        {
            ofSoundPlayer player;
            ASSERT_TRUE(player.load(path(file.name)));
            player.play();
            waitWhilePlaying(player);
            EXPECT_FALSE(player.isPlaying()) << "still playing after half a minute";
            std::this_thread::sleep_for(300ms);
        }
        ofSoundShutdown();
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.status, 0) << child.out;
    EXPECT_EQ(child.err, "");
    const std::optional<Capture> capture = readCapture(capturePath());
    ASSERT_TRUE(capture);
    const std::vector<float>& heard = capture->samples;
    std::size_t first = 0;
    while (first < heard.size() && std::abs(heard[first]) < 0.05f) ++first;
    std::size_t last = heard.size();
    while (last > first && std::abs(heard[last - 1]) < 0.05f) --last;
    ASSERT_LT(first, last) << "nothing was heard";
    // The sweep starts and ends at full strength, so the length heard is its length.
    EXPECT_GE(last - first, fixtureFrames - file.missing - 64);
    EXPECT_LE(last - first, fixtureFrames + 64);
    EXPECT_GT(rms(heard.data() + last - 441, 441) / rms(sweep().data() + fixtureFrames - 441, 441), 0.8);
    EXPECT_LT(peak(heard, last + 1152, heard.size()), 1e-3f) << "heard past the end";
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedFileTest,
                         testing::Values(DamagedFile{"mono_zeros_between.mp3", 1152},
                                         DamagedFile{"mono_random_between.mp3", 1152},
                                         DamagedFile{"mono_claims_1e8_frames.mp3", 0},
                                         DamagedFile{"mono_claims_2e32_frames.mp3", 0}),
                         [](const testing::TestParamInfo<DamagedFile>& info) {
                             return std::string(info.param.name).substr(0, std::strlen(info.param.name) - 4);
                         });

// The limit on the decoded size holds for what is decoded, not for what the file says.
TEST_F(SoundTest, DecodedSizeLimitIsTheDecodedSamples) {
    const std::size_t bytes = fixtureFrames * sizeof(short);
    struct Row {
        std::size_t limit;
        bool decodes;
    };
    for (const Row row : {Row{bytes, true}, Row{bytes - 2, false}, Row{4096, false}, Row{0, false}}) {
        const std::optional<ofDecodedSound> sound = ofDecodeSoundFile(path("mono.mp3"), row.limit);
        EXPECT_EQ(sound.has_value(), row.decodes) << "limit " << row.limit;
        if (sound) {
            EXPECT_EQ(sound->samples.size(), fixtureFrames);
        }
    }
    // A header that claims four billion frames makes nothing larger than the audio it holds.
    const std::optional<ofDecodedSound> claimed = ofDecodeSoundFile(path("mono_claims_2e32_frames.mp3"), bytes * 2);
    ASSERT_TRUE(claimed);
    EXPECT_LT(claimed->samples.size(), fixtureFrames + 1152);
}

// An ID3v2.3 tag holding a title and a picture of `pictureBytes` random bytes, as joined files
// carry between them.
std::string id3v2Tag(std::size_t pictureBytes, unsigned seed) {
    auto frame = [](const std::string& id, const std::string& data) {
        std::string bytes = id;
        for (int shift = 24; shift >= 0; shift -= 8) bytes += char((data.size() >> shift) & 0xFF);
        return bytes + std::string(2, '\0') + data;
    };
    const std::string body = frame("TIT2", std::string(1, '\0') + "second") +
                             frame("APIC", std::string(1, '\0') + "image/jpeg" + std::string(1, '\0') + "\x03" +
                                               std::string(1, '\0') + randomBytes(pictureBytes, seed));
    std::string tag = "ID3" + std::string{char(3), char(0), char(0)};
    for (int shift = 21; shift >= 0; shift -= 7) tag += char((body.size() >> shift) & 0x7F);
    return tag + body;
}

std::size_t decodedSamples(const std::string& file) {
    const std::optional<ofDecodedSound> sound = ofDecodeSoundFile(file, std::size_t(1) << 30);
    return sound ? sound->samples.size() : 0;
}

// The sound, junk, then the sound again: the second is heard only when the junk before it is no
// more than the reader looks through. Tags are skipped whole, not counted as junk, and a frame
// of the sound alone inside the junk, with no frame after it, is junk too.
struct JunkBetween {
    const char* label;
    std::string (*junk)(const std::string& mp3);
    bool secondHeard;
};

void PrintTo(const JunkBetween& row, std::ostream* out) { *out << row.label; }

constexpr std::size_t junkBound = ofMpegFrameReader::maxJunk;

const JunkBetween junkRows[] = {
    {"zeros_within_the_bound", [](const std::string&) { return std::string(junkBound - 1024, '\0'); }, true},
    {"zeros_past_the_bound", [](const std::string&) { return std::string(junkBound + 1024, '\0'); }, false},
    {"random_past_the_bound", [](const std::string&) { return randomBytes(junkBound + 1024, 8); }, false},
    {"tag_between_zeros_within_the_bound",
     [](const std::string&) {
         return std::string(junkBound / 2, '\0') + id3v2Tag(2 << 20, 9) + std::string(junkBound / 2 - 1024, '\0');
     },
     true},
    {"lone_frames_of_the_sound_past_the_bound",
     [](const std::string& mp3) {
         const MpegFrame middle = mpegFrameAt(mp3, mp3.size() / 2);
         const std::string frame = mp3.substr(middle.start, middle.size);
         std::string junk;
         while (junk.size() < junkBound + 1024) junk += std::string(100000, '\0') + frame;
         return junk;
     },
     false},
};

class JunkBetweenTest : public SoundTest, public testing::WithParamInterface<JunkBetween> {};

TEST_P(JunkBetweenTest, TheSoundAfterTheJunkIsHeardOnlyWithinTheBound) {
    const JunkBetween& row = GetParam();
    const std::string mp3 = readBytes(path("mono.mp3"));
    ASSERT_GT(mpegFrameAt(mp3, mp3.size() / 2).size, 0u);
    const std::string file = path(std::string(row.label) + ".mp3");
    writeBytes(file, mp3 + row.junk(mp3) + mp3);
    const std::size_t samples = decodedSamples(file);
    fs::remove(file);
    if (row.secondHeard) {
        EXPECT_GE(samples, 2 * fixtureFrames);
        EXPECT_EQ(samples, decodedSamples(path("mono_twice.mp3")));
    } else {
        EXPECT_EQ(samples, fixtureFrames);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, JunkBetweenTest, testing::ValuesIn(junkRows),
                         [](const testing::TestParamInfo<JunkBetween>& info) { return std::string(info.param.label); });

// The first frame header after byte `from` of a free-format file without tags: the bytes of its
// first header, but for the padding bit.
std::size_t freeFormatHeaderAfter(const std::string& mp3, std::size_t from) {
    for (std::size_t at = from; at + 4 <= mp3.size(); ++at) {
        if (mp3[at] == mp3[0] && mp3[at + 1] == mp3[1] && (mp3[at + 2] | 2) == (mp3[0 + 2] | 2) &&
            mp3[at + 3] == mp3[3]) {
            return at;
        }
    }
    return 0;
}

// The file with the bits of the header at `at` flipped: byte 1 holds the layer, byte 2 the
// bitrate and the rate.
std::string flipped(std::string mp3, std::size_t at, std::size_t byte, unsigned char bits) {
    mp3[at + byte] = char(mp3[at + byte] ^ bits);
    return mp3;
}

std::string middleLayerThreeHeaderFlipped(const fs::path& file, std::size_t byte, unsigned char bits) {
    const std::string mp3 = readBytes(file);
    const std::size_t middle = mpegFrameAt(mp3, mp3.size() / 2).start;
    return middle == 0 ? std::string() : flipped(mp3, middle, byte, bits);
}

// The file with the same bits flipped in `count` headers in a row from its middle, damaged alike;
// empty when it has fewer there. All are found before any is flipped.
std::string middleHeadersFlipped(const fs::path& file, int count, std::size_t byte, unsigned char bits) {
    std::string mp3 = readBytes(file);
    const bool freeFormat = mp3.size() > 2 && (std::uint8_t(mp3[2]) >> 4) == 0;
    std::vector<std::size_t> headers;
    for (std::size_t from = mp3.size() / 2; int(headers.size()) < count;) {
        // A free-format frame has no size of its own: the next header is looked for past this one.
        const MpegFrame frame = freeFormat ? MpegFrame{freeFormatHeaderAfter(mp3, from), 1} : mpegFrameAt(mp3, from);
        if (frame.start == 0) return std::string();
        headers.push_back(frame.start);
        from = frame.start + frame.size;
    }
    for (const std::size_t at : headers) mp3 = flipped(mp3, at, byte, bits);
    return mp3;
}

// Damaged headers, alone or a few in a row damaged alike, are unlike the frames around them: junk,
// skipped, and the sound goes on after them, short of their frames and of what the next one builds
// on (one frame more at most). A stream of another layer at the same rate and channels, joined,
// goes on in the new layer; a change of rate or channels, or from or to free format, ends the
// sound. Counts are of the decoded samples, both channels.
struct StreamChange {
    const char* label;
    std::string (*file)(const fs::path& f);  // from the fixtures in folder f
    std::vector<const char*> expectedFrom;  // the files whose samples together are the sound
    std::size_t fewer;                      // samples it may be short of them
    std::size_t more;                       // samples it may have past them
};

void PrintTo(const StreamChange& row, std::ostream* out) { *out << row.label; }

constexpr std::size_t stereoFrame = 2 * 1152;

const StreamChange streamChangeRows[] = {
    {"layer_bits_of_one_header_say_layer_two",
     [](const fs::path& f) { return middleLayerThreeHeaderFlipped(f / "stereo.mp3", 1, 0x06); }, {"stereo.mp3"},
     2 * stereoFrame, 0},
    {"layer_bits_of_one_header_say_layer_one",
     [](const fs::path& f) { return middleLayerThreeHeaderFlipped(f / "stereo.mp3", 1, 0x04); }, {"stereo.mp3"},
     2 * stereoFrame, 0},
    {"rate_bits_of_one_header_say_48k",
     [](const fs::path& f) { return middleLayerThreeHeaderFlipped(f / "stereo.mp3", 2, 0x04); }, {"stereo.mp3"},
     2 * stereoFrame, 0},
    {"bitrate_bits_of_one_free_format_header_give_a_bitrate",
     [](const fs::path& f) {
         const std::string mp3 = readBytes(f / "stereo_free.mp3");
         const std::size_t middle = freeFormatHeaderAfter(mp3, mp3.size() / 2);
         return middle == 0 ? std::string() : flipped(mp3, middle, 2, 0x10);
     },
     {"stereo_free.mp3"}, 2 * stereoFrame, 0},
    {"channel_bits_of_two_headers_say_mono",
     [](const fs::path& f) { return middleHeadersFlipped(f / "stereo.mp3", 2, 3, 0xC0); }, {"stereo.mp3"},
     3 * stereoFrame, 0},
    {"channel_bits_of_three_headers_say_mono",
     [](const fs::path& f) { return middleHeadersFlipped(f / "stereo.mp3", 3, 3, 0xC0); }, {"stereo.mp3"},
     4 * stereoFrame, 0},
    {"channel_bits_of_three_free_format_headers_say_mono",
     [](const fs::path& f) { return middleHeadersFlipped(f / "stereo_free.mp3", 3, 3, 0xC0); }, {"stereo_free.mp3"},
     4 * stereoFrame, 0},
    {"layer_bits_of_two_free_format_headers_say_layer_two",
     [](const fs::path& f) { return middleHeadersFlipped(f / "stereo_free.mp3", 2, 1, 0x06); }, {"stereo_free.mp3"},
     3 * stereoFrame, 0},
    {"layer_bits_of_three_free_format_headers_say_layer_two",
     [](const fs::path& f) { return middleHeadersFlipped(f / "stereo_free.mp3", 3, 1, 0x06); }, {"stereo_free.mp3"},
     4 * stereoFrame, 0},
    {"rate_bits_of_two_free_format_headers_say_48k",
     [](const fs::path& f) { return middleHeadersFlipped(f / "stereo_free.mp3", 2, 2, 0x04); }, {"stereo_free.mp3"},
     3 * stereoFrame, 0},
    {"rate_bits_of_three_free_format_headers_say_32k",
     [](const fs::path& f) { return middleHeadersFlipped(f / "stereo_free.mp3", 3, 2, 0x08); }, {"stereo_free.mp3"},
     4 * stereoFrame, 0},
    // The longest run of another stream that is still junk.
    {"channel_bits_of_all_but_a_new_stream_s_frames_say_mono",
     [](const fs::path& f) {
         return middleHeadersFlipped(f / "stereo.mp3", ofMpegFrameReader::framesOfANewStream - 1, 3, 0xC0);
     },
     {"stereo.mp3"}, std::size_t(ofMpegFrameReader::framesOfANewStream) * stereoFrame, 0},
    {"layer_three_then_layer_two",
     [](const fs::path& f) { return readBytes(f / "stereo.mp3") + readBytes(f / "stereo.mp2"); },
     {"stereo.mp3", "stereo.mp2"}, 0, 0},
    // The decoder trims the encoder's delay and padding, and skips its Info frame, at a stream's
    // start only: in the middle they are heard, a little under three frames.
    {"layer_two_then_layer_three",
     [](const fs::path& f) { return readBytes(f / "stereo.mp2") + readBytes(f / "stereo.mp3"); },
     {"stereo.mp2", "stereo.mp3"}, 0, 3 * stereoFrame},
    {"another_rate_joined",
     [](const fs::path& f) { return readBytes(f / "stereo.mp3") + readBytes(f / "stereo_48k.mp3"); },
     {"stereo.mp3"}, 0, 0},
    {"another_channel_count_joined",
     [](const fs::path& f) { return readBytes(f / "stereo.mp3") + readBytes(f / "mono.mp3"); },
     {"stereo.mp3"}, 0, 0},
    {"free_format_then_a_bitrate",
     [](const fs::path& f) { return readBytes(f / "stereo_free.mp3") + readBytes(f / "stereo.mp3"); },
     {"stereo_free.mp3"}, 0, 0},
};

class StreamChangeTest : public SoundTest, public testing::WithParamInterface<StreamChange> {};

TEST_P(StreamChangeTest, DamagedHeadersAreSkippedAndOnlyAChangeOfLayerGoesOn) {
    const StreamChange& row = GetParam();
    const std::string bytes = row.file(folder);
    ASSERT_FALSE(bytes.empty()) << "no frame where expected";
    std::size_t expected = 0;
    for (const char* name : row.expectedFrom) {
        const std::size_t samples = decodedSamples(path(name));
        ASSERT_GT(samples, 0u) << name;
        expected += samples;
    }
    const std::string file = path(std::string(row.label) + ".mp3");
    writeBytes(file, bytes);
    const std::size_t samples = decodedSamples(file);
    fs::remove(file);
    EXPECT_GE(samples + row.fewer, expected);
    EXPECT_LE(samples, expected + row.more);
}

INSTANTIATE_TEST_SUITE_P(Files, StreamChangeTest, testing::ValuesIn(streamChangeRows),
                         [](const testing::TestParamInfo<StreamChange>& info) { return std::string(info.param.label); });

// Files joined one after another, each with its tags, a large cover picture among them: both
// sounds, as if the tags weren't there.
TEST_F(SoundTest, JoinedFilesPlayOneAfterTheOtherPastTheirTags) {
    const std::string mp3 = readBytes(path("mono.mp3"));
    const std::string tag = id3v2Tag(10 << 20, 10);
    writeBytes(path("joined_tagged.mp3"), tag + mp3 + tag + mp3);
    const std::size_t samples = decodedSamples(path("joined_tagged.mp3"));
    fs::remove(path("joined_tagged.mp3"));
    EXPECT_GE(samples, 2 * fixtureFrames);
    EXPECT_EQ(samples, decodedSamples(path("mono_twice.mp3")));
}

// Random bytes after the sound hold frame-like patterns of every kind; none is decoded, so the
// decoder has nothing to say about them and the sound is the clean file's, sample for sample.
TEST_F(SoundTest, RandomTailsAreNeverDecoded) {
    const std::string mp3 = readBytes(path("stereo.mp3"));
    const std::optional<ofDecodedSound> clean = ofDecodeSoundFile(path("stereo.mp3"), std::size_t(1) << 30);
    ASSERT_TRUE(clean);
    const std::string file = path("stereo_random_tail.mp3");
    int differing = 0;
    std::string lines;
    for (unsigned seed = 1; seed <= 100; ++seed) {
        writeBytes(file, mp3 + randomBytes(65536, 1000 + seed));
        OutputCapture capture;
        const std::optional<ofDecodedSound> sound = ofDecodeSoundFile(file, std::size_t(1) << 30);
        const OutputCapture::Text text = capture.take();
        if (!sound || sound->samples != clean->samples) ++differing;
        if (!text.out.empty() || !text.err.empty()) lines += "seed " + std::to_string(seed) + ": " + text.out + text.err;
    }
    fs::remove(file);
    EXPECT_EQ(differing, 0) << "of 100 seeds";
    EXPECT_EQ(lines, "");
}

TEST_F(SoundTest, DestructionStopsTheSound) {
    const ChildResult child = runInChild(folder, waveDevice(), [&] {
        {
            ofSoundPlayer player;
            ASSERT_TRUE(player.load(path("mono.mp3")));
            player.play();
        }
        std::this_thread::sleep_for(300ms);
        ofSoundShutdown();
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.status, 0) << child.out;
    EXPECT_EQ(child.err, "");
    const std::optional<Capture> capture = readCapture(capturePath());
    ASSERT_TRUE(capture);
    const std::vector<float>& heard = capture->samples;
    std::size_t onset = 0;
    while (onset < heard.size() && std::abs(heard[onset]) < 1e-3f) ++onset;
    // At most the mixer's few periods in flight when the player went: far less than the sound.
    EXPECT_LT(peak(heard, onset + 8192, heard.size()), 1e-3f);
}

struct BadFile {
    const char* label;
    std::string name;
    bool inFixtureFolder;  // else resolved in the data folder
};

void PrintTo(const BadFile& file, std::ostream* out) { *out << file.name; }

class BadSoundTest : public SoundTest, public testing::WithParamInterface<BadFile> {};

TEST_P(BadSoundTest, LogsTheResolvedPathOnceAndPlaysNothing) {
    const BadFile& file = GetParam();
    const std::string name = file.inFixtureFolder ? path(file.name) : file.name;
    const std::string resolved = file.inFixtureFolder ? name : std::string(ZELVANE_BIN_DIR) + "/data/" + name;
    const ChildResult child = runInChild(folder, waveDevice(), [&] {
        {
            ofSoundPlayer player;
            EXPECT_FALSE(player.load(name));
            EXPECT_FALSE(player.isLoaded());
            player.play();
            EXPECT_FALSE(player.isPlaying());
        }
        ofSoundShutdown();
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.status, 0) << child.out;
    EXPECT_EQ(child.out, "");
    EXPECT_EQ(child.err, "[error] ofFmodSoundPlayer: loadSound(): could not load \"" + resolved + "\"\n");
    EXPECT_FALSE(fs::exists(capturePath())) << "a device was opened with nothing to play";
}

INSTANTIATE_TEST_SUITE_P(Files, BadSoundTest,
                         testing::Values(BadFile{"missing_from_data_folder", "absent.mp3", false},
                                         BadFile{"missing", "absent.mp3", true}, BadFile{"empty", "empty.mp3", true},
                                         BadFile{"truncated_to_nothing", "truncated.mp3", true},
                                         BadFile{"random_bytes", "random.mp3", true}, BadFile{"text", "notes.mp3", true},
                                         BadFile{"uncompressed_wav", "mono.wav", true},
                                         BadFile{"wav_with_frame_like_samples", "tone.wav", true},
                                         BadFile{"folder", "folder/music.mp3", true},
                                         BadFile{"named_pipe", "pipe.mp3", true}),
                         [](const testing::TestParamInfo<BadFile>& info) { return std::string(info.param.label); });

TEST_F(SoundTest, WithoutADeviceRunsSilentWithOneLine) {
    const ChildResult child = runInChild(folder, {{"ALSOFT_CONF", path("none.conf")}}, [&] {
        ofSoundPlayer first;
        ofSoundPlayer second;
        EXPECT_FALSE(first.load(path("mono.mp3")));
        EXPECT_FALSE(second.load(path("stereo.mp3")));
        first.play();
        second.play();
        EXPECT_FALSE(first.isPlaying());
        EXPECT_FALSE(second.isPlaying());
        ofSoundShutdown();
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.status, 0) << child.out;
    EXPECT_EQ(child.out, "");
    EXPECT_EQ(child.err, "[error] ofFmodSoundPlayer: no audio device could be opened: running without sound\n");
}

const std::string deviceLine = "[error] ofFmodSoundPlayer: no audio device could be opened: running without sound\n";

std::string loadLine(const std::string& resolved) {
    return "[error] ofFmodSoundPlayer: loadSound(): could not load \"" + resolved + "\"\n";
}

struct DeviceAndFile {
    const char* label;
    bool device;
    const char* file;
    bool decodes;
};

void PrintTo(const DeviceAndFile& row, std::ostream* out) { *out << row.label; }

class DeviceAndFileTest : public SoundTest, public testing::WithParamInterface<DeviceAndFile> {};

// Two players load the same file: each bad file is reported at its load, a missing device once.
TEST_P(DeviceAndFileTest, ReportsTheFileAtEachLoadAndTheDeviceOnce) {
    const DeviceAndFile& row = GetParam();
    using Environment = std::vector<std::pair<std::string, std::string>>;
    const Environment environment = row.device ? waveDevice() : Environment{{"ALSOFT_CONF", path("none.conf")}};
    const bool plays = row.device && row.decodes;
    const ChildResult child = runInChild(folder, environment, [&] {
        {
            ofSoundPlayer first;
            ofSoundPlayer second;
            EXPECT_EQ(first.load(path(row.file)), plays);
            EXPECT_EQ(second.load(path(row.file)), plays);
            EXPECT_EQ(first.isLoaded(), plays);
            EXPECT_EQ(second.isLoaded(), plays);
            first.play();
            EXPECT_EQ(first.isPlaying(), plays);
            first.stop();
        }
        ofSoundShutdown();
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.status, 0) << child.out;
    EXPECT_EQ(child.out, "");
    // The device is opened for a sound to play only: a bad file is its line alone.
    const std::string fileLine = row.decodes ? "" : loadLine(path(row.file));
    const std::string missingDevice = row.device || !row.decodes ? "" : deviceLine;
    EXPECT_EQ(child.err, fileLine + missingDevice + fileLine);
}

INSTANTIATE_TEST_SUITE_P(Table, DeviceAndFileTest,
                         testing::Values(DeviceAndFile{"device_good", true, "mono.mp3", true},
                                         DeviceAndFile{"device_missing", true, "absent.mp3", false},
                                         DeviceAndFile{"device_corrupt", true, "random.mp3", false},
                                         DeviceAndFile{"no_device_good", false, "mono.mp3", true},
                                         DeviceAndFile{"no_device_missing", false, "absent.mp3", false},
                                         DeviceAndFile{"no_device_corrupt", false, "random.mp3", false}),
                         [](const testing::TestParamInfo<DeviceAndFile>& info) {
                             return std::string(info.param.label);
                         });

// Where the sound libraries fail to open a device they have their own say on standard error:
// only ours is left, unless the user asks the sound system for its log.
struct LibraryLog {
    const char* label;
    const char* drivers;   // ALSOFT_DRIVERS, or none
    const char* config;    // a configuration in the fixture folder, or none
    const char* logLevel;  // ALSOFT_LOGLEVEL as the user set it, or none
};

void PrintTo(const LibraryLog& row, std::ostream* out) { *out << row.label; }

class LibraryLogTest : public SoundTest, public testing::WithParamInterface<LibraryLog> {};

TEST_P(LibraryLogTest, StandardErrorHoldsOnlyOurLineUnlessTheUserAsks) {
    const LibraryLog& row = GetParam();
    std::vector<std::pair<std::string, std::string>> environment;
    if (row.drivers) {
        // Without a sound card the default device cannot open; with one this row tells nothing.
        if (fs::exists("/dev/snd")) GTEST_SKIP() << "this machine has a sound card";
        environment.push_back({"ALSOFT_DRIVERS", row.drivers});
    }
    if (row.config) environment.push_back({"ALSOFT_CONF", path(row.config)});
    if (row.logLevel) environment.push_back({"ALSOFT_LOGLEVEL", row.logLevel});
    const ChildResult child = runInChild(folder, environment, [&] {
        ofSoundPlayer player;
        EXPECT_FALSE(player.load(path("mono.mp3")));
        ofSoundShutdown();
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.status, 0) << child.out;
    EXPECT_EQ(child.out, "");
    if (!row.logLevel) {
        EXPECT_EQ(child.err, deviceLine);
        return;
    }
    // The sound system's own lines, then ours; the ALSA library's text stays out all the same.
    std::vector<std::string> lines;
    std::istringstream in(child.err);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_GE(lines.size(), 2u) << child.err;
    EXPECT_EQ(lines.back() + "\n", deviceLine);
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) EXPECT_EQ(lines[i].rfind("AL lib: ", 0), 0u) << lines[i];
    EXPECT_NE(child.err.find("AL lib: (EE) "), std::string::npos) << child.err;
}

INSTANTIATE_TEST_SUITE_P(Alsa, LibraryLogTest,
                         testing::Values(LibraryLog{"unknown_device", nullptr, "alsa.conf", nullptr},
                                         LibraryLog{"default_device_without_a_card", "alsa", nullptr, nullptr},
                                         LibraryLog{"user_log_level_errors", nullptr, "alsa.conf", "1"},
                                         LibraryLog{"user_log_level_all", nullptr, "alsa.conf", "3"}),
                         [](const testing::TestParamInfo<LibraryLog>& info) { return std::string(info.param.label); });

// Short of memory, a sound that can't be held is a failed load with its line, not the end of the
// process, at every limit: the project's music decodes into 7.8 MB, held twice at the end of
// decoding, and the sound system needs room of its own to open. Each limit is a process of its own.
TEST_F(SoundTest, UnderEveryAddressSpaceLimitTheLoadSucceedsOrFailsWithItsLine) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory needs more address space than any such limit";
#endif
    const std::string music = std::string(ZELVANE_BIN_DIR) + "/data/music.mp3";
    std::vector<int> megabytes;
    for (int mb = 1; mb <= 48; ++mb) megabytes.push_back(mb);
    megabytes.push_back(200);
    for (const int mb : megabytes) {
        SCOPED_TRACE(std::to_string(mb) + " MB left");
        const ChildProcess::Result result =
            runProgram({std::string(ZELVANE_BIN_DIR) + "/soundUnderLimit", music, std::to_string(mb)},
                       {{"ALSOFT_CONF", path("null.conf")}, {"ALSOFT_DRIVERS", std::nullopt}});
        ASSERT_TRUE(result.exited) << "ended by signal " << result.signal << "\n" << result.err;
        EXPECT_EQ(result.status, 0) << result.err;
        if (result.out == "[notice] soundUnderLimit: loaded\n") {
            EXPECT_EQ(result.err, "");
        } else {
            EXPECT_EQ(result.out, "[notice] soundUnderLimit: not loaded\n");
            EXPECT_EQ(result.err, loadLine(music));
        }
        if (mb == 1) {
            EXPECT_EQ(result.out, "[notice] soundUnderLimit: not loaded\n");
        }
        if (mb == 200) {
            EXPECT_EQ(result.out, "[notice] soundUnderLimit: loaded\n");
        }
    }
}

} // namespace
