#pragma once

#include "ofColor.h"
#include "ofConstants.h"

// The drawing state that ofPushStyle saves and its pop restores.
struct ofStyle {
    ofColor color;
    ofBlendMode blendingMode = OF_BLENDMODE_ALPHA;

    bool operator==(const ofStyle&) const = default;
};
