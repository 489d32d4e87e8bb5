// A point in a two-dimensional coordinate space (view, window or screen).
#pragma once

// Holds a pair of float coordinates with componentwise arithmetic; the fields are public and
// unchecked, so they take any float, NaN included.
class BPoint {
public:
    float x, y;

    BPoint() : x(0), y(0) {}
    BPoint(float xValue, float yValue) : x(xValue), y(yValue) {}

    void Set(float xValue, float yValue) {
        x = xValue;
        y = yValue;
    }

    // Compares exactly, without tolerance: points that differ only by rounding are unequal, and
    // one with a NaN coordinate is unequal even to itself.
    bool operator==(const BPoint& other) const { return x == other.x && y == other.y; }
    bool operator!=(const BPoint& other) const { return !(*this == other); }

    BPoint operator+(const BPoint& other) const { return BPoint(x + other.x, y + other.y); }
    BPoint operator-(const BPoint& other) const { return BPoint(x - other.x, y - other.y); }
    BPoint& operator+=(const BPoint& other) {
        x += other.x;
        y += other.y;
        return *this;
    }
    BPoint& operator-=(const BPoint& other) {
        x -= other.x;
        y -= other.y;
        return *this;
    }

    // One line on standard output.
    void PrintToStream() const;
};
