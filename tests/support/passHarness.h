#pragma once

#include "ofTexture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

// Helpers of the shader-pass tests, in a namespace of their own beside the other support files.
namespace passHarness {

// Opens the toolkit's hidden window with its GL context and switches rectangle textures off.
// Only the first call in a process opens it; later calls return at once, whatever size they ask.
void openTestWindow(int width, int height);

struct Rgba {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 0;
};

std::ostream& operator<<(std::ostream& out, const Rgba& colour);

// Every texel of the texture's level 0, row 0 first, as floats.
std::vector<Rgba> readTexture(const ofTexture& texture);

// Success when every texel is within `tolerance` of `expected` in all four channels; otherwise names
// the first texel that is not.
testing::AssertionResult allTexelsNear(const ofTexture& texture, Rgba expected, float tolerance = 1e-5f);

// Everything written to standard error from construction until lines() is called, split into lines.
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Stops the capture (at the first call) and returns what it took.
    const std::vector<std::string>& lines();

private:
    bool capturing = true;
    std::vector<std::string> captured;
};

// A fresh folder under the system's temporary folder, removed with everything in it at destruction.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The absolute path of a file in the folder.
    std::string path(const std::string& name) const;
    // Writes the text as the whole file, replacing what was there.
    void write(const std::string& name, const std::string& text) const;
    void remove(const std::string& name) const;

private:
    std::filesystem::path folder;
};

} // namespace passHarness
