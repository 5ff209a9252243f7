/*
 * Window settings with defaults: a 1024x768 window, an empty title and a requested GL version of
 * 2.1.
 */
#pragma once

#include "ofConstants.h"

#include <string>

struct ofGLWindowSettings {
    int width = 1024;
    int height = 768;
    ofWindowMode windowMode = OF_WINDOW;
    std::string title;
    int glVersionMajor = 2;
    int glVersionMinor = 1;

    void setGLVersion(int major, int minor) {
        glVersionMajor = major;
        glVersionMinor = minor;
    }
};
