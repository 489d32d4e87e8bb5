// The scroll bar along x.
#include "fHorizontalScrollBar.h"

namespace {

// Sets the size limits of a bar lying along x and passes mouse events to the press, move and
// release handling of fScrollBar, naming the horizontal axis where a position matters.
constexpr double kThickness = 15;
constexpr double kLength = 4000;

} // namespace

fHorizontalScrollBar::fHorizontalScrollBar() {
    setMinimumSize(fPoint(0, kThickness));
    setPreferredSize(fPoint(0, kThickness));
    setMaximumSize(fPoint(kLength, kThickness));
    setVerticalWeight(0);
}

fHorizontalScrollBar::fHorizontalScrollBar(fClassInfoDummy2 tag) : fScrollBar(tag) {}

fHorizontalScrollBar::~fHorizontalScrollBar() = default;

bool fHorizontalScrollBar::mouseDown(long button, const fPoint& where, long) {
    return pressBar(button, where, Axis::Horizontal);
}

bool fHorizontalScrollBar::mouseUp(long button, const fPoint&, long) {
    // The pointer position is not passed on, so the release does not depend on it.
    return releaseBar(button);
}

void fHorizontalScrollBar::mouseMoved(const fPoint& where) {
    moveBar(where, Axis::Horizontal);
}
