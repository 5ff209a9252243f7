/*
 * Prepares the pass context, moves float images in and out of textures, checks link status, models
 * a linear texture read on the CPU, and tallies how closely floats agree. Image uploads and reads
 * bind the texture on the active unit and leave that target bound to 0 afterwards, not to what was
 * bound before.
 */
#include "passRender.h"

#include "glReadback.h"
#include "ofAppRunner.h"
#include "ofGraphics.h"

void openPassContext(int width, int height) {
    // Opened once per process, with the driver kept loaded so its memory stays reachable at exit.
    openReadbackWindow(width, height);
    ofDisableArbTex();
    ofDisableBlendMode();
}

void fillFloatFramebuffer(ofFbo& fbo, const FloatImage& image) {
    // Allocation sets the size and the float format; the sub-image call then writes the pixels,
    // row 0 into the texture's first row.
    fbo.allocate(image.width, image.height, GL_RGBA32F);
    const ofTextureData& data = fbo.getTexture().getTextureData();
    glBindTexture(data.textureTarget, data.textureID);
    glTexSubImage2D(data.textureTarget, 0, 0, 0, image.width, image.height, GL_RGBA, GL_FLOAT, image.rgba.data());
    glBindTexture(data.textureTarget, 0);
}

FloatImage readFloatImage(const ofTexture& texture) {
    const ofTextureData& data = texture.getTextureData();
    FloatImage image(int(data.width), int(data.height));
    glBindTexture(data.textureTarget, data.textureID);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(data.textureTarget, 0, GL_RGBA, GL_FLOAT, image.rgba.data());
    glBindTexture(data.textureTarget, 0);
    return image;
}

bool passProgramIsValid(unsigned program) {
    if (program == 0) {
        return false;
    }
    GLint status = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    return status == GL_TRUE;
}

#include <algorithm>
#include <cmath>

Rgba sampleLinear(const FloatImage& image, float u, float v) {
    // Texel centres sit at (i + 0.5) / size; the two nearest along each axis are blended.
    float x = u * float(image.width) - 0.5f;
    float y = v * float(image.height) - 0.5f;
    // With width 4 and u = 0.5, x is 1.5, so columns 1 and 2 blend half and half; at u = 0, x is
    // -0.5 and both neighbours clamp to column 0, which gives the clamp-to-edge result.
    float x0 = std::floor(x);
    float y0 = std::floor(y);
    float fx = x - x0;
    float fy = y - y0;
    auto column = [&](float i) { return int(std::clamp(i, 0.f, float(image.width - 1))); };
    auto row = [&](float j) { return int(std::clamp(j, 0.f, float(image.height - 1))); };
    const float* p00 = image.at(column(x0), row(y0));
    const float* p10 = image.at(column(x0 + 1), row(y0));
    const float* p01 = image.at(column(x0), row(y0 + 1));
    const float* p11 = image.at(column(x0 + 1), row(y0 + 1));
    float c[4];
    for (int k = 0; k < 4; ++k) {
        float bottom = p00[k] + (p10[k] - p00[k]) * fx;
        float top = p01[k] + (p11[k] - p01[k]) * fx;
        c[k] = bottom + (top - bottom) * fy;
    }
    return {c[0], c[1], c[2], c[3]};
}

void accumulate(Agreement& agreement, float actual, float expected, float absolute, float relative) {
    double error = std::fabs(double(actual) - double(expected));
    ++agreement.compared;
    // A value counts as within when its error is at most absolute plus relative times |expected|,
    // worked in double; worst keeps the largest error, even among values within.
    if (error <= double(absolute) + double(relative) * std::fabs(double(expected))) {
        ++agreement.within;
    }
    agreement.worst = std::max(agreement.worst, error);
}
