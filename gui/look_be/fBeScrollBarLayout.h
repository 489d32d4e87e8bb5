// The arrow layout and the knob rectangle of the look's scroll bars, as arithmetic on sizes:
// everything is said for the horizontal bar, along x; the vertical bar does the same along y.
//
// Arrows, inside the inner frame (the size less twice the borders, one pixel kept free across
// on both sides): one free pixel, arrow 0, [one free pixel, arrow 3,] the track, [arrow 2, one
// free pixel,] arrow 1, one free pixel. The second pair goes in, with double arrows set, while
// 2 × minimum knob size < the remaining length − 2 × (arrow length + 1); without room it is
// taken out; with double arrows clear it is left as it is.
//
// Knob: length = track length × s × v / (M − m), none for M = m or |M − m| = v; a length below
// the minimum knob size is raised to it (knob at minimum), and without a proportional knob every
// knob is the minimum size; its leading edge lies (track length − length) × (k − m) /
// ((M − m) − s × v) into the track, and it spans the track across.
#pragma once

#include <array>
#include <optional>

#include "fRectangle.h"

namespace fBeScrollBarLayout {

enum class Axis { Horizontal, Vertical };

enum class SecondPair { Untouched, Present, Removed };

struct ArrowLayout {
    // The arrows' left-top corners relative to the bar's position; 2 and 3 only while the
    // second pair is present.
    std::array<fPoint, 4> arrows;
    SecondPair secondPair = SecondPair::Untouched;
    fRectangle track; // relative to the bar's position
};

// size and borders of the bar; arrowSize the arrow buttons' size (all four alike).
ArrowLayout arrowLayout(const fPoint& size, const fPoint& borders, const fPoint& arrowSize,
                        double minimumKnobSize, bool doubleArrows, Axis axis);

struct Range {
    double minimum, maximum, visible, position, direction;
};

struct Knob {
    fRectangle frame; // invalid without a knob
    // The new knob-at-minimum flag; none where it stays as it was.
    std::optional<bool> atMinimum;
};

Knob knobRectangle(const fRectangle& track, const Range& range, double minimumKnobSize,
                   bool proportional, Axis axis);

} // namespace fBeScrollBarLayout
