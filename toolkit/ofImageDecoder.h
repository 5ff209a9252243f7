#pragma once

#include "ofConstants.h"
#include "ofPixels.h"

#include <optional>
#include <string>

struct ofDecodedImage {
    ofPixels pixels;  // top row first, 1, 3 or 4 bytes a pixel by type
    int width = 0;
    int height = 0;
    ofImageType type = OF_IMAGE_UNDEFINED;
};

// Limits of the decoder process. The address space holds four copies of the largest picture a
// texture holds at 4 bytes a pixel (the library's bitmap at up to 8, its 8-bit copy, the pixels
// handed back) and room for the decoder itself. The largest texture's picture of noise, a 16384
// square PNG, takes some 12 s of processor time: the limit leaves room for a slower machine. Time
// on the clock counts only while the decoder gains no processor time, so a machine busy with other
// work slows a load but doesn't end it; a decoder stopped, or waiting on what doesn't come, is
// ended after stallSeconds.
struct ofImageDecoderLimits {
    static constexpr unsigned long long decoderRoom = 256ull << 20;
    static constexpr unsigned long long cpuSeconds = 30;
    static constexpr int stallSeconds = 15;
    static unsigned long long addressSpace(int largestSide) {
        const unsigned long long side = unsigned(largestSide);
        return 4 * side * side * 4 + decoderRoom;
    }
};

// Decodes the picture at `path` in a process of its own (the ofImageDecoder program beside this
// one), under the limits above, and takes its pixels without copying them. Nothing when the path
// is not a regular file, the picture has a side above `largestSide`, or the decoder fails, ends
// by a limit or a signal, or stalls; the decoder is always reaped. The image
// library's messages reach the handler it has in this process. A decoder that can't be started
// is logged here.
std::optional<ofDecodedImage> ofDecodeImageFile(const std::string& path, int largestSide);
