/*
 * Owns one mmap region at a time and gives it back with munmap, so every way of emptying an
 * ofPixels goes through release.
 */
#include "ofPixels.h"

#include <sys/mman.h>

#include <utility>

namespace {

unsigned char* mapping(std::size_t size, int flags, int file) {
    void* at = mmap(nullptr, size, PROT_READ | PROT_WRITE, flags, file, 0);
    // mmap fails with MAP_FAILED, not null; turning that into null lets callers test one way.
    return at == MAP_FAILED ? nullptr : static_cast<unsigned char*>(at);
}

} // namespace

ofPixels::~ofPixels() { release(); }

ofPixels::ofPixels(ofPixels&& other) noexcept
    : bytes(std::exchange(other.bytes, nullptr)), length(std::exchange(other.length, 0)) {}

ofPixels& ofPixels::operator=(ofPixels&& other) noexcept {
    if (this != &other) {
        release();
        bytes = std::exchange(other.bytes, nullptr);
        length = std::exchange(other.length, 0);
    }
    return *this;
}

ofPixels ofPixels::zeroed(std::size_t size) {
    // mmap refuses a zero length, so size 0 gives an empty value without a call; anonymous pages
    // start zeroed.
    unsigned char* at = size ? mapping(size, MAP_PRIVATE | MAP_ANONYMOUS, -1) : nullptr;
    return at ? ofPixels(at, size) : ofPixels();
}

ofPixels ofPixels::mapped(int file, std::size_t size) {
    unsigned char* at = size ? mapping(size, MAP_PRIVATE, file) : nullptr;
    return at ? ofPixels(at, size) : ofPixels();
}

void ofPixels::release() {
    if (bytes) {
        munmap(bytes, length);
        bytes = nullptr;
        length = 0;
    }
}
