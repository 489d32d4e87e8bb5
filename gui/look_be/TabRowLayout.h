// The tab row of the look's tab group as arithmetic: from the tabs' size limits and weights and
// the group's inner size, each tab's width and x offset and the common tab height. Tabs overlap
// their left neighbours; the row ends 2 pixels short of the inner width and never takes more
// than the tab count times the widest preferred width.
//
// Widths, in passes: a tab that does not grow horizontally (weight 0) gets its preferred width;
// the others share what is left by weight, a share below a tab's minimum or above its maximum
// fixing that tab at the limit and giving the rest to the others. Each tab carries a decided
// flag (a width of 0 is a decision too); a pass that decides nothing ends the loop, and once the
// weight left is 0 or negative every undecided tab takes its minimum. So any limits and weights
// give finite widths, without division by zero and without an endless loop.
//
// Height: a tab that grows vertically takes the smaller of the inner height and its maximum,
// another its preferred height; every tab takes the largest of these.
#pragma once

#include <vector>

#include "fPoint.h"

namespace tab_row {

struct TabLimits {
    fPoint minimum;
    fPoint preferred;
    fPoint maximum;
    double horizontalWeight = 0;
    double verticalWeight = 0;
};

struct TabRow {
    std::vector<double> widths;  // fractions kept; the tabs' setters make them whole
    std::vector<double> offsets; // from the inner frame's left edge
    double height = 0;
};

TabRow layOut(const std::vector<TabLimits>& tabs, const fPoint& inner, double spacing,
              double overlap);

} // namespace tab_row
