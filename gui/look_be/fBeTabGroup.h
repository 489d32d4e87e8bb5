// The tab group of the look: the tabs side by side in a row, each overlapping its left
// neighbour by 13 pixels, the active tab's page below the row, and the border of the page
// area, light on the left (the top is the tabs' bottom rows, open under the active tab) and
// shaded twice at the bottom and on the right. Description files get it for "TabGroup".
//
// Size limits, with n tabs, the overlap o and each child's weighted choice (its minimum along
// an axis it grows in, else its preferred size): minimum width = the larger of the tabs' summed
// widths less (n − 1) o and the widest page, minimum height = the tallest tab plus the tallest
// page, each plus 12, then plus twice the borders; the preferred size likewise from every
// preferred size; maximum (4000, 4000), so the group always fills its frame.
//
// Layout (setSize): the tab row's arithmetic (TabRowLayout.h) places the tabs along the top of
// the inner frame; the active page goes in the space below, (4, tab height + 6) in from the
// inner frame's corner and (8, tab height + 8) smaller, at its maximum or preferred size when
// that is smaller, aligned as its alignments say. Inactive pages are neither sized nor moved:
// activation lays the group out again. The group's inset has no effect in this look.
#pragma once

#include "fBeLook.h"
#include "fTabGroup.h"

class fBeTabGroup : public fTabGroup {
public:
    // fTabGroup(), overlap 13, then the size limits.
    fBeTabGroup();
    ~fBeTabGroup() override;

    VORN_LOOK_CLASS(fBeTabGroup, fTabGroup)

    void calculateMinimumSize() override;
    void calculatePreferredSize() override;
    void calculateMaximumSize() override;
    void setSize(const fPoint& size) override;
    void drawObject(const fRegion& region, bool clip) override;

private:
    // The minimum (or, with preferred, the preferred) content size, borders left out.
    fPoint contentSize(bool preferred) const;
    // The active page in the space below the tab row.
    void placePage(double tabHeight);

    float tabOverlap = kTabOverlap;

    static constexpr float kTabOverlap = 13.0f;
};
