// A top-level entry of a menu bar in the look ("MenuBarItem"): its text on the menu background,
// filled in the shadow colour while highlighted, opening its submenu below itself
// (fBeMenuOpener).
//
// Size limits, with h the font's line height and w the text width: left part (8, h), centre
// (w, h), right (10, h); minimum = preferred = (w + 18, h + 3), maximum (4000, 4000); (5, 5)
// without a parent menu, and without a font (then the maximum stays). The text's base line
// starts at the position + text origin (8, ascent) + (centre part position, 0), moved by the
// horizontal and vertical alignments against the centre part's width and height, in the text
// colour (alpha 102 when disabled), drawing mode 10 and blending mode (1, 0).
#pragma once

#include "fBeLook.h"
#include "fBeMenuOpener.h"
#include "fMenuItem.h"

class fBeMenuBarItem : public fBeMenuOpener<fMenuItem> {
public:
    // fMenuItem(text), the menu font when the settings can be read, borders 0, the limits.
    explicit fBeMenuBarItem(const char* text = nullptr);
    ~fBeMenuBarItem() override;

    VORN_LOOK_CLASS(fBeMenuBarItem, fBeMenuOpener<fMenuItem>)

    virtual void calculateColors();
    void recalculateSizeLimits() override;
    void drawObject(const fRegion& region, bool clip) override;

    fPoint getTextOrigin() const { return textOrigin; }

private:
    fPoint textOrigin; // the text's base line from the inner frame; (0, 0) until measured
};
