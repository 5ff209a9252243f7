/*
 * Integer position and size of a rectangle, compared member by member.
 */
#pragma once

struct ofRectangle {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const ofRectangle&) const = default;
};
