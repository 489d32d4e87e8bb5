// A point or a size in double precision; in window coordinates y grows downwards.
#pragma once

#include "BPoint.h"

class fRectangle;

class fPoint {
public:
    double x;
    double y;

    constexpr fPoint() : x(0), y(0) {}
    constexpr fPoint(double xValue, double yValue) : x(xValue), y(yValue) {}
    fPoint(const BPoint& point) : x(point.x), y(point.y) {}
    constexpr fPoint(const fPoint& point) = default;

    fPoint& operator=(const fPoint& point) = default;
    fPoint& operator=(const BPoint& point);

    bool operator==(const fPoint& point) const { return x == point.x && y == point.y; }
    bool operator!=(const fPoint& point) const { return !(*this == point); }
    bool operator==(const BPoint& point) const { return *this == fPoint(point); }
    bool operator!=(const BPoint& point) const { return !(*this == point); }
    // Each holds only when the relation holds for x and for y, so for two points neither
    // a < b nor b < a may hold.
    bool operator<(const fPoint& point) const { return x < point.x && y < point.y; }
    bool operator<=(const fPoint& point) const { return x <= point.x && y <= point.y; }
    bool operator>(const fPoint& point) const { return x > point.x && y > point.y; }
    bool operator>=(const fPoint& point) const { return x >= point.x && y >= point.y; }

    fPoint operator+(const fPoint& point) const { return fPoint(x + point.x, y + point.y); }
    fPoint operator-(const fPoint& point) const { return fPoint(x - point.x, y - point.y); }
    fPoint& operator+=(const fPoint& point);
    fPoint& operator-=(const fPoint& point);
    fPoint operator*(double factor) const { return fPoint(x * factor, y * factor); }

    // Narrowed to single precision.
    operator BPoint() const;

    void set(double xValue, double yValue);
    // Raises x to rectangle's left if below it, then lowers it to its right if above it (so
    // the right edge wins for an invalid rectangle); y likewise with top and bottom.
    void constrainTo(const fRectangle& rectangle);
    // Rotates by degrees about (0, 0); on screen a positive angle turns clockwise.
    void rotateBy(double degrees);
    // Each coordinate becomes coordinate + 0.5 truncated towards zero (-2.5 gives -2).
    fPoint& roundToInteger();
    // Each coordinate becomes the larger (smaller) of its own and point's.
    void setToMaximum(const fPoint& point);
    void setToMinimum(const fPoint& point);

    // The prefix (when not null), then one line "fPoint( x:%.2f, y:%.2f)", on standard error.
    void printToStream(const char* prefix = nullptr) const;

    static const fPoint Origin;
};
