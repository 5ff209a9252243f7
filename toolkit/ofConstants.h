#pragma once

#include <GL/glew.h>

// Window modes as ofGLWindowSettings takes them.
enum ofWindowMode { OF_WINDOW = 0, OF_FULLSCREEN = 1 };

enum ofBlendMode { OF_BLENDMODE_DISABLED = 0, OF_BLENDMODE_ALPHA = 1 };

enum ofImageType { OF_IMAGE_GRAYSCALE = 0, OF_IMAGE_COLOR = 1, OF_IMAGE_COLOR_ALPHA = 2, OF_IMAGE_UNDEFINED = 3 };

// Bytes a pixel of an image of the type; 0 for none.
constexpr int ofChannelsOf(ofImageType type) {
    switch (type) {
    case OF_IMAGE_GRAYSCALE: return 1;
    case OF_IMAGE_COLOR: return 3;
    case OF_IMAGE_COLOR_ALPHA: return 4;
    case OF_IMAGE_UNDEFINED: break;
    }
    return 0;
}
