#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <ostream>
#include <vector>

class ofFbo;
class ofTexture;

// One pixel as GL reads and writes it in floats.
struct RGBAf {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 0;

    // Channels by number: 0 red, 1 green, 2 blue, 3 alpha.
    float& operator[](int channel) { return channel == 0 ? r : channel == 1 ? g : channel == 2 ? b : a; }
    float operator[](int channel) const { return channel == 0 ? r : channel == 1 ? g : channel == 2 ? b : a; }
};

std::ostream& operator<<(std::ostream& out, const RGBAf& pixel);

// RGBA floats, pixel (x, y) at index y * width + x.
struct FloatImage {
    int width = 0;
    int height = 0;
    std::vector<RGBAf> pixels;

    FloatImage() = default;
    FloatImage(int w, int h, RGBAf fill = {}) : width(w), height(h), pixels(std::size_t(w) * std::size_t(h), fill) {}

    RGBAf& at(int x, int y) { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
    const RGBAf& at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
    std::size_t size() const { return pixels.size(); }
    bool empty() const { return pixels.empty(); }
    auto begin() { return pixels.begin(); }
    auto end() { return pixels.end(); }
    auto begin() const { return pixels.begin(); }
    auto end() const { return pixels.end(); }
};

// The image whose pixel (x, y) is colour(x, y).
FloatImage imageOf(int width, int height, const std::function<RGBAf(int, int)>& colour);

// Level 0 of the texture (2D or rectangle), row 0 first: the row a program sees at gl_FragCoord.y = 0.5.
// The texture bindings are left as they were.
FloatImage readTexture(const ofTexture& texture);

// The window's back buffer, the top row first.
FloatImage readWindowTopDown(int width, int height);

// Allocates the framebuffer as GL_RGBA32F at the image's size and writes the image into it, row 0 first.
void fillFloatFramebuffer(ofFbo& fbo, const FloatImage& image);

// Within `tolerance` in all four channels (a NaN is never within).
testing::AssertionResult pixelNear(const RGBAf& actual, const RGBAf& expected, float tolerance);

// Success when every pixel is within `tolerance` of `expected` in all four channels; otherwise names
// the first pixel that is not. An empty image fails.
testing::AssertionResult allPixelsNear(const FloatImage& image, const RGBAf& expected, float tolerance = 1e-5f);

// What a GL_LINEAR, clamp-to-edge read of a 2D texture holding the image returns at (u, v), in
// single precision.
RGBAf sampleLinear(const FloatImage& image, float u, float v);
