// The tab row's arithmetic without a window: widths, offsets and the tab height from the tabs'
// limits and weights, the inner size, spacing 0 and the look's overlap of 13.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "PrintValues.h"
#include "TabRowLayout.h"

namespace {

using tab_row::TabLimits;

constexpr double kOverlap = 13;

// A tab growing horizontally with weight, not vertically, 20 high.
TabLimits growing(double weight, double minimum, double preferred, double maximum = 4000) {
    return TabLimits{{minimum, 16}, {preferred, 20}, {maximum, 4000}, weight, 0};
}

TEST(TabRowLayoutTest, WidthsAndOffsetsAsTheTableSays) {
    struct Case {
        const char* what;
        std::vector<TabLimits> tabs;
        double innerWidth;
        std::vector<double> widths;
        std::vector<double> offsets;
    };
    const Case cases[] = {
        // 300 + 13 - 2 = 311, at most twice the widest preferred width, 160.
        {"limited to the widest",
         {growing(100, 40, 80), growing(100, 40, 60)},
         300,
         {80, 80},
         {0, 67}},
        // 100 + 13 - 2 = 111, shared.
        {"shared", {growing(100, 40, 80), growing(100, 40, 60)}, 100, {55.5, 55.5}, {0, 42.5}},
        // Below a minimum: fixed there, the rest to the other.
        {"minimum", {growing(1, 60, 80), growing(3, 10, 80)}, 100, {60, 51}, {0, 47}},
        // Above a maximum: fixed there.
        {"maximum", {growing(3, 10, 80, 50), growing(1, 10, 80)}, 160, {50, 110}, {0, 37}},
        // A fixed tab keeps its preferred width, even in a row too narrow.
        {"fixed", {growing(0, 40, 80), growing(1, 10, 30)}, 50, {80, 10}, {0, 67}},
        // Mends: no weight left, or none at all: minimums or preferred widths, finite.
        {"weights cancel", {growing(100, 40, 80), growing(-100, 30, 60)}, 300, {40, 30}, {0, 27}},
        {"all weights 0", {growing(0, 40, 80), growing(0, 40, 60)}, 300, {80, 60}, {0, 67}},
        {"minimums 0, no room", {growing(1, 0, 80)}, 1, {0}, {0}},
        {"minimums 0, negative room",
         {growing(1, 0, 80), growing(1, 0, 80)},
         -30,
         {0, 0},
         {0, -13}},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.what);
        const tab_row::TabRow row =
            tab_row::layOut(entry.tabs, fPoint(entry.innerWidth, 100), 0, kOverlap);
        EXPECT_EQ(row.widths, entry.widths);
        EXPECT_EQ(row.offsets, entry.offsets);
        for (double width : row.widths)
            EXPECT_TRUE(std::isfinite(width));
        EXPECT_EQ(row.height, 20);
    }
}

TEST(TabRowLayoutTest, TheTallestTabSetsTheHeight) {
    std::vector<TabLimits> tabs = {growing(1, 10, 40), growing(1, 10, 40)};
    tabs[1].preferred.y = 26;
    EXPECT_EQ(tab_row::layOut(tabs, fPoint(200, 100), 0, kOverlap).height, 26);
    // Growing vertically: the inner height, up to the maximum.
    tabs[0].verticalWeight = 1;
    EXPECT_EQ(tab_row::layOut(tabs, fPoint(200, 100), 0, kOverlap).height, 100);
    tabs[0].maximum.y = 30;
    EXPECT_EQ(tab_row::layOut(tabs, fPoint(200, 100), 0, kOverlap).height, 30);
    EXPECT_TRUE(tab_row::layOut({}, fPoint(200, 100), 0, kOverlap).widths.empty());
}

} // namespace
