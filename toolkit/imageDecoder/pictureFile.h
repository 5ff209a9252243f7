#pragma once

#include <FreeImage.h>

#include <sys/types.h>

#include <array>
#include <cstddef>

// The picture's file on the decoder's descriptor 0, read through a buffer of its own with pread
// alone, so the image library's reads, seeks and tells need no other call on it.
//
// A library reader that runs past a damaged file's end may ask for more bytes without end, each
// time told there are none. No picture that decodes is told that nearly maxReadsAtTheEnd times,
// so the decoder ends there, a failed load, instead of at its processor-time limit.
class ofPictureFile {
public:
    static constexpr unsigned long maxReadsAtTheEnd = 1ul << 20;
    // The exit status of a decoder ended so.
    static constexpr int readPastTheEnd = 3;

    // False when the descriptor can't be read as a file.
    bool open(int descriptor);
    void rewind() { position = 0; }

    // The library's calls, with the picture file as its handle.
    static FreeImageIO io();

private:
    std::size_t read(void* into, std::size_t size, std::size_t count);
    int seek(long offset, int origin);

    int descriptor = -1;
    off_t length = 0;
    off_t position = 0;
    std::array<unsigned char, 1 << 16> buffer{};
    off_t bufferStart = 0;
    std::size_t buffered = 0;
    unsigned long readsAtTheEnd = 0;
};
