#include "ofSoundDecoder.h"

#include "ofMpegFrameReader.h"

#include <mpg123.h>

#include <algorithm>
#include <memory>
#include <new>

namespace {

// Frames go to the decoder in batches of about this many bytes.
constexpr std::size_t batchBytes = std::size_t(1) << 16;
// Room for the frame that takes a batch past its size: no frame of any layer is longer.
constexpr std::size_t maxFrameBytes = 8192;

struct DecoderDeleter {
    void operator()(mpg123_handle* handle) const {
        mpg123_close(handle);
        mpg123_delete(handle);
    }
};
using Decoder = std::unique_ptr<mpg123_handle, DecoderDeleter>;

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

Decoder openDecoder() {
    Decoder decoder(mpg123_new(nullptr, nullptr));
    if (!decoder) {
        return decoder;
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
    if (mpg123_open_feed(handle) != MPG123_OK) {
        decoder.reset();
    }
    return decoder;
}

enum class Drained { more, ended, failed };

// Hands the batch to the decoder and keeps all it gives back. A frame that the decoder cannot
// decode ends the sound; memory running out, or samples past the limit, fail it.
Drained drain(mpg123_handle* handle, std::vector<unsigned char>& batch, SampleBlocks& decoded, ofDecodedSound& sound) {
    if (!batch.empty() && mpg123_feed(handle, batch.data(), batch.size()) != MPG123_OK) {
        return Drained::failed;
    }
    batch.clear();
    for (;;) {
        off_t number = 0;
        unsigned char* audio = nullptr;
        std::size_t bytes = 0;
        const int result = mpg123_decode_frame(handle, &number, &audio, &bytes);
        if (result == MPG123_NEED_MORE) {
            return Drained::more;
        }
        if (result == MPG123_NEW_FORMAT) {
            int encoding = 0;
            mpg123_getformat(handle, &sound.rate, &sound.channels, &encoding);
            continue;
        }
        if (result != MPG123_OK) {
            return mpg123_errcode(handle) == MPG123_OUT_OF_MEM ? Drained::failed : Drained::ended;
        }
        if (!decoded.append(reinterpret_cast<const short*>(audio), bytes / sizeof(short))) {
            return Drained::failed;
        }
    }
}

std::optional<ofDecodedSound> decode(const std::string& path, std::size_t maxBytes) {
    ofMpegFrameReader frames(path);
    Decoder decoder = openDecoder();
    if (!decoder) {
        return std::nullopt;
    }
    ofDecodedSound sound;
    SampleBlocks decoded(maxBytes);
    std::vector<unsigned char> batch;
    batch.reserve(batchBytes + maxFrameBytes);
    Drained state = Drained::more;
    const unsigned char* frame = nullptr;
    std::size_t size = 0;
    while (state == Drained::more && frames.next(frame, size)) {
        batch.insert(batch.end(), frame, frame + size);
        if (batch.size() >= batchBytes) {
            state = drain(decoder.get(), batch, decoded, sound);
        }
    }
    if (state == Drained::more) {
        state = drain(decoder.get(), batch, decoded, sound);
    }
    if (state == Drained::failed || frames.failed() || decoded.empty() || sound.rate <= 0 ||
        (sound.channels != 1 && sound.channels != 2)) {
        return std::nullopt;
    }
    sound.samples = decoded.take();
    return sound;
}

} // namespace

std::optional<ofDecodedSound> ofDecodeSoundFile(const std::string& path, std::size_t maxBytes) {
    try {
        return decode(path, maxBytes);
    } catch (const std::bad_alloc&) {
        // Memory ran out while decoding: a sound that cannot be loaded.
        return std::nullopt;
    }
}
