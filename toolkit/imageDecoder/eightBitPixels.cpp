/*
 * Turns a FreeImage bitmap of any sample type into tightly packed 8-bit pixels, top row first, in
 * red, green, blue, alpha order. ofEightBitTypeOf picks the grey, colour or colour-with-alpha type
 * for a bitmap. ofWriteEightBitPixels writes that type's bytes into a buffer that the caller sizes
 * as width times height times channels. Float RGB and RGBA are clamped by hand. Anything else not
 * already in the type's layout goes through a library conversion into a temporary bitmap, which is
 * checked again for layout and size before any byte is copied.
 */
#include "eightBitPixels.h"

#include <cstddef>

namespace {

bool grey(FIBITMAP* picture) {
    const FREE_IMAGE_COLOR_TYPE colour = FreeImage_GetColorType(picture);
    // A white-first palette counts as grey here but fails the layout check, so it is converted
    // before copying.
    return colour == FIC_MINISBLACK || colour == FIC_MINISWHITE;
}

// A bitmap already of 8-bit channels in the layout of its type needs no converted copy.
bool inLayout(FIBITMAP* picture, ofImageType type) {
    if (FreeImage_GetImageType(picture) != FIT_BITMAP) {
        return false;
    }
    const unsigned bpp = FreeImage_GetBPP(picture);
    switch (type) {
    // Only black-first grey is copied as it stands, since in a white-first bitmap a 0 means white.
    case OF_IMAGE_GRAYSCALE: return bpp == 8 && FreeImage_GetColorType(picture) == FIC_MINISBLACK;
    case OF_IMAGE_COLOR: return bpp == 24;
    case OF_IMAGE_COLOR_ALPHA: return bpp == 32;
    case OF_IMAGE_UNDEFINED: break;
    }
    return false;
}

bool floatColour(FIBITMAP* picture) {
    const FREE_IMAGE_TYPE type = FreeImage_GetImageType(picture);
    return type == FIT_RGBF || type == FIT_RGBAF;
}

// A float sample clamped to 0..1, onto 0..255; nothing that isn't a number is 0.
unsigned char clampedByte(float value) {
    // Written as "not greater than zero" so that NaN lands here too; 0.5 gives 128, since 127.5 +
    // 0.5 truncates to 128.
    if (!(value > 0.0f)) {
        return 0;
    }
    return value >= 1.0f ? 255 : (unsigned char)(value * 255.0f + 0.5f);
}

// Float colour, which the library converts to no 8-bit bitmap, clamped channel by channel.
void writeClamped(FIBITMAP* picture, unsigned char* out, int channels) {
    const std::size_t w = FreeImage_GetWidth(picture);
    const std::size_t h = FreeImage_GetHeight(picture);
    // The stride of one pixel in floats; the first channels floats of each pixel are red, green,
    // blue and alpha in that order.
    const std::size_t samples = FreeImage_GetImageType(picture) == FIT_RGBAF ? 4 : 3;
    for (std::size_t row = 0; row < h; ++row) {
        // Output row 0 is the last scan line, which the library stores as the top of the image.
        const float* in = reinterpret_cast<const float*>(FreeImage_GetScanLine(picture, int(h - 1 - row)));
        for (std::size_t x = 0; x < w; ++x, in += samples) {
            for (int c = 0; c < channels; ++c) {
                *out++ = clampedByte(in[c]);
            }
        }
    }
}

ofBitmap converted(FIBITMAP* picture, ofImageType type) {
    switch (FreeImage_GetImageType(picture)) {
    case FIT_BITMAP:
        if (type == OF_IMAGE_GRAYSCALE) {
            return ofBitmap(FreeImage_ConvertToGreyscale(picture));
        }
        // Colour bitmaps, palettes included, become 32 bits when alpha is wanted and 24 bits
        // otherwise.
        return ofBitmap(type == OF_IMAGE_COLOR_ALPHA ? FreeImage_ConvertTo32Bits(picture) : FreeImage_ConvertTo24Bits(picture));
    // 16-bit colour becomes 24 or 32 bits, matching the type ofEightBitTypeOf gives it.
    case FIT_RGB16: return ofBitmap(FreeImage_ConvertTo24Bits(picture));
    case FIT_RGBA16: return ofBitmap(FreeImage_ConvertTo32Bits(picture));
    case FIT_UINT16:
        // The high byte of each sample.
        return ofBitmap(FreeImage_ConvertTo8Bits(picture));
    default:
        // Other single-channel samples, scaled from their range onto 0..255.
        return ofBitmap(FreeImage_ConvertToStandardType(picture, TRUE));
    }
}

} // namespace

ofImageType ofEightBitTypeOf(FIBITMAP* picture) {
    switch (FreeImage_GetImageType(picture)) {
    case FIT_BITMAP:
        // Transparency is tested first, so a transparent grey palette still gets four channels.
        if (FreeImage_IsTransparent(picture)) {
            return OF_IMAGE_COLOR_ALPHA;
        }
        return grey(picture) ? OF_IMAGE_GRAYSCALE : OF_IMAGE_COLOR;
    case FIT_RGB16:
    case FIT_RGBF: return OF_IMAGE_COLOR;
    case FIT_RGBA16:
    case FIT_RGBAF: return OF_IMAGE_COLOR_ALPHA;
    // Every other sample type is read as a single grey channel.
    default: return OF_IMAGE_GRAYSCALE;
    }
}

// Copies top row first, as R, G, B, A bytes; the library keeps rows bottom-up in B, G, R, A order.
bool ofWriteEightBitPixels(FIBITMAP* picture, unsigned char* out, ofImageType type) {
    if (floatColour(picture)) {
        writeClamped(picture, out, ofChannelsOf(type));
        return true;
    }
    // copy owns any converted bitmap, and source points into it until the function returns.
    ofBitmap copy;
    FIBITMAP* source = picture;
    if (!inLayout(picture, type)) {
        copy = converted(picture, type);
        source = copy.get();
    }
    const int channels = ofChannelsOf(type);
    // A conversion can fail or give another layout, so its result is checked again; on false,
    // nothing has been written to out.
    if (!source || !inLayout(source, type) || FreeImage_GetWidth(source) != FreeImage_GetWidth(picture) ||
        FreeImage_GetHeight(source) != FreeImage_GetHeight(picture)) {
        return false;
    }
    const std::size_t w = FreeImage_GetWidth(source);
    const std::size_t h = FreeImage_GetHeight(source);
    for (std::size_t row = 0; row < h; ++row) {
        // Each row is fetched through its own scan-line pointer, so any padding at the end of a
        // row is skipped.
        const BYTE* in = FreeImage_GetScanLine(source, int(h - 1 - row));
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
