// The cycle button of the look: the push button's bevelled body with cut corners, a circular
// arrow mark in a column at its left behind a separator, and the current text centred in the
// rest; the inside inverted while pushed, the text underlined while focused (never while
// pushed). Description files get it for "CycleButton".
//
// Size limits, with the widest text's width W, m = tw("M") and the font's height h = a + d + l:
// minimum = preferred = (W + m + 7 + 1.25 (h + 10), h + 10), maximum (4000, 4000), each plus
// twice the borders. Without a font or without texts: (10, 10), the maximum left as it was.
// Every computation fills textWidths with tw(text) + m per text; drawing reads an entry only
// with a font and a text at the index, so a table not yet filled is never read.
//
// Keys: on an enabled button Enter or Space (one byte) draws it pushed, syncs the context, keeps
// the window thread asleep for 100 ms with the window locked, advances the index (modulo the
// count; without texts it stays 0), draws it released with the new text and raises 'fBUT', also
// without texts; true. Other keys answer false. A disabled button takes every key (true), unlike
// the push button. keyUp always answers false. The mouse is fCycleButton's.
//
// Without texts or a font no text and no underline are drawn; the body and the mark are.
// Fractional coordinates (the 1.25 factors, the halved widths) go to the context unrounded.
#pragma once

#include "fBeLook.h"
#include "fCycleButton.h"

class fBeCycleButton : public fCycleButton {
public:
    // fCycleButton(), then the size limits.
    fBeCycleButton();
    ~fBeCycleButton() override;

    VORN_LOOK_CLASS(fBeCycleButton, fCycleButton)

    void recalculateSizeLimits() override;
    bool setFocus(bool focus) override;
    bool keyDown(const char* bytes, long length) override;
    bool keyUp(const char* bytes, long length) override;
    void drawObject(const fRegion& region, bool clip) override;

private:
    // The circular arrow in the mark area; mark is its column, left of the separator.
    void drawMark(fDrawingContext& context, const fRectangle& mark) const;
};
