// The one rule that turns float coordinates into pixels, shared by regions and drawing.
#pragma once

#include <cmath>

#include "BRect.h"
#include "BRegion.h"

namespace pixel_grid {

// Coordinates are clamped here so that sums of offsets and products in the rasteriser stay
// far from overflow.
constexpr int32 kCoordinateLimit = 1 << 28;

inline int32 clampCoordinate(int64 value) {
    if (value < -kCoordinateLimit)
        return -kCoordinateLimit;
    if (value > kCoordinateLimit)
        return kCoordinateLimit;
    return static_cast<int32>(value);
}

// floor(v + 0.5), clamped; false for NaN.
inline bool snap(float value, int32* pixel) {
    if (value != value)
        return false;
    double rounded = std::floor(static_cast<double>(value) + 0.5);
    if (rounded < -kCoordinateLimit)
        *pixel = -kCoordinateLimit;
    else if (rounded > kCoordinateLimit)
        *pixel = kCoordinateLimit;
    else
        *pixel = static_cast<int32>(rounded);
    return true;
}

// False for a rectangle that is invalid before or after rounding, or holds NaN.
inline bool snapRect(const BRect& rect, clipping_rect* pixels) {
    if (!(rect.left <= rect.right && rect.top <= rect.bottom))
        return false;
    if (!snap(rect.left, &pixels->left) || !snap(rect.top, &pixels->top) ||
        !snap(rect.right, &pixels->right) || !snap(rect.bottom, &pixels->bottom))
        return false;
    return pixels->left <= pixels->right && pixels->top <= pixels->bottom;
}

inline bool isValid(const clipping_rect& rect) {
    return rect.left <= rect.right && rect.top <= rect.bottom;
}

inline clipping_rect intersection(const clipping_rect& a, const clipping_rect& b) {
    return clipping_rect{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
                         a.right < b.right ? a.right : b.right,
                         a.bottom < b.bottom ? a.bottom : b.bottom};
}

} // namespace pixel_grid
