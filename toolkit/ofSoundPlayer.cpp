#include "ofSoundPlayer.h"

ofSoundPlayer::~ofSoundPlayer() { unload(); }
bool ofSoundPlayer::load(const std::string&, bool) { return false; }
void ofSoundPlayer::unload() {}
void ofSoundPlayer::play() {}
void ofSoundPlayer::stop() {}
bool ofSoundPlayer::isPlaying() const { return false; }
void ofSoundShutdown() {}
