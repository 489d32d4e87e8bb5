// The button bases in a shown window, driven through the real input path (the pointer the
// application's mouse thread samples, key messages posted to the window): clicks and their
// 'fBUT', what a disabled button passes on, held keys, the cycle button's steps, and the
// bitmap button's limits, images and their ownership.
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BBitmap.h"
#include "BWindow.h"
#include "InterfaceDefs.h"
#include "PrintValues.h"
#include "ShownWindowTest.h"
#include "WindowSupport.h"
#include "fBitmapButton.h"
#include "fCycleButton.h"
#include "fDrawingContext.h"
#include "fEventCodes.h"
#include "fHorizontalGroup.h"
#include "fImage.h"
#include "fVornLED.h"
#include "fWidgetCodes.h"

namespace {

using gui_testing::CapturingFilter;
using gui_testing::ShownWindowTest;

// The tests read a button's state back from the surface as a pixel colour, so the colours of two
// states must differ or a missed redraw would go unnoticed.
constexpr fColor kIdle{40, 120, 40, 255};
constexpr fColor kPressed{200, 40, 40, 255};
// The cycle button's colour for each of its texts while it is not pressed.
constexpr fColor kShown[] = {{20, 20, 160, 255}, {20, 160, 160, 255}, {160, 160, 20, 255}};
constexpr fPoint kButtonSize{30, 20};

// With the three limits equal, the button's limits offer no other size, and the tests can rely on
// 30 × 20 whatever the text or font would ask for.
void fixSize(fObject& object, fPoint size) {
    object.setMinimumSize(size);
    object.setPreferredSize(size);
    object.setMaximumSize(size);
}

// Fills its frame in one colour per state and counts its redraws.
class PaintedButton : public fButton {
public:
    // The size is fixed here and again in recalculateSizeLimits(), so a later recalculation puts
    // back the same limits instead of the base class's own.
    PaintedButton() : fButton("OK") { fixSize(*this, kButtonSize); }
    VORN_CLASS_INFO(PaintedButton, fButton)

    void recalculateSizeLimits() override { fixSize(*this, kButtonSize); }
    void drawObject(const fRegion& region, bool remember) override {
        // When preDrawObject() refuses, nothing is filled or counted and postDrawObject() is not
        // called, so redraws counts just the passes that really painted.
        if (!preDrawObject(region, remember))
            return;
        getDrawingContext()->setFrontColor(pressed ? kPressed : kIdle);
        getDrawingContext()->fillRectangle(getObjectFrame(), fDrawingContext::FrontPattern);
        // Counted after the fill, so a test that sees the number rise knows that the fill call has
        // been made.
        redraws++;
        postDrawObject();
    }

    // Atomic because the tests read it without the window's lock while drawObject() may be adding
    // to it on another thread.
    std::atomic<int> redraws{0};
};

// Fills its frame with the colour of the text it shows, or kPressed, and notes what each
// redraw showed ("A", "pressed A").
class PaintedCycleButton : public fCycleButton {
public:
    // No text is given here: count starts at 0, and each test adds the texts it needs.
    PaintedCycleButton() { fixSize(*this, kButtonSize); }
    VORN_CLASS_INFO(PaintedCycleButton, fCycleButton)

    void recalculateSizeLimits() override { fixSize(*this, kButtonSize); }
    void drawObject(const fRegion& region, bool remember) override {
        if (!preDrawObject(region, remember))
            return;
        // The remainder keeps the lookup inside the three colours of kShown. With three texts each
        // index has a colour of its own, so the colour tells which text is on show.
        getDrawingContext()->setFrontColor(pressed ? kPressed : kShown[index % 3]);
        getDrawingContext()->fillRectangle(getObjectFrame(), fDrawingContext::FrontPattern);
        // With no texts added getText() may give null, which a std::string must not be built from;
        // the entry then reads "-".
        const char* text = getText(index);
        std::string entry = std::string(pressed ? "pressed " : "") + (text != nullptr ? text : "-");
        {
            // The entry is built before the lock is taken, so the mutex is held just for the push
            // and not during the drawing.
            std::lock_guard<std::mutex> lock(mutex);
            shown.push_back(entry);
        }
        postDrawObject();
    }
    // Hands over the entries noted since the last call and leaves the list empty, so a test can
    // compare exactly the redraws of one click.
    std::vector<std::string> takeShown() {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::string> taken;
        // Swapping with an empty vector takes and clears the list in one step under the lock, so
        // no entry is lost between the two.
        taken.swap(shown);
        return taken;
    }
    // What the look does: write a width of each text.
    void writeWidths() {
        // Writes 5.0, 6.0 and so on, values that are not zero, so that a reset by addText() can be
        // seen. It stops at count, the number of texts added.
        for (long position = 0; position < count; position++)
            textWidths[static_cast<size_t>(position)] = 5.0 + static_cast<double>(position);
    }

private:
    std::mutex mutex;
    std::vector<std::string> shown; // guarded by mutex
};

// A row that takes the presses and keys its children leave, counting them.
class CountingRow : public fHorizontalGroup {
public:
    VORN_CLASS_INFO(CountingRow, fHorizontalGroup)
    bool mouseDown(long, const fPoint&, long) override {
        // Returning true marks the press as handled. A count of 0 therefore means that the child
        // kept the press for itself.
        presses++;
        return true;
    }
    bool keyDown(const char*, long) override {
        keys++;
        return true;
    }
    // Both counters are atomic because the tests load them without taking the window's lock.
    std::atomic<int> presses{0};
    std::atomic<int> keys{0};
};

// An image of one colour that notes its deletion.
class WatchedImage : public fImage {
public:
    // A BRect includes its right and bottom edge, hence the - 1: a size of 16 × 12 gives BRect(0,
    // 0, 15, 11), which is 16 pixels by 12.
    WatchedImage(fPoint size, fColor color, bool* deleted) : deleted(deleted) {
        auto* bitmap = new BBitmap(
            BRect(0, 0, static_cast<float>(size.x - 1), static_cast<float>(size.y - 1)), B_RGB32);
        std::vector<unsigned char> pixels;
        // SetBits() with B_RGB32 takes three bytes a pixel in the order red, green, blue, without
        // alpha or row padding. An image of 16 × 12 therefore needs 192 × 3 = 576 bytes.
        for (int count = 0; count < static_cast<int>(size.x * size.y); count++)
            pixels.insert(pixels.end(), {color.red, color.green, color.blue});
        bitmap->SetBits(pixels.data(), static_cast<int32>(pixels.size()), 0, B_RGB32);
        setBitmap(bitmap);
    }
    ~WatchedImage() override {
        // The flag is optional: tests that do not follow the image's lifetime pass null.
        if (deleted != nullptr)
            *deleted = true;
    }

private:
    // Not owned. The bool must outlive the image, since the destructor writes to it.
    bool* deleted;
};

class fButtonTest : public ShownWindowTest {
protected:
    // The row of children, shown, with the window active.
    CountingRow* showRow(std::initializer_list<fObject*> children) {
        // The row has to be filled before show(), so that the children are already in place when
        // the window is laid out and drawn.
        auto* row = new CountingRow;
        for (fObject* child : children)
            row->addObject(child);
        show(row);
        waitUntilActive();
        return row;
    }

    // The colour of an object's centre pixel is color.
    bool shows(const fObject& object, fColor color) const {
        // One pixel is enough to tell the state, because the painted buttons fill their whole
        // frame in a single colour. The coordinates are cut to whole pixels.
        fPoint middle = centre(object);
        return pixelIs(static_cast<int32>(middle.x), static_cast<int32>(middle.y), color);
    }
};

// Follows one button through press, leave, return and release, checking the colour after each step
// and the number of events after each release. The lamp next to it serves as a place outside the
// button to drag to.
TEST_F(fButtonTest, ClickReleasedOverTheButtonRaisesOneEvent) {
    auto* button = new PaintedButton;
    auto* beside = new fVornLED(fLED::Red);
    beside->setWeights(0);
    showRow({button, beside});
    CapturingFilter* raised = nullptr;
    // The filter is attached under the window's lock and before any input, so the first click is
    // already counted.
    locked([&] { raised = captureRoutes(*button, fEvents::ButtonPressed); });
    EXPECT_TRUE(shows(*button, kIdle));

    // Press, leave, return, release inside.
    press(centre(*button));
    EXPECT_TRUE(shows(*button, kPressed));
    dragTo(centre(*beside));
    EXPECT_TRUE(shows(*button, kIdle));
    // Leaving the button changes its look but does not end the tracking; that is why coming back
    // with the mouse button still down shows it pressed again.
    locked([&] { EXPECT_TRUE(button->getTracking()); });
    dragTo(centre(*button));
    EXPECT_TRUE(shows(*button, kPressed));
    release(centre(*button));
    EXPECT_TRUE(shows(*button, kIdle));
    // The button was shown pressed twice, on the press and on the return, yet there is one event:
    // it belongs to the release, not to the pressed look.
    EXPECT_EQ(raised->count(), 1u);

    // Released outside: nothing.
    press(centre(*button));
    dragTo(centre(*beside));
    release(centre(*beside));
    // A release outside must end the tracking as well, or a later pointer move over the button
    // would be taken as part of the old press.
    locked([&] { EXPECT_FALSE(button->getTracking()); });
    EXPECT_TRUE(shows(*button, kIdle));
    // Still the one event from the first round.
    EXPECT_EQ(raised->count(), 1u);

    // The secondary button does not press it.
    press(centre(*button), B_SECONDARY_MOUSE_BUTTON);
    EXPECT_TRUE(shows(*button, kIdle));
    release(centre(*button));
    EXPECT_EQ(raised->count(), 1u);
    snapshot("idle");
}

// Runs similar input through an enabled and then a disabled button and compares what reaches the
// row. Enabled, the button keeps the press and leaves other keys; disabled, it is the reverse.
TEST_F(fButtonTest, DisabledButtonPassesPressesOnAndSwallowsKeys) {
    auto* button = new PaintedButton;
    CountingRow* row = showRow({button});
    focus(button);
    // Checked first because the key counts below mean something just when the keys really go to
    // this button.
    locked([&] { EXPECT_EQ(window->getFocusObject(), button); });
    CapturingFilter* raised = nullptr;
    locked([&] { raised = captureRoutes(*button, fEvents::ButtonPressed); });

    // Enabled: the press is the button's, a key other than Enter or Space, or one of two
    // bytes, goes on to the row.
    click(*button);
    pressKey("a");
    // One character of two bytes in UTF-8. It arrives as a single key, so together with "a" the
    // row counts 2.
    pressKey("\xc3\xa9");
    EXPECT_EQ(row->presses.load(), 0);
    EXPECT_EQ(row->keys.load(), 2);
    EXPECT_EQ(raised->count(), 1u);

    locked([&] { button->setEnabled(false); });
    // Read after setEnabled() has returned, so that a redraw made by the disabling itself is not
    // held against the input that follows.
    int redraws = button->redraws.load();
    click(*button);
    pressKey("a");
    pressKey(" ");
    pressKey("\n");
    // The click now reaches the row, from 0 to 1, while the three keys stop at the button and
    // leave the row's count at 2.
    EXPECT_EQ(row->presses.load(), 1);
    EXPECT_EQ(row->keys.load(), 2);
    // A disabled button neither redraws for a click or a trigger key nor raises its event.
    EXPECT_EQ(button->redraws.load(), redraws);
    EXPECT_EQ(raised->count(), 1u);
}

// Enter and Space must behave alike, so the same steps run for each with a new button and window.
TEST_F(fButtonTest, HeldKeyPressesOnceAndTriggersOnRelease) {
    for (const char* trigger : {"\n", " "}) {
        SCOPED_TRACE(trigger[0] == '\n' ? "Enter" : "Space");
        auto* button = new PaintedButton;
        showRow({button});
        focus(button);
        CapturingFilter* raised = nullptr;
        locked([&] { raised = captureRoutes(*button, fEvents::ButtonPressed); });
        int redraws = button->redraws.load();
        // Four key-downs with no key-up between them, as a held key sends them. Just the first may
        // change the button, hence one redraw and no event yet.
        for (int repeat = 0; repeat < 4; repeat++)
            key(B_KEY_DOWN, trigger);
        EXPECT_EQ(button->redraws.load(), redraws + 1);
        EXPECT_TRUE(shows(*button, kPressed));
        EXPECT_EQ(raised->count(), 0u);
        key(B_KEY_UP, trigger);
        // The second redraw is the return to the idle look; the event comes with the release of
        // the key.
        EXPECT_EQ(button->redraws.load(), redraws + 2);
        EXPECT_TRUE(shows(*button, kIdle));
        EXPECT_EQ(raised->count(), 1u);
        // The next turn shows a row of its own, so the window of this turn is closed first.
        gui_testing::closeWindow(window);
    }
}

// Three clicks take three texts once round. Each click must give exactly two redraws: pressed with
// the old text, then released with the new one.
TEST_F(fButtonTest, CycleButtonStepsThroughItsTextsOnePerClick) {
    auto* button = new PaintedCycleButton;
    for (const char* text : {"A", "B", "C"})
        button->addText(text);
    showRow({button});
    CapturingFilter* raised = nullptr;
    locked([&] { raised = captureRoutes(*button, fEvents::ButtonPressed); });
    EXPECT_TRUE(shows(*button, kShown[0]));
    // Throws away the entries from the first drawing, so that the list after the first click holds
    // that click's redraws alone.
    button->takeShown();

    // Entry n - 1 is the text shown after click n; the third click wraps round to "A".
    const char* after[] = {"B", "C", "A"};
    for (size_t clickCount = 1; clickCount <= 3; clickCount++) {
        SCOPED_TRACE(clickCount);
        click(*button);
        // The text before a click is the one the previous click led to. For click 2 that is
        // after[0], "B"; click 1 has no predecessor and starts from "A".
        const char* previous = clickCount == 1 ? "A" : after[clickCount - 2];
        // The redraw that ends the press already shows the next text.
        EXPECT_EQ(button->takeShown(), (std::vector<std::string>{std::string("pressed ") + previous,
                                                                 after[clickCount - 1]}));
        // After click 1 this is kShown[1]; after click 3 it is kShown[0] again, since 3 % 3 = 0.
        EXPECT_TRUE(shows(*button, kShown[clickCount % 3]));
        EXPECT_EQ(raised->count(), clickCount);
    }

    // Keys step as clicks do, on the release.
    focus(button);
    pressKey(" ");
    // The three clicks brought the index back to 0, so one key press takes it to 1.
    locked([&] { EXPECT_EQ(button->getIndex(), 1); });
    EXPECT_EQ(raised->count(), 4u);
}

// With a count of 0 there is no next index to step to. Click and key must then leave the index at
// 0, raise no event and not leave the button pressed.
TEST_F(fButtonTest, CycleButtonWithoutTextsMakesNoStep) {
    auto* button = new PaintedCycleButton;
    showRow({button});
    focus(button);
    CapturingFilter* raised = nullptr;
    locked([&] { raised = captureRoutes(*button, fEvents::ButtonPressed); });
    click(*button);
    pressKey("\n");
    locked([&] {
        EXPECT_EQ(button->getIndex(), 0);
        EXPECT_EQ(button->getCount(), 0);
        EXPECT_EQ(button->getTextWidths(), nullptr);
        EXPECT_FALSE(button->getPressed());
    });
    EXPECT_EQ(raised->count(), 0u);
}

// Works on a button that is in no window. The widths are filled in from outside, so a new text has
// to set them back to zero, those of the earlier texts included.
TEST_F(fButtonTest, CycleButtonWidthsAreZeroAfterEveryText) {
    PaintedCycleButton button;
    EXPECT_EQ(button.getBackgroundColor(), fColor(235, 235, 235, 255));
    EXPECT_EQ(button.getVerticalWeight(), 0);
    button.addText(nullptr);
    // A null text is refused without being counted, so the next text still gets index 0.
    EXPECT_EQ(button.getCount(), 0);
    button.addText("A");
    ASSERT_NE(button.getTextWidths(), nullptr);
    EXPECT_EQ(button.getTextWidths()[0], 0);
    // Puts 5.0 in the first width; without it the zero checked after adding "B" would prove
    // nothing.
    button.writeWidths();
    button.addText("B");
    EXPECT_EQ(button.getCount(), 2);
    // The array is fetched again after addText() and no pointer is kept from before, as adding a
    // text may replace it.
    EXPECT_EQ(button.getTextWidths()[0], 0);
    EXPECT_EQ(button.getTextWidths()[1], 0);
    EXPECT_STREQ(button.getText(0), "A");
    EXPECT_EQ(button.getIndex(), 0);
}

TEST_F(fButtonTest, BitmapButtonIsAsLargeAsItsLargestImage) {
    fBitmapButton empty;
    EXPECT_EQ(empty.getMinimumSize(), fPoint(0, 0));
    EXPECT_EQ(empty.getPreferredSize(), fPoint(0, 0));
    EXPECT_EQ(empty.getMaximumSize(), fPoint(0, 0));
    EXPECT_STREQ(empty.getText(), "");
    empty.setText(nullptr);
    EXPECT_STREQ(empty.getText(), "");

    // Width and height are taken separately: 16 × 12 and 20 × 10 give 20 × 12, a size that neither
    // image has. The missing third image does not count.
    fBitmapButton button(new WatchedImage({16, 12}, kIdle, nullptr),
                         new WatchedImage({20, 10}, kPressed, nullptr), nullptr);
    EXPECT_EQ(button.getMinimumSize(), fPoint(20, 12));
    EXPECT_EQ(button.getPreferredSize(), fPoint(20, 12));
    EXPECT_EQ(button.getMaximumSize(), fPoint(20, 12));
    EXPECT_EQ(button.getHorizontalBorder(), 0);
    EXPECT_EQ(button.getHorizontalWeight(), 0);
}

// The three images have the same size but different colours, so the colour found over the button's
// frame tells which image was drawn.
TEST_F(fButtonTest, BitmapButtonShowsTheImageOfItsState) {
    constexpr fColor kDisabled{120, 120, 120, 255};
    auto* button = new fBitmapButton(new WatchedImage({16, 12}, kIdle, nullptr),
                                     new WatchedImage({16, 12}, kPressed, nullptr),
                                     new WatchedImage({16, 12}, kDisabled, nullptr));
    showRow({button});
    CapturingFilter* raised = nullptr;
    locked([&] { raised = captureRoutes(*button, fEvents::ButtonPressed); });
    // The image at the button's position, covering its frame.
    fRectangle frame;
    // The frame is copied under the lock once; the images are equally large, so it holds for all
    // three states.
    locked([&] { frame = button->getObjectFrame(); });
    EXPECT_EQ(frame.getWidth(), 16);
    EXPECT_EQ(boundsOf(kIdle), frame);
    press(centre(*button));
    EXPECT_EQ(boundsOf(kPressed), frame);
    release(centre(*button));
    EXPECT_EQ(boundsOf(kIdle), frame);
    EXPECT_EQ(raised->count(), 1u);
    locked([&] { button->setEnabled(false); });
    settle();
    EXPECT_EQ(boundsOf(kDisabled), frame);
}

// The button owns its images. One that is replaced is deleted at once, not when the button goes,
// and the images still held are deleted with the button.
TEST_F(fButtonTest, BitmapButtonFreesTheImagesItGivesUp) {
    // Declared outside the inner block, because the images write to these flags when the button is
    // destroyed at its end.
    bool firstDeleted = false, secondDeleted = false, disabledDeleted = false;
    auto* first = new WatchedImage({16, 12}, kIdle, &firstDeleted);
    {
        fBitmapButton button(first, nullptr, new WatchedImage({8, 8}, kIdle, &disabledDeleted));
        // The image it holds already: kept.
        button.setPassiveImage(first);
        // Were the old image deleted without comparing it to the new one, the button would be left
        // with a pointer to freed memory.
        EXPECT_FALSE(firstDeleted);
        EXPECT_EQ(button.getPassiveImage()->getSize(), fPoint(16, 12));
        auto* second = new WatchedImage({4, 4}, kIdle, &secondDeleted);
        button.setPassiveImage(second);
        EXPECT_TRUE(firstDeleted);
        EXPECT_EQ(button.getPassiveImage(), second);
        // The size follows the images still held: 4 × 4 and the disabled image's 8 × 8 give 8 × 8,
        // and 4 × 4 once the latter is gone.
        EXPECT_EQ(button.getPreferredSize(), fPoint(8, 8));
        button.setDisabledBitmap(nullptr);
        EXPECT_TRUE(disabledDeleted);
        EXPECT_EQ(button.getPreferredSize(), fPoint(4, 4));
    }
    // The end of the block destroyed the button, and with it the image it still held.
    EXPECT_TRUE(secondDeleted);
}

} // namespace
