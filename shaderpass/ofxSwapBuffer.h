#pragma once

#include "ofFbo.h"

#include <cstdint>

// A ping-pong pair of framebuffers of one size and format. A pass renders into dst. The counter's
// lowest bit picks the framebuffers, so the alternation holds across its wrap-around; allocation
// leaves it at 0, so the first swap after it keeps src and dst, and every later swap exchanges them.
class ofxSwapBuffer {
public:
    virtual void allocate(int width, int height, int internalFormat);
    virtual void swap();
    virtual void clear(int alpha);
    virtual void release();

    ofFbo* src = nullptr;
    ofFbo* dst = nullptr;
    ofFbo buffers[2];
    int32_t swapCount = 0;
};
