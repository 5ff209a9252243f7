#include "agreement.h"
#include "glContext.h"
#include "passRender.h"

#include "ofxTuringPattern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

namespace {

constexpr int width = 1920;
constexpr int height = 1080;

float hash(float c) {
    float s = std::sin(c * 12.9898f) * 43758.5453f;
    return s - std::floor(s);
}

// q / (q + x + T2^2), q = (T2^2 + 1) x^2, with T2 = 1.25.
float curve(float x) {
    float q = (1.25f * 1.25f + 1.f) * x * x;
    return q / (q + x + 1.25f * 1.25f);
}

// A channel after the gamma 1/2.2, the brightness 1.5 and the tone curve normalised at 10.
float tone(float c) { return curve(1.5f * std::pow(std::max(c, 0.f), 1.f / 2.2f)) / curve(10.f); }

float grain(int x, int y, float time) {
    float px = 1.f - 2.f * (float(x) + 0.5f) / float(width);
    float py = (1.f - 2.f * (float(y) + 0.5f) / float(height)) * float(height) / float(width);
    return 0.02f * hash(std::sqrt(px * px + py * py) * time);
}

// Tone-mapped chromatic average before the grain: twelve taps per channel, each zooming toward
// the centre by its channel's rate, read upside down.
RGBAf toned(const FloatImage& in, int x, int y) {
    float uvx = (float(x) + 0.5f) / float(width);
    float uvy = 1.f - (float(y) + 0.5f) / float(height);
    float ux = 1.f - 2.f * uvx;
    float uy = 1.f - 2.f * uvy;
    float kr = 1.f, kg = 1.f, kb = 1.f;
    float r = 0, g = 0, b = 0;
    const float f = 1.f / 12.f;
    for (int i = 0; i < 12; ++i) {
        r += f * sampleLinear(in, 0.5f - 0.5f * (ux * kr), 0.5f - 0.5f * (uy * kr)).r;
        g += f * sampleLinear(in, 0.5f - 0.5f * (ux * kg), 0.5f - 0.5f * (uy * kg)).g;
        b += f * sampleLinear(in, 0.5f - 0.5f * (ux * kb), 0.5f - 0.5f * (uy * kb)).b;
        kr *= 0.9972f;
        kg *= 0.998f;
        kb *= 0.9988f;
    }
    return {tone(r), tone(g), tone(b), 1.f};
}

float noise(int x, int y, int k) {
    uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(k + 1) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return float(h & 0xffffu) / 65536.f;
}

FloatImage makeImage(const std::function<RGBAf(int, int)>& colour) { return imageOf(width, height, colour); }

class Finishing : public ::testing::Test {
protected:
    void SetUp() override {
        openGLContext(width, height);
        usePassDrawingState();
        pass.allocate(width, height);
    }
    FloatImage render(const FloatImage& in, float time) {
        fillFloatFramebuffer(input, in);
        return pass.render(time, &input.getTexture());
    }
    RenderedPass<ofxTuringPattern> pass;
    ofFbo input;
};

const FloatImage& black() {
    static const FloatImage image = makeImage([](int, int) { return RGBAf{0.f, 0.f, 0.f, 1.f}; });
    return image;
}

// A black input leaves the grain alone, (g, g, g, 1) with g in [0, 0.02), and none at time 0.
TEST_F(Finishing, BlackInputGivesTheGrainAlone) {
    for (float time : {0.f, 30.f, 600.f}) {
        FloatImage out = render(black(), time);
        std::size_t wrong = 0;
        for (const RGBAf& p : out) {
            float g = p.r;
            bool grey = p.g == g && p.b == g && p.a == 1.f;
            bool inRange = time == 0.f ? g == 0.f : g >= 0.f && g < 0.02f;
            wrong += grey && inRange ? 0 : 1;
        }
        EXPECT_EQ(wrong, 0u) << "time " << time;
    }
}

// The grain, fract(sin(12.9898 c) 43758.5453) with c = |p| time, is smooth in c only while
// 12.9898 c stays small: at 1 ms it follows the reference closely. At 30 s and 600 s the argument
// of sin reaches about 450 and 9000, where a rounding step of either side moves the product by a
// good part of its period: at 30 s about 70 % of pixels agree to a tenth of the amplitude (half
// are required), at 600 s no more than chance would give, so that time is not compared.
TEST_F(Finishing, GrainFollowsTheReference) {
    struct Row {
        float time;
        float tolerance;
        double share;
    };
    const Row rows[] = {{0.001f, 2e-5f, 1.0}, {30.f, 0.002f, 0.5}};
    for (const Row& row : rows) {
        FloatImage out = render(black(), row.time);
        Agreement agreement;
        for (int y = 0; y < height; y += 3) {
            for (int x = 0; x < width; x += 3) {
                accumulate(agreement, out.at(x, y)[0], grain(x, y, row.time), row.tolerance, 0.f);
            }
        }
        EXPECT_GE(agreement.fraction(), row.share) << "time " << row.time << " worst " << agreement.worst;
    }
}

// Uniform inputs at time 0, one channel each: 3 leaves about 0.831, (10 / 1.5)^2.2 reaches the
// white point exactly, brighter inputs clamp to 1, a negative channel counts as 0 and the input's
// alpha never shows.
TEST_F(Finishing, ToneCurveOfUniformInputs) {
    struct Row {
        float in;
        float out;
        float tolerance;
    };
    const Row rows[] = {{0.f, 0.f, 0.f},          {3.f, 0.831f, 5e-4f},  {std::pow(10.f / 1.5f, 2.2f), 1.f, 1e-5f},
                        {1e4f, 1.f, 0.f},         {-2.f, 0.f, 0.f},      {1.f, tone(1.f), 1e-5f}};
    for (const Row& row : rows) {
        FloatImage out = render(makeImage([&](int, int) { return RGBAf{row.in, 0.f, row.in, 0.25f}; }), 0.f);
        for (auto [x, y] : {std::pair{0, 0}, std::pair{960, 540}, std::pair{1919, 1079}, std::pair{77, 901}}) {
            const RGBAf& p = out.at(x, y);
            EXPECT_NEAR(p[0], row.out, row.tolerance) << "input " << row.in;
            EXPECT_EQ(p[1], 0.f) << "input " << row.in;
            EXPECT_NEAR(p[2], row.out, row.tolerance) << "input " << row.in;
            EXPECT_EQ(p[3], 1.f) << "input " << row.in;
        }
    }
}

// An input bright in its upper half comes out bright in the lower half: row j reads row H - 1 - j.
TEST_F(Finishing, ReadsTheInputUpsideDown) {
    FloatImage out = render(makeImage([](int, int y) {
                                float v = y >= height / 2 ? 1.f : 0.f;
                                return RGBAf{v, v, v, 1.f};
                            }),
                            0.f);
    std::size_t wrong = 0;
    for (int y = 0; y < height; ++y) {
        if (y >= 530 && y < 550) {
            continue;
        }
        for (int x = 0; x < width; x += 5) {
            float expected = y < height / 2 ? tone(1.f) : 0.f;
            wrong += std::fabs(out.at(x, y)[1] - expected) <= 1e-5f ? 0 : 1;
        }
    }
    EXPECT_EQ(wrong, 0u);
}

// An edge at column 1800 on the centre row: a pixel right of it reads part black while its
// farthest tap, at 960 + k^11 (x + 0.5 - 960), lies left of texel centre 1800.5. That gives
// about 27, 19 and 12 blended columns for red (0.9972), green (0.998) and blue (0.9988).
TEST_F(Finishing, FringeWidensWithTheChannelsZoomRate) {
    FloatImage out = render(makeImage([](int x, int) {
                                float v = x >= 1800 ? 1.f : 0.f;
                                return RGBAf{v, v, v, 1.f};
                            }),
                            0.f);
    int blended[3] = {0, 0, 0};
    for (int x = 1700; x < width; ++x) {
        for (int k = 0; k < 3; ++k) {
            float v = out.at(x, 540)[k];
            blended[k] += v > 1e-6f && v < tone(1.f) - 1e-6f ? 1 : 0;
        }
    }
    const float rates[3] = {0.9972f, 0.998f, 0.9988f};
    for (int k = 0; k < 3; ++k) {
        float reach = 960.f + 840.5f / std::pow(rates[k], 11.f) - 0.5f;
        EXPECT_NEAR(blended[k], std::ceil(reach) - 1800.f, 1.f) << "channel " << k;
    }
    EXPECT_GT(blended[0], blended[1]);
    EXPECT_GT(blended[1], blended[2]);
}

// Everything but the grain against the reference, on two inputs at three times: the grain of each
// pixel comes from a black render at the same time, the rest is compared tightly.
TEST_F(Finishing, FollowsTheReferenceBesideTheGrain) {
    const FloatImage inputs[] = {
        makeImage([](int x, int y) { return RGBAf{4.f * noise(x, y, 0), 2.f * noise(x, y, 1), noise(x, y, 2), 1.f}; }),
        makeImage([](int x, int y) {
            float v = std::sin(float(x) * 0.05f) * std::cos(float(y) * 0.03f);
            return RGBAf{1.f + v, 0.5f + 0.5f * v, 3.f * v * v, 1.f};
        })};
    for (float time : {0.f, 30.f, 600.f}) {
        FloatImage grains = render(black(), time);
        for (const FloatImage& in : inputs) {
            FloatImage out = render(in, time);
            Agreement agreement;
            for (int y = 0; y < height; y += 3) {
                for (int x = 0; x < width; x += 2) {
                    RGBAf e = toned(in, x, y);
                    float g = grains.at(x, y)[0];
                    const RGBAf& p = out.at(x, y);
                    accumulate(agreement, p[0], std::clamp(e.r + g, 0.f, 1.f), 2e-5f, 2e-5f);
                    accumulate(agreement, p[1], std::clamp(e.g + g, 0.f, 1.f), 2e-5f, 2e-5f);
                    accumulate(agreement, p[2], std::clamp(e.b + g, 0.f, 1.f), 2e-5f, 2e-5f);
                    accumulate(agreement, p[3], 1.f, 0.f, 0.f);
                }
            }
            EXPECT_EQ(agreement.fraction(), 1.0) << "time " << time << " worst " << agreement.worst;
        }
    }
}

} // namespace
