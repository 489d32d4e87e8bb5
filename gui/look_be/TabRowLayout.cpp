// The tab row's arithmetic.
#include "TabRowLayout.h"

#include <algorithm>

namespace tab_row {

namespace {

// The row ends this far short of the inner width.
constexpr double kRowEndGap = 2;

} // namespace

TabRow layOut(const std::vector<TabLimits>& tabs, const fPoint& inner, double spacing,
              double overlap) {
    TabRow row;
    const size_t count = tabs.size();
    if (count == 0)
        return row;
    const double joins = static_cast<double>(count - 1);
    // 1. The width to share, at most count times the widest preferred width.
    double width = inner.x - joins * spacing + joins * overlap - kRowEndGap;
    double widest = 0;
    for (const TabLimits& tab : tabs)
        widest = std::max(widest, tab.preferred.x);
    width = std::min(width, static_cast<double>(count) * widest);
    // 2. Tabs that do not grow take their preferred width.
    row.widths.assign(count, 0);
    std::vector<bool> decided(count, false);
    double weightLeft = 0;
    for (size_t index = 0; index < count; index++) {
        if (tabs[index].horizontalWeight == 0) {
            row.widths[index] = tabs[index].preferred.x;
            width -= row.widths[index];
            decided[index] = true;
        } else {
            weightLeft += tabs[index].horizontalWeight;
        }
    }
    // 3. Passes fixing the tabs whose share falls outside their limits, until one decides
    // nothing or no weight is left.
    auto fix = [&](size_t index, double fixed) {
        row.widths[index] = fixed;
        width -= fixed;
        weightLeft -= tabs[index].horizontalWeight;
        decided[index] = true;
    };
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t index = 0; index < count && weightLeft > 0; index++) {
            if (decided[index])
                continue;
            const TabLimits& tab = tabs[index];
            const double share = tab.horizontalWeight * width / weightLeft;
            if (share < tab.minimum.x)
                fix(index, tab.minimum.x);
            else if (share > tab.maximum.x)
                fix(index, tab.maximum.x);
            else
                continue;
            changed = true;
        }
    }
    // 4. The others share the rest by weight, or take their minimum when no weight is left.
    for (size_t index = 0; index < count; index++) {
        if (decided[index])
            continue;
        row.widths[index] = weightLeft > 0 ? tabs[index].horizontalWeight * width / weightLeft
                                           : tabs[index].minimum.x;
    }
    // 5. The common height.
    for (const TabLimits& tab : tabs) {
        const double height =
            tab.verticalWeight != 0 ? std::min(inner.y, tab.maximum.y) : tab.preferred.y;
        row.height = std::max(row.height, height);
    }
    // 6. The offsets, each tab overlapping its left neighbour.
    double x = 0;
    for (size_t index = 0; index < count; index++) {
        row.offsets.push_back(x);
        x += row.widths[index] + spacing - overlap;
    }
    return row;
}

} // namespace tab_row
