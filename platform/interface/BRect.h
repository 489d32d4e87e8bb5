// A rectangle whose edges are all inside it: a one-pixel rectangle has left == right.
#pragma once

#include "BPoint.h"

class BRect {
public:
    float left, top, right, bottom;

    // Invalid until set: right < left.
    BRect() : left(0), top(0), right(-1), bottom(-1) {}
    BRect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
    BRect(BPoint leftTop, BPoint rightBottom)
        : left(leftTop.x), top(leftTop.y), right(rightBottom.x), bottom(rightBottom.y) {}

    void Set(float l, float t, float r, float b) {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }

    // The distance between the edges, one less than the number of pixels covered.
    float Width() const { return right - left; }
    float Height() const { return bottom - top; }
    bool IsValid() const { return left <= right && top <= bottom; }

    BPoint LeftTop() const { return BPoint(left, top); }
    BPoint RightBottom() const { return BPoint(right, bottom); }

    bool operator==(const BRect& other) const {
        return left == other.left && top == other.top && right == other.right &&
               bottom == other.bottom;
    }
    bool operator!=(const BRect& other) const { return !(*this == other); }
};
