#pragma once

#include <string>

// Plays one sound file through the sound system, which opens with the first load that decodes a
// sound and closes with ofSoundShutdown when the main loop ends. Without an audio device it logs
// once and stays silent.
class ofSoundPlayer {
public:
    ofSoundPlayer() = default;
    ~ofSoundPlayer();
    ofSoundPlayer(const ofSoundPlayer&) = delete;
    ofSoundPlayer& operator=(const ofSoundPlayer&) = delete;

    // Resolves the name in the data folder and decodes the whole MPEG audio file here, so that
    // playing allocates nothing; streaming is not offered, the flag is accepted and ignored.
    // A file without audio to play is logged with its resolved path, and no device is opened for
    // it; either failure leaves the player unloaded.
    bool load(const std::string& fileName, bool stream = false);
    void unload();
    bool isLoaded() const { return loaded; }

    // From the start, once through, at volume 1; nothing when unloaded.
    void play();
    void stop();
    bool isPlaying() const;

private:
    // The sound system's source and buffer still exist: it has not been closed since load.
    bool ownsSystemObjects() const;

    bool loaded = false;
    unsigned int source = 0;
    unsigned int buffer = 0;
    unsigned int systemGeneration = 0;
};

void ofSoundShutdown();
