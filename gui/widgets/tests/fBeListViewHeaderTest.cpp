// The list header's button and resizer: their limits in the header font, hit areas that give
// up or reach 3 pixels at each side, clicks and their 'fBUT', the resizer's cursor, drags of the
// button's image (started by a move or by holding, the bitmap freed once) and a stale hold tick.
#include <atomic>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "BApplication.h"
#include "BBitmap.h"
#include "InputDevices.h"
#include "PrintValues.h"
#include "RecordingContext.h"
#include "ScriptCall.h"
#include "ShownWindowTest.h"
#include "TestFace.h"
#include "fAlarm.h"
#include "fBeListViewHeaderButton.h"
#include "fBeListViewHeaderResizer.h"
#include "fFactory.h"
#include "fWidgetCodes.h"

namespace {

using gui_testing::callMethod;
using gui_testing::RecordingContext;
using gui_testing::ShownWindowTest;
using gui_testing::waitUntil;

// The code of the hold alarm's message, which the last test sends to the button by hand.
constexpr uint32 kHoldElapsed = 'Plop';

// Copies the cursor's bytes into an array, so that cursors compare by content rather than by
// address. The data must be at least kSize bytes long.
std::array<uint8, cursor_data::kSize> cursorOf(const unsigned char* data) {
    std::array<uint8, cursor_data::kSize> bytes;
    memcpy(bytes.data(), data, bytes.size());
    return bytes;
}

class fBeListViewHeaderTest : public gui_testing::ApplicationTest {
protected:
    fBeListViewHeaderTest() : ApplicationTest(SystemFonts::TestFace) {}
};

TEST_F(fBeListViewHeaderTest, LimitsFollowTheTextInTheHeaderFont) {
    // The test face at size 9: ascent 7.5, descent 2.25, leading 0.75, characters 4.5 wide
    // and "M" 6.75.
    fBeListViewHeaderButton button("Name");
    EXPECT_EQ(button.getFont()->getSize(), 9);
    // The text's 18 and one "M" of 6.75 make 24.75, which fits the expected width of 25.
    EXPECT_EQ(button.getMinimumSize(), fPoint(25, 15));
    EXPECT_EQ(button.getPreferredSize(), fPoint(25, 15));
    EXPECT_EQ(button.getMaximumSize(), fPoint(4000, 15));
    // Four characters of 4.5 give 18; ascent, descent and leading give 7.5 + 2.25 + 0.75 = 10.5.
    EXPECT_EQ(button.getLabelSize(), fPoint(18, 10.5));
    EXPECT_EQ(button.getBackgroundColor(), fColor(216, 216, 216, 255));
    EXPECT_EQ(button.getVerticalWeight(), 0);
    fBeListViewHeaderResizer resizer;
    // Minimum and maximum are equal, so a layout cannot change the resizer's size.
    EXPECT_EQ(resizer.getMinimumSize(), fPoint(1, 15));
    EXPECT_EQ(resizer.getMaximumSize(), fPoint(1, 15));
    EXPECT_EQ(resizer.getHorizontalWeight(), 0);

    // Without a font (a prototype's base part).
    fBeListViewHeaderButton bare{fClassInfo::fClassInfoDummy2()};
    // There is nothing to measure text with, so fixed limits of 10 by 10 are expected, and the
    // height may stretch to 4000 where the header font would hold it at 15.
    bare.recalculateSizeLimits();
    EXPECT_EQ(bare.getMinimumSize(), fPoint(10, 10));
    EXPECT_EQ(bare.getPreferredSize(), fPoint(10, 10));
    EXPECT_EQ(bare.getMaximumSize(), fPoint(4000, 4000));

    // The script argument is text, so this also covers its conversion to the number of the mode.
    EXPECT_TRUE(callMethod(button, "UnderScoreMode", {"2"}));
    EXPECT_EQ(button.getUnderScoreMode(), fBeListViewHeaderButton::DottedUnderline);
    EXPECT_TRUE(callMethod(button, "Text", {"Size"}));
    EXPECT_STREQ(button.getText(), "Size");
}

TEST_F(fBeListViewHeaderTest, TheFactoryMakesBothUnderTheLooksStyle) {
    for (const char* name : {"ListViewHeaderButton", "ListViewHeaderResizer"}) {
        fClassInfo* made = fFactory::getFactory()->createInstance(name);
        ASSERT_NE(made, nullptr) << name;
        // The type is asked for by name and must hold for the resizer too, which is a button by
        // descent.
        EXPECT_TRUE(made->isOfType("fButton"));
        delete made;
    }
}

TEST_F(fBeListViewHeaderTest, ButtonsGiveUpAndResizersReachThreePixelsAtEachSide) {
    fBeListViewHeaderButton button("Name");
    button.setPosition(fPoint(100, 0));
    button.setSize(fPoint(50, 15));
    fBeListViewHeaderResizer resizer;
    resizer.setPosition(fPoint(100, 0));
    resizer.setSize(fPoint(2, 15));
    struct Case {
        double x;
        bool inButton;
        bool inResizer;
    };
    // The button spans x 100 to 150 and is hit from 103 up to but not including 147. The resizer
    // spans 100 to 102 and is hit from 97 up to but not including 105. At 103 and 104 both answer.
    const Case cases[] = {{96, false, false}, {97, false, true},  {102, false, true},
                          {103, true, true},  {104, true, true},  {105, true, false},
                          {146, true, false}, {147, false, false}};
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.x);
        // containsPoint returns the object that was hit or null, so a hit is a result equal to the
        // widget's own address.
        EXPECT_EQ(button.containsPoint(fPoint(entry.x, 5)) == &button, entry.inButton);
        EXPECT_EQ(resizer.containsPoint(fPoint(entry.x, 5)) == &resizer, entry.inResizer);
    }
    // The extra reach is sideways only: with a height of 15 from y 0, the point at y 15 is already
    // outside.
    EXPECT_EQ(resizer.containsPoint(fPoint(100, 15)), nullptr);
}

TEST_F(fBeListViewHeaderTest, PressesFollowThePrimaryButtonOfAnEnabledButton) {
    fBeListViewHeaderButton button("Name");
    button.setEnabled(true);
    button.setSize(fPoint(50, 15));
    // A press does two things that the release has to undo: it stores the press point and starts
    // the alarm that turns holding into a drag.
    EXPECT_TRUE(button.mouseDown(1, fPoint(20, 5), 1));
    EXPECT_EQ(button.getPressPoint(), fPoint(20, 5));
    EXPECT_TRUE(button.getAlarm()->getRunning());
    button.mouseUp(1, fPoint(20, 5), 1);
    EXPECT_FALSE(button.getAlarm()->getRunning());
    EXPECT_EQ(button.getPressPoint(), fPoint::Origin);
    EXPECT_FALSE(button.getDragStarted());
    // Other buttons and disabled ones ignore presses; keys and the focus are never taken.
    EXPECT_FALSE(button.mouseDown(2, fPoint(20, 5), 1));
    EXPECT_FALSE(button.keyDown(" ", 1));
    EXPECT_FALSE(button.keyUp(" ", 1));
    EXPECT_FALSE(button.setFocus(true));
    // Disabled after the earlier press was released, so the alarm is known to be stopped and the
    // last check shows that the refused press did not start it.
    button.setEnabled(false);
    EXPECT_FALSE(button.mouseDown(1, fPoint(20, 5), 1));
    EXPECT_FALSE(button.mouseUp(1, fPoint(20, 5), 1));
    EXPECT_FALSE(button.getAlarm()->getRunning());
}

TEST_F(fBeListViewHeaderTest, TheResizerShowsItsCursorWhileThePointerIsOverIt) {
    fBeListViewHeaderResizer resizer;
    resizer.setPosition(fPoint(100, 0));
    resizer.setSize(fPoint(2, 15));
    // Disabled, its cursor still changes.
    resizer.setEnabled(false);
    resizer.mouseEntered(fPoint(101, 5));
    EXPECT_EQ(application->currentCursor(), cursorOf(ColumnResizeCursor));
    // The press is refused while the cursor stays changed, so the exit that follows is not a held
    // one and restores the hand at once.
    EXPECT_FALSE(resizer.mouseDown(1, fPoint(101, 5), 1));
    resizer.mouseExited(fPoint(120, 5));
    EXPECT_EQ(application->currentCursor(), cursorOf(B_HAND_CURSOR));

    resizer.setEnabled(true);
    resizer.mouseEntered(fPoint(101, 5));
    EXPECT_TRUE(resizer.mouseDown(1, fPoint(101, 5), 1));
    // Held: leaving keeps the cursor until the release away from it.
    resizer.mouseExited(fPoint(120, 5));
    EXPECT_EQ(application->currentCursor(), cursorOf(ColumnResizeCursor));
    // At x 120 the release is outside the resizer's reach and returns false, yet it must still end
    // the press and restore the cursor.
    EXPECT_FALSE(resizer.mouseUp(1, fPoint(120, 5), 1));
    EXPECT_EQ(application->currentCursor(), cursorOf(B_HAND_CURSOR));
}

TEST_F(fBeListViewHeaderTest, AMoveWhilePressedDragsTheButtonsImageOnce) {
    fBeListViewHeaderButton button("Name");
    RecordingContext context;
    button.setDrawingContext(&context);
    button.setEnabled(true);
    button.setPosition(fPoint(40, 10));
    button.setSize(fPoint(50, 15));
    button.mouseMoved(fPoint(60, 15)); // not pressed: nothing
    ASSERT_TRUE(button.mouseDown(1, fPoint(60, 15), 1));
    // The first move after the press starts the drag; the second is there to show that a running
    // drag is not started again.
    button.mouseMoved(fPoint(61, 15));
    button.mouseMoved(fPoint(62, 15));
    EXPECT_TRUE(button.getDragStarted());

    std::vector<RecordingContext::Call> drags = context.callsOf("dragMessage");
    ASSERT_EQ(drags.size(), 1u);
    // The drag offset is the press point relative to the button: (60 − 40, 15 − 10) = (20, 5).
    EXPECT_EQ(drags[0].from, fPoint(20, 5));
    // The drag took the bitmap, which the image let go of: freed once, with the context.
    ASSERT_EQ(context.draggedBitmaps.size(), 1u);
    const BBitmap& bitmap = *context.draggedBitmaps[0];
    // Bounds name the last pixel, not the size, so 50 by 15 becomes 49 and 14.
    EXPECT_EQ(BRect(bitmap.Bounds()), BRect(0, 0, 49, 14));
    // Translucent: the background in the middle of the text's left margin, the light edge.
    auto pixel = [&](int x, int y) {
        // Rows are BytesPerRow apart, which may exceed the width times 4, and each pixel takes
        // four bytes, with the alpha at index 3.
        return static_cast<const uint8*>(bitmap.Bits()) + y * bitmap.BytesPerRow() + x * 4;
    };
    // The text starts at x 1 + 6.75 / 2 = 4.375, so a pixel at x 2 shows plain background: grey
    // 216 at an alpha of 160.
    EXPECT_EQ(pixel(2, 12)[3], 160);
    EXPECT_EQ(pixel(2, 12)[0], 216);
    EXPECT_GT(pixel(0, 5)[3], 160);
    EXPECT_GT(pixel(0, 5)[0], 216);

    EXPECT_TRUE(button.mouseUp(1, fPoint(62, 15), 1));
    EXPECT_FALSE(button.getDragStarted());
    // The context is declared after the button and so destroyed before it; the button has to let
    // go of it first.
    button.setDrawingContext(nullptr);
}

TEST_F(fBeListViewHeaderTest, TheButtonDrawsItsBevelAndDarkensWhilePressed) {
    fBeListViewHeaderButton button("Name");
    RecordingContext context;
    button.setDrawingContext(&context);
    button.setEnabled(true);
    button.setSize(fPoint(50, 15));
    button.setUnderScoreMode(fBeListViewHeaderButton::SolidUnderline);
    button.drawObject(fRegion(button.getObjectFrame()), false);
    std::vector<RecordingContext::Call> fills = context.callsOf("fillRectangle");
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].back, fColor(216, 216, 216, 255));
    std::vector<RecordingContext::Call> lines = context.callsOf("drawLine");
    // The checks go by position, so the order of drawing matters: the light edge is looked for at
    // 0, the shadow at 2 and the underline at 4.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].front, fColor(255, 255, 255, 255));
    EXPECT_EQ(lines[2].front, fColor(150, 150, 150, 255));
    // The underline: from the text point (1 + 6.75 / 2, 7.5 + 2) shifted by (−1, descent − 1).
    EXPECT_EQ(lines[4].from, fPoint(1 + 3.375 - 1, 9.5 + 1.25));
    // The underline is as long as the label's 18: it runs from x 3.375 to 21.375 at y 10.75.
    EXPECT_EQ(lines[4].to, fPoint(1 + 3.375 + 18 - 1, 9.5 + 1.25));
    std::vector<RecordingContext::Call> texts = context.callsOf("drawText");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "Name");
    EXPECT_EQ(texts[0].fontSize, 9);

    // Clears the first drawing's calls, so that what is found below comes from the redraw made by
    // mouseDown itself.
    context.calls.clear();
    button.mouseDown(1, fPoint(20, 5), 1);
    EXPECT_EQ(context.callsOf("fillRectangle").back().back, fColor(176, 176, 176, 255));
    EXPECT_EQ(context.callsOf("drawLine").front().front, fColor(64, 64, 64, 255));
    button.mouseUp(1, fPoint(20, 5), 1);
    button.setDrawingContext(nullptr);
}

// Tests that need a shown window, where input and alarm messages take their real path. State that
// the window's thread may change is read under its lock.
class fBeListViewHeaderWindowTest : public ShownWindowTest {};

TEST_F(fBeListViewHeaderWindowTest, AClickRaisesButtonPressedOnlyWhenReleasedInside) {
    auto* button = new fBeListViewHeaderButton("Name");
    show(button);
    // The filter has to be in place before the click, or the event would pass uncounted.
    gui_testing::CapturingFilter* pressed = captureRoutes(*button, fEvents::ButtonPressed);
    click(*button);
    // Lets the window finish handling the click before the events are counted.
    settle();
    EXPECT_EQ(pressed->count(), 1u);
    EXPECT_FALSE(button->getDragStarted());
    // Within 3 pixels of its side the release raises nothing.
    fRectangle frame = button->getObjectFrame();
    // One pixel inside the right edge is still within the button's frame but not in its hit area,
    // so the count stays at 1 from the click before.
    press(fPoint(frame.right - 1, 5));
    release(fPoint(frame.right - 1, 5));
    settle();
    EXPECT_EQ(pressed->count(), 1u);
}

TEST_F(fBeListViewHeaderWindowTest, AResizerClickedRaisesButtonPressed) {
    auto* resizer = new fBeListViewHeaderResizer();
    show(resizer);
    gui_testing::CapturingFilter* pressed = captureRoutes(*resizer, fEvents::ButtonPressed);
    click(*resizer);
    settle();
    EXPECT_EQ(pressed->count(), 1u);
}

TEST_F(fBeListViewHeaderWindowTest, HoldingStillStartsTheDragWhenTheAlarmFires) {
    auto* button = new fBeListViewHeaderButton("Name");
    button->setName("header");
    show(button);
    fPoint middle = centre(*button);
    press(middle);
    // The pointer does not move, so the alarm alone can start the drag. The state is polled, each
    // time under the window's lock, because the drag starts at a moment the test does not control.
    EXPECT_TRUE(waitUntil([&] {
        bool started = false;
        locked([&] { started = button->getDragStarted(); });
        return started;
    }));
    // Asks the input devices as well, so the drag has really begun and is not just flagged in the
    // button.
    EXPECT_TRUE(input_devices::dragInProgress());
    release(middle);
    settle();
    locked([&] {
        EXPECT_FALSE(button->getDragStarted());
        EXPECT_FALSE(button->getAlarm()->getRunning());
    });
}

TEST_F(fBeListViewHeaderWindowTest, AHoldTickAfterTheReleaseDoesNothing) {
    auto* button = new fBeListViewHeaderButton("Name");
    button->setName("header");
    show(button);
    // A very long alarm time keeps the real alarm from firing during the test, so the tick sent by
    // hand is the one being tested.
    locked([&] { button->setAlarmTime(10000000); });
    click(*button);
    settle();
    // Reaches the button by the name set above, at a time when no press is held, as a tick already
    // under way at the release would.
    sendAction("header", kHoldElapsed);
    locked([&] { EXPECT_FALSE(button->getDragStarted()); });
    EXPECT_FALSE(input_devices::dragInProgress());
}

} // namespace
