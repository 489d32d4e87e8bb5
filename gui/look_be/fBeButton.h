// The push button of the look: a grey bevelled body with cut corners around the caption,
// centred in the whole object; a ring four pixels wide around the default button; the inside
// inverted while pushed; the caption underlined while focused (also when disabled, never while
// pushed). Description files get it for "Button".
//
// Size limits, with the font's ascent a, descent d and leading l: minimum = preferred =
// (tw(text) + tw("M") + 7, a + d + l + 12), 8 more each way for the default button, maximum
// (4000, 4000), each plus twice the borders; (10, 10) without a font. The caption's size
// (tw(text), a + d + l + 3) is kept in labelSize.
//
// Keys: Enter or Space (one byte) on an enabled button draws it pushed, syncs the context,
// keeps the window thread asleep for 100 ms with the window locked, draws it released and raises
// 'fBUT'; true. Other keys, and every key on a disabled button, answer false and go on.
// keyUp always answers false. The keyboard trigger leaves tracking alone, so it does not
// disturb a mouse press in progress. The mouse is fButton's.
//
// Drawing: the background area is F inset by 1 on the left and right, so F's outer columns
// are never filled. Fractional caption origins go to the context unrounded.
#pragma once

#include "fBeLook.h"
#include "fButton.h"

class fBeButton : public fButton {
public:
    // fButton(text), the background (232, 232, 232), then the size limits.
    fBeButton();
    explicit fBeButton(const char* text);
    ~fBeButton() override;

    VORN_LOOK_CLASS(fBeButton, fButton)

    void recalculateSizeLimits() override;
    bool setFocus(bool focus) override;
    bool keyDown(const char* bytes, long length) override;
    bool keyUp(const char* bytes, long length) override;
    void drawObject(const fRegion& region, bool clip) override;

private:
    void drawDefaultRing(fDrawingContext& context, fRectangle& frame) const;
    void drawBody(fDrawingContext& context, const fRectangle& frame) const;
};
