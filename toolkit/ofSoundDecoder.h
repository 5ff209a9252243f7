#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// A whole MPEG audio file as interleaved 16-bit samples at its own rate, mono or stereo.
struct ofDecodedSound {
    std::vector<short> samples;
    long rate = 0;
    int channels = 0;
};

// The audio that the file holds: its first frame must start near the file's start (after an
// ID3v2 tag); junk between frames is skipped; a frame of another stream, or junk the decoder
// cannot get past, ends the sound there. Nothing when the file holds no audio, or more than
// maxBytes of samples, which is found out while decoding: no size that the file claims is trusted.
std::optional<ofDecodedSound> ofDecodeSoundFile(const std::string& path, std::size_t maxBytes);
