// The check box of the look: a white square with a bevel shaded from the background colour at
// the top left of the object, a blue X while checked, the caption to its right, underlined
// while focused (also pushed or disabled). Description files get it for "CheckBox".
//
// Size limits, with the font's ascent a, descent d and leading l, h = a + d + l, m = tw("M"),
// w = tw(text) + m (0 for an empty caption): minimum = preferred = (w + 1.25 h, h + 3), maximum
// (4000, 4000), each plus twice the borders; (10, 10) without a font. labelSize is (w, h),
// labelPosition (m / 2 + 1.25 h, a).
//
// Keys: Enter or Space (one byte) on an enabled box toggles it at once, with no pushed look;
// other keys answer false; a disabled box takes every key. keyUp always answers false. The mouse
// is fCheckBox's. A state change redraws only the box, the square as wide as the object is high
// at its position.
//
// Shades from k, the background's grey level: outline k × 0.5625, light edge k × 0.3125 + 176,
// dark edge k × 3 / 4, pushed edge k / 2. Fractional origins go to the context unrounded.
#pragma once

#include "fBeLook.h"
#include "fCheckBox.h"

class fBeCheckBox : public fCheckBox {
public:
    // fCheckBox(text), then the size limits; createInstance passes null.
    explicit fBeCheckBox(const char* text = nullptr);
    ~fBeCheckBox() override;

    VORN_LOOK_CLASS(fBeCheckBox, fCheckBox)

    void recalculateSizeLimits() override;
    bool setFocus(bool focus) override;
    bool keyDown(const char* bytes, long length) override;
    bool keyUp(const char* bytes, long length) override;
    void drawObject(const fRegion& region, bool clip) override;
    void invalidateCheckBox() override;

private:
    void drawBox(fDrawingContext& context, const fRectangle& box) const;
    void drawCheckMark(fDrawingContext& context, const fRectangle& box) const;
};
