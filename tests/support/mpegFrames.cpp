#include "mpegFrames.h"

MpegFrame mpegFrameAt(const std::string& mp3, std::size_t near) {
    // Kilobits per second by the header's index, for MPEG-1 and for MPEG-2 and 2.5.
    static const int kbps[2][16] = {{0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
                                    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}};
    // Samples per second by version (2.5, reserved, 2, 1) and index.
    static const int rates[4][4] = {{11025, 12000, 8000, 0}, {0, 0, 0, 0}, {22050, 24000, 16000, 0},
                                    {44100, 48000, 32000, 0}};
    std::size_t at = 0;
    while (at + 4 <= mp3.size()) {
        const auto* header = reinterpret_cast<const unsigned char*>(mp3.data() + at);
        const int version = (header[1] >> 3) & 3;
        const bool layerThree = ((header[1] >> 1) & 3) == 1;
        if (header[0] != 0xFF || (header[1] & 0xE0) != 0xE0 || !layerThree) break;
        const int bitrate = kbps[version == 3 ? 0 : 1][header[2] >> 4];
        const int rate = rates[version][(header[2] >> 2) & 3];
        if (bitrate == 0 || rate == 0) break;
        // A frame holds 1152 samples in MPEG-1, 576 otherwise: its bytes are samples / 8 * bitrate / rate.
        const int samplesOver8 = version == 3 ? 144 : 72;
        const std::size_t size = std::size_t(samplesOver8 * bitrate * 1000 / rate + ((header[2] >> 1) & 1));
        if (at + size > near) return {at, size};
        at += size;
    }
    return {};
}
