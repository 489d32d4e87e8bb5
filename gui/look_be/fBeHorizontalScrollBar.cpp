// The look's scroll bar along x.
#include "fBeHorizontalScrollBar.h"

namespace {

// Binds the shared scroll bar code to the x axis: each override hands the object itself and kAxis
// to the matching function of fBeScrollBarLook, so no geometry or drawing is worked out here. A
// change to layout or marks belongs in the shared code, where it acts on whatever axis it is
// given.
[[maybe_unused]] fClassInfo* const GlobalfBeHorizontalScrollBar =
    makePrototype<fBeHorizontalScrollBar>();

} // namespace

fBeHorizontalScrollBar::fBeHorizontalScrollBar() {
    // Named with its class because a virtual call in a constructor cannot reach a further derived
    // override; such a class has to compute its own limits.
    fBeHorizontalScrollBar::recalculateSizeLimits();
}

fBeHorizontalScrollBar::~fBeHorizontalScrollBar() = default;

void fBeHorizontalScrollBar::recalculateSizeLimits() {
    fBeScrollBarLook::recalculateSizeLimits(*this, kAxis);
}

void fBeHorizontalScrollBar::setSize(const fPoint& size) {
    fBeScrollBarLook::setSize(*this, size, kAxis);
}

void fBeHorizontalScrollBar::drawObject(const fRegion& region, bool clip) {
    fBeScrollBarLook::draw(*this, region, clip, kAxis);
}

void fBeHorizontalScrollBar::recalculateKnobFrame() {
    fBeScrollBarLook::recalculateKnobFrame(*this, kAxis);
}

void fBeHorizontalScrollBar::createArrowButton(const unsigned char* passive,
                                               const unsigned char* pressed,
                                               const unsigned char* disabled, long index,
                                               long action) {
    fBeScrollBarLook::createArrowButton(*this, passive, pressed, disabled, index, action, kAxis);
}

void fBeHorizontalScrollBar::drawType1KnobMarker(fPoint p) const {
    fBeScrollBarLook::drawSquareMark(*this, p, kAxis);
}

void fBeHorizontalScrollBar::drawType2KnobMarker(fPoint p) const {
    fBeScrollBarLook::drawLineMark(*this, p, kAxis);
}
