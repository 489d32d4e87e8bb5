// The dividing line between groups of entries of a pop-up menu in the look ("MenuSeparator"):
// an item that is never highlighted or chosen (the pop-up's Up and Down walk passes over it),
// drawn in one of the menu settings' three separator styles, read once at construction (0 when
// they cannot be read) and kept in the item's opening-mouse-button field. Its text is never
// shown. A click on it with any button closes the tree; the pointer entering it takes the
// highlight from its menu.
//
// Size limits, with a the font's ascent: (10, a − 1) as minimum and preferred, (4000, 4000) as
// maximum; (5, 5) without a parent menu or a font. Drawing, with (W, H) its size and
// y = H / 2 − 1 (fraction kept): style 0 a dark line (1, y)–(W − 2, y) and a light one below;
// style 1 the same 9 in from each end; style 2 a groove of dark, dark and light lines, each one
// shorter at both ends; any other style only the background.
#pragma once

#include "fBeLook.h"
#include "fMenuItem.h"

class fBeMenuSeparator : public fMenuItem {
public:
    explicit fBeMenuSeparator(const char* text = nullptr);
    ~fBeMenuSeparator() override;

    VORN_LOOK_CLASS(fBeMenuSeparator, fMenuItem)

    virtual void calculateColors();

    void recalculateSizeLimits() override;
    // Refused: false.
    bool setHighlighted(bool on) override;
    bool mouseDown(long button, const fPoint& where, long clicks) override;
    bool mouseUp(long button, const fPoint& where, long clicks) override;
    void mouseEntered(const fPoint& where) override;
    // 'fCME': the close request (handled, also without a root menu).
    bool dispatchMessage(unsigned long code, BMessage* message) override;
    void drawObject(const fRegion& region, bool clip) override;

    long getSeparatorStyle() const { return getOpeningMouseButton(); }

private:
    fColor light{255, 255, 255, 255};
    fColor dark{255, 255, 255, 255};
};
