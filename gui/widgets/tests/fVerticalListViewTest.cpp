// The vertical list view without a window: what the container tells it, the column and row
// layout (also when rows are only appended), the size limits, column and row positions, the
// bars' ranges and offsets, the header objects, hit testing, selection by click and the drawing
// order of header, cells and highlighted bands.
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BMessage.h"
#include "PrintValues.h"
#include "RecordingContext.h"
#include "ScriptCall.h"
#include "TestApplication.h"
#include "fBaseColumnInfo.h"
#include "fBaseContainer.h"
#include "fBaseRow.h"
#include "fBeListViewHeaderButton.h"
#include "fBeListViewHeaderResizer.h"
#include "fFactory.h"
#include "fScrollBar.h"
#include "fString.h"
#include "fVerticalListView.h"
#include "fWidgetCodes.h"

namespace {

using gui_testing::callMethod;
using gui_testing::RecordingContext;

// A cell of fixed limits without borders.
class SizedCell : public fObject {
public:
    // Both fields are initialized before the body runs, and the overrides below read them, so the
    // limits must be in place before recalculateSizeLimits(). A virtual call made from a
    // constructor reaches SizedCell's own overrides, not those of a class derived from it.
    SizedCell(fPoint minimum, fPoint maximum) : minimum(minimum), maximum(maximum) {
        setBorders(0);
        recalculateSizeLimits();
    }
    // The maximum of 4000 each way lies far above the sizes used in the tests, so a column of such
    // cells can be widened freely and its maximum is easy to recognize in a sum.
    explicit SizedCell(double width = 20, double height = 15)
        : SizedCell(fPoint(width, height), fPoint(4000, 4000)) {}
    VORN_CLASS_INFO(SizedCell, fObject)

    void calculateMinimumSize() override { setMinimumSize(minimum); }
    // The preferred size equals the minimum, so a cell never asks for more room than the figure a
    // test gave it.
    void calculatePreferredSize() override { setPreferredSize(minimum); }
    void calculateMaximumSize() override { setMaximumSize(maximum); }
    void drawObject(const fRegion& region, bool remember) override {
        // postDrawObject() is called only after a preDrawObject() that returned true; a refused
        // draw must leave the context as it was, which the tests check through context.depth.
        if (preDrawObject(region, remember)) {
            getDrawingContext()->fillRectangle(getObjectFrame(), fDrawingContext::BackPattern);
            postDrawObject();
        }
    }

    fPoint minimum;
    fPoint maximum;
};

// Records what the container tells it.
class SpyView : public fVerticalListView {
public:
    // The row notices are only recorded and not passed on to fVerticalListView, whereas
    // containerChanged() below also runs the real handling. The index is noted exactly as the
    // container gave it, so an append shows up as -1.
    void rowAdded(long index) override { heard.push_back("added " + std::to_string(index)); }
    void rowRemoved(long index) override { heard.push_back("removed " + std::to_string(index)); }
    void containerChanged() override {
        heard.push_back("changed");
        fVerticalListView::containerChanged();
    }
    void redrawRow(long index) override { heard.push_back("redraw " + std::to_string(index)); }
    std::vector<std::string> heard;
};

// A container of columns column infos (named "C0", ...) and no rows.
fBaseContainer* containerOf(long columns, bool named = true) {
    // The column count is set apart from the infos, so a test can also build a container with
    // fewer infos than columns. Here the two agree.
    auto* container = new fBaseContainer();
    container->setColumnCount(columns);
    for (long column = 0; column < columns; column++) {
        std::string name = "C" + std::to_string(column);
        // Index -1 appends, so the infos stand in the order of their names. With named false they
        // get a null name, which leaves a column no title that could widen it.
        container->addColumnInfo(
            new fBaseContainer::fBaseColumnInfo(named ? name.c_str() : nullptr), -1);
    }
    return container;
}

// A null entry is handed on as it is and gives a row without a cell in that column; later cells
// keep their column numbers.
fBaseContainer::fBaseRow* rowOf(std::vector<fObject*> cells) {
    auto* row = new fBaseContainer::fBaseRow(nullptr);
    for (fObject* cell : cells)
        row->addColumn(cell);
    return row;
}

// Packs a scroll position the way the view reads it in messageReceived(), where code 0 moves the
// horizontal offset and code 1 the vertical one.
BMessage valueMessage(double value) {
    BMessage message;
    message.AddDouble(fFields::Value, value);
    return message;
}

// Gives each test a fresh view and a recording context. The view starts without a container, so a
// test either calls listOf() or builds a container of its own.
class fVerticalListViewTest : public gui_testing::ApplicationTest {
protected:
    fVerticalListViewTest() : ApplicationTest(SystemFonts::TestFace) {}

    // rows rows of one 20 × 15 cell in one column, the view 100 × 64 at the origin (borders
    // 1, outline 1: content (2, 2)-(97, 61), 60 high).
    fVerticalListView* listOf(long rows) {
        auto* container = containerOf(1);
        // The rows go in without a notice, as the container has no view yet; setContainer() then
        // lays all of them out at once.
        for (long row = 0; row < rows; row++)
            container->addRow(rowOf({new SizedCell()}), -1, false);
        view.setContainer(container);
        // With 60 of content height and rows of 15, exactly four rows fit at offset 0. Tests that
        // count visible rows or compute click points depend on these figures.
        view.setSize(fPoint(100, 64));
        return &view;
    }
    // Draws the whole view into the recording context.
    void draw() {
        // The context has to be set before drawObject(), and it stays set afterwards, so hit tests
        // and clicks after a draw run with the same context.
        view.setDrawingContext(&context);
        view.drawObject(fRegion(view.getObjectFrame()), true);
    }
    // Runs before the fixture's members are destroyed, so the view no longer refers to the
    // recording context when its own destructor runs.
    void TearDown() override { view.setDrawingContext(nullptr); }

    // Declared before the view and therefore destroyed after it, since members go in reverse
    // order.
    RecordingContext context;
    fVerticalListView view;
};

TEST_F(fVerticalListViewTest, TheContainerTellsItsViewWhenAsked) {
    SpyView spy;
    auto* container = containerOf(1);
    spy.setContainer(container);
    EXPECT_EQ(container->getListView(), &spy);
    EXPECT_TRUE(spy.heard.empty());

    auto* row = rowOf({new SizedCell()});
    // The last argument decides whether the view is told. The first two additions are announced,
    // the third is silent and must leave no trace in heard.
    container->addRow(row, -1, true);
    // Inserting at 0 pushes the first row to index 1, which is why its removal below is reported
    // as "removed 1" although it was added first.
    container->addRow(rowOf({new SizedCell()}), 0, true);
    container->addRow(rowOf({new SizedCell()}), -1, false);
    EXPECT_EQ(spy.heard, (std::vector<std::string>{"added -1", "changed", "added 0", "changed"}));
    spy.heard.clear();
    // Removal by pointer reports the index the row had. The removed row is then the caller's to
    // delete.
    EXPECT_TRUE(container->removeRow(row, true));
    delete row;
    // The suffix in 0L picks the overload that takes an index; a plain 0 would convert equally
    // well to a null row pointer and make the call ambiguous.
    delete container->removeRow(0L, false);
    EXPECT_EQ(spy.heard, (std::vector<std::string>{"removed 1", "changed"}));
    spy.heard.clear();

    // Of the three rows, the first added and the one inserted at 0 are gone, so index 0 now holds
    // the row that was appended silently.
    fDataContainer::fRow* last = container->getRow(0);
    EXPECT_TRUE(container->highlightRow(last, true));
    // Highlighting a row that is already highlighted returns false and asks for no second redraw,
    // so heard holds a single entry.
    EXPECT_FALSE(container->highlightRow(last, true));
    EXPECT_EQ(spy.heard, (std::vector<std::string>{"redraw 0"}));
    // Giving the same container again changes nothing.
    spy.setContainer(container);
    EXPECT_EQ(spy.getContainer(), container);
}

TEST_F(fVerticalListViewTest, ColumnsTakeTheirCellsLimitsAndRowsTheTallestMinimum) {
    auto* container = containerOf(2);
    // The largest minimum in each direction sits in a different cell: the first column needs
    // max(40, 60) = 60, the first row max(12, 15) = 15 and the second row 18.
    container->addRow(rowOf({new SizedCell(40, 12), new SizedCell(10, 15)}), -1, false);
    container->addRow(rowOf({new SizedCell(60, 18), nullptr}), -1, false);
    // A stale height set beforehand, to show that the layout overwrites it with 18 instead of
    // taking it into the maximum.
    container->getRow(1)->setRowHeight(99);
    view.setContainer(container);
    fDataContainer::fColumnInfo* first = container->getColumnInfo(0);
    EXPECT_EQ(first->getMinimumWidth(), 60);
    EXPECT_EQ(first->getMaximumWidth(), 4000);
    EXPECT_EQ(first->getColumnWidth(), 60);
    EXPECT_EQ(container->getColumnInfo(1)->getColumnWidth(), 10);
    EXPECT_EQ(view.getRowHeight(), 18);
    // The total counts each row with the common height of 18, giving 2 * 18 = 36, and not the sum
    // 15 + 18 of the rows' own heights.
    EXPECT_EQ(view.getTotalHeight(), 36);
    EXPECT_EQ(container->getRow(0)->getRowHeight(), 15);
    EXPECT_EQ(container->getRow(1)->getRowHeight(), 18);
    EXPECT_EQ(container->getRow(1)->getMaximumHeight(), 4000);
    // Sums of the minimums and maximums with one gap.
    EXPECT_EQ(view.getTotalMinimumWidth(), 60 + 10 + 2);
    EXPECT_EQ(view.getTotalMaximumWidth(), 4000 + 4000 + 2);

    // 100 lies between the column's limits of 60 and 4000, so a new layout keeps it and does not
    // fall back to the minimum.
    first->setColumnWidth(100);
    view.layoutContainer();
    EXPECT_EQ(first->getColumnWidth(), 100);
    // A hidden column takes no part.
    container->getColumnInfo(1)->hideColumn(true);
    view.layoutContainer();
    EXPECT_EQ(view.getRowHeight(), 18);
    // Without the second column's cell of 15, the first row's tallest minimum is 12. The common
    // row height stays 18 because that cell stands in the first column.
    EXPECT_EQ(container->getRow(0)->getRowHeight(), 12);
}

TEST_F(fVerticalListViewTest, AnEmptyContainerGivesNoRowsAndNarrowestColumns) {
    auto* container = containerOf(2, false);
    view.setContainer(container);
    EXPECT_EQ(view.getRowHeight(), 0);
    EXPECT_EQ(view.getTotalHeight(), 0);
    // With neither cells nor a title to set a minimum, a column still gets a width of 5 instead of
    // 0.
    EXPECT_EQ(container->getColumnInfo(0)->getColumnWidth(), 5);
    EXPECT_EQ(container->getColumnInfo(1)->getColumnWidth(), 5);
    // The out parameters start at -1 so that the zeros checked below must have been written by the
    // call.
    long first = -1, count = -1;
    double offset = -1, rest = -1;
    view.getRowVisibilityInfos(first, count, offset, rest);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(rest, 0);
    // Without a container or columns there is nothing to lay out.
    fVerticalListView bare;
    EXPECT_FALSE(bare.layoutContainer());
    bare.setContainer(new fBaseContainer());
    EXPECT_FALSE(bare.layoutContainer());
}

TEST_F(fVerticalListViewTest, ColumnsStartAfterTheEarlierOnesAndTheirGaps) {
    auto* container = containerOf(3);
    container->addRow(rowOf({new SizedCell(50), new SizedCell(60), new SizedCell(70)}), -1, false);
    // The bar has to exist before the layout, because its range is checked further down.
    view.setHorizontalScrollBar(true);
    ASSERT_TRUE(view.getHorizontalScrollBar());
    view.setContainer(container);
    view.setSize(fPoint(400, 100));
    std::vector<long> columns(3);
    std::vector<double> positions(3);
    EXPECT_EQ(view.getColumnVisibilityInfos(columns.data(), positions.data()), 3);
    EXPECT_EQ(columns, (std::vector<long>{0, 1, 2}));
    // A gap of 2 follows each column: the second starts at 50 + 2 = 52, the third at 52 + 60 + 2 =
    // 114.
    EXPECT_EQ(positions, (std::vector<double>{0, 52, 114}));
    view.layoutContainer();
    // The bar's range counts a gap after the last column too: 50 + 60 + 70 + 3 * 2 = 186.
    EXPECT_EQ(view.getHorizontalBar()->getMaximum(), 186);

    // Scrolled right by 60: the first column is out of view.
    BMessage scrolled = valueMessage(60);
    view.messageReceived(0, &scrolled);
    view.getColumnVisibilityInfos(columns.data(), positions.data());
    // A column out of view is marked by -1 in its own slot and is not dropped from the array, so
    // the slot index remains the column number.
    EXPECT_EQ(columns, (std::vector<long>{-1, 1, 2}));
    // A hidden column takes no room.
    container->getColumnInfo(1)->hideColumn(true);
    view.getColumnVisibilityInfos(columns.data(), positions.data());
    EXPECT_EQ(columns, (std::vector<long>{-1, -1, 2}));
    // The position is 50 + 2 = 52 although the view is scrolled by 60: positions are given in
    // unscrolled coordinates, and the offset has to be subtracted when placing something.
    EXPECT_EQ(positions[2], 52);
}

TEST_F(fVerticalListViewTest, RowsShowFromTheVerticalOffset) {
    listOf(10);
    ASSERT_EQ(view.getVisibleSize(), fPoint(96, 60));
    // 22 is one whole row of 15 and 7 more, so row 1 is the first to show and its upper 7 pixels
    // are cut off.
    BMessage offset = valueMessage(22);
    view.messageReceived(1, &offset);
    long first = 0, count = 0;
    double within = 0, rest = 0;
    view.getRowVisibilityInfos(first, count, within, rest);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(within, 7);
    // Row 1 shows 8 pixels, rows 2 to 4 show 45 and row 5 the last 7 of the 60, which makes five
    // rows. The rest of 8 is the part of row 5 hidden below the content.
    EXPECT_EQ(count, 5);
    EXPECT_EQ(rest, 8);
    // Rectangles include their last pixel, hence 14 and not 15 for the bottom. The frame is not
    // cut at the content and starts above it at -5.
    EXPECT_EQ(view.getRowFrame(1), fRectangle(2, 2 - 7, 97, 2 - 7 + 14));
    // Rows outside the visible range of 1 to 5 have no frame of their own; the whole content
    // rectangle is returned for them.
    EXPECT_EQ(view.getRowFrame(0), view.getContentRectangle());
    EXPECT_EQ(view.getRowFrame(6), view.getContentRectangle());

    // A negative or huge offset never makes a negative or overflowing first row.
    BMessage below = valueMessage(-100);
    view.messageReceived(1, &below);
    view.getRowVisibilityInfos(first, count, within, rest);
    EXPECT_EQ(first, 0);
    // Converting a double beyond the range of long is undefined in C++, so the view has to limit
    // the value before it computes a row index from it.
    BMessage far = valueMessage(1e300);
    view.messageReceived(1, &far);
    view.getRowVisibilityInfos(first, count, within, rest);
    EXPECT_GE(first, 0);
}

TEST_F(fVerticalListViewTest, ScrollValuesSetTheOffsetsOnlyWhenFinite) {
    listOf(10);
    BMessage value = valueMessage(10.6);
    view.messageReceived(0, &value);
    // The horizontal offset is rounded to a whole number, 10.6 to 11, while the vertical one keeps
    // its fraction.
    EXPECT_EQ(view.getHorizontalOffset(), 11);
    view.messageReceived(1, &value);
    EXPECT_EQ(view.getVerticalOffset(), 10.6);
    for (double bad :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity()}) {
        BMessage message = valueMessage(bad);
        view.messageReceived(0, &message);
        view.messageReceived(1, &message);
    }
    // A message without the value field, a null message and an unknown code must each leave both
    // offsets alone, just as the values that are not finite do.
    BMessage empty;
    view.messageReceived(1, &empty);
    view.messageReceived(1, nullptr);
    BMessage other = valueMessage(3);
    view.messageReceived(2, &other);
    EXPECT_EQ(view.getHorizontalOffset(), 11);
    EXPECT_EQ(view.getVerticalOffset(), 10.6);
}

TEST_F(fVerticalListViewTest, BarsAreMadeOnceAndRemovedWithTheirOffset) {
    listOf(10);
    view.setVerticalScrollBar(true);
    fScrollBar* bar = view.getVerticalBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isOfType("fVerticalScrollBar"));
    BMessage value = valueMessage(30);
    view.messageReceived(1, &value);
    // Asking for a bar that is already there keeps the same object and the scrolled offset.
    view.setVerticalScrollBar(true);
    EXPECT_EQ(view.getVerticalBar(), bar);
    EXPECT_EQ(view.getVerticalOffset(), 30);
    // Without a bar the user could not scroll back, so removing it returns the rows to offset 0.
    view.setVerticalScrollBar(false);
    EXPECT_FALSE(view.getVerticalScrollBar());
    EXPECT_EQ(view.getVerticalOffset(), 0);

    // With both bars: their ranges, and where they sit along the content.
    view.setHorizontalScrollBar(true);
    view.setVerticalScrollBar(true);
    view.setSize(fPoint(100, 100));
    view.layoutContainer();
    // Fetched again, because the pointer in bar belongs to the vertical bar that was removed
    // above.
    fScrollBar* vertical = view.getVerticalBar();
    fScrollBar* horizontal = view.getHorizontalBar();
    fRectangle content = view.getContentRectangle();
    // Each bar starts one pixel outside the content, at its right edge and below its bottom edge,
    // so that neither covers a cell.
    EXPECT_EQ(vertical->getPosition(), content.getRightTop() + fPoint(1, 0));
    EXPECT_EQ(horizontal->getPosition(), content.getLeftBottom() + fPoint(0, 1));
    // The range is the height of all rows, 10 * 15 = 150. A small jump moves by one row, a big one
    // by the content height.
    EXPECT_EQ(vertical->getMaximum(), 150);
    EXPECT_EQ(vertical->getVisible(), content.getHeight());
    EXPECT_EQ(vertical->getSmallJump(), 15);
    EXPECT_EQ(vertical->getBigJump(), content.getHeight());
    // The outline and the borders around the bars' room.
    EXPECT_EQ(view.getMinimumSize().x, std::max(30.0, horizontal->getMinimumSize().x) +
                                           vertical->getMinimumSize().x + 2 +
                                           2 * view.getHorizontalBorder());
}

TEST_F(fVerticalListViewTest, AColumnCountWithoutRoomForItsArraysIsNotLaidOut) {
    auto* container = new fBaseContainer();
    // One long per column already takes more bytes than can be addressed, so the size computation
    // for the arrays would overflow if it were not checked.
    container->setColumnCount(std::numeric_limits<long>::max());
    testing::internal::CaptureStderr();
    view.setContainer(container);
    EXPECT_FALSE(view.layoutContainer());
    view.enableHeader(true);
    // The header is refused for the same reason and counts no columns, so the drawing and the hit
    // test that follow must work without header objects.
    EXPECT_EQ(view.getHeaderColumnCount(), 0);
    view.setSize(fPoint(100, 64));
    draw();
    view.containsPoint(fPoint(10, 10));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(context.depth, 0);
}

TEST_F(fVerticalListViewTest, TheContainerScriptMethodTakesOnlyContainers) {
    // The factory knows the class by its name without the leading f, while isOfType() takes the
    // full class name.
    std::unique_ptr<fClassInfo> made(fFactory::getFactory()->createInstance("VerticalListView"));
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isOfType("fBaseGroup"));
    // Refused: the object stays the caller's.
    auto notContainer = std::make_unique<fString>("text");
    EXPECT_FALSE(callMethod(view, "Container", {}, notContainer.get()));
    EXPECT_EQ(view.getContainer(), nullptr);
    EXPECT_TRUE(callMethod(view, "Container", {}, containerOf(1)));
    EXPECT_NE(view.getContainer(), nullptr);
    EXPECT_TRUE(callMethod(view, "Transparent", {"true"}));
    EXPECT_TRUE(view.getTransparent());
    EXPECT_TRUE(callMethod(view, "MultiSelect", {"true"}));
    EXPECT_TRUE(view.getMultiSelect());
}

TEST_F(fVerticalListViewTest, AppendedRowsLayOutAsAFullLayoutDoes) {
    // The fixed seed gives the same sequence on each run with the same standard library, so a
    // failing step can be reproduced.
    std::mt19937 random(26);
    std::uniform_int_distribution<int> size(1, 80);
    std::uniform_int_distribution<int> choice(0, 9);
    // Uses four figures per column: minimum width, minimum height, and the additions for the
    // maximum. 12, 7, 3, 4 give a minimum of 12 × 7 and a maximum of 12 + 3 * 40 = 132 by 7 + 4 =
    // 11. The additions are at least 1, so a maximum never falls below its minimum.
    auto makeRow = [&](std::vector<int>& figures) {
        std::vector<fObject*> cells;
        for (int column = 0; column < 3; column++) {
            // About one cell in five, those whose width figure is a multiple of 5, is replaced
            // further down by a cell with a minimum of 0 × 0, which must not raise any column's or
            // row's minimum.
            if (figures[column * 4] % 5 == 0) {
                cells.push_back(nullptr);
                continue;
            }
            cells.push_back(
                new SizedCell(fPoint(figures[column * 4], figures[column * 4 + 1]),
                              fPoint(figures[column * 4] + figures[column * 4 + 2] * 40,
                                     figures[column * 4 + 1] + figures[column * 4 + 3])));
        }
        auto* row = new fBaseContainer::fBaseRow(nullptr);
        for (fObject* cell : cells)
            row->addColumn(cell != nullptr ? cell : new SizedCell(0, 0));
        return row;
    };
    auto* appended = containerOf(3);
    fVerticalListView appending;
    appending.setContainer(appended);
    std::vector<std::vector<int>> rows;
    for (int step = 0; step < 300; step++) {
        std::vector<int> figures(12);
        for (int& figure : figures)
            figure = size(random);
        // The figures are kept, not the row, so that an equal row with cells of its own can be
        // built for the comparison view.
        rows.push_back(figures);
        appended->addRow(makeRow(figures), -1, false);
        // Now and then another change: a removal, a hidden column, an insertion.
        int what = choice(random);
        // The first row leaves the container and the list of figures together; otherwise the two
        // views would be compared on different rows. The last row is never removed.
        if (what == 0 && appended->getRowCount() > 1) {
            delete appended->removeRow(0L, false);
            rows.erase(rows.begin());
        } else if (what == 1) {
            appended->getColumnInfo(2)->hideColumn(!appended->getColumnInfo(2)->isHidden());
        }
        // The additions and removals above were silent, so the view learns of them only through
        // this call and has to find out itself what it can reuse.
        appending.layoutContainer();

        // The same rows and hidden columns laid out at once.
        auto* whole = containerOf(3);
        whole->getColumnInfo(2)->hideColumn(appended->getColumnInfo(2)->isHidden());
        for (std::vector<int>& figures : rows)
            whole->addRow(makeRow(figures), -1, false);
        // A width within the limits survives a layout, so it depends on earlier layouts and not on
        // the rows alone. The new container must start from the same widths, or a column once
        // widened by a row since removed would differ.
        for (long column = 0; column < 3; column++)
            whole->getColumnInfo(column)->setColumnWidth(
                appended->getColumnInfo(column)->getColumnWidth());
        fVerticalListView full;
        full.setContainer(whole);
        // Adds the step number to the message of a failed assertion, which otherwise would not
        // tell which of the 300 rounds went wrong.
        SCOPED_TRACE(step);
        ASSERT_EQ(appending.getRowHeight(), full.getRowHeight());
        ASSERT_EQ(appending.getTotalHeight(), full.getTotalHeight());
        ASSERT_EQ(appending.getTotalMinimumWidth(), full.getTotalMinimumWidth());
        ASSERT_EQ(appending.getTotalMaximumWidth(), full.getTotalMaximumWidth());
        // Hidden columns keep what their infos held.
        for (long column = 0; column < 3; column++) {
            if (whole->getColumnInfo(column)->isHidden())
                continue;
            ASSERT_EQ(appended->getColumnInfo(column)->getMinimumWidth(),
                      whole->getColumnInfo(column)->getMinimumWidth());
            ASSERT_EQ(appended->getColumnInfo(column)->getMaximumWidth(),
                      whole->getColumnInfo(column)->getMaximumWidth());
            ASSERT_EQ(appended->getColumnInfo(column)->getColumnWidth(),
                      whole->getColumnInfo(column)->getColumnWidth());
        }
        for (long row = 0; row < whole->getRowCount(); row++) {
            ASSERT_EQ(appended->getRow(row)->getRowHeight(), whole->getRow(row)->getRowHeight());
            ASSERT_EQ(appended->getRow(row)->getMaximumHeight(),
                      whole->getRow(row)->getMaximumHeight());
        }
    }
}

TEST_F(fVerticalListViewTest, AMissingColumnInfoIsReportedOnce) {
    auto* container = new fBaseContainer();
    container->setColumnCount(2);
    container->addColumnInfo(new fBaseContainer::fBaseColumnInfo("Only"), -1);
    // The large cell stands in the column that has no info. If that column took part in the
    // layout, the row height would be 90 instead of 15.
    container->addRow(rowOf({new SizedCell(), new SizedCell(300, 90)}), -1, false);
    testing::internal::CaptureStderr();
    view.setContainer(container);
    view.setSize(fPoint(100, 64));
    view.layoutContainer();
    draw();
    std::string errors = testing::internal::GetCapturedStderr();
    const std::string message =
        "No column info found in fVerticalListView::getColumnVisibilityInfos()";
    ASSERT_NE(errors.find(message), std::string::npos);
    // Searching on from one character past the first hit shows that the message came only once,
    // although the container was set, laid out again and drawn.
    EXPECT_EQ(errors.find(message, errors.find(message) + 1), std::string::npos);
    // The column counts as hidden.
    EXPECT_EQ(view.getRowHeight(), 15);
}

TEST_F(fVerticalListViewTest, TheHeaderHoldsAButtonAndAResizerPerColumn) {
    auto* container = containerOf(2);
    container->addRow(rowOf({new SizedCell(), new SizedCell()}), -1, false);
    view.setContainer(container);
    // The header is built from the columns of the container present at this moment, so the
    // container has to be set first.
    view.enableHeader(true);
    // One extra button and then a button and a resizer for each of the two columns: 1 + 2 * 2 = 5.
    // The order checked below is part of what is tested.
    ASSERT_EQ(view.getObjectCount(), 5u);
    EXPECT_EQ(view.getObject(0), view.getExtraHeaderButton());
    EXPECT_EQ(view.getObject(1), view.getHeaderButton(0));
    EXPECT_EQ(view.getObject(2), view.getHeaderResizer(0));
    EXPECT_EQ(view.getObject(3), view.getHeaderButton(1));
    EXPECT_EQ(view.getObject(4), view.getHeaderResizer(1));
    EXPECT_STREQ(view.getHeaderButton(0)->getText(), "C0");
    EXPECT_STREQ(view.getHeaderButton(1)->getText(), "C1");
    // Resizable columns get disabled resizers: nothing resizes.
    EXPECT_FALSE(view.getHeaderResizer(0)->getEnabled());
    // 15 high in the header font; the content starts below it and its line.
    EXPECT_EQ(view.getHeaderHeight(), 15);
    view.setSize(fPoint(200, 100));
    // From 2 to 17 are 16 pixel rows, the 15 of the header and one for its line, so the content
    // begins at 18.
    EXPECT_EQ(view.getHeaderRectangle(), fRectangle(2, 2, 197, 17));
    EXPECT_EQ(view.getContentRectangle().top, 18);
    EXPECT_GE(container->getColumnInfo(0)->getMinimumWidth(), 4.5 * 2 + 6.75);

    view.enableHeader(false);
    // The extra button stays among the view's objects when the header is switched off; only the
    // objects per column go.
    EXPECT_EQ(view.getObjectCount(), 1u);
    EXPECT_EQ(view.getHeaderColumnCount(), 0);
    EXPECT_EQ(view.getHeaderHeight(), 0);
}

TEST_F(fVerticalListViewTest, HeaderObjectsArePlacedByTheirColumnsScrolledPosition) {
    auto* container = containerOf(2);
    container->addRow(rowOf({new SizedCell(50), new SizedCell(50)}), -1, false);
    view.setContainer(container);
    view.enableHeader(true);
    view.setSize(fPoint(200, 100));
    BMessage value = valueMessage(6);
    view.messageReceived(0, &value);
    // The header objects are placed while drawing, so the scrolled offset shows in their positions
    // only after this call.
    draw();
    // The first column at 0 − 6 + header left 2 = −4, which a position keeps as −3 (made whole
    // by adding 0.5 and truncating towards zero); its resizer at −4 + 1 + the button's width.
    fBeListViewHeaderButton* button = view.getHeaderButton(0);
    EXPECT_EQ(button->getPosition(), fPoint(-3, 2));
    EXPECT_EQ(button->getSize(), fPoint(50, 15));
    EXPECT_EQ(view.getHeaderResizer(0)->getPosition(), fPoint(-3 + 50, 2));
    EXPECT_EQ(view.getHeaderResizer(0)->getSize(), fPoint(2, 15));
    // The second column starts at 50 + 2 = 52; less the offset of 6 and plus the header's left
    // edge of 2 this gives 48.
    EXPECT_EQ(view.getHeaderButton(1)->getPosition(), fPoint(52 - 6 + 2, 2));
    // Header objects keep their own background; cells take the view's.
    EXPECT_EQ(button->getBackgroundColor(), fColor(216, 216, 216, 255));
    EXPECT_EQ(container->getRow(0)->getColumn(0)->getBackgroundColor(), fColor::White);
}

TEST_F(fVerticalListViewTest, ColumnsBeyondTheHeaderHaveNoHeaderObjects) {
    auto* two = containerOf(2);
    two->addRow(rowOf({new SizedCell(), new SizedCell()}), -1, false);
    view.setContainer(two);
    view.enableHeader(true);
    // A container of more columns than the header was built for.
    auto* four = containerOf(4);
    four->addRow(rowOf({new SizedCell(), new SizedCell(), new SizedCell(), new SizedCell()}), -1,
                 false);
    // Replacing the container does not rebuild the header. It still has two columns, so drawing
    // and hit testing must check a column number against the header's count before they take its
    // objects.
    view.setContainer(four);
    view.setSize(fPoint(400, 100));
    draw();
    EXPECT_EQ(view.getHeaderColumnCount(), 2);
    testing::internal::CaptureStderr();
    for (double x = 0; x < 400; x += 7)
        view.containsPoint(fPoint(x, 5));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(context.depth, 0);
}

TEST_F(fVerticalListViewTest, AClickTogglesTheRowUnderThePointer) {
    listOf(10);
    view.setEnabled(true);
    draw();
    // A point 7 pixels below the row's top, thus in its middle: row 3 gives 2 + 45 + 7 = 54. This
    // holds only while the list is not scrolled.
    auto rowPoint = [](long row, double x = 10) { return fPoint(x, 2 + row * 15 + 7); };
    fDataContainer* container = view.getContainer();
    EXPECT_FALSE(view.mouseDown(1, rowPoint(3), 1));
    EXPECT_TRUE(container->getRow(3)->isHighlighted());
    view.mouseDown(1, rowPoint(3), 2);
    EXPECT_FALSE(container->getRow(3)->isHighlighted());
    view.mouseDown(1, rowPoint(3), 1);
    // Clicking another row adds to the selection and does not clear row 3, although the test has
    // not switched on multiple selection.
    view.mouseDown(1, rowPoint(1), 1);
    EXPECT_TRUE(container->getRow(3)->isHighlighted());
    EXPECT_TRUE(container->getRow(1)->isHighlighted());
    // Right of the last column: the row under the pointer there.
    view.mouseDown(1, rowPoint(2, 90), 1);
    EXPECT_TRUE(container->getRow(2)->isHighlighted());
    EXPECT_FALSE(view.mouseUp(1, rowPoint(2), 1));

    // Another button, a disabled view and a transparent one change nothing.
    view.mouseDown(2, rowPoint(0), 1);
    view.setEnabled(false);
    view.mouseDown(1, rowPoint(0), 1);
    view.setEnabled(true);
    view.setTransparent(true);
    view.mouseDown(1, rowPoint(0), 1);
    EXPECT_FALSE(container->getRow(0)->isHighlighted());
}

TEST_F(fVerticalListViewTest, HitTestingTakesBarsThenHeaderThenCells) {
    auto* container = containerOf(2);
    for (int row = 0; row < 10; row++)
        container->addRow(rowOf({new SizedCell(50), new SizedCell(50)}), -1, false);
    view.setContainer(container);
    view.setVerticalScrollBar(true);
    view.setSize(fPoint(200, 100));
    draw();
    fObject* cell = container->getRow(0)->getColumn(0);
    // The first pixel row of the content, the header off: the content branch.
    fPoint top(10, view.getContentRectangle().top);
    // An opaque view answers for its cells itself; only a transparent one passes the hit on to the
    // cell, as the next check shows.
    EXPECT_EQ(view.containsPoint(top), &view);
    view.setTransparent(true);
    EXPECT_EQ(view.containsPoint(top), cell);
    // Between the columns no cell answers: the view itself.
    EXPECT_EQ(view.containsPoint(fPoint(2 + 51, top.y)), &view);
    fPoint onBar = view.getVerticalBar()->getObjectFrame().getLeftTop() + fPoint(5, 40);
    EXPECT_EQ(view.containsPoint(onBar), view.getVerticalBar()->containsPoint(onBar));
    EXPECT_TRUE(view.findObject(view.getVerticalBar()));

    // The header: the resizers win over the buttons.
    view.enableHeader(true);
    view.setTransparent(false);
    draw();
    // containsPoint() writes its traces to stderr, and their text is checked below as well, so all
    // three hits have to fall within the capture.
    testing::internal::CaptureStderr();
    fObject* onButton = view.containsPoint(fPoint(20, 8));
    fObject* nearGap = view.containsPoint(fPoint(2 + 50 + 2, 8));
    // The second column starts at 2 + 52 = 54, so this point lies two pixels inside it, and still
    // the first column's resizer answers before the second button.
    fObject* onSecond = view.containsPoint(fPoint(2 + 52 + 2, 8));
    std::string traces = testing::internal::GetCapturedStderr();
    EXPECT_EQ(onButton, view.getHeaderButton(0));
    EXPECT_EQ(nearGap, view.getHeaderResizer(0));
    EXPECT_EQ(onSecond, view.getHeaderResizer(0));
    EXPECT_NE(traces.find("fVerticalListView::containsPoint() Look for object in the header, "
                          "column :0"),
              std::string::npos);
    EXPECT_NE(traces.find("fVerticalListView::containsPoint() Column: 1, ColumnCount: 2"),
              std::string::npos);
    // An opaque view finds its header objects only as itself.
    EXPECT_FALSE(view.findObject(view.getHeaderButton(0)));
    view.setTransparent(true);
    EXPECT_TRUE(view.findObject(view.getHeaderButton(0)));
}

TEST_F(fVerticalListViewTest, DrawingGoesOutlineHeaderBarsBackgroundCellsBands) {
    listOf(10);
    view.setVerticalScrollBar(true);
    view.setSize(fPoint(100, 64));
    view.layoutContainer();
    // Highlighted before drawing, so that the recorded calls hold exactly one band.
    view.getContainer()->highlightRow(view.getContainer()->getRow(1), true);
    BMessage value = valueMessage(5);
    view.messageReceived(1, &value);
    draw();
    std::vector<RecordingContext::Call> lines = context.callsOf("drawLine");
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0].front, fColor(96, 96, 96, 255));
    // The outline begins with the left edge, drawn upwards one pixel inside the frame of 100 × 64,
    // which leaves room for the border of 1.
    EXPECT_EQ(lines[0].from, fPoint(1, 62));
    EXPECT_EQ(lines[0].to, fPoint(1, 1));
    EXPECT_EQ(lines[2].front, fColor(255, 255, 255, 255));
    // One band, the second row's: inverted within the content.
    std::vector<RecordingContext::Call> bands = context.callsOf("invertRectangle");
    ASSERT_EQ(bands.size(), 1u);
    fRectangle content = view.getContentRectangle();
    EXPECT_EQ(bands[0].rectangle,
              fRectangle(content.left, 2 + 15 - 5, content.right, 2 + 30 - 5 - 1));
    // Below the header's line, which is there also without a header: the first content row
    // is not drawn into.
    EXPECT_EQ(bands[0].clip, fRectangle(2, 3, view.getVerticalBar()->getPosition().x - 1, 61));
    // Cells placed from the offset, only the visible ones.
    fObject* second = view.getContainer()->getRow(1)->getColumn(0);
    // The cell's top is its row's top less the offset, 2 + 15 - 5 = 12, the same value at which
    // the band starts.
    EXPECT_EQ(second->getPosition(), fPoint(2, 2 + 15 - 5));
    EXPECT_EQ(second->getSize(), fPoint(20, 15));
    EXPECT_EQ(view.getContainer()->getRow(9)->getColumn(0)->getWindow(), nullptr);
    EXPECT_EQ(context.depth, 0);

    // A row height of 0 draws no cell and no band.
    auto* flat = containerOf(1);
    flat->addRow(rowOf({new SizedCell(20, 0)}), -1, false);
    // The row is highlighted so that a missing band can only come from its height of 0.
    flat->highlightRow(flat->getRow(0), true);
    view.setContainer(flat);
    // The context collects calls over all draws; without clearing, the band of the first draw
    // would still be found.
    context.calls.clear();
    draw();
    EXPECT_TRUE(context.callsOf("invertRectangle").empty());
}

} // namespace
