#include "passProbe.h"

#include "glReadback.h"

#include "ofAppRunner.h"
#include "ofGraphics.h"

#include <cmath>
#include <cstddef>
#include <sstream>

const char* const stampFragment =
    "uniform float stamp;\n"
    "void main() { gl_FragColor = vec4(stamp, stamp, stamp, 1.0); }\n";

void openPassContext() {
    // The readback window keeps the GL driver loaded until exit, for the leak check.
    openReadbackWindow(64, 48);
    ofDisableArbTex();
    ofDisableBlendMode();
    ofSetColor(255);
}

void PassContextTest::SetUpTestSuite() { openPassContext(); }

void PassContextTest::SetUp() {
    ASSERT_NE(ofGetGLRenderer(), nullptr);
    openPassContext();
}

std::vector<PassPixel> readPassTexture(const ofTexture& texture) {
    const ofTextureData& data = texture.getTextureData();
    std::vector<PassPixel> pixels(std::size_t(data.width) * std::size_t(data.height));
    if (pixels.empty()) {
        return pixels;
    }
    glBindTexture(GL_TEXTURE_2D, data.textureID);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return pixels;
}

GLint passTextureParameter(const ofTexture& texture, GLenum parameter) {
    GLint value = 0;
    glBindTexture(GL_TEXTURE_2D, texture.getTextureData().textureID);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, parameter, &value);
    glBindTexture(GL_TEXTURE_2D, 0);
    return value;
}

::testing::AssertionResult allPixelsAre(const std::vector<PassPixel>& pixels, PassPixel expected, float tolerance) {
    if (pixels.empty()) {
        return ::testing::AssertionFailure() << "no pixels";
    }
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const PassPixel& p = pixels[i];
        if (std::fabs(p.r - expected.r) > tolerance || std::fabs(p.g - expected.g) > tolerance ||
            std::fabs(p.b - expected.b) > tolerance || std::fabs(p.a - expected.a) > tolerance) {
            return ::testing::AssertionFailure() << "pixel " << i << " is (" << p.r << ", " << p.g << ", " << p.b
                                                 << ", " << p.a << "), expected (" << expected.r << ", "
                                                 << expected.g << ", " << expected.b << ", " << expected.a << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

ProbePass::ProbePass(std::string fragment, int format) {
    fragmentShader = std::move(fragment);
    internalFormat = format;
}

void ProbePass::renderStamp(float value) {
    beginPass();
    shader.setUniform1f("stamp", value);
    endPass();
}
