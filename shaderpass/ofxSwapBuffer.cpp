#include "ofxSwapBuffer.h"

#include "ofGraphics.h"

namespace {

unsigned parity(int32_t count) { return uint32_t(count) & 1u; }

} // namespace

void ofxSwapBuffer::allocate(int width, int height, int internalFormat) {
    buffers[0].allocate(width, height, internalFormat, 0);
    buffers[1].allocate(width, height, internalFormat, 0);
    clear(255);
    swapCount = 0;
    swap();
    // Back to 0 after the swap, so the next swap picks the same source and destination again.
    swapCount = 0;
}

void ofxSwapBuffer::swap() {
    src = &buffers[parity(swapCount)];
    // Modular increment: past the largest value the counter wraps to the smallest.
    swapCount = int32_t(uint32_t(swapCount) + 1u);
    dst = &buffers[parity(swapCount)];
}

void ofxSwapBuffer::clear(int alpha) {
    for (ofFbo& buffer : buffers) {
        buffer.begin();
        ofClear(0, float(alpha));
        buffer.end();
    }
}

void ofxSwapBuffer::release() {
    buffers[0].release();
    buffers[1].release();
}
