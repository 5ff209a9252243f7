#pragma once

#include <cstdint>

// What the image decoder process (imageDecoder/main.cpp) writes on its standard output for the
// loader (ofImageDecoder.cpp): records, each a kind byte and a fixed part in the machine's byte
// order. A message's text follows its fixed part.
//
// The decoder is started as
//   ofImageDecoder NAME LARGEST_SIDE ADDRESS_SPACE_BYTES CPU_SECONDS
// with the picture's file on descriptor 0, the records' pipe on 1, nothing on 2 and an empty
// shared-memory file on 3, into which it writes the pixels, top row first, as R, G, B, A bytes
// (1, 3 or 4 a pixel). NAME is the file's name, for formats known by their extension only.
namespace ofImageDecoderRecords {

constexpr int pictureDescriptor = 0;
constexpr int recordDescriptor = 1;
constexpr int pixelDescriptor = 3;

enum Kind : unsigned char { message = 'm', picture = 'p' };

// One of the image library's messages.
struct Message {
    std::int32_t format;
    std::uint32_t length;  // bytes of text that follow, at most maxMessageLength
};

// The picture, in the pixel file; the last record, and the only one of its kind.
struct Picture {
    std::int32_t width;
    std::int32_t height;
    std::int32_t type;  // an ofImageType
};

// The library formats its messages into 512 bytes, and formats them again in that room when they
// are passed on.
constexpr std::uint32_t maxMessageLength = 511;
// Messages past this many are dropped: a file can make the library repeat itself without end.
constexpr int maxMessages = 64;

} // namespace ofImageDecoderRecords
