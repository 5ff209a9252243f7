#include "ofImage.h"

#include "ofGraphics.h"
#include "ofImageHeader.h"
#include "ofLog.h"
#include "ofUtils.h"

#include <FreeImage.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <system_error>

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

struct BitmapDeleter {
    void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
};
using Bitmap = std::unique_ptr<FIBITMAP, BitmapDeleter>;

int channelsOf(ofImageType type) {
    switch (type) {
    case OF_IMAGE_GRAYSCALE: return 1;
    case OF_IMAGE_COLOR: return 3;
    case OF_IMAGE_COLOR_ALPHA: return 4;
    case OF_IMAGE_UNDEFINED: break;
    }
    return 0;
}

// The picture converted to one of the three 8-bit layouts, and which one it is.
Bitmap toEightBitChannels(FIBITMAP* source, ofImageType& type) {
    switch (FreeImage_GetImageType(source)) {
    case FIT_BITMAP: {
        FREE_IMAGE_COLOR_TYPE colour = FreeImage_GetColorType(source);
        if (FreeImage_IsTransparent(source)) {
            type = OF_IMAGE_COLOR_ALPHA;
            return Bitmap(FreeImage_ConvertTo32Bits(source));
        }
        if (colour == FIC_MINISBLACK || colour == FIC_MINISWHITE) {
            type = OF_IMAGE_GRAYSCALE;
            return Bitmap(FreeImage_ConvertToGreyscale(source));
        }
        type = OF_IMAGE_COLOR;
        return Bitmap(FreeImage_ConvertTo24Bits(source));
    }
    case FIT_RGB16:
    case FIT_RGBF:
        type = OF_IMAGE_COLOR;
        return Bitmap(FreeImage_ConvertTo24Bits(source));
    case FIT_RGBA16:
    case FIT_RGBAF:
        type = OF_IMAGE_COLOR_ALPHA;
        return Bitmap(FreeImage_ConvertTo32Bits(source));
    case FIT_UINT16:
        // The high byte of each sample.
        type = OF_IMAGE_GRAYSCALE;
        return Bitmap(FreeImage_ConvertTo8Bits(source));
    default:
        // Other single-channel samples, scaled from their range onto 0..255.
        type = OF_IMAGE_GRAYSCALE;
        return Bitmap(FreeImage_ConvertToStandardType(source, TRUE));
    }
}

// Copies the converted picture top row first, as R, G, B, A bytes; FreeImage keeps rows bottom-up in B, G, R, A order.
bool copyPixels(FIBITMAP* bitmap, ofImageType type, std::vector<unsigned char>& pixels) {
    const int channels = channelsOf(type);
    if (FreeImage_GetImageType(bitmap) != FIT_BITMAP || int(FreeImage_GetBPP(bitmap)) != channels * 8) {
        return false;
    }
    const std::size_t w = FreeImage_GetWidth(bitmap);
    const std::size_t h = FreeImage_GetHeight(bitmap);
    try {
        pixels.resize(w * h * std::size_t(channels));
    } catch (const std::bad_alloc&) {
        // More than this process can hold: a failed load, not the end of the program.
        return false;
    }
    unsigned char* out = pixels.data();
    for (std::size_t row = 0; row < h; ++row) {
        const BYTE* in = FreeImage_GetScanLine(bitmap, int(h - 1 - row));
        for (std::size_t x = 0; x < w; ++x, in += channels) {
            if (channels == 1) {
                *out++ = in[0];
                continue;
            }
            *out++ = in[FI_RGBA_RED];
            *out++ = in[FI_RGBA_GREEN];
            *out++ = in[FI_RGBA_BLUE];
            if (channels == 4) {
                *out++ = in[FI_RGBA_ALPHA];
            }
        }
    }
    return true;
}

struct Decoded {
    std::vector<unsigned char> pixels;
    int width = 0;
    int height = 0;
    ofImageType type = OF_IMAGE_UNDEFINED;
};

// The largest side of a texture in the current texture mode.
int maxTextureSize() {
    GLint size = 0;
    glGetIntegerv(ofGetUsingArbTex() ? GL_MAX_RECTANGLE_TEXTURE_SIZE : GL_MAX_TEXTURE_SIZE, &size);
    return size;
}

// The file is read as the decoder goes, so its size is no reason to allocate anything; the
// picture's size is read from its header first where the format allows, and a picture no texture
// can hold is refused before its pixels are.
std::optional<Decoded> decode(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return std::nullopt;
    }
    FREE_IMAGE_FORMAT format = FreeImage_GetFileType(path.c_str(), 0);
    if (format == FIF_UNKNOWN) {
        // Formats without a signature, such as TGA, are known by their extension only.
        format = FreeImage_GetFIFFromFilename(path.c_str());
    }
    if (format == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(format)) {
        return std::nullopt;
    }
    const int flags = format == FIF_JPEG ? JPEG_ACCURATE : 0;
    const long long largest = maxTextureSize();
    // The sizes of the formats the library sizes only by decoding, and JNG's colour size, from their
    // headers read here, before the library reads any; a file whose header declares no size the
    // decoder would use is refused too, as the decoder fails on it.
    if (ofImageHeader::reads(format)) {
        const std::optional<ofImageHeader> header = ofImageHeader::read(path, format);
        if (!header || header->width > std::uint64_t(largest) || header->height > std::uint64_t(largest)) {
            return std::nullopt;
        }
    }
    if (FreeImage_FIFSupportsNoPixels(format)) {
        Bitmap header(FreeImage_Load(format, path.c_str(), flags | FIF_LOAD_NOPIXELS));
        if (!header || FreeImage_GetWidth(header.get()) > largest || FreeImage_GetHeight(header.get()) > largest) {
            return std::nullopt;
        }
    }
    Bitmap source(FreeImage_Load(format, path.c_str(), flags));
    if (!source || !FreeImage_HasPixels(source.get())) {
        return std::nullopt;
    }
    Decoded decoded;
    Bitmap converted = toEightBitChannels(source.get(), decoded.type);
    if (!converted || !copyPixels(converted.get(), decoded.type, decoded.pixels)) {
        return std::nullopt;
    }
    decoded.width = int(FreeImage_GetWidth(converted.get()));
    decoded.height = int(FreeImage_GetHeight(converted.get()));
    if (decoded.width < 1 || decoded.height < 1) {
        return std::nullopt;
    }
    return decoded;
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

int ofImage::getNumChannels() const { return channelsOf(type); }

bool ofImage::loadImage(const std::string& fileName) {
    clear();
    startLibrary();
    const std::string path = ofToDataPath(fileName);
    std::optional<Decoded> decoded = decode(path);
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
    const int channels = channelsOf(newType);
    if (w < 1 || h < 1 || channels == 0) {
        ofLogError("ofImage", "allocate(): can't allocate " + std::to_string(w) + "x" + std::to_string(h) +
                                  " of image type " + std::to_string(int(newType)));
        return;
    }
    pixels.assign(std::size_t(w) * std::size_t(h) * std::size_t(channels), 0);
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
