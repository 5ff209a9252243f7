#pragma once

#include <string>
#include <vector>

// Plays one sound file through the sound system, which opens with the first load and closes
// with ofSoundShutdown when the main loop ends. Without an audio device it logs once and stays silent.
class ofSoundPlayer {
public:
    ofSoundPlayer() = default;
    ~ofSoundPlayer();
    ofSoundPlayer(const ofSoundPlayer&) = delete;
    ofSoundPlayer& operator=(const ofSoundPlayer&) = delete;

    // Resolves the name in the data folder. Unstreamed, the whole file is decoded here.
    bool load(const std::string& fileName, bool stream = false);
    void unload();
    bool isLoaded() const { return loaded; }

    // Once through, at volume 1; nothing after a failed load.
    void play();
    void stop();
    bool isPlaying() const;

private:
    bool loaded = false;
    unsigned int source = 0;
    unsigned int buffer = 0;
};

void ofSoundShutdown();
