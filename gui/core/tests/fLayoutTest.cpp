// Weighted layout and the row group, without a window: exact widths and positions, limits,
// and weights and sizes that do not make sense.
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "GuiTestSupport.h"
#include "fEqualHorizontalGroup.h"
#include "fRowGroup.h"
#include "fVerticalGroup.h"
#include "fWeightedLayout.h"

namespace {

using gui_testing::ProbeObject;

// One child by its outer sizes along the group's axis (the other axis is free), weights and
// alignment across.
struct Child {
    // The cases fill these fields by position, so their order matters: {0, 2, 30, 4000} is weight
    // 0, minimum 2, preferred 30 and maximum 4000, and the fields left out keep their defaults.
    double weight = 100;
    double minimum = 2;
    double preferred = 2;
    double maximum = 4000;
    double weightAcross = 100;
    double preferredAcross = 2;
    // Cast to the horizontal or vertical alignment type depending on the group. In the cases below
    // 1 centres a child and 2 puts it at the bottom.
    int32 alignmentAcross = 0;
};

enum class Kind { Horizontal, Vertical, EqualHorizontal };

std::unique_ptr<fBaseGroup> makeGroup(Kind kind) {
    switch (kind) {
    case Kind::Horizontal:
        return std::make_unique<fHorizontalGroup>();
    case Kind::Vertical:
        return std::make_unique<fVerticalGroup>();
    case Kind::EqualHorizontal:
        return std::make_unique<fEqualHorizontalGroup>();
    }
    // Reached by none of the named kinds; it gives the function a return value after a switch
    // without a default.
    return nullptr;
}

// Lets one table serve both directions: a length of 100 and a breadth of 20 become (100, 20) in a
// horizontal group and (20, 100) in a vertical one.
fPoint along(Kind kind, double alongExtent, double acrossExtent) {
    return kind == Kind::Vertical ? fPoint(acrossExtent, alongExtent)
                                  : fPoint(alongExtent, acrossExtent);
}

// Children without borders, so their content sizes are their outer sizes.
std::vector<ProbeObject*> addChildren(fBaseGroup& group, Kind kind,
                                      const std::vector<Child>& children) {
    // The returned pointers are for reading sizes and positions back, in the order of the
    // children. Nothing here deletes the objects once they are added, and the pointers are used
    // only while the group exists.
    std::vector<ProbeObject*> made;
    for (const Child& child : children) {
        auto* object = new ProbeObject;
        object->setBorders(0);
        // Across the axis the minimum is always 0 and the maximum 4000, so the limits under test
        // are those along the axis.
        object->setContentSizes(along(kind, child.minimum, 0),
                                along(kind, child.preferred, child.preferredAcross),
                                along(kind, child.maximum, 4000));
        // The weight under test has to go to the group's own axis. The other weight decides
        // whether a child fills the breadth or keeps its preferred size and is aligned.
        if (kind == Kind::Vertical) {
            object->setVerticalWeight(child.weight);
            object->setHorizontalWeight(child.weightAcross);
            object->setHorizontalAlignment(
                static_cast<fObject::HorizontalAlignment>(child.alignmentAcross));
        } else {
            object->setHorizontalWeight(child.weight);
            object->setVerticalWeight(child.weightAcross);
            object->setVerticalAlignment(
                static_cast<fObject::VerticalAlignment>(child.alignmentAcross));
        }
        group.addObject(object);
        made.push_back(object);
    }
    return made;
}

double alongOf(Kind kind, const fPoint& point) {
    return kind == Kind::Vertical ? point.y : point.x;
}

double acrossOf(Kind kind, const fPoint& point) {
    return kind == Kind::Vertical ? point.x : point.y;
}

TEST(fLayoutTest, ChildrenShareTheLengthByWeightWithinTheirLimits) {
    struct Case {
        const char* what;
        Kind kind;
        double length;  // the group's outer extent along its axis
        double breadth; // and across it
        std::vector<Child> children;
        // One entry per child, as with the positions, since the loop below indexes both by child.
        std::vector<double> extents;
        std::vector<double> positions; // along the axis, from the group's corner
        std::vector<double> across;    // positions across, when checked
    };
    // The borders take 1 on each side and each gap takes 2, so a length of 100 leaves 100 - 2 - 4
    // = 94 for three children. Equal shares of 31.33 become 31, and the next child starts at 1 +
    // 31 + 2 = 34. With the middle child capped at 20, the others divide 74 into 37 each. Weights
    // 50, 100, 50 on 54 give 13.5, 27, 13.5, stored as 14, 27, 13 so that the sum still fits.
    const Case cases[] = {
        {"three equal children, a pixel left free",
         Kind::Horizontal,
         100,
         20,
         {{}, {}, {}},
         {31, 31, 31},
         {1, 34, 67},
         {}},
        {"the middle child capped at 20",
         Kind::Horizontal,
         100,
         20,
         {{}, {100, 2, 2, 20}, {}},
         {37, 20, 37},
         {1, 40, 62},
         {}},
        {"weight 0 at its preferred width, a minimum raised",
         Kind::Horizontal,
         100,
         20,
         {{}, {0, 2, 30, 4000}, {100, 50, 50, 4000}},
         {14, 30, 50},
         {1, 17, 49},
         {}},
        {"two equal shares, the second cut",
         Kind::Horizontal,
         101,
         20,
         {{}, {}},
         {49, 48},
         {1, 52},
         {}},
        {"weights 50, 100, 50",
         Kind::Horizontal,
         60,
         20,
         {{50}, {100}, {50}},
         {14, 27, 13},
         {1, 17, 46},
         {}},
        {"centred at its preferred height",
         Kind::Horizontal,
         40,
         23,
         {{100, 2, 2, 4000, 0, 10, 1}},
         {38},
         {1},
         {7}},
        {"bottom-aligned at its preferred height",
         Kind::Horizontal,
         40,
         23,
         {{100, 2, 2, 4000, 0, 10, 2}},
         {38},
         {1},
         {12}},
        {"full height, whatever the alignment",
         Kind::Horizontal,
         40,
         23,
         {{100, 2, 2, 4000, 100, 10, 2}},
         {38},
         {1},
         {1}},
        {"vertical: three equal children",
         Kind::Vertical,
         100,
         20,
         {{}, {}, {}},
         {31, 31, 31},
         {1, 34, 67},
         {}},
        {"vertical: the middle child capped at 20",
         Kind::Vertical,
         100,
         20,
         {{}, {100, 2, 2, 20}, {}},
         {37, 20, 37},
         {1, 40, 62},
         {}},
    };
    for (const Case& entry : cases) {
        std::unique_ptr<fBaseGroup> group = makeGroup(entry.kind);
        std::vector<ProbeObject*> children = addChildren(*group, entry.kind, entry.children);
        // Setting the size is what lays the children out, so they have to be added before it and
        // can be read only after it.
        group->setSize(along(entry.kind, entry.length, entry.breadth));
        for (size_t index = 0; index < children.size(); index++) {
            EXPECT_EQ(alongOf(entry.kind, children[index]->getSize()), entry.extents[index])
                << entry.what << ", child " << index;
            EXPECT_EQ(alongOf(entry.kind, children[index]->getPosition()), entry.positions[index])
                << entry.what << ", child " << index;
            // An empty list means the case makes no claim across the axis. Where it is filled,
            // bottom alignment gives 1 + 21 - 10 = 12 in a breadth of 23.
            if (!entry.across.empty()) {
                EXPECT_EQ(acrossOf(entry.kind, children[index]->getPosition()), entry.across[index])
                    << entry.what << ", child " << index;
            }
        }
    }
}

TEST(fLayoutTest, WeightZeroKeepsThePreferredWidthAtAnyGroupWidth) {
    // At a width of 20 only 18 is left inside the borders, less than the preferred 30, and the
    // child still keeps its 30.
    for (double width : {20.0, 100.0, 300.0}) {
        fHorizontalGroup group;
        std::vector<ProbeObject*> children =
            addChildren(group, Kind::Horizontal, {{0, 2, 30, 4000}, {}});
        group.setSize({width, 20});
        EXPECT_EQ(children[0]->getSize().x, 30) << width;
    }
}

TEST(fLayoutTest, CentringAcrossAnOddRemainderIsRoundedByThePosition) {
    // Inner height 21, preferred 10: offset 5.5, stored as trunc(5.5 + 1 + 0.5).
    fHorizontalGroup group;
    std::vector<ProbeObject*> children =
        addChildren(group, Kind::Horizontal, {{100, 2, 2, 4000, 0, 10, 1}});
    group.setSize({40, 23});
    // The size stays whole and only the position is rounded. Cutting the offset to 5 beforehand
    // would give 6 instead of 7.
    EXPECT_EQ(children[0]->getSize().y, 10);
    EXPECT_EQ(children[0]->getPosition().y, 7);
}

TEST(fLayoutTest, GroupLimitsAddTheirChildrenAndSpacing) {
    struct Case {
        const char* what;
        Kind kind;
        std::vector<Child> children;
        fPoint minimum, preferred, maximum; // outer, with the group's borders 1
    };
    // Along the axis the sizes add up with borders of 2 in total and a gap of 2: 10 + 20 + 2 + 2 =
    // 34, and 4000 + 4000 + 4 = 8004. A child of weight 0 enters all three sums with its preferred
    // 15, so the maximum is 15 + 30 + 4 = 49. Equal widths multiply the widest child by the count
    // with gaps of 3: 3 * 40 + 2 + 6 = 128. Without children just the borders remain.
    const Case cases[] = {
        {"two children of minimum 10 and 20",
         Kind::Horizontal,
         {{100, 10, 10, 4000}, {100, 20, 20, 4000}},
         {34, 2},
         {34, 4},
         {8004, 4002}},
        {"weight 0 counts with its preferred width",
         Kind::Horizontal,
         {{0, 10, 15, 4000}, {100, 20, 20, 30}},
         {39, 2},
         {39, 4},
         {49, 4002}},
        {"equal widths: the widest preferred, each gap spacing + 1",
         Kind::EqualHorizontal,
         {{100, 5, 40, 50}, {100, 10, 20, 60}, {100, 2, 30, 70}},
         {38, 2},
         {128, 4},
         {218, 4002}},
        {"vertical sums heights",
         Kind::Vertical,
         {{100, 10, 10, 4000}, {100, 20, 20, 4000}},
         {2, 34},
         {4, 34},
         {4002, 8004}},
        {"no children", Kind::Horizontal, {}, {2, 2}, {2, 2}, {2, 2}},
    };
    for (const Case& entry : cases) {
        std::unique_ptr<fBaseGroup> group = makeGroup(entry.kind);
        addChildren(*group, entry.kind, entry.children);
        // The limits are worked out on this call, without any setSize(), so it has to follow the
        // adding of the children and precede the getters.
        group->recalculateSizeLimits();
        EXPECT_EQ(group->getMinimumSize(), entry.minimum) << entry.what;
        EXPECT_EQ(group->getPreferredSize(), entry.preferred) << entry.what;
        EXPECT_EQ(group->getMaximumSize(), entry.maximum) << entry.what;
    }
}

TEST(fLayoutTest, WeightsAndSizesThatMakeNoSenseEndWithFiniteSizes) {
    using fWeightedLayout::Item;
    // Each list aims at a division or a limit that could go wrong. Weights that sum to 0, for
    // instance, would give an infinity or NaN if the length were simply divided by the sum.
    const std::vector<std::vector<Item>> cases = {
        {{100, 0, 0, 0}, {100, 0, 0, 0}},        // decided at a width of 0
        {{0, 0, 0, 0}, {0, 0, 0, 0}},            // all of weight 0 and preferred 0
        {{-100, 2, 2, 4000}, {100, 2, 2, 4000}}, // the weights sum to 0
        {{-50, 2, 2, 4000}, {-50, 2, 2, 4000}},  // a negative sum
        {{100, 2, 2, -10}, {100, -5, 2, 4000}, {1e-300, 2, 2, 4000}},
        {{100, 500, 500, 600}, {100, 500, 500, 600}}, // minimums above what there is
    };
    // 94 is the room three children have in a group 100 wide; 0 and -20 are no room at all and
    // less than none.
    for (double available : {94.0, 0.0, -20.0}) {
        for (const std::vector<Item>& items : cases) {
            std::vector<double> extents = fWeightedLayout::distribute(items, available);
            // Each item must get an extent even when the input makes no sense. The values are not
            // fixed here, only that none is NaN or infinite.
            ASSERT_EQ(extents.size(), items.size());
            for (double extent : extents)
                EXPECT_TRUE(std::isfinite(extent)) << available;
        }
    }

    // The same through a group, whose children all end with finite sizes.
    fHorizontalGroup group;
    std::vector<ProbeObject*> children = addChildren(
        group, Kind::Horizontal, {{-100, 2, 2, 4000}, {100, 0, 0, 0}, {0, 2, -7, 4000}});
    group.setSize({50, 20});
    // Positions are checked too because a child's place depends on the extents before it, so one
    // bad width would spread to the children behind it.
    for (ProbeObject* child : children) {
        EXPECT_TRUE(std::isfinite(child->getSize().x));
        EXPECT_TRUE(std::isfinite(child->getPosition().x));
    }
}

TEST(fRowGroupTest, ReportsPerCellWidthsAndTheRowHeight) {
    fRowGroup row;
    // The three points are the minimum, preferred and maximum size, each as width and height.
    auto* first = new ProbeObject(nullptr, {10, 12}, {20, 14}, {40, 20});
    auto* second = new ProbeObject(nullptr, {10, 16}, {20, 14}, {40, 4000});
    auto* fixed = new ProbeObject(nullptr, {5, 2}, {30, 14}, {50, 90});
    for (ProbeObject* cell : {first, second, fixed}) {
        cell->setBorders(0);
        row.addObject(cell);
    }
    // With weight 0 the cell reports its preferred width of 30 as minimum and maximum as well, in
    // place of its own 5 and 50.
    fixed->setHorizontalWeight(0);

    double widths[3] = {};
    // The call returns the row's height and writes one width per cell into the array. The minimum
    // height is that of the tallest cell, 16 from the second.
    EXPECT_EQ(row.getRowMinimumSizes(widths), 16);
    EXPECT_EQ(widths[0], 10);
    EXPECT_EQ(widths[2], 30);
    EXPECT_EQ(row.getRowPreferredSizes(widths), 14);
    EXPECT_EQ(widths[1], 20);
    // The maximum height is the smallest among the cells: 20, 4000 and 14 give 14.
    EXPECT_EQ(row.getRowMaximumSizes(widths), 14); // the fixed cell counts with 14
    EXPECT_EQ(widths[0], 40);
    EXPECT_EQ(widths[2], 30);

    // With its weight back, the third cell counts with its own maximum height of 90, so the first
    // cell's 20 becomes the smallest.
    fixed->setHorizontalWeight(100);
    EXPECT_EQ(row.getRowMaximumSizes(widths), 20);
    EXPECT_EQ(row.getObjects()->getLength(), 3u);
}

TEST(fRowGroupTest, EmptyRowsAndNullArraysReportTheDefaults) {
    fRowGroup row;
    // -1 is a marker: an empty row has no cell to report, so the array must stay unwritten.
    double widths[1] = {-1};
    EXPECT_EQ(row.getRowMinimumSizes(widths), 0);
    EXPECT_EQ(row.getRowPreferredSizes(widths), 0);
    EXPECT_EQ(row.getRowMaximumSizes(widths), 4000);
    EXPECT_EQ(widths[0], -1);

    // With a null array the widths are skipped and the height is still returned. For the maximum,
    // this one cell brings the empty row's 4000 down to 0.
    row.addObject(new ProbeObject);
    EXPECT_EQ(row.getRowMinimumSizes(nullptr), 0);
    EXPECT_EQ(row.getRowPreferredSizes(nullptr), 0);
    EXPECT_EQ(row.getRowMaximumSizes(nullptr), 0);
    // Its own size places no cell.
    row.setSize({200, 50});
    // A row only reports sizes; unlike the groups above, it does not lay out its cells when its
    // own size is set.
    EXPECT_EQ(row.getObject(0)->getPosition(), fPoint(0, 0));
}

} // namespace
