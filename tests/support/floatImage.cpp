/*
 * Moves RGBA float images between test code and OpenGL: it builds them from a function, reads a
 * texture or the window's back buffer into them, uploads one into a 32-bit float framebuffer,
 * samples one bilinearly, and compares pixels within a tolerance as gtest assertions. Each texture
 * transfer goes through a scoped binding that borrows texture unit 0 and restores the caller's
 * active unit and unit-0 binding when it leaves scope. readWindowTopDown reorders rows so that row
 * 0 of its result is the window's top.
 */
#include "floatImage.h"

#include "ofFbo.h"
#include "ofTexture.h"

#include <algorithm>
#include <cmath>

// The pixels go to GL as one array of floats.
static_assert(sizeof(RGBAf) == 4 * sizeof(float));

namespace {

// Binds the texture on unit 0 for a transfer and puts back the active unit and what unit 0 held.
class TransferBinding {
public:
    // The unit is switched before the binding is queried, so `previous` is what unit 0 held, not
    // the caller's active unit; any target other than GL_TEXTURE_2D is queried as a rectangle
    // texture.
    explicit TransferBinding(const ofTextureData& data) : target(data.textureTarget) {
        glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
        glActiveTexture(GL_TEXTURE0);
        glGetIntegerv(target == GL_TEXTURE_2D ? GL_TEXTURE_BINDING_2D : GL_TEXTURE_BINDING_RECTANGLE, &previous);
        glBindTexture(target, data.textureID);
    }
    // Restores in reverse order: unit 0's binding first, while it is still active, then the
    // caller's active unit.
    ~TransferBinding() {
        glBindTexture(target, GLuint(previous));
        glActiveTexture(GLenum(active));
    }
    TransferBinding(const TransferBinding&) = delete;
    TransferBinding& operator=(const TransferBinding&) = delete;

private:
    GLenum target;
    GLint active = 0;
    GLint previous = 0;
};

} // namespace

std::ostream& operator<<(std::ostream& out, const RGBAf& pixel) {
    return out << "(" << pixel.r << ", " << pixel.g << ", " << pixel.b << ", " << pixel.a << ")";
}

FloatImage imageOf(int width, int height, const std::function<RGBAf(int, int)>& colour) {
    FloatImage image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.at(x, y) = colour(x, y);
        }
    }
    return image;
}

FloatImage readTexture(const ofTexture& texture) {
    const ofTextureData& data = texture.getTextureData();
    FloatImage image(int(data.width), int(data.height));
    // A zero-sized texture returns the empty image without touching GL state.
    if (image.empty()) {
        return image;
    }
    TransferBinding binding(data);
    // Rows of RGBA floats meet any pack alignment.
    glGetTexImage(data.textureTarget, 0, GL_RGBA, GL_FLOAT, image.pixels.data());
    return image;
}

FloatImage readWindowTopDown(int width, int height) {
    FloatImage bottomUp(width, height);
    GLint framebuffer = 0;
    // The caller's framebuffer is saved and rebound afterwards, so reading the default
    // framebuffer's back buffer leaves the binding as it was.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, bottomUp.pixels.data());
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(framebuffer));
    FloatImage topDown(width, height);
    // GL returns rows bottom first; with height 4, output row 0 takes read row 3.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            topDown.at(x, y) = bottomUp.at(x, height - 1 - y);
        }
    }
    return topDown;
}

void fillFloatFramebuffer(ofFbo& fbo, const FloatImage& image) {
    // Allocating first gives the texture the image's size and float format before glTexSubImage2D
    // writes the whole image into it.
    fbo.allocate(image.width, image.height, GL_RGBA32F);
    const ofTextureData& data = fbo.getTexture().getTextureData();
    TransferBinding binding(data);
    glTexSubImage2D(data.textureTarget, 0, 0, 0, image.width, image.height, GL_RGBA, GL_FLOAT, image.pixels.data());
}

testing::AssertionResult pixelNear(const RGBAf& actual, const RGBAf& expected, float tolerance) {
    for (int k = 0; k < 4; ++k) {
        // Written as a negated <= so that a NaN in either pixel counts as a failure.
        if (!(std::fabs(double(actual[k]) - double(expected[k])) <= double(tolerance))) {
            return testing::AssertionFailure() << actual << " is not within " << tolerance << " of " << expected;
        }
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult allPixelsNear(const FloatImage& image, const RGBAf& expected, float tolerance) {
    // An empty image fails instead of passing with no pixels checked.
    if (image.empty()) {
        return testing::AssertionFailure() << "the image has no pixels";
    }
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (!pixelNear(image.at(x, y), expected, tolerance)) {
                return testing::AssertionFailure() << "pixel (" << x << ", " << y << ") of " << image.width << "x"
                                                   << image.height << " is " << image.at(x, y) << ", expected "
                                                   << expected << " within " << tolerance;
            }
        }
    }
    return testing::AssertionSuccess();
}

RGBAf sampleLinear(const FloatImage& image, float u, float v) {
    // Texel centres sit at (i + 0.5) / size; the two nearest along each axis are blended.
    float x = u * float(image.width) - 0.5f;
    float y = v * float(image.height) - 0.5f;
    float x0 = std::floor(x);
    float y0 = std::floor(y);
    float fx = x - x0;
    float fy = y - y0;
    // Clamping repeats edge texels: at u 0, x is -0.5, and columns -1 and 0 both clamp to 0.
    auto column = [&](float i) { return int(std::clamp(i, 0.f, float(image.width - 1))); };
    auto row = [&](float j) { return int(std::clamp(j, 0.f, float(image.height - 1))); };
    const RGBAf& p00 = image.at(column(x0), row(y0));
    const RGBAf& p10 = image.at(column(x0 + 1), row(y0));
    const RGBAf& p01 = image.at(column(x0), row(y0 + 1));
    const RGBAf& p11 = image.at(column(x0 + 1), row(y0 + 1));
    RGBAf c;
    for (int k = 0; k < 4; ++k) {
        float bottom = p00[k] + (p10[k] - p00[k]) * fx;
        float top = p01[k] + (p11[k] - p01[k]) * fx;
        c[k] = bottom + (top - bottom) * fy;
    }
    return c;
}
