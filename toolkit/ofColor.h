#pragma once

// A colour on the 0..255 scale, as the drawing calls take it.
struct ofColor {
    float r = 255;
    float g = 255;
    float b = 255;
    float a = 255;

    bool operator==(const ofColor&) const = default;
};
