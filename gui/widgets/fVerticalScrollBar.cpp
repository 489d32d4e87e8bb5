// The scroll bar along y.
#include "fVerticalScrollBar.h"

namespace {

constexpr double kThickness = 15;
constexpr double kLength = 4000;

} // namespace

// Width is 15 in all three limits and the horizontal weight is 0, so the bar keeps its thickness.
// Its height may range from 0 to 4000, leaving the length to the layout.
fVerticalScrollBar::fVerticalScrollBar() {
    setMinimumSize(fPoint(kThickness, 0));
    setPreferredSize(fPoint(kThickness, 0));
    setMaximumSize(fPoint(kThickness, kLength));
    setHorizontalWeight(0);
}

fVerticalScrollBar::fVerticalScrollBar(fClassInfoDummy2 tag) : fScrollBar(tag) {}

fVerticalScrollBar::~fVerticalScrollBar() = default;

bool fVerticalScrollBar::mouseDown(long button, const fPoint& where, long) {
    return pressBar(button, where, Axis::Vertical);
}

bool fVerticalScrollBar::mouseUp(long button, const fPoint&, long) {
    return releaseBar(button);
}

void fVerticalScrollBar::mouseMoved(const fPoint& where) {
    // The axis has to match the one given in mouseDown.
    moveBar(where, Axis::Vertical);
}
