#include "agreement.h"
#include "glContext.h"
#include "passRender.h"

#include "ofxTuringPattern_B.h"
#include "ofxTuringPattern_C.h"
#include "ofxTuringPattern_D.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

namespace {

constexpr int width = 1920;
constexpr int height = 1080;

float smoothstep(float edge0, float edge1, float x) {
    float s = std::clamp((x - edge0) / (edge1 - edge0), 0.f, 1.f);
    return s * s * (3.f - 2.f * s);
}

// Horizon factor at pp.y: smooth step from -0.2 to 0.5 of sqrt |0.5 - y|.
float horizon(float y) { return smoothstep(-0.2f, 0.5f, std::pow(std::fabs(0.5f - y), 0.5f)); }

// Mean of `taps` reads from -taps/2 steps on, the step `scale` z / size texels along one axis.
RGBAf blur(const FloatImage& in, float u, float v, bool alongRows) {
    float pixel = alongRows ? 5.f : 1.f;
    float taps = alongRows ? 40.f : 20.f;
    float r = 0, g = 0, b = 0;
    for (float i = -taps / 2.f; i < taps / 2.f; i += 1.f) {
        float z = 0.5f - v;
        float sp = alongRows ? pixel * (z * 4.f) / float(width) : pixel * (z * 12.f) / float(height);
        RGBAf s = alongRows ? sampleLinear(in, u + sp * i, v + 0.f * i) : sampleLinear(in, u + 0.f * i, v + sp * i);
        r += s.r;
        g += s.g;
        b += s.b;
    }
    return {r / taps, g / taps, b / taps, 1.f};
}

RGBAf blurReference(const FloatImage& in, int x, int y, bool alongRows) {
    float u = (float(x) + 0.5f) / float(width);
    float v = (float(y) + 0.5f) / float(height);
    RGBAf c = sampleLinear(in, u, v);
    if (v < 0.5f) {
        c = blur(in, u, v, alongRows);
        float f = 1.f - (0.5f - v);
        c = {c.r * f, c.g * f, c.b * f, c.a * f};
    }
    return c;
}

RGBAf horizonReference(const FloatImage& in, int x, int y) {
    float v = (float(y) + 0.5f) / float(height);
    RGBAf c = sampleLinear(in, (float(x) + 0.5f) / float(width), v);
    float f = horizon(v);
    return {c.r * f, c.g * f, c.b * f, c.a * f};
}

// A fixed pseudo-random value in [0, 1) per texel and channel.
float noise(int x, int y, int k) {
    uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(k + 1) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return float(h & 0xffffu) / 65536.f;
}

FloatImage noiseImage() {
    FloatImage image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            RGBAf& p = image.at(x, y);
            // Channels up to 4, beyond the displayable range, and a varying alpha.
            p[0] = 4.f * noise(x, y, 0);
            p[1] = 2.f * noise(x, y, 1) + float(x) / width;
            p[2] = noise(x, y, 2) * float(y) / height;
            p[3] = noise(x, y, 3);
        }
    }
    return image;
}

FloatImage uniformImage(RGBAf c) { return FloatImage(width, height, c); }

class LowerHalf : public ::testing::Test {
protected:
    void SetUp() override {
        openGLContext(width, height);
        usePassDrawingState();
        horizontal.allocate(width, height);
        vertical.allocate(width, height);
        band.allocate(width, height);
    }
    FloatImage render(char which, const FloatImage& in, float time, float resolutionY = height) {
        fillFloatFramebuffer(input, in);
        const ofTexture* texture = &input.getTexture();
        switch (which) {
        case 'B': return horizontal.render(time, float(width), resolutionY, texture);
        case 'C': return vertical.render(time, float(width), resolutionY, texture);
        default: return band.render(time, float(width), resolutionY, texture);
        }
    }
    RenderedPass<ofxTuringPattern_B> horizontal;
    RenderedPass<ofxTuringPattern_C> vertical;
    RenderedPass<ofxTuringPattern_D> band;
    ofFbo input;
};

const RGBAf flat = {1.7f, 0.4f, 2.9f, 0.35f};

// On a uniform input the blur is the colour itself: (r, g, b, 1)(0.5 + y) below the centre line,
// the input untouched above it.
TEST_F(LowerHalf, BlursOfAUniformInputScaleTheLowerHalfByHalfPlusY) {
    for (char which : {'B', 'C'}) {
        FloatImage out = render(which, uniformImage(flat), 30.f);
        Agreement lower;
        std::size_t changedUpper = 0;
        for (int y = 0; y < height; ++y) {
            float v = (float(y) + 0.5f) / float(height);
            for (int x = 0; x < width; ++x) {
                const RGBAf& p = out.at(x, y);
                if (y < height / 2) {
                    float f = 0.5f + v;
                    accumulate(lower, p[0], flat.r * f, 0.f, 2e-6f);
                    accumulate(lower, p[1], flat.g * f, 0.f, 2e-6f);
                    accumulate(lower, p[2], flat.b * f, 0.f, 2e-6f);
                    accumulate(lower, p[3], f, 0.f, 2e-6f);
                } else {
                    changedUpper += p[0] == flat.r && p[1] == flat.g && p[2] == flat.b && p[3] == flat.a ? 0 : 1;
                }
            }
        }
        EXPECT_EQ(lower.fraction(), 1.0) << which << " worst " << lower.worst;
        EXPECT_EQ(changedUpper, 0u) << which;
        EXPECT_NEAR(out.at(0, 0)[3], 0.5005f, 1e-4f) << which;
        EXPECT_NEAR(out.at(0, 539)[3], 0.9995f, 1e-4f) << which;
    }
}

// The horizon factor: 68/343 on the centre line, about 0.2370 on the two middle rows, mirrored
// about the centre line, and exactly 1 where |0.5 - y| >= 0.25.
TEST_F(LowerHalf, HorizonScalesAllFourChannelsByItsFactor) {
    FloatImage out = render('D', uniformImage(flat), 30.f);
    struct Row {
        int y;
        float factor;
        float tolerance;
    };
    const Row rows[] = {{539, 0.2370f, 1e-4f}, {540, 0.2370f, 1e-4f}, {269, 1.f, 0.f}, {810, 1.f, 0.f},
                        {0, 1.f, 0.f},       {1079, 1.f, 0.f},       {270, horizon(270.5f / 1080.f), 1e-6f}};
    for (const Row& row : rows) {
        for (int x : {0, 960, 1919}) {
            const RGBAf& p = out.at(x, row.y);
            EXPECT_NEAR(p[0], flat.r * row.factor, flat.r * row.tolerance) << "row " << row.y;
            EXPECT_NEAR(p[3], flat.a * row.factor, flat.a * row.tolerance) << "row " << row.y;
        }
    }
    std::size_t asymmetric = 0;
    for (int y = 0; y < height / 2; ++y) {
        asymmetric += std::fabs(out.at(7, y)[2] - out.at(7, height - 1 - y)[2]) <= 1e-5f * flat.b ? 0 : 1;
        EXPECT_GE(out.at(7, y)[2], flat.b * 68.f / 343.f) << "row " << y;
    }
    EXPECT_EQ(asymmetric, 0u);
}

// With "resolution" 1079 high, row 539 lies exactly on y = 0.5: the blurs pass it through and the
// horizon factor there is 68/343.
TEST_F(LowerHalf, RowExactlyOnTheCentreLine) {
    for (char which : {'B', 'C', 'D'}) {
        FloatImage out = render(which, uniformImage(flat), 0.f, float(height - 1));
        const RGBAf& p = out.at(100, 539);
        float f = which == 'D' ? 68.f / 343.f : 1.f;
        EXPECT_NEAR(p[0], flat.r * f, 1e-6f) << which;
        EXPECT_NEAR(p[3], flat.a * f, 1e-6f) << which;
        EXPECT_LT(out.at(100, 538)[3], which == 'D' ? 0.35f : 1.f) << which;
    }
}

// Against the reference on a noisy input with values above 1, at two times (neither program reads
// time): every row, including the widest blur at the first rows where reads run past the edges.
// The reference's bilinear reads round like the GPU's to about 1e-4 of a texel step.
TEST_F(LowerHalf, FollowTheReferenceOnANoisyInput) {
    FloatImage in = noiseImage();
    for (char which : {'B', 'C', 'D'}) {
        for (float time : {0.f, 600.f}) {
            FloatImage out = render(which, in, time);
            Agreement agreement;
            Agreement upper;
            for (int y = 0; y < height; y += which == 'D' ? 1 : 3) {
                for (int x = 0; x < width; ++x) {
                    RGBAf e = which == 'D' ? horizonReference(in, x, y) : blurReference(in, x, y, which == 'B');
                    const RGBAf& p = out.at(x, y);
                    accumulate(agreement, p[0], e.r, 1e-4f, 1e-4f);
                    accumulate(agreement, p[1], e.g, 1e-4f, 1e-4f);
                    accumulate(agreement, p[2], e.b, 1e-4f, 1e-4f);
                    accumulate(agreement, p[3], e.a, 1e-4f, 1e-4f);
                    if (which != 'D' && y >= height / 2) {
                        const RGBAf& q = in.at(x, y);
                        for (int k = 0; k < 4; ++k) {
                            accumulate(upper, p[k], q[k], 1e-3f, 0.f);
                        }
                    }
                }
            }
            EXPECT_EQ(agreement.fraction(), 1.0) << which << " time " << time << " worst " << agreement.worst;
            // Unblurred: only the rounding of pp (about 1e-4 texel) moves the read off the texel centre.
            EXPECT_LT(upper.worst, 1e-3) << which;
        }
    }
}

} // namespace
