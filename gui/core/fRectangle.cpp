// An axis-aligned rectangle with inclusive edges.
#include "fRectangle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Stores four double edges and builds every operation on them directly. A platform rectangle
// enters through this constructor and leaves through the BRect conversion. The point overloads
// pass their coordinates on to the two-number ones. Nothing here reorders or checks edges, so a
// caller whose change may cross them asks isValid() afterwards.
fRectangle::fRectangle(const BRect& rectangle)
    : left(rectangle.left), top(rectangle.top), right(rectangle.right), bottom(rectangle.bottom) {}

fRectangle& fRectangle::operator=(const BRect& rectangle) {
    *this = fRectangle(rectangle);
    return *this;
}

bool fRectangle::contains(const fPoint& point) const {
    return left <= point.x && point.x <= right && top <= point.y && point.y <= bottom;
}

bool fRectangle::contains(const fRectangle& rectangle) const {
    // Two corners are enough for a valid argument, because its other two lie between them.
    return contains(rectangle.getLeftTop()) && contains(rectangle.getRightBottom());
}

fRectangle& fRectangle::insetBy(double dx, double dy) {
    // Edges 0 and 9 inset by 2 become 2 and 7, so the width drops from 10 to 6; inset by 5 they
    // become 5 and 4, which is invalid.
    left += dx;
    top += dy;
    right -= dx;
    bottom -= dy;
    return *this;
}

fRectangle& fRectangle::insetBy(const fPoint& delta) {
    return insetBy(delta.x, delta.y);
}

void fRectangle::offsetTo(double x, double y) {
    // The far edges move first, while left and top still hold the old corner. With left 10 and
    // right 19, moving to 30 gives right 39 and then left 30.
    right += x - left;
    bottom += y - top;
    left = x;
    top = y;
}

void fRectangle::offsetTo(const fPoint& point) {
    offsetTo(point.x, point.y);
}

void fRectangle::offsetBy(double dx, double dy) {
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
}

void fRectangle::offsetBy(const fPoint& delta) {
    offsetBy(delta.x, delta.y);
}

void fRectangle::setLeftTop(const fPoint& point) {
    left = point.x;
    top = point.y;
}

void fRectangle::setRightBottom(const fPoint& point) {
    right = point.x;
    bottom = point.y;
}

fRectangle::operator BRect() const {
    return BRect(static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
                 static_cast<float>(bottom));
}

bool fRectangle::operator==(const fRectangle& rectangle) const {
    // The comparison is exact, so an edge of 0.1 that went through BRect and back no longer
    // matches.
    return left == rectangle.left && top == rectangle.top && right == rectangle.right &&
           bottom == rectangle.bottom;
}

fRectangle fRectangle::operator|(const fRectangle& rectangle) const {
    return fRectangle(std::min(left, rectangle.left), std::min(top, rectangle.top),
                      std::max(right, rectangle.right), std::max(bottom, rectangle.bottom));
}

fRectangle fRectangle::operator&(const fRectangle& rectangle) const {
    // Edges 0 to 9 and 20 to 29 give left 20 and right 9.
    return fRectangle(std::max(left, rectangle.left), std::max(top, rectangle.top),
                      std::min(right, rectangle.right), std::min(bottom, rectangle.bottom));
}

fRectangle& fRectangle::roundToInteger() {
    // 2.4 becomes 2, 2.5 becomes 3 and -1.7 becomes -1.
    left = trunc(left + 0.5);
    top = trunc(top + 0.5);
    right = trunc(right + 0.5);
    bottom = trunc(bottom + 0.5);
    return *this;
}

void fRectangle::printToStream(const char* prefix) const {
    if (prefix != nullptr)
        fprintf(stderr, "%s", prefix);
    fprintf(stderr, "fRectangle( Left: %.2f, Top: %.2f, Right: %.2f, Bottom: %.2f)\n", left, top,
            right, bottom);
}
