#include "ofImage.h"

#include "ofGraphics.h"
#include "ofImageDecoder.h"
#include "ofLog.h"
#include "ofUtils.h"

#include <FreeImage.h>

#include <cstddef>
#include <optional>
#include <string>

namespace {

bool libraryStarted = false;

// The decoder's own reasons go to the verbose log; the failure itself is logged once by loadImage.
void reportDecoderMessage(FREE_IMAGE_FORMAT, const char* message) {
    ofLog(OF_LOG_VERBOSE, "ofImage", message ? message : "");
}

void startLibrary() {
    if (libraryStarted) {
        return;
    }
    FreeImage_Initialise(FALSE);
    FreeImage_SetOutputMessage(reportDecoderMessage);
    libraryStarted = true;
}

// The largest side of a texture in the current texture mode.
int maxTextureSize() {
    GLint size = 0;
    glGetIntegerv(ofGetUsingArbTex() ? GL_MAX_RECTANGLE_TEXTURE_SIZE : GL_MAX_TEXTURE_SIZE, &size);
    return size;
}

struct TextureFormat {
    GLint internalFormat;
    GLenum format;
};

TextureFormat textureFormatOf(ofImageType type) {
    switch (type) {
    case OF_IMAGE_GRAYSCALE: return {GL_LUMINANCE8, GL_LUMINANCE};
    case OF_IMAGE_COLOR: return {GL_RGB8, GL_RGB};
    case OF_IMAGE_COLOR_ALPHA:
    case OF_IMAGE_UNDEFINED: break;
    }
    return {GL_RGBA8, GL_RGBA};
}

} // namespace

ofImage::ofImage() { startLibrary(); }

ofImage::~ofImage() { releaseTexture(); }

int ofImage::getNumChannels() const { return ofChannelsOf(type); }

bool ofImage::loadImage(const std::string& fileName) {
    clear();
    startLibrary();
    const std::string path = ofToDataPath(fileName);
    // Decoded apart: whatever the image library makes of an odd file stays in the decoder.
    std::optional<ofDecodedImage> decoded = ofDecodeImageFile(path, maxTextureSize());
    if (decoded) {
        pixels = std::move(decoded->pixels);
        width = decoded->width;
        height = decoded->height;
        type = decoded->type;
        if (uploadTexture()) {
            return true;
        }
        clear();
    }
    ofLogError("ofImage", "loadImage(): couldn't load image from \"" + fileName + "\"");
    return false;
}

void ofImage::allocate(int w, int h, ofImageType newType) {
    if (w == width && h == height && newType == type && isAllocated()) {
        return;
    }
    clear();
    const int channels = ofChannelsOf(newType);
    if (w < 1 || h < 1 || channels == 0) {
        ofLogError("ofImage", "allocate(): can't allocate " + std::to_string(w) + "x" + std::to_string(h) +
                                  " of image type " + std::to_string(int(newType)));
        return;
    }
    pixels = ofPixels::zeroed(std::size_t(w) * std::size_t(h) * std::size_t(channels));
    if (pixels.empty()) {
        ofLogError("ofImage", "allocate(): no memory for " + std::to_string(w) + "x" + std::to_string(h));
        return;
    }
    width = w;
    height = h;
    type = newType;
    if (!uploadTexture()) {
        clear();
        ofLogError("ofImage", "allocate(): no texture of " + std::to_string(w) + "x" + std::to_string(h));
    }
}

void ofImage::clear() {
    releaseTexture();
    pixels = {};
    width = 0;
    height = 0;
    type = OF_IMAGE_UNDEFINED;
}

void ofImage::draw(float x, float y, float w, float h) const {
    if (isAllocated()) {
        texture.draw(x, y, w, h);
    }
}

// Makes the texture from the pixels; false when GL can't hold a texture of this size.
bool ofImage::uploadTexture() {
    releaseTexture();
    ofTextureData data;
    data.textureTarget = ofGetUsingArbTex() ? GL_TEXTURE_RECTANGLE : GL_TEXTURE_2D;
    const bool rectangle = data.textureTarget == GL_TEXTURE_RECTANGLE;
    const int maxSize = maxTextureSize();
    if (width > maxSize || height > maxSize) {
        return false;
    }
    const TextureFormat format = textureFormatOf(type);
    data.glInternalFormat = format.internalFormat;
    data.width = float(width);
    data.height = float(height);
    data.tex_t = rectangle ? float(width) : 1.f;
    data.tex_u = rectangle ? float(height) : 1.f;

    GLint previousTexture = 0;
    GLint previousAlignment = 4;
    glGetIntegerv(rectangle ? GL_TEXTURE_BINDING_RECTANGLE : GL_TEXTURE_BINDING_2D, &previousTexture);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &previousAlignment);
    glGenTextures(1, &data.textureID);
    glBindTexture(data.textureTarget, data.textureID);
    // Linear filtering and clamp-to-edge, as for framebuffers; rectangles allow no other wrap.
    glTexParameteri(data.textureTarget, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(data.textureTarget, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(data.textureTarget, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(data.textureTarget, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Rows are tightly packed: a grey or RGB row need not be a multiple of four bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Pixel row 0, the top row, is the texture's first row, t = 0.
    glTexImage2D(data.textureTarget, 0, format.internalFormat, width, height, 0, format.format, GL_UNSIGNED_BYTE,
                 pixels.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, previousAlignment);
    glBindTexture(data.textureTarget, GLuint(previousTexture));
    texture = ofTexture(data);
    return true;
}

void ofImage::releaseTexture() {
    GLuint textureID = texture.getTextureData().textureID;
    if (textureID) {
        glDeleteTextures(1, &textureID);
    }
    texture = ofTexture();
}

void ofImageLibraryShutdown() {
    if (libraryStarted) {
        FreeImage_DeInitialise();
        libraryStarted = false;
    }
}
