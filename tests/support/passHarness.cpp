/*
 * Support for shader-pass tests: opens the window once, reads a texture back as floats and
 * compares it with one colour, captures standard error, and manages a throwaway folder.
 * allTexelsNear reads through readTexture and reports the first mismatch in texel coordinates.
 * StderrCapture starts gtest's stderr capture on construction and ends it at the first lines()
 * call or at destruction; TempFolder deletes its folder and the files in it when destroyed.
 */
#include "passHarness.h"

#include "ofAppRunner.h"
#include "ofGraphics.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace passHarness {

void openTestWindow(int width, int height) {
    // A static flag, not the renderer, decides whether the window is opened, so later calls do
    // nothing whatever size they pass.
    static bool opened = false;
    if (opened) {
        return;
    }
    opened = true;
    ofSetupOpenGL(width, height, OF_WINDOW);
    ofDisableArbTex();
}

std::ostream& operator<<(std::ostream& out, const Rgba& colour) {
    return out << "(" << colour.r << ", " << colour.g << ", " << colour.b << ", " << colour.a << ")";
}

std::vector<Rgba> readTexture(const ofTexture& texture) {
    const ofTextureData& data = texture.getTextureData();
    std::size_t count = std::size_t(data.width) * std::size_t(data.height);
    std::vector<Rgba> texels(count);
    if (count == 0) {
        return texels;
    }
    // The read goes through unit 0; whatever was bound there is bound again afterwards.
    GLint active = 0;
    // The active unit is saved as well, because switching to unit 0 changes it for the caller.
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glActiveTexture(GL_TEXTURE0);
    GLint previous = 0;
    glGetIntegerv(data.textureTarget == GL_TEXTURE_2D ? GL_TEXTURE_BINDING_2D : GL_TEXTURE_BINDING_RECTANGLE,
                  &previous);
    glBindTexture(data.textureTarget, data.textureID);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(data.textureTarget, 0, GL_RGBA, GL_FLOAT, texels.data());
    glBindTexture(data.textureTarget, GLuint(previous));
    glActiveTexture(GLenum(active));
    return texels;
}

testing::AssertionResult allTexelsNear(const ofTexture& texture, Rgba expected, float tolerance) {
    std::vector<Rgba> texels = readTexture(texture);
    if (texels.empty()) {
        return testing::AssertionFailure() << "the texture has no texels";
    }
    int width = int(texture.getWidth());
    for (std::size_t i = 0; i < texels.size(); ++i) {
        const Rgba& t = texels[i];
        if (std::fabs(t.r - expected.r) > tolerance || std::fabs(t.g - expected.g) > tolerance ||
            std::fabs(t.b - expected.b) > tolerance || std::fabs(t.a - expected.a) > tolerance) {
            // The index splits into coordinates by the texture's width: with width 4, index 9 is
            // texel (1, 2).
            return testing::AssertionFailure() << "texel (" << int(i) % width << ", " << int(i) / width << ") is "
                                               << t << ", expected " << expected;
        }
    }
    return testing::AssertionSuccess();
}

StderrCapture::StderrCapture() { testing::internal::CaptureStderr(); }

StderrCapture::~StderrCapture() { lines(); }

const std::vector<std::string>& StderrCapture::lines() {
    // Only the first call reads gtest's capture, which ends it; later calls and the destructor
    // return the same stored lines.
    if (capturing) {
        capturing = false;
        std::istringstream text(testing::internal::GetCapturedStderr());
        for (std::string line; std::getline(text, line);) {
            captured.push_back(line);
        }
    }
    return captured;
}

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "passHarness-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in place; if it fails, folder stays empty and the destructor
    // removes nothing.
    if (mkdtemp(pattern.data())) {
        folder = pattern;
    }
}

TempFolder::~TempFolder() {
    if (!folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
}

std::string TempFolder::path(const std::string& name) const { return (folder / name).string(); }

void TempFolder::write(const std::string& name, const std::string& text) const {
    std::ofstream file(folder / name, std::ios::binary | std::ios::trunc);
    file << text;
}

void TempFolder::remove(const std::string& name) const {
    // Errors are ignored, so removing a file that is not there goes unreported.
    std::error_code ignored;
    std::filesystem::remove(folder / name, ignored);
}

} // namespace passHarness
