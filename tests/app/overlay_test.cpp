#include "agreement.h"
#include "glContext.h"
#include "passRender.h"

#include "ofxFrontSide.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

constexpr int width = 1920;
constexpr int height = 1080;

struct V3 {
    float x, y, z;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(float s, V3 a) { return {s * a.x, s * a.y, s * a.z}; }
float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float length(V3 a) { return std::sqrt(dot(a, a)); }
V3 normalize(V3 a) { return (1.f / length(a)) * a; }
// As the program: the zero vector has no direction and stays zero.
V3 unit(V3 a) {
    float l = length(a);
    return l > 0.f ? (1.f / l) * a : V3{0.f, 0.f, 0.f};
}

struct V4 {
    float r, g, b, a;
};
V4 operator+(V4 p, V4 q) { return {p.r + q.r, p.g + q.g, p.b + q.b, p.a + q.a}; }
V4 operator*(float s, V4 p) { return {s * p.r, s * p.g, s * p.b, s * p.a}; }
V4 clamp01(V4 p) {
    return {std::clamp(p.r, 0.f, 1.f), std::clamp(p.g, 0.f, 1.f), std::clamp(p.b, 0.f, 1.f), std::clamp(p.a, 0.f, 1.f)};
}

float mod(float x, float y) { return x - y * std::floor(x / y); }

// The vignette at uv: 0.2 + 0.8 (26 x y (3 - x)(1.05 - y))^0.55.
float vignette(float x, float y) {
    return 0.2f + 0.8f * std::pow(std::max(26.f * x * y * (3.f - x) * (1.05f - y), 0.f), 0.55f);
}

// The overlay in single precision, step by step as the program computes one pixel.
class Overlay {
public:
    explicit Overlay(float time) : t(0.1f * time) {}

    // How a pixel came out: a miss, or a hit with which of its two normals vanished.
    enum Kind { miss, hit, firstNormalVanished, secondNormalVanished };
    struct Pixel {
        V4 colour;
        Kind kind;
    };

    Pixel operator()(int px, int py, RGBAf sampleback) {
        mode = 0;
        float fx = float(px) + 0.5f;
        float fy = float(py) + 0.5f;
        float uvx = fx / float(width);
        float uvy = fy / float(height);
        float vig = vignette(uvx, uvy);
        V3 dir = rayDir(0.001f * t, uvx * float(width), uvy * float(height));
        float cx = std::cos(t), sx = std::sin(t), cy = std::cos(t), sy = std::sin(t);
        dir = {cy * dir.x + sy * sx * dir.y + sy * cx * dir.z, cx * dir.y - sx * dir.z,
               -sy * dir.x + cy * sx * dir.y + cy * cx * dir.z};
        V3 origin = {0.f, 0.f, 0.f};
        float depth = march(origin, dir, t, 1000.f);
        if (depth >= 1000.f) {
            return {{0.f, 0.f, 0.f, 1.f}, miss};
        }
        V3 pos = depth * dir;

        mode = 1;
        V3 n1 = gradient(pos);
        V4 oc1 = vig * with(shading(0.001f * t * pos, 0.61f * n1, origin), 1.f);
        V4 oc2 = 1.2f * with(shading(pos, 0.4f * t * n1, origin), 1.f);
        oc1 = oc1 + (-0.1f * std::fabs(n1.z * std::cos(0.3f * t + 90.1f * n1.z))) * (oc1 + 0.01f * oc2);
        bool first = length(n1) > 0.f;
        oc1 = (first ? 3.4f : 0.f) * clamp01(oc1);
        oc1 = oc1 + 0.00005f * pos.z * V4{1.f, 1.f, 1.f, 1.f};

        mode = 0;
        V3 n2 = gradient(pos);
        V4 oc3 = vig * with(shading(pos, 0.8f * n2, origin), 1.f);
        V4 oc4 = 1.2f * with(shading(pos, 0.01f * t * n2, origin), 1.f);
        oc3 = oc3 + (-0.1f * std::fabs(n2.z * std::cos(0.3f * t + 500.1f * n2.z))) * (oc3 + 0.01f * oc4);
        bool second = length(n2) > 0.f;
        oc3 = (second ? 2.f : 0.f) * clamp01(oc3);

        V3 s = {oc1.r + oc3.r, oc1.g + oc3.g, oc1.b + oc3.b};
        float v = dot(s, s) * 0.1f * n2.z;
        float x = fx;
        x = x + std::floor(2.f * std::sin(0.08f * x) + std::sin(0.01f * fy + 0.07f * x));
        float a = mod(x + fy, 8.f);
        float b = mod(x - fy, 8.f);
        bool cut = (v <= 1.f && a == 0.f) || (v <= 0.7f && b == 0.f) || (v <= 0.35f && a == 4.f) ||
                   (v <= 0.18f && b == 4.f) || (v <= 0.1f && a == 2.f) || (v <= 0.02f && b == 2.f);
        float h = (cut ? 0.f : 1.f) * (3.f - pos.z);
        float k = (0.8f - 0.1f * uvy) * 0.02f * t;
        float c = 0.2f * std::cos(uvy + t);
        float hatch = 0.1f * oc3.b * h;
        V4 out = {sampleback.r + (oc1.r + oc3.r + hatch) * k + c, sampleback.g + (oc1.g + oc3.g + hatch) * k + c,
                  sampleback.b + (oc1.b + oc3.b + hatch) * k + c, sampleback.a + (oc1.a + oc3.a + 0.1f * oc3.b) * k + c};
        return {out, !first ? firstNormalVanished : !second ? secondNormalVanished : hit};
    }

private:
    static V4 with(V3 c, float a) { return {c.x, c.y, c.z, a}; }

    float field(V3 p) const {
        V3 q = {mod(p.x, 1.f) - 0.5f, mod(p.y, 1.f) - 0.5f, mod(p.z, 1.f) - 0.5f};
        float sphere = length(q) - 0.5f;
        return std::max(mode == 0 ? -sphere : sphere, 0.f);
    }

    V3 gradient(V3 p) const {
        const float h = 0.01f;
        V3 dx = {h, 0, 0}, dy = {0, h, 0}, dz = {0, 0, h};
        return unit({field(p + dx) + 0.1f * p.x * field(p - dx), field(p + dy) + 0.01f * p.y * field(p - dy),
                     field(p + dz) + 0.5f * p.z * field(p - dz)});
    }

    float march(V3 origin, V3 dir, float start, float end) const {
        float depth = start;
        float dist = field(origin + depth * dir) * t * 0.00035f;
        if (dist < 0.001f) {
            return depth;
        }
        return end;
    }

    V3 rayDir(float fov, float posx, float posy) const {
        float xy0 = posx - 0.5f * float(width);
        float xy1 = posy - 0.5f * float(height);
        const float degToRad = 3.14159265359f / 180.f;
        float cotHalfFov = std::tan((150.f - 0.5f * fov) * degToRad);
        float z = 0.5f * float(height) * cotHalfFov;
        return normalize({xy0, xy1, -z});
    }

    V3 shading(V3 v, V3 n, V3 eye) const {
        const float shininess = 2.8f;
        V3 e = unit(v - eye);
        V3 r = e - (2.f * dot(n, e)) * n;
        V3 l1 = normalize(V3{100.f * std::cos(0.1f * t), 0.f, -1.f + 0.0001f * v.z} - v);
        V3 c1 = {0.4f * n.z, 0.49f * n.z, 0.5f * n.z};
        float d1 = 0.6f * std::max(0.8f * n.z - 1.f, dot(l1, n));
        float s1 = std::pow(0.8f * std::max(0.f, dot(l1, r)), shininess);
        // The second light is black: it adds 0.
        return (d1 + s1) * c1;
    }

    float t;
    int mode = 0;
};

FloatImage makeImage(const std::function<RGBAf(int, int)>& colour) { return imageOf(width, height, colour); }

FloatImage uniformImage(RGBAf c) {
    return makeImage([c](int, int) { return c; });
}

// What the finishing pass hands on: opaque, every channel within 0..1.
FloatImage finishedImage() {
    return makeImage([](int x, int y) {
        float u = float(x) / width;
        float v = float(y) / height;
        return RGBAf{u, v, 0.5f + 0.5f * std::sin(10.f * u * v), 1.f};
    });
}

bool opaqueBlack(const RGBAf& p) { return p.r == 0.f && p.g == 0.f && p.b == 0.f && p.a == 1.f; }

// The least and the greatest value over every channel of every pixel.
float smallestValue(const FloatImage& image) {
    float least = image.pixels.front().r;
    for (const RGBAf& p : image) least = std::min({least, p.r, p.g, p.b, p.a});
    return least;
}
float largestValue(const FloatImage& image) {
    float most = image.pixels.front().r;
    for (const RGBAf& p : image) most = std::max({most, p.r, p.g, p.b, p.a});
    return most;
}

class FrontSide : public ::testing::Test {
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
    RenderedPass<ofxFrontSide> pass;
    ofFbo input;
};

TEST(OverlayReference, VignetteAtItsKnownPoints) {
    EXPECT_NEAR(vignette(0.f, 0.5f), 0.2f, 1e-6f);
    EXPECT_NEAR(vignette(0.5f, 0.f), 0.2f, 1e-6f);
    EXPECT_NEAR(vignette(0.5f, 0.5f), 2.87f, 5e-3f);
    EXPECT_NEAR(vignette(1.f, 0.5f), 3.66f, 5e-3f);
    EXPECT_NEAR(vignette(1919.5f / 1920.f, 1079.5f / 1080.f), 1.56f, 2e-3f);
}

// A bright input would show through anything but a miss: misses are exactly opaque black. None
// below about 57.14 s, some later, all from 10000 s on.
TEST_F(FrontSide, MissesAreOpaqueBlackAndGrowWithTime) {
    FloatImage bright = uniformImage({5.f, 5.f, 5.f, 1.f});
    struct Row {
        float time;
        double minShare;
        double maxShare;
    };
    const Row rows[] = {{0.f, 0, 0}, {57.f, 0, 0}, {600.f, 0.001, 0.9}, {10000.f, 1, 1}, {20000.f, 1, 1}};
    for (const Row& row : rows) {
        FloatImage out = render(bright, row.time);
        std::size_t black = 0;
        for (const RGBAf& p : out) {
            black += opaqueBlack(p) ? 1 : 0;
        }
        double share = double(black) / double(width * height);
        EXPECT_GE(share, row.minShare) << "time " << row.time;
        EXPECT_LE(share, row.maxShare) << "time " << row.time;
    }
}

// At time 0 the overlay weight k is 0 and only the wash 0.2 cos(uv.y) is added, to all four channels.
TEST_F(FrontSide, AtTimeZeroOnlyTheWashIsAdded) {
    FloatImage in = finishedImage();
    FloatImage out = render(in, 0.f);
    Agreement agreement;
    for (int y = 0; y < height; ++y) {
        float c = 0.2f * std::cos((float(y) + 0.5f) / float(height));
        for (int x = 0; x < width; ++x) {
            for (int k = 0; k < 4; ++k) {
                accumulate(agreement, out.at(x, y)[k], in.at(x, y)[k] + c, 1e-6f, 0.f);
            }
        }
    }
    EXPECT_EQ(agreement.fraction(), 1.0) << "worst " << agreement.worst;
    EXPECT_NEAR(out.at(0, 0)[3], 1.2f, 1e-4f);
    EXPECT_NEAR(out.at(0, 1079)[3], 1.f + 0.2f * std::cos(1.f), 1e-4f);
}

// Nothing is clamped: on a black input the negative wash shows below 0 at 30 s, and the overlay,
// growing with time, passes 1 at 600 s.
TEST_F(FrontSide, SumsAreNotClamped) {
    FloatImage in = uniformImage({0.f, 0.f, 0.f, 1.f});
    FloatImage early = render(in, 30.f);
    FloatImage late = render(in, 600.f);
    EXPECT_LT(smallestValue(early), -0.1f);
    EXPECT_GT(largestValue(late), 1.5f);
}

// Against the reference on a subsample (every 7th pixel of every 7th row), by kind of pixel; a
// pixel agrees when all four channels are within the row's tolerance, absolute plus relative. The
// kinds that vanish a normal pin its choice: that shading adds nothing after its clamp. At 0 s and
// 3 s the second normal vanishes everywhere; at 30 s and 600 s the kinds mix. The tolerance grows
// with the overlay weight k, which scales the shadings' rounding (the largest difference seen is
// below 1e-6 up to 3 s and below 1e-4 at 30 s), so at 3 s it still catches a vignette off by 1e-3.
// At 600 s some pixels are chaotic (next to the hit threshold, a gradient about to vanish, a hatch
// tone on a threshold, the wiggle's floor on a whole number): single-precision rounding picks
// between two far apart values there, so a share of each kind, not all, must agree.
TEST_F(FrontSide, FollowsTheReferenceOnASubsample) {
    FloatImage in = finishedImage();
    struct Row {
        float time;
        float tolerance;
        double share[4];
    };
    const Row rows[] = {{0.f, 1e-5f, {1, 1, 1, 1}},
                        {3.f, 1e-5f, {1, 1, 1, 1}},
                        {30.f, 2e-4f, {1, 1, 1, 1}},
                        {600.f, 1e-3f, {0.999, 0.95, 0.99, 0.99}}};
    for (const Row& row : rows) {
        FloatImage out = render(in, row.time);
        Overlay overlay(row.time);
        Agreement byKind[4];
        for (int y = 0; y < height; y += 7) {
            for (int x = 0; x < width; x += 7) {
                const RGBAf& s = in.at(x, y);
                Overlay::Pixel e = overlay(x, y, {s[0], s[1], s[2], s[3]});
                const RGBAf& p = out.at(x, y);
                Agreement pixel;
                accumulate(pixel, p[0], e.colour.r, row.tolerance, row.tolerance);
                accumulate(pixel, p[1], e.colour.g, row.tolerance, row.tolerance);
                accumulate(pixel, p[2], e.colour.b, row.tolerance, row.tolerance);
                accumulate(pixel, p[3], e.colour.a, row.tolerance, row.tolerance);
                Agreement& kind = byKind[e.kind];
                ++kind.compared;
                kind.within += pixel.within == 4 ? 1 : 0;
                kind.worst = std::max(kind.worst, pixel.worst);
            }
        }
        EXPECT_GT(byKind[Overlay::secondNormalVanished].compared, 4000u) << "time " << row.time;
        if (row.time >= 30.f) {
            EXPECT_GT(byKind[Overlay::hit].compared, 1000u) << "time " << row.time;
            EXPECT_GT(byKind[Overlay::firstNormalVanished].compared, 1000u) << "time " << row.time;
        }
        for (int k = 0; k < 4; ++k) {
            if (byKind[k].compared > 0) {
                EXPECT_GE(byKind[k].fraction(), row.share[k])
                    << "time " << row.time << " kind " << k << " worst " << byKind[k].worst;
            }
        }
    }
}

} // namespace
