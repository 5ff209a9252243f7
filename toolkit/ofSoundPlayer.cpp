#include "ofSoundPlayer.h"

#include "ofLog.h"
#include "ofSoundDecoder.h"
#include "ofUtils.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <alsa/asoundlib.h>
#include <sys/mman.h>

#include <climits>
#include <cstddef>
#include <cstdlib>
#include <optional>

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

// The sound system does not survive running out of memory while its context is made (it crashes),
// so the room for that (its mixer thread's stack above all) and for its copy of the samples is
// made sure of first. Address space, reserved and given back at once: it costs no memory.
constexpr std::size_t systemRoom = std::size_t(16) << 20;

bool roomToPlay(std::size_t sampleBytes) {
    const std::size_t bytes = sampleBytes + (soundSystem.context ? 0 : systemRoom);
    void* room = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (room == MAP_FAILED) {
        return false;
    }
    munmap(room, bytes);
    return true;
}

} // namespace

ofSoundPlayer::~ofSoundPlayer() { unload(); }

bool ofSoundPlayer::ownsSystemObjects() const {
    return loaded && soundSystem.context && systemGeneration == soundSystem.generation;
}

bool ofSoundPlayer::load(const std::string& fileName, bool) {
    unload();
    // The device opens only for a sound to play: a bad file is its one line, device or none.
    // One buffer of the sound system holds at most INT_MAX bytes.
    const std::string path = ofToDataPath(fileName);
    std::optional<ofDecodedSound> pcm = ofDecodeSoundFile(path, std::size_t(INT_MAX));
    const std::size_t bytes = pcm ? pcm->samples.size() * sizeof(short) : 0;
    if (!pcm || !roomToPlay(bytes)) {
        ofLogError(moduleName, "loadSound(): could not load \"" + path + "\"");
        return false;
    }
    if (!openSoundSystem()) {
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
