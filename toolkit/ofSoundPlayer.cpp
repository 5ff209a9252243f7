#include "ofSoundPlayer.h"

#include "ofLog.h"
#include "ofUtils.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <alsa/asoundlib.h>
#include <mpg123.h>

#include <climits>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

namespace {

const char* const moduleName = "ofFmodSoundPlayer";

// The one device and context of the process. Opening is tried once until the next shutdown;
// the generation tells players whose sources belong to an earlier, closed context.
struct SoundSystem {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    bool attempted = false;
    unsigned int generation = 0;
};

SoundSystem soundSystem;

void closeSoundSystem() {
    if (soundSystem.context) {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(soundSystem.context);
        soundSystem.context = nullptr;
    }
    if (soundSystem.device) {
        alcCloseDevice(soundSystem.device);
        soundSystem.device = nullptr;
    }
}

void dropAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

// A device that does not open is reported by us, once; the libraries below would say it again in
// their own words first. OpenAL Soft reads its log level at its first call, so this comes before
// it, and a level the user chose is left as it is.
void quietenSoundLibraries() {
    snd_lib_error_set_handler(dropAlsaMessage);
    setenv("ALSOFT_LOGLEVEL", "0", 0);
}

bool openSoundSystem() {
    if (soundSystem.context) {
        return true;
    }
    if (soundSystem.attempted) {
        return false;
    }
    soundSystem.attempted = true;
    quietenSoundLibraries();
    soundSystem.device = alcOpenDevice(nullptr);
    if (soundSystem.device) {
        soundSystem.context = alcCreateContext(soundSystem.device, nullptr);
    }
    if (!soundSystem.context || !alcMakeContextCurrent(soundSystem.context)) {
        closeSoundSystem();
        ofLogError(moduleName, "no audio device could be opened: running without sound");
        return false;
    }
    ++soundSystem.generation;
    return true;
}

struct Pcm {
    std::vector<short> samples;
    long rate = 0;
    int channels = 0;
};

struct DecoderDeleter {
    void operator()(mpg123_handle* handle) const {
        mpg123_close(handle);
        mpg123_delete(handle);
    }
};

// The whole file as interleaved 16-bit samples at its own rate, mono or stereo.
std::optional<Pcm> decodeFile(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return std::nullopt;
    }
#if MPG123_API_VERSION < 46
    static const bool started = mpg123_init() == MPG123_OK;
    if (!started) {
        return std::nullopt;
    }
#endif
    std::unique_ptr<mpg123_handle, DecoderDeleter> decoder(mpg123_new(nullptr, nullptr));
    if (!decoder) {
        return std::nullopt;
    }
    mpg123_handle* handle = decoder.get();
    // Quiet: the decoder's complaints would be a second report of the one failure. Gapless: the
    // encoder's delay and padding are cut, so the sound has the length of what was encoded.
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0.);
    mpg123_format_none(handle);
    const long* rates = nullptr;
    std::size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (std::size_t i = 0; i < rateCount; ++i) {
        mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    }
    if (mpg123_open(handle, path.c_str()) != MPG123_OK) {
        return std::nullopt;
    }

    Pcm pcm;
    const off_t expected = mpg123_length(handle);
    if (expected > 0) {
        pcm.samples.reserve(std::size_t(expected) * 2);
    }
    std::vector<unsigned char> chunk(1 << 16);
    for (;;) {
        std::size_t bytes = 0;
        const int result = mpg123_read(handle, chunk.data(), chunk.size(), &bytes);
        if (result == MPG123_NEW_FORMAT) {
            long rate = 0;
            int channels = 0;
            int encoding = 0;
            mpg123_getformat(handle, &rate, &channels, &encoding);
            // A change of rate or channels inside the file ends the sound there.
            if (pcm.rate != 0 && (rate != pcm.rate || channels != pcm.channels)) {
                break;
            }
            pcm.rate = rate;
            pcm.channels = channels;
        }
        const auto* decoded = reinterpret_cast<const short*>(chunk.data());
        pcm.samples.insert(pcm.samples.end(), decoded, decoded + bytes / sizeof(short));
        if (result == MPG123_DONE) {
            break;
        }
        if (result != MPG123_OK && result != MPG123_NEW_FORMAT) {
            return std::nullopt;
        }
    }
    if (pcm.samples.empty() || pcm.rate <= 0 || (pcm.channels != 1 && pcm.channels != 2)) {
        return std::nullopt;
    }
    return pcm;
}

} // namespace

ofSoundPlayer::~ofSoundPlayer() { unload(); }

bool ofSoundPlayer::ownsSystemObjects() const {
    return loaded && soundSystem.context && systemGeneration == soundSystem.generation;
}

bool ofSoundPlayer::load(const std::string& fileName, bool) {
    unload();
    // The file first, so that a bad one is reported also when there is no device to play it on;
    // the device opens at the first load all the same.
    const std::string path = ofToDataPath(fileName);
    std::optional<Pcm> pcm = decodeFile(path);
    const std::size_t bytes = pcm ? pcm->samples.size() * sizeof(short) : 0;
    const bool decoded = pcm && bytes <= std::size_t(INT_MAX);
    if (!decoded) {
        ofLogError(moduleName, "loadSound(): could not load \"" + path + "\"");
    }
    if (!openSoundSystem() || !decoded) {
        return false;
    }

    alGetError();
    alGenBuffers(1, &buffer);
    alBufferData(buffer, pcm->channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, pcm->samples.data(),
                 ALsizei(bytes), ALsizei(pcm->rate));
    alGenSources(1, &source);
    alSourcei(source, AL_BUFFER, ALint(buffer));
    alSourcei(source, AL_LOOPING, AL_FALSE);
    alSourcef(source, AL_GAIN, 1.f);
    // At the listener: played as it is, without distance or direction.
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(source, AL_POSITION, 0.f, 0.f, 0.f);
    loaded = true;
    systemGeneration = soundSystem.generation;
    if (alGetError() != AL_NO_ERROR) {
        unload();
        ofLogError(moduleName, "loadSound(): could not load \"" + path + "\"");
        return false;
    }
    return true;
}

void ofSoundPlayer::unload() {
    if (ownsSystemObjects()) {
        alSourceStop(source);
        alDeleteSources(1, &source);
        alDeleteBuffers(1, &buffer);
    }
    source = 0;
    buffer = 0;
    loaded = false;
}

void ofSoundPlayer::play() {
    if (ownsSystemObjects()) {
        alSourcePlay(source);
    }
}

void ofSoundPlayer::stop() {
    if (ownsSystemObjects()) {
        alSourceStop(source);
    }
}

bool ofSoundPlayer::isPlaying() const {
    if (!ownsSystemObjects()) {
        return false;
    }
    ALint state = AL_STOPPED;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

void ofSoundShutdown() {
    closeSoundSystem();
    soundSystem.attempted = false;
}
