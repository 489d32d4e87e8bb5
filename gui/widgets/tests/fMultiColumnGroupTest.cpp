// The multi-column group without a window: its script methods, the column widths by weight and
// limits, where rows and cells go, the limits it states, rows with more or fewer cells than
// columns, single-row selection and the inverted selected row.
#include <climits>
#include <vector>

#include <gtest/gtest.h>

#include "PrintValues.h"
#include "RecordingContext.h"
#include "ScriptCall.h"
#include "TestApplication.h"
#include "fMultiColumnGroup.h"
#include "fRowGroup.h"

namespace {

using gui_testing::callMethod;
using gui_testing::RecordingContext;

// A cell of fixed limits (outer sizes: it has no borders).
class SizedCell : public fObject {
public:
    // The limits must be stored before recalculateSizeLimits, because the overrides below read
    // them from the array. Without borders the sizes given here are the sizes the group measures.
    SizedCell(fPoint minimum, fPoint preferred, fPoint maximum) {
        setBorders(0);
        limits[0] = minimum;
        limits[1] = preferred;
        limits[2] = maximum;
        recalculateSizeLimits();
    }
    // Can shrink to no width, prefers the given one and may grow to 4000, far beyond the groups in
    // these tests, so it never holds a column back.
    explicit SizedCell(double preferredWidth = 20, double height = 10)
        : SizedCell(fPoint(0, height), fPoint(preferredWidth, height), fPoint(4000, 4000)) {}
    VORN_CLASS_INFO(SizedCell, fObject)

    void calculateMinimumSize() override { setMinimumSize(limits[0]); }
    void calculatePreferredSize() override { setPreferredSize(limits[1]); }
    void calculateMaximumSize() override { setMaximumSize(limits[2]); }
    // Draws nothing, so the cells add no calls of their own to a recording context.
    void drawObject(const fRegion&, bool) override {}

private:
    fPoint limits[3] = {};
};

// The order of the cells decides their columns: the first goes to column 0, the next to column 1.
fRowGroup* rowOf(std::vector<fObject*> cells) {
    auto* row = new fRowGroup();
    for (fObject* cell : cells)
        row->addObject(cell);
    return row;
}

class fMultiColumnGroupTest : public gui_testing::ApplicationTest {
protected:
    // Without borders the group's whole size is shared among its columns, and the first row starts
    // exactly at the group's position.
    fMultiColumnGroupTest() : ApplicationTest(SystemFonts::TestFace) { group.setBorders(0); }

    std::vector<double> widths() const {
        std::vector<double> result;
        for (unsigned long column = 0; column < group.getColumnCount(); column++)
            result.push_back(group.getColumnWidth(column));
        return result;
    }

    fMultiColumnGroup group;
};

// Before there are columns, the script calls for weights and names are accepted but store nothing,
// so a script has to call "Columns" first. New columns start at weight 100. The setters themselves
// return false for an index past the last column or a null name.
TEST_F(fMultiColumnGroupTest, ColumnsComeBeforeTheirWeightsAndNames) {
    EXPECT_TRUE(callMethod(group, "ColumnWeight", {"0", "50"}));
    EXPECT_TRUE(callMethod(group, "ColumnName", {"0", "Name"}));
    EXPECT_EQ(group.getColumnWeights(), nullptr);
    EXPECT_EQ(group.getColumnName(0), nullptr);

    EXPECT_TRUE(callMethod(group, "Columns", {"3"}));
    ASSERT_EQ(group.getColumnCount(), 3u);
    EXPECT_EQ(std::vector<double>(group.getColumnWeights(), group.getColumnWeights() + 3),
              (std::vector<double>{100, 100, 100}));
    EXPECT_FALSE(group.setColumnWeight(5, 50));
    EXPECT_TRUE(group.setColumnWeight(2, 50));
    EXPECT_EQ(group.getColumnWeights()[2], 50);
    EXPECT_FALSE(group.setColumnName(3, "Far"));
    EXPECT_FALSE(group.setColumnName(0, nullptr));
    EXPECT_TRUE(callMethod(group, "ColumnName", {"0", "Name"}));
    EXPECT_STREQ(group.getColumnName(0), "Name");

    // Stored only: nothing is made or shown for them.
    EXPECT_TRUE(callMethod(group, "MultiSelect", {"true"}));
    EXPECT_TRUE(group.getMultiSelect());
    group.enableHeader(true);
    EXPECT_TRUE(group.getHeaderEnabled());
    EXPECT_EQ(group.getObjectCount(), 0u);
}

// A refused count leaves the earlier columns and their weights untouched; 0 is refused like a
// count too large to hold. A null weight array stands for 100 each.
TEST_F(fMultiColumnGroupTest, AColumnCountWithoutRoomIsRefused) {
    group.setColumnCountAndWeights(2, nullptr);
    group.setColumnCountAndWeights(ULONG_MAX, nullptr);
    group.setColumnCountAndWeights(0, nullptr);
    EXPECT_EQ(group.getColumnCount(), 2u);
    EXPECT_EQ(group.getColumnWeights()[1], 100);
}

TEST_F(fMultiColumnGroupTest, ColumnsShareTheWidthByWeightWithinTheirLimits) {
    struct Column {
        double weight;
        double minimum;
        double preferred;
        double maximum;
    };
    struct Case {
        const char* name;
        std::vector<Column> columns;
        std::vector<double> widths;
    };
    // The 400 of width are shared by weight: 100, 100 and 200 of a weight sum of 400. Columns of
    // weight 0 are served first, so 400 - 50 leaves 175 for each of the other two. A column that
    // hits a limit is fixed there and the others share the rest: a share of 80 under a minimum of
    // 120 leaves 280 / 4 = 70, and a maximum of 50 leaves 350. With only weight 0, the remaining
    // 330 stay unused.
    const Case cases[] = {
        {"by weight",
         {{100, 0, 20, 4000}, {100, 0, 20, 4000}, {200, 0, 20, 4000}},
         {100, 100, 200}},
        {"weight 0 takes its preferred width first",
         {{0, 0, 50, 4000}, {100, 0, 20, 4000}, {100, 0, 20, 4000}},
         {50, 175, 175}},
        {"a minimum above the share",
         {{100, 120, 120, 4000},
          {100, 0, 20, 4000},
          {100, 0, 20, 4000},
          {100, 0, 20, 4000},
          {100, 0, 20, 4000}},
         {120, 70, 70, 70, 70}},
        {"a maximum below the share", {{100, 0, 20, 50}, {100, 0, 20, 4000}}, {50, 350}},
        {"weights summing to 0 give the minimums",
         {{100, 10, 30, 4000}, {-100, 20, 30, 4000}},
         {10, 20}},
        {"only weight 0", {{0, 0, 30, 4000}, {0, 0, 40, 4000}}, {30, 40}},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        // A group of its own for each case, since rows added to the shared one would stay and go
        // on limiting the columns.
        fMultiColumnGroup tested;
        tested.setBorders(0);
        std::vector<double> weights;
        std::vector<fObject*> cells;
        for (const Column& column : entry.columns) {
            weights.push_back(column.weight);
            cells.push_back(new SizedCell(fPoint(column.minimum, 10), fPoint(column.preferred, 10),
                                          fPoint(column.maximum, 10)));
        }
        tested.addObject(rowOf(cells));
        tested.setColumnCountAndWeights(weights.size(), weights.data());
        tested.setSize(fPoint(400, 100));
        std::vector<double> result;
        for (unsigned long column = 0; column < tested.getColumnCount(); column++)
            result.push_back(tested.getColumnWidth(column));
        EXPECT_EQ(result, entry.widths);
    }
}

// The second column could have 400 - 60 = 340 but stops at 150, the smaller of its cells'
// maximums. The rows still span the full 400. Each row is as high as its highest preferred cell,
// 12 and 8, and the second follows directly at 20 + 12 = 32, as if the object between them were
// not there.
TEST_F(fMultiColumnGroupTest, RowsFollowEachOtherAndCellsAlignInTheirColumns) {
    // The first column (weight 0) is as wide as its widest preferred cell, 60.
    auto* centred = new SizedCell(20, 6);
    // Weight 0 in both directions keeps the cell at its preferred size; only then is there room
    // left for the alignment to act on. Centring gives (60 - 20) / 2 = 20 and the bottom gives 12
    // - 6 = 6.
    centred->setHorizontalWeight(0);
    centred->setVerticalWeight(0);
    centred->setHorizontalAlignment(fObject::AlignHorizontalCenter);
    centred->setVerticalAlignment(fObject::AlignBottom);
    auto* wide = new SizedCell(fPoint(0, 10), fPoint(30, 12), fPoint(150, 4000));
    auto* first = rowOf({centred, wide});
    auto* second = rowOf({new SizedCell(60, 8), new SizedCell(20, 8)});
    group.addObject(first);
    group.addObject(new SizedCell(5, 5)); // not a row: neither measured nor placed
    group.addObject(second);
    const double weights[] = {0, 100};
    group.setColumnCountAndWeights(2, weights);
    group.setPosition(fPoint(10, 20));
    group.setSize(fPoint(400, 100));

    EXPECT_EQ(widths(), (std::vector<double>{60, 150}));
    EXPECT_EQ(first->getPosition(), fPoint(10, 20));
    EXPECT_EQ(first->getSize(), fPoint(400, 12));
    EXPECT_EQ(second->getPosition(), fPoint(10, 32));
    EXPECT_EQ(second->getSize(), fPoint(400, 8));
    // Its preferred size, centred in its column and at the bottom of the row.
    EXPECT_EQ(centred->getSize(), fPoint(20, 6));
    EXPECT_EQ(centred->getPosition(), fPoint(10 + 20, 20 + 6));
    // As wide as the column allows, as high as the row.
    EXPECT_EQ(wide->getSize(), fPoint(150, 12));
    EXPECT_EQ(wide->getPosition(), fPoint(10 + 60, 20));
}

// A column needs the largest minimum and preferred width among its cells but allows only the
// smallest maximum: 50 from 30, 50 and 20, and 100 from 100, 300 and 4000. The spacing of 3 comes
// once between the two columns and is not added between rows.
TEST_F(fMultiColumnGroupTest, LimitsComeFromTheRowsFirstCells) {
    // The second row has more cells than columns; only its first two count.
    group.addObject(rowOf({new SizedCell(fPoint(30, 10), fPoint(40, 10), fPoint(100, 10)),
                           new SizedCell(fPoint(10, 10), fPoint(15, 10), fPoint(200, 10))}));
    group.addObject(rowOf({new SizedCell(fPoint(50, 20), fPoint(60, 20), fPoint(300, 20)),
                           new SizedCell(fPoint(5, 20), fPoint(5, 20), fPoint(80, 20)),
                           new SizedCell(fPoint(900, 90), fPoint(900, 90), fPoint(900, 90)),
                           new SizedCell(fPoint(900, 90), fPoint(900, 90), fPoint(900, 90))}));
    // A row with fewer cells leaves the second column to the others.
    group.addObject(rowOf({new SizedCell(fPoint(20, 5), fPoint(20, 5), fPoint(4000, 5))}));
    group.setColumnCountAndWeights(2, nullptr);
    group.setSpacing(3);
    group.recalculateSizeLimits();

    // Heights: the rows' largest minimum (preferred) heights, all cells of a row counted.
    EXPECT_EQ(group.getMinimumSize(), fPoint(50 + 10 + 3, 10 + 90 + 5));
    EXPECT_EQ(group.getPreferredSize(), fPoint(60 + 15 + 3, 10 + 90 + 5));
    EXPECT_EQ(group.getMaximumSize(), fPoint(100 + 80 + 3, 10 + 20 + 5));
    group.setSize(fPoint(400, 200));
    // The surplus cells get no column but still raise their row, which is laid out at their 90
    // even though the stated maximum counts only 20 for it.
    EXPECT_EQ(group.getObject(1)->getSize().y, 90);
}

TEST_F(fMultiColumnGroupTest, AClickSelectsOneRow) {
    std::vector<fRowGroup*> rows;
    for (int index = 0; index < 4; index++) {
        rows.push_back(rowOf({new SizedCell(20, 10)}));
        group.addObject(rows.back());
    }
    group.setColumnCountAndWeights(1, nullptr);
    group.setEnabled(true);
    group.setSize(fPoint(100, 40));
    // Rows are 10 high and start at 0, so this is a point in the middle of the row, for example y
    // = 25 for row 2.
    auto rowPoint = [](int index) { return fPoint(5, index * 10 + 5); };

    // Selection off: the press is taken, the release changes nothing.
    EXPECT_TRUE(group.mouseDown(1, rowPoint(2), 1));
    EXPECT_FALSE(group.mouseUp(1, rowPoint(2), 1));
    EXPECT_EQ(group.getSelectedRow(), -1);

    group.setEnableSelect(true);
    EXPECT_TRUE(group.mouseDown(1, rowPoint(2), 1));
    EXPECT_EQ(group.getPressedRow(), 2);
    // Selection happens on release and only over the row that was pressed, which mouseDown
    // records. The result says whether the release was used.
    EXPECT_TRUE(group.mouseUp(1, rowPoint(2), 1));
    EXPECT_EQ(group.getSelectedRow(), 2);
    // A release over another row selects nothing.
    EXPECT_TRUE(group.mouseDown(1, rowPoint(1), 1));
    EXPECT_FALSE(group.mouseUp(1, rowPoint(3), 1));
    EXPECT_EQ(group.getSelectedRow(), 2);
    // A new selection replaces the old; a double click only redraws.
    EXPECT_TRUE(group.mouseDown(1, rowPoint(3), 1));
    EXPECT_TRUE(group.mouseUp(1, rowPoint(3), 1));
    EXPECT_EQ(group.getSelectedRow(), 3);
    EXPECT_TRUE(group.mouseUp(1, rowPoint(3), 2));
    EXPECT_FALSE(group.mouseUp(1, rowPoint(3), 3));
    EXPECT_EQ(group.getSelectedRow(), 3);
    // Other buttons, and a disabled group, are refused.
    EXPECT_FALSE(group.mouseDown(2, rowPoint(0), 1));
    group.setEnabled(false);
    EXPECT_FALSE(group.mouseDown(1, rowPoint(0), 1));
    // Refused presses on row 0 do not touch the record, and neither did the releases before them:
    // it still names the last row pressed.
    EXPECT_EQ(group.getPressedRow(), 3);
}

// An opaque group answers for its whole area and hides its cells from searches by pointer and by
// name alike. A transparent one is looked through down to the cell itself, past the row.
TEST_F(fMultiColumnGroupTest, OnlyATransparentGroupLetsThePointerReachItsCells) {
    auto* cell = new SizedCell(20, 10);
    cell->setName("cell");
    group.addObject(rowOf({cell}));
    group.setColumnCountAndWeights(1, nullptr);
    group.setSize(fPoint(100, 40));
    EXPECT_EQ(group.containsPoint(fPoint(5, 5)), &group);
    EXPECT_FALSE(group.findObject(cell));
    EXPECT_EQ(group.findObject("cell"), nullptr);
    group.setTransparent(true);
    EXPECT_EQ(group.containsPoint(fPoint(5, 5)), cell);
    EXPECT_TRUE(group.findObject(cell));
    EXPECT_EQ(group.findObject("cell"), cell);
}

// Drawing with nothing selected must not invert anything. After the click drawObject is not called
// again, so the inversion has to come from the mouse handling itself.
TEST_F(fMultiColumnGroupTest, TheSelectedRowIsDrawnInverted) {
    group.addObject(rowOf({new SizedCell(20, 10)}));
    group.addObject(rowOf({new SizedCell(20, 10)}));
    group.setColumnCountAndWeights(1, nullptr);
    group.setEnabled(true);
    group.setEnableSelect(true);
    group.setSize(fPoint(100, 40));
    RecordingContext context;
    group.setDrawingContext(&context);
    group.drawObject(fRegion(group.getObjectFrame()), true);
    EXPECT_TRUE(context.callsOf("invertRectangle").empty());

    group.mouseDown(1, fPoint(5, 15), 1);
    group.mouseUp(1, fPoint(5, 15), 1);
    std::vector<RecordingContext::Call> inverted = context.callsOf("invertRectangle");
    // Stops the test here if nothing was recorded, because back() on an empty vector is undefined.
    ASSERT_FALSE(inverted.empty());
    // Row 1 in inclusive coordinates: the full width 0 to 99, not just the cell's preferred 20,
    // and the ten rows 10 to 19.
    EXPECT_EQ(inverted.back().rectangle, fRectangle(0, 10, 99, 19));
    EXPECT_EQ(context.depth, 0);
    // The context is local to this test while the group belongs to the fixture and outlives it, so
    // the pointer is taken back before the context is destroyed.
    group.setDrawingContext(nullptr);
}

} // namespace
