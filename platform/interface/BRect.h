// A rectangle whose edges are all inside it: a one-pixel rectangle has left == right.
#pragma once

#include "BPoint.h"
#include "SupportDefs.h"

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
    // Width and Height rounded up to whole pixels.
    int32 IntegerWidth() const;
    int32 IntegerHeight() const;
    bool IsValid() const { return left <= right && top <= bottom; }

    BPoint LeftTop() const { return BPoint(left, top); }
    BPoint RightBottom() const { return BPoint(right, bottom); }
    BPoint LeftBottom() const { return BPoint(left, bottom); }
    BPoint RightTop() const { return BPoint(right, top); }

    // Edges count as inside.
    bool Contains(BPoint point) const {
        return point.x >= left && point.x <= right && point.y >= top && point.y <= bottom;
    }
    bool Contains(BRect rect) const {
        return Contains(rect.LeftTop()) && Contains(rect.RightBottom());
    }
    // Both rectangles valid and sharing at least their edges.
    bool Intersects(BRect rect) const {
        return IsValid() && rect.IsValid() && rect.left <= right && rect.right >= left &&
               rect.top <= bottom && rect.bottom >= top;
    }

    // Negative values grow the rectangle.
    void InsetBy(float dx, float dy) {
        left += dx;
        top += dy;
        right -= dx;
        bottom -= dy;
    }
    void InsetBy(BPoint delta) { InsetBy(delta.x, delta.y); }
    void OffsetBy(float dx, float dy) {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
    void OffsetBy(BPoint delta) { OffsetBy(delta.x, delta.y); }
    // Moves the left-top corner to the point, keeping the size.
    void OffsetTo(float x, float y) {
        right += x - left;
        bottom += y - top;
        left = x;
        top = y;
    }
    void OffsetTo(BPoint point) { OffsetTo(point.x, point.y); }

    // The overlap, not normalised: invalid when the two do not overlap.
    BRect operator&(BRect other) const {
        return BRect(left > other.left ? left : other.left, top > other.top ? top : other.top,
                     right < other.right ? right : other.right,
                     bottom < other.bottom ? bottom : other.bottom);
    }
    // The bounding rectangle of both, whether valid or not.
    BRect operator|(BRect other) const {
        return BRect(left < other.left ? left : other.left, top < other.top ? top : other.top,
                     right > other.right ? right : other.right,
                     bottom > other.bottom ? bottom : other.bottom);
    }

    bool operator==(const BRect& other) const {
        return left == other.left && top == other.top && right == other.right &&
               bottom == other.bottom;
    }
    bool operator!=(const BRect& other) const { return !(*this == other); }

    // One line on standard output.
    void PrintToStream() const;
};
