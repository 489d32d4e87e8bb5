// Whole-pixel sizes and debug output of rectangles.
#include "BRect.h"

#include <cmath>
#include <cstdio>

namespace {

// Saturates instead of overflowing for huge or invalid extents.
int32 roundUpToInt32(float value) {
    double up = std::ceil(static_cast<double>(value));
    if (!(up > -2147483648.0))
        return value != value ? 0 : INT32_MIN;
    if (up > 2147483647.0)
        return INT32_MAX;
    return static_cast<int32>(up);
}

} // namespace

int32 BRect::IntegerWidth() const {
    return roundUpToInt32(right - left);
}

int32 BRect::IntegerHeight() const {
    return roundUpToInt32(bottom - top);
}

void BRect::PrintToStream() const {
    printf("BRect(l:%.1f, t:%.1f, r:%.1f, b:%.1f)\n", left, top, right, bottom);
}
