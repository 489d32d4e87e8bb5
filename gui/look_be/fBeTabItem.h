// The tab of the look: a raised outline with stepped top corners and outward-curving feet, the
// caption centred on the whole tab, and the piece of the page border along its bottom row, open
// under the active tab. Description files get it for "TabItem".
//
// Size limits, with the font's ascent a, descent d and leading l, h = a + d + l + 1: minimum
// (tw(caption) + tw("M") + 24, h + 2), preferred (1.2 × minimum width, minimum height + 6),
// maximum (4000, 4000); labelSize (tw(caption), h). Without a font (47, 10) and labelSize kept.
//
// Hit area: over the active page, the page's objects answer; otherwise the frame inset by the
// borders and by 10 more at each end, where neighbouring tabs overlap, edges included.
//
// A tab reacts on the press: button 1 with clicks 1 over its hit area raises 'fBUT' (the
// default route makes it the active tab), and every such press is taken; other buttons, other
// click counts and presses on a disabled tab are refused and go to the parent. Releases are
// never taken. Keys are fButton's. A disabled tab draws like an enabled one; the pressed look
// is not shown. Fractional coordinates go to the context unrounded.
#pragma once

#include "fBeLook.h"
#include "fTabItem.h"

class fBeTabItem : public fTabItem {
public:
    // fTabItem(text), then the size limits; createInstance passes null.
    explicit fBeTabItem(const char* text = nullptr);
    ~fBeTabItem() override;

    VORN_LOOK_CLASS(fBeTabItem, fTabItem)

    void recalculateSizeLimits() override;
    fObject* containsPoint(const fPoint& point) const override;
    bool mouseDown(long button, const fPoint& where, long clicks) override;
    bool mouseUp(long button, const fPoint& where, long clicks) override;
    bool setFocus(bool focus) override;
    void drawObject(const fRegion& region, bool clip) override;

private:
    // The bottom row: cleared under the active tab, the feet, white under an inactive one.
    void drawBottomRow(fDrawingContext& context, const fRectangle& frame) const;
    // The sides and top with their stepped corners, inside G.
    static void drawOutline(fDrawingContext& context, const fRectangle& inner);
};
