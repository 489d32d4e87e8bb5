// The body of a pop-up menu in the look ("VerticalMenuGroup"): its items stacked from the top
// without gaps, each as wide as the body less its one-unit bevelled frame (light at the top and
// left, the shadow colour at the right and bottom; the bottom-left pixel keeps the background),
// their parts lined up in three columns: the widest left part (when check marks are shown),
// the widest centre part and the widest right part (when shortcuts are shown). The body has one
// fixed size: the three column widths + 2 by the items' preferred heights + 2 ((2, 2) without
// items). Each item gets the centre width of the body's whole width less the side columns. Keys
// go to the parent menu (the pop-up menu window), and are handled in every case.
#pragma once

#include "fBeLook.h"
#include "fVerticalMenuGroup.h"

class fBeVerticalMenuGroup : public fVerticalMenuGroup {
public:
    // Named "fBeVerticalMenuGroup", borders 0; no size limits yet.
    fBeVerticalMenuGroup();
    ~fBeVerticalMenuGroup() override;

    VORN_LOOK_CLASS(fBeVerticalMenuGroup, fVerticalMenuGroup)

    virtual void calculateColors();

    void recalculateSizeLimits() override;
    void setSize(const fPoint& size) override;
    bool keyDown(const char* bytes, long length) override;
    void drawObject(const fRegion& region, bool clip) override;

    double getLeftColumnWidth() const { return leftColumn; }
    double getCenterColumnWidth() const { return centerColumn; }
    double getRightColumnWidth() const { return rightColumn; }

private:
    double leftColumn = 0;
    double centerColumn = 0;
    double rightColumn = 0;
    fColor shadow{255, 255, 255, 255};
    fColor light{255, 255, 255, 255};
    fColor dark{255, 255, 255, 255};
};
