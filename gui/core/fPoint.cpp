// A point or a size in double precision.
#include "fPoint.h"

#include <cmath>
#include <cstdio>

#include "fRectangle.h"

namespace {

// Does the arithmetic on coordinate pairs that serve as positions or sizes, changing the point in
// place and treating x and y separately except when rotating.
constexpr double kPi = 3.141592653589793;
constexpr double kHalfCircle = 180;

} // namespace

// Initialised at compile time, so static initialisers in other source files can already use it.
constinit const fPoint fPoint::Origin(0, 0);

fPoint& fPoint::operator=(const BPoint& point) {
    x = point.x;
    y = point.y;
    return *this;
}

fPoint& fPoint::operator+=(const fPoint& point) {
    x += point.x;
    y += point.y;
    return *this;
}

fPoint& fPoint::operator-=(const fPoint& point) {
    x -= point.x;
    y -= point.y;
    return *this;
}

fPoint::operator BPoint() const {
    return BPoint(static_cast<float>(x), static_cast<float>(y));
}

void fPoint::set(double xValue, double yValue) {
    x = xValue;
    y = yValue;
}

void fPoint::constrainTo(const fRectangle& rectangle) {
    // Clamping low before high also settles each axis alone: x = 12 against left 0 and right 10
    // becomes 10, whatever y is.
    if (x < rectangle.left)
        x = rectangle.left;
    if (x > rectangle.right)
        x = rectangle.right;
    if (y < rectangle.top)
        y = rectangle.top;
    if (y > rectangle.bottom)
        y = rectangle.bottom;
}

void fPoint::rotateBy(double degrees) {
    double angle = degrees / kHalfCircle * kPi;
    double cosine = cos(angle), sine = sin(angle);
    // Both results need the unrotated pair, so it is saved before x is overwritten: (1, 0) turned
    // by 90 degrees gives about (0, 1).
    double oldX = x, oldY = y;
    x = oldX * cosine - oldY * sine;
    y = oldY * cosine + oldX * sine;
}

fPoint& fPoint::roundToInteger() {
    // Halves go up, and negative values move towards zero: 1.5 becomes 2, while -2.7 becomes -2.2
    // and then -2.
    x = trunc(x + 0.5);
    y = trunc(y + 0.5);
    return *this;
}

void fPoint::setToMaximum(const fPoint& point) {
    if (point.x > x)
        x = point.x;
    if (point.y > y)
        y = point.y;
}

void fPoint::setToMinimum(const fPoint& point) {
    if (point.x < x)
        x = point.x;
    if (point.y < y)
        y = point.y;
}

void fPoint::printToStream(const char* prefix) const {
    if (prefix != nullptr)
        fprintf(stderr, "%s", prefix);
    fprintf(stderr, "fPoint( x:%.2f, y:%.2f)\n", x, y);
}
