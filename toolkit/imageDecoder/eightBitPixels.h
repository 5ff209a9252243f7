#pragma once

#include "ofConstants.h"

#include <FreeImage.h>

// Writes the decoded picture into `out` (width x height x channels bytes) in the layout the
// image keeps, and gives its type: grey, RGB or RGBA of 8 bits a channel, top row first.
// False when the picture can't be put in such a layout.
bool ofWriteEightBitPixels(FIBITMAP* picture, unsigned char* out, ofImageType type);

// The layout a picture is kept in.
ofImageType ofEightBitTypeOf(FIBITMAP* picture);
