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

// The audio of the frames that belong to the file's sound (ofMpegFrameReader): only those are
// decoded, so junk and frames of other streams never reach the decoder. Nothing when the file
// holds no audio, more than maxBytes of samples (found out while decoding: no size that the file
// claims is trusted), or when memory runs out on the way.
std::optional<ofDecodedSound> ofDecodeSoundFile(const std::string& path, std::size_t maxBytes);
