#include "ofMpegFrameHeader.h"

namespace {

// Kilobits per second by bitrate index: MPEG 1 layers I, II, III, then MPEG 2 and 2.5 layer I,
// and layers II and III.
constexpr int kilobits[5][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
};

// Samples per second by the version bits (2.5, reserved, 2, 1) and the rate index.
constexpr long rates[4][3] = {{11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};

} // namespace

std::optional<ofMpegFrameHeader> ofReadMpegFrameHeader(const unsigned char* bytes, std::size_t freeFormatBytes) {
    // Sync (11 bits), version (2), layer (2), protection (1); bitrate (4), rate (2), padding (1),
    // private (1); channel mode (2), mode extension, copyright, original, emphasis.
    if (bytes[0] != 0xFF || (bytes[1] & 0xE0) != 0xE0) {
        return std::nullopt;
    }
    const int version = (bytes[1] >> 3) & 3;
    const int layerBits = (bytes[1] >> 1) & 3;
    const int bitrateIndex = bytes[2] >> 4;
    const int rateIndex = (bytes[2] >> 2) & 3;
    if (version == 1 || layerBits == 0 || bitrateIndex == 15 || rateIndex == 3) {
        return std::nullopt;
    }
    ofMpegFrameHeader header;
    header.layer = 4 - layerBits;
    header.rate = rates[version][rateIndex];
    header.channels = (bytes[3] >> 6) == 3 ? 1 : 2;
    header.freeFormat = bitrateIndex == 0;
    const bool padded = (bytes[2] >> 1) & 1;
    const bool mpeg1 = version == 3;
    // A layer I frame counts in slots of four bytes and holds 384 samples; layer II 1152; layer
    // III 1152 in MPEG 1 and 576 otherwise. Bytes = samples / 8 * bitrate / rate, plus the pad slot.
    header.padding = padded ? (header.layer == 1 ? 4 : 1) : 0;
    if (header.freeFormat) {
        header.size = freeFormatBytes ? freeFormatBytes + header.padding : 0;
        return header;
    }
    const long bitrate = 1000L * kilobits[mpeg1 ? header.layer - 1 : (header.layer == 1 ? 3 : 4)][bitrateIndex];
    long unpadded = 0;
    if (header.layer == 1) {
        unpadded = 12 * bitrate / header.rate * 4;
    } else if (header.layer == 3 && !mpeg1) {
        unpadded = 72 * bitrate / header.rate;
    } else {
        unpadded = 144 * bitrate / header.rate;
    }
    header.size = std::size_t(unpadded) + header.padding;
    return header;
}
