#pragma once

#include "ofConstants.h"

#include <FreeImage.h>

#include <memory>

struct ofBitmapDeleter {
    void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
};
// A bitmap of the image library, unloaded with its owner.
using ofBitmap = std::unique_ptr<FIBITMAP, ofBitmapDeleter>;

// Writes the decoded picture into `out` (width x height x channels bytes) in the layout the
// image keeps, and gives its type: grey, RGB or RGBA of 8 bits a channel, top row first.
// Float colour is clamped to 0..1 a channel. False when the picture can't be put in such a layout.
bool ofWriteEightBitPixels(FIBITMAP* picture, unsigned char* out, ofImageType type);

// The layout a picture is kept in.
ofImageType ofEightBitTypeOf(FIBITMAP* picture);
