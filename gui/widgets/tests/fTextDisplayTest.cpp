// The text display: lines in the order added, empty lines, clearing, the script methods it
// keeps and refuses, a refused row; and in a shown window its outline, the exact inversion of a
// highlighted line, nothing drawn outside its content, and scrolling through its bar's route.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BMessage.h"
#include "PrintValues.h"
#include "ScriptCall.h"
#include "ShownWindowTest.h"
#include "TestFace.h"
#include "fBaseContainer.h"
#include "fBaseRow.h"
#include "fFactory.h"
#include "fScrollBar.h"
#include "fString.h"
#include "fTextDisplay.h"
#include "fVerticalGroup.h"

namespace {

using gui_testing::callMethod;
using gui_testing::kTestFaceLineHeight;
using gui_testing::ShownWindowTest;

// A container that refuses every row.
class RefusingContainer : public fBaseContainer {
public:
    // Returning false without keeping the row sends addLine() down its error path, where the row
    // is still its own to delete.
    bool addRow(fRow*, long, bool) override { return false; }
};

// The cast is unchecked: it holds for rows made by addLine(), whose column 0 is an fString. The
// index must be below the row count.
const char* lineText(const fTextDisplay& display, long index) {
    return static_cast<fString*>(display.getContainer()->getRow(index)->getColumn(0))->getText();
}

class fTextDisplayTest : public gui_testing::ApplicationTest {
protected:
    // Row heights are compared with exact numbers below, so the font must be the one with known
    // metrics.
    fTextDisplayTest() : ApplicationTest(SystemFonts::TestFace) {}
};

TEST_F(fTextDisplayTest, LinesKeepTheirOrderAndTheWidestSetsTheColumn) {
    fTextDisplay display;
    EXPECT_TRUE(display.getHorizontalScrollBar());
    EXPECT_TRUE(display.getVerticalScrollBar());
    EXPECT_EQ(display.getContainer()->getColumnCount(), 1);
    EXPECT_TRUE(callMethod(display, "Line", {"short"}));
    EXPECT_TRUE(callMethod(display, "Line", {"a much longer line"}));
    // A null text adds no row, unlike the empty text further down: the count stays at 2.
    display.addLine(nullptr);
    ASSERT_EQ(display.getContainer()->getRowCount(), 2);
    EXPECT_STREQ(lineText(display, 0), "short");
    EXPECT_STREQ(lineText(display, 1), "a much longer line");
    fObject* longer = display.getContainer()->getRow(1)->getColumn(0);
    // At least as wide, not equal: the column may be wider than its longest line, but must never
    // cut it.
    EXPECT_GE(display.getContainer()->getColumnInfo(0)->getColumnWidth(),
              longer->getMinimumSize().x);
    // Adding does not scroll.
    EXPECT_EQ(display.getVerticalOffset(), 0);

    // An empty line takes a row of a string's height.
    fTextDisplay empty;
    EXPECT_TRUE(callMethod(empty, "Line", {""}));
    EXPECT_EQ(empty.getContainer()->getRowCount(), 1);
    // The height of a row doesn't depend on its text, so an empty line is as high as a filled one.
    EXPECT_EQ(empty.getRowHeight(), display.getRowHeight());
    // The line height, 1 because the text box counts its last pixel, and a border of 1 above and
    // below, which makes the 2.
    EXPECT_EQ(empty.getRowHeight(), kTestFaceLineHeight + 1 + 2);
}

TEST_F(fTextDisplayTest, MakeEmptyRemovesEveryLine) {
    fTextDisplay display;
    // Clearing must work on a display that never had a line, and again below on one that was just
    // cleared.
    display.makeEmpty();
    EXPECT_EQ(display.getContainer()->getRowCount(), 0);
    for (int line = 0; line < 5; line++)
        display.addLine("line");
    display.makeEmpty();
    EXPECT_EQ(display.getContainer()->getRowCount(), 0);
    // With no rows left there is no height to take over from the old ones, so the row height and
    // the total both fall back to 0.
    EXPECT_EQ(display.getRowHeight(), 0);
    EXPECT_EQ(display.getTotalHeight(), 0);
    display.makeEmpty();
    display.addLine("again");
    EXPECT_STREQ(lineText(display, 0), "again");
}

TEST_F(fTextDisplayTest, OnlyTheObjectsScriptMethodsRemain) {
    // Built by name through the factory. The cast to fTextDisplay further down relies on this name
    // making exactly that class.
    std::unique_ptr<fClassInfo> made(fFactory::getFactory()->createInstance("TextDisplay"));
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(callMethod(*made, "Line", {"from a description"}));
    EXPECT_EQ(static_cast<fTextDisplay*>(made.get())->getContainer()->getRowCount(), 1);
    fTextDisplay display;
    // A refused method must also leave the state alone, which the last check of this test
    // confirms.
    EXPECT_FALSE(callMethod(display, "Transparent", {"true"}));
    // Refused: the objects stay the caller's.
    auto container = std::make_unique<fBaseContainer>();
    // Both objects stay in unique pointers: had the display taken one over in spite of its
    // refusal, it would be deleted twice.
    auto child = std::make_unique<fString>("child");
    EXPECT_FALSE(callMethod(display, "Container", {}, container.get()));
    EXPECT_FALSE(callMethod(display, "Child", {}, child.get()));
    // Name is still answered, so refusing some methods doesn't block the ones every object has.
    EXPECT_TRUE(callMethod(display, "Name", {"log"}));
    EXPECT_STREQ(display.getName(), "log");
    EXPECT_FALSE(display.getTransparent());
}

TEST_F(fTextDisplayTest, ARefusedLineIsReportedAndDeleted) {
    fTextDisplay display;
    display.setContainer(new RefusingContainer());
    // The capture spans just the one addLine() call, so the message can't come from the setup.
    testing::internal::CaptureStderr();
    display.addLine("lost");
    std::string errors = testing::internal::GetCapturedStderr();
    // Searched for rather than compared whole, so other output on the stream doesn't fail the
    // test.
    EXPECT_NE(errors.find("fTextDisplay::addLine() Error adding row to container.\n"),
              std::string::npos);
    EXPECT_EQ(display.getContainer()->getRowCount(), 0);
}

class fTextDisplayWindowTest : public ShownWindowTest {
protected:
    // A display of 20 lines, 200 × 150 in the window.
    fTextDisplay* showDisplay() {
        // 20 lines are far more than 150 pixels can show, which gives the vertical bar a range to
        // scroll.
        auto* display = new fTextDisplay();
        display->setName("log");
        for (int line = 0; line < 20; line++)
            display->addLine(("line " + std::to_string(line)).c_str());
        show(display);
        // The window's size is one less than its number of pixels, so (199, 149) gives 200 × 150.
        // Settling afterwards lets the new layout and its drawing finish before a test reads
        // pixels.
        window->getWindow()->ResizeTo(199, 149);
        settle();
        return display;
    }
};

TEST_F(fTextDisplayWindowTest, TheOutlineIsSunken) {
    fTextDisplay* display = showDisplay();
    fRectangle frame = display->getObjectFrame();
    // The object's frame includes a border of one pixel, and the outline starts inside it.
    frame.insetBy(1, 1);
    // Sunken means dark at the left and top, white at the right and bottom. The probes sit at 50,
    // away from the corners where the two colours meet.
    EXPECT_TRUE(pixelIs(frame.left, 50, fColor(96, 96, 96, 255)));
    EXPECT_TRUE(pixelIs(50, frame.top, fColor(96, 96, 96, 255)));
    EXPECT_TRUE(pixelIs(frame.right, 50, fColor::White));
    EXPECT_TRUE(pixelIs(50, frame.bottom, fColor::White));
    snapshot("display");
}

TEST_F(fTextDisplayWindowTest, AHighlightedLineIsInvertedExactlyWithinTheContent) {
    fTextDisplay* display = showDisplay();
    fRectangle frame = display->getObjectFrame();
    // The picture before the change, row by row from (0, 0). The comparison below has to walk the
    // pixels in the same order.
    std::vector<rgb_color> before;
    for (int32 y = 0; y <= frame.bottom; y++)
        for (int32 x = 0; x <= frame.right; x++)
            before.push_back(pixel(x, y));
    fRectangle band;
    locked([&] {
        band = display->getRowFrame(2);
        display->getContainer()->highlightRow(display->getContainer()->getRow(2), true);
    });
    settle();
    fRectangle content = display->getContentRectangle();
    // Runs along with x, so it names the same pixel as the push order above; with any other loop
    // order the test would compare different places.
    size_t index = 0;
    for (int32 y = 0; y <= frame.bottom; y++) {
        for (int32 x = 0; x <= frame.right; x++, index++) {
            rgb_color was = before[index];
            rgb_color now = pixel(x, y);
            // The band gives the rows and the content rectangle gives the columns, edges included.
            // The outline and the bars lie outside and must not change.
            bool inside =
                x >= content.left && x <= content.right && y >= band.top && y <= band.bottom;
            // Each channel is taken from 255: a grey of 216 becomes 39, white becomes black.
            // Outside the band the old pixel is expected again.
            rgb_color expected = inside ? rgb_color{static_cast<uint8>(255 - was.red),
                                                    static_cast<uint8>(255 - was.green),
                                                    static_cast<uint8>(255 - was.blue), 255}
                                        : was;
            // An assertion, so the first wrong pixel ends the test instead of thousands being
            // reported. Alpha isn't compared.
            ASSERT_TRUE(now.red == expected.red && now.green == expected.green &&
                        now.blue == expected.blue)
                << "(" << x << ", " << y << ")";
        }
    }
}

TEST_F(fTextDisplayWindowTest, TheVerticalBarScrollsThroughItsRoute) {
    fTextDisplay* display = showDisplay();
    fScrollBar* bar = display->getVerticalBar();
    // The knob is moved on the bar and the offset read from the display, so the value has to
    // travel from one to the other; settling gives it the time.
    locked([&] { bar->setKnobPosition(40); });
    settle();
    double offset = 0;
    locked([&] { offset = display->getVerticalOffset(); });
    EXPECT_EQ(offset, 40);
    locked([&] { display->getHorizontalBar()->setKnobPosition(7); });
    settle();
    locked([&] { offset = display->getHorizontalOffset(); });
    // The lines are short, so the horizontal range may end before 7. The bar then holds its knob
    // lower, and the offset has to follow the knob rather than the number asked for.
    EXPECT_EQ(offset, std::min(7.0, display->getHorizontalBar()->getKnobPosition()));
}

TEST_F(fTextDisplayWindowTest, ADisplayTakenOutOfItsWindowLeavesNoCellInIt) {
    // The group stays in the window, so the display can be taken out while the window is still
    // open.
    auto* group = new fVerticalGroup();
    auto* display = new fTextDisplay();
    for (int line = 0; line < 5; line++)
        display->addLine("line");
    group->addObject(display);
    show(group);
    fObject* cell = nullptr;
    locked([&] { cell = display->getContainer()->getRow(0)->getColumn(0); });
    EXPECT_EQ(cell->getWindow(), window);
    locked([&] {
        // The removal must reach down through container and row to the cell, or the cell would
        // keep pointers to a window and a context it no longer belongs to.
        group->removeObject(display);
        EXPECT_EQ(cell->getWindow(), nullptr);
        EXPECT_EQ(cell->getDrawingContext(), nullptr);
    });
    // Once removed, the display is no longer the group's to delete, so the test does it.
    delete display;
}

} // namespace
