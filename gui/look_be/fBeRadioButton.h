// The radio button of the look: a circle shaded from the background colour at the top left of
// the object, a blue dot while active, the caption to its right, underlined while focused
// (also pushed or disabled). Description files get it for "RadioButton".
//
// Size limits, with the font's ascent a, descent d and leading l, h = a + d + l, m = tw("M"):
// minimum = preferred = (tw(text) + m + 1.25 h, h + 2), the gap m also for an empty caption,
// maximum (4000, 4000), each plus twice the borders; (10, 10) without a font. labelSize is
// (tw(text) + m, h), labelPosition (m / 2 + 1.25 h, a).
//
// Keys: Enter or Space (one byte) on an enabled button raises 'fRBA' at once and leaves the
// active flag to the group ('fACT' comes back through the queue); other keys answer false; a
// disabled button takes every key. keyUp always answers false. The mouse is fRadioButton's. A
// state change redraws only the circle, the square as wide as the object is high at its
// position.
//
// Shades from k, the background's grey level: light k × 0.85, dark k × 0.45. The circle's box
// is snapped to whole pixels; the caption's fractional origin goes to the context unrounded.
#pragma once

#include "fBeLook.h"
#include "fRadioButton.h"

class fBeRadioButton : public fRadioButton {
public:
    // fRadioButton(text), then the size limits; createInstance passes null.
    explicit fBeRadioButton(const char* text = nullptr);
    ~fBeRadioButton() override;

    VORN_LOOK_CLASS(fBeRadioButton, fRadioButton)

    void recalculateSizeLimits() override;
    bool setFocus(bool focus) override;
    bool keyDown(const char* bytes, long length) override;
    bool keyUp(const char* bytes, long length) override;
    void drawObject(const fRegion& region, bool clip) override;
    void invalidateRadioButton() override;

private:
    void drawRim(fDrawingContext& context, const fRectangle& circle) const;
    void drawCentre(fDrawingContext& context, const fRectangle& circle) const;
};
