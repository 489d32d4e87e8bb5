// The entry of a menu field in the look ("MenuFieldItem"): a label on the left and, after the
// spacing, a framed pop-up part showing the item's text; highlighted it is filled whole in the
// shadow colour; it opens its submenu below itself (fBeMenuOpener).
//
// Size limits, with h the font's line height, tw the text width and lw the label width: pop-up
// part (tw + 12, h + 4), label (lw, h), minimum = preferred = (tw + lw + 12 + spacing, h + 4)
// plus twice the borders (1 by default), maximum (4000, 4000) plus the same; (5, 5) without a
// parent menu or a font. Layout: the width less the borders and the spacing is split between
// the label and the pop-up part by the label weight against 100 (rounded to even), each part at
// least its measured width, the pop-up part's first; the label's base line is at the borders +
// (0, ascent), the pop-up part at x = border + label width + spacing, both moved down by the
// vertical alignment (centre: half the height left over). The pop-up text origin is
// (3, ascent + 3 + (pop-up height − h) / 2), from the pop-up part's left-top.
//
// Drawing: the label and the text in the text colour (alpha 102 when disabled), drawing mode 10,
// blending mode (1, 0); the pop-up part framed light on top and left, dark on right and bottom.
//
// Script methods: "Spacing" (double, 8; negative values ignored), "LabelWeight" (double, 100;
// 0 or less ignored); a call whose value is ignored is still valid.
#pragma once

#include "fBeLook.h"
#include "fBeMenuOpener.h"
#include "fMenuFieldItem.h"

class fBeMenuFieldItem : public fBeMenuOpener<fMenuFieldItem> {
public:
    explicit fBeMenuFieldItem(const char* text = nullptr);
    ~fBeMenuFieldItem() override;

    VORN_LOOK_CLASS(fBeMenuFieldItem, fBeMenuOpener<fMenuFieldItem>)
    fReturnValue doMethod(const char* name, const BList& arguments) override;

    virtual void calculateColors();
    virtual void setSpacing(double spacing);
    virtual void setLabelWeight(double weight);

    void recalculateSizeLimits() override;
    void setSize(const fPoint& size) override;
    void drawObject(const fRegion& region, bool clip) override;

    double getSpacing() const { return spacing; }
    double getLabelWeight() const { return labelWeight; }
    fPoint getPopupPartSize() const { return popupPartSize; }
    fPoint getPopupPartPosition() const { return popupPartPosition; }
    fPoint getPopupTextOrigin() const { return popupTextOrigin; }
    fPoint getLabelSize() const { return labelSize; }
    fPoint getLabelPosition() const { return labelPosition; }
    double getLabelWidth() const { return labelWidth; }
    double getPopupWidth() const { return popupWidth; }

private:
    double spacing = 8.0;
    fPoint popupPartSize;
    fPoint popupPartPosition; // from the item's position
    fPoint popupTextOrigin;
    double labelWeight = 100.0;
    fPoint labelSize;
    fPoint labelPosition; // the label's base line, from the item's position
    fColor light{255, 255, 255, 255};
    fColor dark{255, 255, 255, 255};
    double labelWidth = 0; // the split of the last layout
    double popupWidth = 0;
};
