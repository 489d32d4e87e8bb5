// The look's scroll bar along y.
#include "fBeVerticalScrollBar.h"

namespace {

// Binds the shared scroll bar code to the y axis. Every sizing, layout, drawing and arrow call
// passes this object and kAxis on to fBeScrollBarLook, so a change of behaviour belongs there and
// not here.
[[maybe_unused]] fClassInfo* const GlobalfBeVerticalScrollBar =
    makePrototype<fBeVerticalScrollBar>();

} // namespace

fBeVerticalScrollBar::fBeVerticalScrollBar() {
    // Named with its class because a virtual call cannot reach a derived class's override while
    // this constructor runs; a subclass with other limits has to recalculate them in its own
    // constructor.
    fBeVerticalScrollBar::recalculateSizeLimits();
}

fBeVerticalScrollBar::~fBeVerticalScrollBar() = default;

void fBeVerticalScrollBar::recalculateSizeLimits() {
    fBeScrollBarLook::recalculateSizeLimits(*this, kAxis);
}

void fBeVerticalScrollBar::setSize(const fPoint& size) {
    fBeScrollBarLook::setSize(*this, size, kAxis);
}

void fBeVerticalScrollBar::drawObject(const fRegion& region, bool clip) {
    fBeScrollBarLook::draw(*this, region, clip, kAxis);
}

void fBeVerticalScrollBar::recalculateKnobFrame() {
    fBeScrollBarLook::recalculateKnobFrame(*this, kAxis);
}

void fBeVerticalScrollBar::createArrowButton(const unsigned char* passive,
                                             const unsigned char* pressed,
                                             const unsigned char* disabled, long index,
                                             long action) {
    fBeScrollBarLook::createArrowButton(*this, passive, pressed, disabled, index, action, kAxis);
}

void fBeVerticalScrollBar::drawType1KnobMarker(fPoint p) const {
    fBeScrollBarLook::drawSquareMark(*this, p, kAxis);
}

void fBeVerticalScrollBar::drawType2KnobMarker(fPoint p) const {
    fBeScrollBarLook::drawLineMark(*this, p, kAxis);
}
