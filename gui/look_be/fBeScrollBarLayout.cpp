// The arrow layout and the knob rectangle of the look's scroll bars.
#include "fBeScrollBarLayout.h"

#include <cmath>

namespace fBeScrollBarLayout {

namespace {

// The point with a along the bar and c across it.
fPoint oriented(double a, double c, Axis axis) {
    return axis == Axis::Horizontal ? fPoint(a, c) : fPoint(c, a);
}

double alongOf(const fPoint& point, Axis axis) {
    return axis == Axis::Horizontal ? point.x : point.y;
}

double acrossOf(const fPoint& point, Axis axis) {
    return axis == Axis::Horizontal ? point.y : point.x;
}

} // namespace

ArrowLayout arrowLayout(const fPoint& size, const fPoint& borders, const fPoint& arrowSize,
                        double minimumKnobSize, bool doubleArrows, Axis axis) {
    ArrowLayout layout;
    const double arrowLength = alongOf(arrowSize, axis);
    // 1. and 2. The inner frame, one pixel kept free on both sides across.
    double length = alongOf(size, axis) - 2 * alongOf(borders, axis);
    double breadth = acrossOf(size, axis) - 2 * acrossOf(borders, axis) - 2;
    double start = alongOf(borders, axis);
    const double side = acrossOf(borders, axis) + 1;
    // 3. to 5. Arrow 0 and arrow 1 at the ends, each one pixel in.
    length -= 2 * arrowLength;
    layout.arrows[0] = oriented(start + 1, side, axis);
    start += arrowLength;
    layout.arrows[1] = oriented(start + length - 1, side, axis);
    length -= 2;
    start += 1;
    // 6. The second pair inside the first, where the track keeps room for two knobs.
    if (doubleArrows) {
        if (2 * minimumKnobSize < length - 2 * (arrowLength + 1)) {
            layout.secondPair = SecondPair::Present;
            length -= 2 * arrowLength;
            layout.arrows[3] = oriented(start + 1, side, axis);
            start += arrowLength;
            layout.arrows[2] = oriented(start + length - 1, side, axis);
            length -= 2;
            start += 1;
        } else {
            layout.secondPair = SecondPair::Removed;
        }
    }
    // 7. The track between them.
    const fPoint origin = oriented(start, side, axis);
    layout.track = fRectangle(origin, origin + oriented(length, breadth, axis) - fPoint(1, 1));
    return layout;
}

Knob knobRectangle(const fRectangle& track, const Range& range, double minimumKnobSize,
                   bool proportional, Axis axis) {
    Knob knob;
    const double span = range.maximum - range.minimum;
    const bool horizontal = axis == Axis::Horizontal;
    const double trackLength = horizontal ? track.getWidth() : track.getHeight();
    // 2. and 3. No knob for an empty range or one shown whole.
    double length = 0;
    if (span != 0 && std::fabs(span) != range.visible)
        length = trackLength * (range.direction * range.visible / span);
    if (length == 0 || !std::isfinite(length))
        return knob;
    // 4. At least the minimum size; always that size when not proportional.
    if (length < minimumKnobSize) {
        knob.atMinimum = true;
        length = minimumKnobSize;
    } else if (!proportional) {
        length = minimumKnobSize;
    } else {
        knob.atMinimum = false;
    }
    // 5. and 6. The leading edge; the divisor is 0 only where the length stayed 0.
    const double offset = (trackLength - length) * (range.position - range.minimum) /
                          (span - range.direction * range.visible);
    if (horizontal)
        knob.frame = fRectangle(track.left + offset, track.top, track.left + offset + length - 1,
                                track.bottom);
    else
        knob.frame = fRectangle(track.left, track.top + offset, track.right,
                                track.top + offset + length - 1);
    return knob;
}

} // namespace fBeScrollBarLayout
