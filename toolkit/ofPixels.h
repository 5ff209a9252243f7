#pragma once

#include <cstddef>

// The bytes of an image's pixels, held in a mapping of their own: zeroed pages for a new image,
// or the pages of a decoded picture's shared-memory file, so a picture decoded in another
// process is taken without copying it. Move-only; an empty one holds nothing.
class ofPixels {
public:
    ofPixels() = default;
    ~ofPixels();
    ofPixels(ofPixels&& other) noexcept;
    ofPixels& operator=(ofPixels&& other) noexcept;
    ofPixels(const ofPixels&) = delete;
    ofPixels& operator=(const ofPixels&) = delete;

    // `size` zero bytes; empty when they can't be had.
    static ofPixels zeroed(std::size_t size);
    // The first `size` bytes of the file, as a private copy-on-write view: writes stay here.
    // Empty when the file can't be mapped.
    static ofPixels mapped(int file, std::size_t size);

    unsigned char* data() { return bytes; }
    const unsigned char* data() const { return bytes; }
    std::size_t size() const { return length; }
    bool empty() const { return length == 0; }
    unsigned char operator[](std::size_t at) const { return bytes[at]; }
    const unsigned char* begin() const { return bytes; }
    const unsigned char* end() const { return bytes + length; }

private:
    ofPixels(unsigned char* bytes, std::size_t length) : bytes(bytes), length(length) {}
    void release();

    unsigned char* bytes = nullptr;
    std::size_t length = 0;
};
