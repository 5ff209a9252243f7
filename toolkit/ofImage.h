#pragma once

#include "ofBaseTypes.h"
#include "ofConstants.h"
#include "ofPixels.h"
#include "ofTexture.h"

#include <string>

// An image of 8-bit channels with its texture. The first image made in the process starts the
// image library; ofImageLibraryShutdown, called when the main loop ends, closes it.
// Pixels are stored row by row from the picture's top row, 1, 3 or 4 channels (grey, RGB, RGBA);
// the texture's row t = 0 is the top row too. Making the texture needs a current GL context.
class ofImage : public ofBaseDraws, public ofBaseHasTexture {
public:
    ofImage();
    ~ofImage() override;
    ofImage(const ofImage&) = delete;
    ofImage& operator=(const ofImage&) = delete;

    // Resolves the name in the data folder and decodes any format the image library reads, in a
    // process of its own under limits (ofDecodeImageFile). On failure logs, leaves the image empty
    // and returns false.
    bool loadImage(const std::string& fileName);
    bool load(const std::string& fileName) { return loadImage(fileName); }

    // Pixels (all zero) and a texture of that size and type, unless the image has them already.
    // A size below 1 or an undefined type is logged and leaves the image empty.
    void allocate(int width, int height, ofImageType type);
    void clear();

    bool isAllocated() const { return width > 0 && height > 0; }
    ofImageType getImageType() const { return type; }
    int getNumChannels() const;
    const ofPixels& getPixels() const { return pixels; }

    float getWidth() const override { return float(width); }
    float getHeight() const override { return float(height); }

    ofTexture& getTexture() override { return texture; }
    const ofTexture& getTexture() const override { return texture; }
    void setUseTexture(bool) override {}
    bool isUsingTexture() const override { return true; }

    void draw(float x, float y, float width, float height) const override;
    using ofBaseDraws::draw;

private:
    bool uploadTexture();
    void releaseTexture();

    ofPixels pixels;
    int width = 0;
    int height = 0;
    ofImageType type = OF_IMAGE_UNDEFINED;
    ofTexture texture;
};

void ofImageLibraryShutdown();
