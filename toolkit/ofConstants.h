#pragma once

#include <GL/glew.h>

// Window modes as ofGLWindowSettings takes them.
enum ofWindowMode { OF_WINDOW = 0, OF_FULLSCREEN = 1 };

enum ofBlendMode { OF_BLENDMODE_DISABLED = 0, OF_BLENDMODE_ALPHA = 1 };

enum ofImageType { OF_IMAGE_GRAYSCALE = 0, OF_IMAGE_COLOR = 1, OF_IMAGE_COLOR_ALPHA = 2, OF_IMAGE_UNDEFINED = 3 };
