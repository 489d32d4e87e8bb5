// An axis-aligned rectangle in double precision whose edges are inside it: its width is
// right − left + 1, and the default rectangle (0, 0, −1, −1) is invalid.
#pragma once

#include "BRect.h"
#include "fPoint.h"

class fRectangle {
public:
    double left;
    double top;
    double right;
    double bottom;

    constexpr fRectangle() : left(0), top(0), right(-1), bottom(-1) {}
    constexpr fRectangle(double leftEdge, double topEdge, double rightEdge, double bottomEdge)
        : left(leftEdge), top(topEdge), right(rightEdge), bottom(bottomEdge) {}
    constexpr fRectangle(const fPoint& leftTop, const fPoint& rightBottom)
        : left(leftTop.x), top(leftTop.y), right(rightBottom.x), bottom(rightBottom.y) {}
    constexpr fRectangle(const fRectangle& rectangle) = default;
    fRectangle(const BRect& rectangle);

    fRectangle& operator=(const fRectangle& rectangle) = default;
    fRectangle& operator=(const BRect& rectangle);

    // Edges count as inside.
    bool contains(const fPoint& point) const;
    // Both of rectangle's left-top and right-bottom corners inside.
    bool contains(const fRectangle& rectangle) const;
    // left and right move in by dx, top and bottom by dy; negative values grow it.
    fRectangle& insetBy(double dx, double dy);
    fRectangle& insetBy(const fPoint& delta);
    // Moves the left-top corner to the point, keeping the size.
    void offsetTo(double x, double y);
    void offsetTo(const fPoint& point);
    void offsetBy(double dx, double dy);
    void offsetBy(const fPoint& delta);
    bool isValid() const { return right >= left && bottom >= top; }

    void setLeftTop(const fPoint& point);
    void setRightBottom(const fPoint& point);
    fPoint getLeftTop() const { return fPoint(left, top); }
    fPoint getRightBottom() const { return fPoint(right, bottom); }
    fPoint getLeftBottom() const { return fPoint(left, bottom); }
    fPoint getRightTop() const { return fPoint(right, top); }
    double getWidth() const { return right - left + 1; }
    double getHeight() const { return bottom - top + 1; }

    // Narrowed to single precision.
    operator BRect() const;
    bool operator==(const fRectangle& rectangle) const;
    // The bounding rectangle of both, valid or not: the union with the default rectangle
    // stretches to (0, 0).
    fRectangle operator|(const fRectangle& rectangle) const;
    // The overlap, not normalised: invalid when the two do not overlap.
    fRectangle operator&(const fRectangle& rectangle) const;

    // Each edge becomes edge + 0.5 truncated towards zero.
    fRectangle& roundToInteger();
    // The prefix (when not null), then one line "fRectangle( Left: %.2f, Top: %.2f, Right:
    // %.2f, Bottom: %.2f)", on standard error.
    void printToStream(const char* prefix = nullptr) const;
};
