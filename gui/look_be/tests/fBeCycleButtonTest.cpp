// The cycle button of the look with the test face (ascent 10, descent 3, leading 1, tw("OK")
// 18, tw("M") 9, other letters 6): its sizes and width table, its pixels in a shown window, and
// the keyboard trigger arriving as real key messages.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "BMessage.h"
#include "InterfaceDefs.h"
#include "LookWindowTest.h"
#include "OS.h"
#include "PrintValues.h"
#include "fBeCycleButton.h"
#include "fEventCodes.h"
#include "fHorizontalGroup.h"
#include "fWidgetCodes.h"

namespace {

using gui_testing::CapturingFilter;
using look_testing::grey;
using look_testing::LookWindowTest;

constexpr fColor kParentBackground{90, 140, 200, 255};
constexpr fColor kBackground{235, 235, 235, 255};
constexpr bigtime_t kPushedTime = 100000;

fBeCycleButton* fixedButton(std::initializer_list<const char*> texts) {
    auto* button = new fBeCycleButton;
    button->setBorders(0);
    button->setWeights(0);
    for (const char* text : texts)
        button->addText(text);
    return button;
}

using fBeCycleButtonTest = LookWindowTest;

TEST_F(fBeCycleButtonTest, SizesFollowTheWidestTextAndTheFont) {
    struct Case {
        std::vector<const char*> texts;
        double border;
        fPoint preferred; // snapped to whole numbers
    };
    const Case cases[] = {
        // 18 + 9 + 7 + 1.25 × 24 = 64
        {{"OK", "a"}, 0, {64, 24}},
        {{"a", "OK"}, 0, {64, 24}},
        // 6 + 9 + 7 + 30 = 52
        {{"a"}, 2, {56, 28}},
        // Without texts.
        {{}, 0, {10, 10}},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(testing::Message() << entry.texts.size() << " texts, border " << entry.border);
        fBeCycleButton button;
        button.setBorders(entry.border);
        for (const char* text : entry.texts)
            button.addText(text);
        EXPECT_EQ(button.getPreferredSize(), entry.preferred);
        EXPECT_EQ(button.getMinimumSize(), entry.preferred);
        if (!entry.texts.empty()) {
            EXPECT_EQ(button.getMaximumSize(), fPoint(4000, 4000) + fPoint(2, 2) * entry.border);
        }
    }
    fBeCycleButton button;
    button.addText("OK");
    button.addText("ab");
    ASSERT_NE(button.getTextWidths(), nullptr);
    EXPECT_EQ(button.getTextWidths()[0], 27);
    EXPECT_EQ(button.getTextWidths()[1], 21);
    // A prototype has no font: the small size, no width read or written.
    fBeCycleButton bare{fClassInfo::fClassInfoDummy2()};
    bare.addText("OK");
    EXPECT_EQ(bare.getPreferredSize(), fPoint(10, 10));
}

// F is (0, 0)-(63, 23) from the position: the mark area R runs from x 4 to 35.25, the text "OK"
// starts at x 38 on the base line 15 (ink in rows 5 to 14), the underline in rows 18 and 19.
TEST_F(fBeCycleButtonTest, BodyMarkTextAndFocusAsTheStatesSay) {
    fBeCycleButton* button = fixedButton({"OK", "a"});
    showInRow({button}, kParentBackground);
    const fRectangle f = frameOf(*button);
    const double middle = f.top + 12;
    fColor text = fColor::Black;
    locked([&] { text = button->getTextColor(); });
    snapshot("enabled");
    EXPECT_TRUE(shows(f.left, middle, grey(88)));
    EXPECT_TRUE(shows(f.left, f.top, kParentBackground));
    EXPECT_TRUE(shows(f.right - 1, middle, grey(144)));
    EXPECT_TRUE(shows(f.left + 2, middle, grey(244)));
    EXPECT_TRUE(shows(f.left + 35, middle, fColor::Black));
    EXPECT_TRUE(shows(f.left + 36, middle, fColor::White));
    EXPECT_TRUE(shows(f.left + 39, f.top + 10, text));
    EXPECT_TRUE(shows(f.left + 58, f.top + 10, kBackground));

    // Focused: the underline; pressed: the inside inverted and no underline.
    focus(button);
    EXPECT_TRUE(shows(f.left + 45, f.top + 18, fColor::KeyboardNavigation));
    EXPECT_TRUE(shows(f.left + 45, f.top + 19, fColor::White));
    const fPoint inside(f.left + 50, middle);
    pointer(inside, 0, [] { return true; });
    pointer(inside, B_PRIMARY_MOUSE_BUTTON, [&] { return button->getPressed(); });
    snapshot("pressed");
    EXPECT_TRUE(shows(f.left + 2, middle, grey(11)));
    EXPECT_FALSE(shows(f.left + 45, f.top + 18, fColor::KeyboardNavigation));
    pointer(inside, 0, [&] { return !button->getTracking(); });
    locked([&] { EXPECT_EQ(button->getIndex(), 1); });

    // Disabled: the grey text ("a" now, from x 44) and outline.
    locked([&] { button->setEnabled(false); });
    settle();
    snapshot("disabled");
    EXPECT_TRUE(shows(f.left + 45, f.top + 10, grey(168)));
    EXPECT_TRUE(shows(f.left, middle, grey(168)));
    EXPECT_TRUE(shows(f.left + 35, middle, grey(168)));
}

// Enter at index 2 of 3: pushed for 100 ms, then index 0 showing the first text, then 'fBUT'.
TEST_F(fBeCycleButtonTest, TheKeyboardTriggerWaitsAdvancesAndRaises) {
    fBeCycleButton* button = fixedButton({"OK", "a", "b"});
    showInRow({button}, kParentBackground);
    const fRectangle f = frameOf(*button);
    fColor text = fColor::Black;
    CapturingFilter* raised = nullptr;
    locked([&] {
        text = button->getTextColor();
        raised = captureRoutes(*button, fEvents::ButtonPressed);
    });
    focus(button);
    pressKey("\n");
    pressKey(" ");
    locked([&] { EXPECT_EQ(button->getIndex(), 2); });
    EXPECT_FALSE(shows(f.left + 39, f.top + 10, text));
    const bigtime_t before = system_time();
    key(B_KEY_DOWN, "\n");
    ASSERT_EQ(raised->count(), 3u);
    int64 raisedAt = 0;
    ASSERT_EQ(raised->captured().back().FindInt64(fFields::TimeStamp, &raisedAt), B_OK);
    EXPECT_GE(raisedAt - before, kPushedTime);
    locked([&] {
        EXPECT_EQ(button->getIndex(), 0);
        EXPECT_FALSE(button->getPressed());
    });
    EXPECT_TRUE(shows(f.left + 39, f.top + 10, text));
    // The key-up does nothing more.
    key(B_KEY_UP, "\n");
    EXPECT_EQ(raised->count(), 3u);
}

// Without texts nothing is drawn as text and no entry is read; a trigger keeps index 0 and
// still raises 'fBUT'. A disabled button takes every key.
TEST_F(fBeCycleButtonTest, KeysWithoutTextsAndWhenDisabled) {
    fBeCycleButton* empty = fixedButton({});
    fBeCycleButton* other = fixedButton({"OK"});
    showInRow({empty, other}, kParentBackground);
    CapturingFilter* raised = nullptr;
    locked([&] { raised = captureRoutes(*empty, fEvents::ButtonPressed); });
    focus(empty);
    pressKey("\n");
    EXPECT_EQ(raised->count(), 1u);
    locked([&] {
        EXPECT_EQ(empty->getIndex(), 0);
        EXPECT_EQ(empty->getTextWidths(), nullptr);
        struct Case {
            bool enabled;
            const char* bytes;
            bool taken;
        };
        const Case cases[] = {
            {true, "a", false},  {true, "\xc3\xa9", false}, {false, "a", true},
            {false, "\n", true}, {false, "\xc3\xa9", true},
        };
        for (const Case& entry : cases) {
            SCOPED_TRACE(testing::Message() << entry.enabled << ' ' << entry.bytes);
            other->setEnabled(entry.enabled);
            EXPECT_EQ(other->keyDown(entry.bytes, static_cast<long>(strlen(entry.bytes))),
                      entry.taken);
            EXPECT_FALSE(other->keyUp(entry.bytes, static_cast<long>(strlen(entry.bytes))));
            EXPECT_EQ(other->getIndex(), 0);
        }
    });
    EXPECT_EQ(raised->count(), 1u);
}

} // namespace
