#include "agreement.h"
#include "glContext.h"
#include "passRender.h"

#include "ofxTuringPattern_A.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr int width = 1920;
constexpr int height = 1080;

struct Colour {
    float r, g, b;
};

// func1 in single precision: e times (1 + cos |(i + d1) - (i + d2)|) over nine steps of i.
Colour pattern(float px, float py, float t, float time) {
    float e = 1.f;
    for (float i = 0.f; i < 5.f; i += 0.6f) {
        float a = px + i + 0.01f * t;
        float b = py + i + 0.01f * t;
        float d1 = std::fabs(std::cos(a) * 100.1f - std::tan(b) * 100.1f);
        float d2 = std::fabs(std::cos(b) * 100.1f - (std::tan(a) * 100.1f - 0.1f * t));
        e = e + std::cos(std::fabs((i + d1) - (i + d2))) * e;
    }
    return {e - 0.02f * t, e / 2.f - 0.003f * t - 0.01f * std::cos(time + e), e / 3.f + 0.005f * t};
}

float smoothstep(float edge0, float edge1, float x) {
    float s = std::clamp((x - edge0) / (edge1 - edge0), 0.f, 1.f);
    return s * s * (3.f - 2.f * s);
}

// Lift v and pattern weight w of the lower half at sy; a negative base of the weight's power gives 0.01.
float lift(float sy) { return -0.5f + smoothstep(0.f, 2.f, std::pow((0.6f - (0.5f - sy)) * 1.5f, 2.f)); }
float weight(float sy) { return std::clamp(std::pow(std::max((0.3f - (0.5f - sy)) * 2.f, 0.f), 2.7f), 0.01f, 1.f); }

// c after the six layers, before the lower half's blend.
Colour layers(float ux, float uy, float time) {
    float k = 0.0001f + std::tan(0.001f * time);
    Colour f = pattern(ux * k, uy * k, 1.4f * time, time);
    Colour c = {f.r * 0.5f, f.g * 0.5f, f.b * 0.5f};
    for (int j = 0; j < 5; ++j) {
        float m = 0.001f + (0.01f * time + float(j) * uy * 0.0001f + 0.001f * time);
        Colour g = pattern(ux * m, uy * m, 0.04f * time, time);
        float s = std::cos(0.9f * float(j) + 0.1f * time) * 0.01f;
        c = {c.r - g.r * s, c.g - g.g * s, c.b - g.b * s};
    }
    return c;
}

Colour lowerHalf(Colour c, float sy, float time) {
    float v = lift(sy);
    float w = weight(sy);
    float blue = 0.1f + 0.004f * time;
    return {0.f * (1.f - w) + (c.r - v) * w, 0.f * (1.f - w) + (c.g - v) * w, blue * (1.f - w) + (c.b - v) * w};
}

Colour reference(int x, int y, float time) {
    float sx = (float(x) + 0.5f) / float(width);
    float sy = (float(y) + 0.5f) / float(height);
    float ux = sx > 0.5f ? 1.f - sx : sx;
    float uy = sy > 0.5f ? 1.f - sy : sy;
    Colour c = layers(ux, uy, time);
    if (sy < 0.5f) {
        c = lowerHalf(c, sy, time);
    }
    return {std::clamp(c.r, 0.f, 3.f), std::clamp(c.g, 0.f, 3.f), std::clamp(c.b, 0.f, 3.f)};
}

class Generator : public ::testing::Test {
protected:
    void SetUp() override {
        openGLContext(width, height);
        usePassDrawingState();
        pass.allocate(width, height);
    }
    RenderedPass<ofxTuringPattern_A> pass;
};

const float times[] = {0.f, 30.f, 600.f};

TEST(GeneratorReference, WeightAndLiftAtTheirKnownPoints) {
    // The reference's own anchors, so the comparisons below rest on the stated curve.
    EXPECT_NEAR(-lift(0.f), 0.4996f, 1e-4f);
    EXPECT_NEAR(-lift(0.5f), 0.1408f, 1e-4f);
    EXPECT_EQ(weight(0.1f), 0.01f);
    EXPECT_EQ(weight(0.29f), 0.01f);
    EXPECT_NEAR(weight(0.5f), std::pow(0.6f, 2.7f), 1e-6f);
}

TEST_F(Generator, OpaqueAndWithinZeroToThreeAtEveryPixel) {
    for (float time : times) {
        FloatImage image = pass.render(time);
        std::size_t outside = 0;
        std::size_t translucent = 0;
        for (const RGBAf& p : image) {
            for (int k = 0; k < 3; ++k) {
                float v = p[k];
                outside += v >= 0.f && v <= 3.f ? 0 : 1;
            }
            translucent += p.a == 1.f ? 0 : 1;
        }
        EXPECT_EQ(outside, 0u) << "time " << time;
        EXPECT_EQ(translucent, 0u) << "time " << time;
    }
}

// Columns X and W - 1 - X fold onto one u and differ only by the rounding of s, which the tangents
// near their poles amplify on a few pixels (more at 600 s, where the layers' scale spans them).
TEST_F(Generator, MirroredAboutTheVerticalCentreLine) {
    for (float time : times) {
        FloatImage image = pass.render(time);
        Agreement agreement;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width / 2; ++x) {
                const RGBAf& left = image.at(x, y);
                const RGBAf& right = image.at(width - 1 - x, y);
                for (int k = 0; k < 3; ++k) {
                    accumulate(agreement, right[k], left[k], 1e-4f, 1e-4f);
                }
            }
        }
        EXPECT_GE(agreement.fraction(), 0.99) << "time " << time << " worst " << agreement.worst;
    }
}

// Row j of the lower half and its mirror row H - 1 - j share c; the lower one is lifted by v and
// blended toward (0, 0, 0.1 + 0.004 T) with weight w. Only unclamped upper values reveal c, and at
// 30 s most of them are.
TEST_F(Generator, LowerHalfIsTheMirroredUpperHalfLiftedAndBlendedTowardBlue) {
    const float time = 30.f;
    FloatImage image = pass.render(time);
    Agreement agreement;
    for (int y = 0; y < height / 2; ++y) {
        float sy = (float(y) + 0.5f) / float(height);
        for (int x = 0; x < width; x += 3) {
            const RGBAf& upper = image.at(x, height - 1 - y);
            const RGBAf& lower = image.at(x, y);
            if (std::min({upper[0], upper[1], upper[2]}) <= 0.f || std::max({upper[0], upper[1], upper[2]}) >= 3.f) {
                continue;
            }
            Colour expected = lowerHalf({upper[0], upper[1], upper[2]}, sy, time);
            accumulate(agreement, lower[0], std::clamp(expected.r, 0.f, 3.f), 1e-4f, 1e-4f);
            accumulate(agreement, lower[1], std::clamp(expected.g, 0.f, 3.f), 1e-4f, 1e-4f);
            accumulate(agreement, lower[2], std::clamp(expected.b, 0.f, 3.f), 1e-4f, 1e-4f);
        }
    }
    EXPECT_GT(agreement.compared, 50000u);
    EXPECT_GE(agreement.fraction(), 0.995) << "worst " << agreement.worst;
}

// At time 0 every layer is (e, e/2 - 0.01 cos e, e/3), so c.b = c.r / 3 and, through the blend,
// blue = 0.1 (1 - w) + red / 3 - 2/3 v w wherever red is not clamped: the deep blue is 0.1.
TEST_F(Generator, DeepBlueOfTenthAtTimeZero) {
    FloatImage image = pass.render(0.f);
    Agreement agreement;
    for (int y = 0; y < height / 2; ++y) {
        float sy = (float(y) + 0.5f) / float(height);
        float v = lift(sy);
        float w = weight(sy);
        for (int x = 0; x < width; x += 5) {
            const RGBAf& p = image.at(x, y);
            if (p[0] <= 0.f || p[0] >= 3.f) {
                continue;
            }
            accumulate(agreement, p[2], 0.1f * (1.f - w) + p[0] / 3.f - 2.f / 3.f * v * w, 1e-5f, 0.f);
        }
    }
    EXPECT_GT(agreement.compared, 100000u);
    EXPECT_EQ(agreement.fraction(), 1.0) << "worst " << agreement.worst;
}

// Rows 539 and 540 mirror each other: the upper is the plain pattern, the lower a quarter of it
// (w = 0.2507 there) and three quarters deep blue.
TEST_F(Generator, JumpsBetweenTheTwoMiddleRows) {
    const float time = 30.f;
    float sy = 539.5f / 1080.f;
    EXPECT_NEAR(weight(sy), 0.2518f, 2e-3f);
    FloatImage image = pass.render(time);
    Agreement agreement;
    double jump = 0;
    for (int x = 0; x < width; ++x) {
        const RGBAf& upper = image.at(x, 540);
        const RGBAf& lower = image.at(x, 539);
        for (int k = 0; k < 3; ++k) {
            jump += std::fabs(upper[k] - lower[k]) / (3.0 * width);
        }
        if (std::min({upper[0], upper[1], upper[2]}) <= 0.f || std::max({upper[0], upper[1], upper[2]}) >= 3.f) {
            continue;
        }
        Colour expected = lowerHalf({upper[0], upper[1], upper[2]}, sy, time);
        accumulate(agreement, lower[0], std::clamp(expected.r, 0.f, 3.f), 1e-4f, 1e-4f);
        accumulate(agreement, lower[2], std::clamp(expected.b, 0.f, 3.f), 1e-4f, 1e-4f);
    }
    EXPECT_GT(jump, 0.3);
    EXPECT_GT(agreement.compared, 200u);
    EXPECT_GE(agreement.fraction(), 0.99) << "worst " << agreement.worst;
}

// A "resolution" of height 1079 puts row 539 exactly on s.y = 0.5: upper half, fold unchanged.
TEST_F(Generator, CentreRowExactlyOnHalfBelongsToTheUpperHalf) {
    FloatImage image = pass.render(30.f, float(width), float(height - 1));
    Agreement agreement;
    for (int x = 0; x < width; x += 2) {
        float sx = (float(x) + 0.5f) / float(width);
        Colour c = layers(sx > 0.5f ? 1.f - sx : sx, 0.5f, 30.f);
        const RGBAf& p = image.at(x, 539);
        accumulate(agreement, p[0], std::clamp(c.r, 0.f, 3.f), 1e-3f, 1e-3f);
        accumulate(agreement, p[2], std::clamp(c.b, 0.f, 3.f), 1e-3f, 1e-3f);
    }
    EXPECT_GE(agreement.fraction(), 0.99) << "worst " << agreement.worst;
}

// The tangents amplify rounding near their poles, where the GPU's and the reference's single
// precision part ways; elsewhere the two agree to about a thousandth.
TEST_F(Generator, FollowsTheReferenceOnASubsample) {
    for (float time : times) {
        FloatImage image = pass.render(time);
        Agreement agreement;
        for (int y = 0; y < height; y += 7) {
            for (int x = 0; x < width; x += 7) {
                Colour c = reference(x, y, time);
                const RGBAf& p = image.at(x, y);
                accumulate(agreement, p[0], c.r, 1e-3f, 1e-3f);
                accumulate(agreement, p[1], c.g, 1e-3f, 1e-3f);
                accumulate(agreement, p[2], c.b, 1e-3f, 1e-3f);
            }
        }
        EXPECT_GE(agreement.fraction(), 0.995) << "time " << time << " worst " << agreement.worst;
    }
}

} // namespace
