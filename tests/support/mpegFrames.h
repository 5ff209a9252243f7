#pragma once

#include <cstddef>
#include <string>

// A frame of an MPEG layer III file: where it starts and how many bytes it holds.
struct MpegFrame {
    std::size_t start = 0;
    std::size_t size = 0;
};

// The frame that holds byte `near` of an MPEG layer III file whose frames follow each other from
// its first byte (no tags before them); size 0 when the bytes there are not such frames.
MpegFrame mpegFrameAt(const std::string& mp3, std::size_t near);
