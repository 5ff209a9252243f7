#pragma once

#include "ofMpegFrameHeader.h"

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// The frames of the sound in an MPEG audio file, in order, without its tags and junk, read
// through a window of fixed size, so that nothing the file holds or claims sets what is read or
// allocated.
//
// The first frame must start near the file's start, after its ID3v2 tags, and be followed by a
// frame of its stream. Then frames of the stream that follow each other directly belong to the
// sound; ID3v2 tags between them are skipped whole (joined files). Any other header counts only
// when frames of its own stream follow it directly: one when it is of the stream (found after
// junk), framesOfANewStream - 1 when it is of another; else it is junk, skipped byte by byte, so
// damaged headers, even a few in a row damaged alike, do not end the sound or change its stream.
// A header that counts goes on with the sound when it is of the stream, or of another layer at the
// same rate and channels, neither in free format: the stream is then of its layer. One of another
// rate or channels, or that starts or ends free format, ends the sound. So does junk of more than
// maxJunk bytes after the last frame of the sound, however many frame-like bytes it holds.
class ofMpegFrameReader {
public:
    // How far past its ID3v2 tags a file's first frame may start. A file's frames come first, after
    // its tags or, in a RIFF container, a short header; frames found only further in are the samples
    // of another format that happen to look like frames (a WAV of music holds many).
    static constexpr std::size_t maxLeadingJunk = 4096;
    // Junk after the sound's last frame beyond which no frame of the sound is looked for: far more
    // than the tags and padding found between or after frames, and soon read.
    static constexpr std::size_t maxJunk = std::size_t(1) << 20;
    // The frames of another stream, in a row, that end the sound or change its stream: damage that
    // hits a few headers in a row alike makes fewer, a joined file far more.
    static constexpr int framesOfANewStream = 8;

    explicit ofMpegFrameReader(const std::string& path);
    ~ofMpegFrameReader();
    ofMpegFrameReader(const ofMpegFrameReader&) = delete;
    ofMpegFrameReader& operator=(const ofMpegFrameReader&) = delete;

    // The next frame of the sound, header included; its bytes stay valid until the next call.
    // False at the sound's end, and at once when the file holds none.
    bool next(const unsigned char*& frame, std::size_t& size);

    // The file could not be read to where the sound ends.
    bool failed() const { return readFailed; }

private:
    const unsigned char* bytesAt(off_t at, std::size_t count);
    std::optional<ofMpegFrameHeader> headerAt(off_t at);
    std::size_t tagAt(off_t at);
    bool followedByItsStream(off_t at, const ofMpegFrameHeader& header, int count);
    bool findFirstFrame();
    bool goesOnIn(const ofMpegFrameHeader& header) const;
    bool take(const ofMpegFrameHeader& header, const unsigned char*& frame, std::size_t& size);

    int file = -1;
    off_t fileSize = 0;
    std::vector<unsigned char> window;
    off_t windowStart = 0;
    std::size_t windowLength = 0;
    bool readFailed = false;

    std::optional<ofMpegFrameHeader> stream;
    std::size_t freeFormatBytes = 0;
    off_t position = 0;
    std::size_t junk = 0;
    bool ended = false;
};
