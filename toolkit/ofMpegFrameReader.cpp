#include "ofMpegFrameReader.h"

#include "ofFile.h"

#include <unistd.h>

#include <cerrno>

namespace {

constexpr std::size_t windowBytes = std::size_t(1) << 16;
// The longest frame looked for when measuring a free-format stream.
constexpr std::size_t maxFreeFormatFrame = 4096;
// Header and side information come before the next frame can.
constexpr std::size_t minFreeFormatFrame = 21;

} // namespace

ofMpegFrameReader::ofMpegFrameReader(const std::string& path) : window(windowBytes) {
    file = ofOpenRegularFile(path, fileSize);
    if (file < 0 || !findFirstFrame()) {
        ended = true;
    }
}

ofMpegFrameReader::~ofMpegFrameReader() {
    if (file >= 0) {
        close(file);
    }
}

// Bytes [at, at + count) of the file, or nothing when the file ends before them.
const unsigned char* ofMpegFrameReader::bytesAt(off_t at, std::size_t count) {
    if (at < 0 || at + off_t(count) > fileSize) {
        return nullptr;
    }
    if (at >= windowStart && at + off_t(count) <= windowStart + off_t(windowLength)) {
        return window.data() + (at - windowStart);
    }
    windowStart = at;
    windowLength = 0;
    while (windowLength < window.size() && windowStart + off_t(windowLength) < fileSize) {
        const ssize_t got =
            pread(file, window.data() + windowLength, window.size() - windowLength, windowStart + off_t(windowLength));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            readFailed = true;
            break;
        }
        windowLength += std::size_t(got);
    }
    return windowLength >= count ? window.data() : nullptr;
}

std::optional<ofMpegFrameHeader> ofMpegFrameReader::headerAt(off_t at) {
    const unsigned char* bytes = bytesAt(at, 4);
    if (!bytes) {
        return std::nullopt;
    }
    std::optional<ofMpegFrameHeader> header = ofReadMpegFrameHeader(bytes, freeFormatBytes);
    // A free-format frame in a stream with a bitrate has no size to go by.
    if (header && header->size == 0) {
        return std::nullopt;
    }
    return header;
}

// The length of the ID3v2 tag that starts there, 0 when none does: "ID3", version, flags, then
// the size of what follows the 10-byte header in four 7-bit bytes; flag 0x10 adds a 10-byte footer.
std::size_t ofMpegFrameReader::tagAt(off_t at) {
    const unsigned char* header = bytesAt(at, 10);
    if (!header || header[0] != 'I' || header[1] != 'D' || header[2] != '3' || header[3] == 0xFF ||
        header[4] == 0xFF || (header[6] | header[7] | header[8] | header[9]) >= 0x80) {
        return 0;
    }
    const std::size_t size = std::size_t(header[6]) << 21 | std::size_t(header[7]) << 14 |
                             std::size_t(header[8]) << 7 | std::size_t(header[9]);
    return 10 + size + ((header[5] & 0x10) ? 10 : 0);
}

// `count` frames of the header's stream follow the one at `at` directly, one after another.
bool ofMpegFrameReader::followedByItsStream(off_t at, const ofMpegFrameHeader& header, int count) {
    for (std::size_t size = header.size; count > 0; --count) {
        at += off_t(size);
        const std::optional<ofMpegFrameHeader> following = headerAt(at);
        if (!following || !following->sameStream(header)) {
            return false;
        }
        size = following->size;
    }
    return true;
}

bool ofMpegFrameReader::findFirstFrame() {
    while (const std::size_t tag = tagAt(position)) {
        position += off_t(tag);
    }
    const off_t start = position;
    for (off_t at = start; at <= start + off_t(maxLeadingJunk); ++at) {
        const unsigned char* bytes = bytesAt(at, 4);
        if (!bytes) {
            return false;
        }
        std::optional<ofMpegFrameHeader> header = ofReadMpegFrameHeader(bytes);
        if (!header) {
            continue;
        }
        if (header->freeFormat) {
            // The stream's frame size is the distance to the next free-format header of the stream.
            for (std::size_t distance = minFreeFormatFrame; distance <= maxFreeFormatFrame; ++distance) {
                const unsigned char* next = bytesAt(at + off_t(distance), 4);
                std::optional<ofMpegFrameHeader> following = next ? ofReadMpegFrameHeader(next) : std::nullopt;
                if (following && following->sameStream(*header)) {
                    header->size = distance;
                    break;
                }
            }
            if (header->size == 0) {
                continue;
            }
            freeFormatBytes = header->size - header->padding;
        }
        // A file of one frame has nothing to follow it.
        if (at + off_t(header->size) == fileSize || followedByItsStream(at, *header, 1)) {
            stream = header;
            position = at;
            return true;
        }
        freeFormatBytes = 0;
    }
    return false;
}

bool ofMpegFrameReader::take(const ofMpegFrameHeader& header, const unsigned char*& frame, std::size_t& size) {
    frame = bytesAt(position, header.size);
    if (!frame) {
        // Cut inside its last frame.
        ended = true;
        return false;
    }
    size = header.size;
    position += off_t(header.size);
    junk = 0;
    return true;
}

// The stream goes on in a frame of another layer at the same rate and channels; a free-format
// stream's frame size is its own, so it goes on in none.
bool ofMpegFrameReader::goesOnIn(const ofMpegFrameHeader& header) const {
    return header.sameStream(*stream) || (header.rate == stream->rate && header.channels == stream->channels &&
                                          !header.freeFormat && !stream->freeFormat);
}

bool ofMpegFrameReader::next(const unsigned char*& frame, std::size_t& size) {
    while (!ended) {
        const std::optional<ofMpegFrameHeader> header = headerAt(position);
        if (header && junk == 0 && header->sameStream(*stream)) {
            return take(*header, frame, size);
        }
        if (const std::size_t tag = tagAt(position)) {
            position += off_t(tag);
            continue;
        }
        // Any other header is junk unless frames of its own stream follow it: one for a header of
        // the stream, a run for one that would end the sound or change its stream.
        const int following = header && header->sameStream(*stream) ? 1 : framesOfANewStream - 1;
        if (header && followedByItsStream(position, *header, following)) {
            if (!goesOnIn(*header)) {
                break;
            }
            stream = header;
            return take(*header, frame, size);
        }
        if (!bytesAt(position, 4) || ++junk > maxJunk) {
            break;
        }
        ++position;
    }
    ended = true;
    return false;
}
