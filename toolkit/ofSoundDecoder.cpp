#include "ofSoundDecoder.h"

#include <mpg123.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

namespace {

// How far past its ID3v2 tags a file's first frame may start. A file's frames come first, after
// its tags or, in a RIFF container, a short header; frames found only further in are the samples
// of another format that happen to look like frames (a WAV of music holds many).
constexpr off_t maxLeadingJunk = 4096;

struct DecoderDeleter {
    void operator()(mpg123_handle* handle) const {
        mpg123_close(handle);
        mpg123_delete(handle);
    }
};

// The end of the ID3v2 tags at the file's start: "ID3", version, flags, then the size of what
// follows the 10-byte header in four 7-bit bytes; flag 0x10 adds a 10-byte footer.
off_t tagsEnd(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    off_t end = 0;
    unsigned char header[10];
    while (in.seekg(end) && in.read(reinterpret_cast<char*>(header), sizeof header)) {
        const bool tag = header[0] == 'I' && header[1] == 'D' && header[2] == '3' && header[3] != 0xFF &&
                         header[4] != 0xFF && (header[6] | header[7] | header[8] | header[9]) < 0x80;
        if (!tag) {
            break;
        }
        const off_t size = off_t(header[6]) << 21 | off_t(header[7]) << 14 | off_t(header[8]) << 7 | off_t(header[9]);
        end += 10 + size + ((header[5] & 0x10) ? 10 : 0);
    }
    return end;
}

// Decoded samples in blocks of a fixed size, so that growing never copies what is held; the
// whole is copied once into one buffer of its exact size at the end.
class SampleBlocks {
public:
    explicit SampleBlocks(std::size_t maxBytes) : maxSamples(maxBytes / sizeof(short)) {}

    // False when the samples would pass the limit.
    bool append(const short* samples, std::size_t count) {
        if (count > maxSamples - total) {
            return false;
        }
        total += count;
        while (count > 0) {
            if (blocks.empty() || blocks.back().size() == blockSamples) {
                blocks.emplace_back().reserve(blockSamples);
            }
            std::vector<short>& block = blocks.back();
            const std::size_t taken = std::min(count, blockSamples - block.size());
            block.insert(block.end(), samples, samples + taken);
            samples += taken;
            count -= taken;
        }
        return true;
    }

    bool empty() const { return total == 0; }

    std::vector<short> take() {
        std::vector<short> whole;
        whole.reserve(total);
        for (std::vector<short>& block : blocks) {
            whole.insert(whole.end(), block.begin(), block.end());
            std::vector<short>().swap(block);
        }
        blocks.clear();
        total = 0;
        return whole;
    }

private:
    static constexpr std::size_t blockSamples = std::size_t(1) << 20;
    std::vector<std::vector<short>> blocks;
    std::size_t total = 0;
    std::size_t maxSamples;
};

} // namespace

std::optional<ofDecodedSound> ofDecodeSoundFile(const std::string& path, std::size_t maxBytes) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return std::nullopt;
    }
#if MPG123_API_VERSION < 46
    static const bool started = mpg123_init() == MPG123_OK;
    if (!started) {
        return std::nullopt;
    }
#endif
    std::unique_ptr<mpg123_handle, DecoderDeleter> decoder(mpg123_new(nullptr, nullptr));
    if (!decoder) {
        return std::nullopt;
    }
    mpg123_handle* handle = decoder.get();
    // Quiet: the decoder's complaints would be a second report of the one failure. Gapless: the
    // encoder's delay and padding are cut, so the sound has the length of what was encoded.
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0.);
    mpg123_format_none(handle);
    const long* rates = nullptr;
    std::size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (std::size_t i = 0; i < rateCount; ++i) {
        mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    }
    const off_t audioStart = tagsEnd(path);
    if (mpg123_open(handle, path.c_str()) != MPG123_OK) {
        return std::nullopt;
    }

    ofDecodedSound sound;
    SampleBlocks decoded(maxBytes);
    long rate = 0;
    int channels = 0;
    // A frame found after junk may be junk itself, however it looks: it is held back until the next
    // frame follows it directly, and dropped otherwise. A held frame of another stream that is so
    // followed, or one that follows the sound directly, is another stream: the sound ends there.
    std::vector<short> held;
    held.reserve(mpg123_outblock(handle) / sizeof(short));
    bool holding = false;
    bool heldForeign = false;
    off_t nextPosition = -1;
    for (;;) {
        off_t number = 0;
        unsigned char* audio = nullptr;
        std::size_t bytes = 0;
        const int result = mpg123_decode_frame(handle, &number, &audio, &bytes);
        if (result == MPG123_NEW_FORMAT) {
            int encoding = 0;
            mpg123_getformat(handle, &rate, &channels, &encoding);
            if (sound.rate == 0) {
                if (mpg123_framepos(handle) - audioStart > maxLeadingJunk) {
                    return std::nullopt;
                }
                sound.rate = rate;
                sound.channels = channels;
                // From here on junk of any length is searched through for the next frame.
                mpg123_param(handle, MPG123_RESYNC_LIMIT, -1, 0.);
            }
            continue;
        }
        if (result != MPG123_OK) {
            // The end of the file, or junk the decoder cannot get past: the sound ends here.
            break;
        }
        mpg123_frameinfo2 frame{};
        mpg123_info2(handle, &frame);
        const off_t position = mpg123_framepos(handle);
        const bool afterJunk = nextPosition >= 0 && position != nextPosition;
        const bool foreign = rate != sound.rate || channels != sound.channels;
        nextPosition = position + frame.framesize;
        if (afterJunk) {
            const auto* samples = reinterpret_cast<const short*>(audio);
            held.assign(samples, samples + bytes / sizeof(short));
            holding = true;
            heldForeign = foreign;
            continue;
        }
        if (foreign || (holding && heldForeign)) {
            break;
        }
        if (holding && !decoded.append(held.data(), held.size())) {
            return std::nullopt;
        }
        holding = false;
        if (!decoded.append(reinterpret_cast<const short*>(audio), bytes / sizeof(short))) {
            return std::nullopt;
        }
    }
    if (decoded.empty() || sound.rate <= 0 || (sound.channels != 1 && sound.channels != 2)) {
        return std::nullopt;
    }
    sound.samples = decoded.take();
    return sound;
}
