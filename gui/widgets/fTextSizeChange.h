// How a display's new text size compares with the size it has, for labels and strings: shrunk
// to under 70 % of the current size on either axis, grown beyond it on either axis, or neither.
// The current size is the full size, borders included, against the text size without them;
// the test is multiplied out (no division), which for the non-negative sizes gives what the
// ratios give, also for a current size of zero.
#pragma once

#include "fPoint.h"

namespace fTextSizeChange {

enum class Change { Shrunk, Grown, Kept };

inline constexpr double kShrinkRatio = 0.7;

inline Change compare(const fPoint& text, const fPoint& current) {
    if (text.x < kShrinkRatio * current.x || text.y < kShrinkRatio * current.y)
        return Change::Shrunk;
    if (text.x > current.x || text.y > current.y)
        return Change::Grown;
    return Change::Kept;
}

} // namespace fTextSizeChange
