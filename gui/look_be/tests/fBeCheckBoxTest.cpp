// The check box of the look with the test face (ascent 10, descent 3, leading 1, tw("OK") 18,
// tw("M") 9): its sizes; its shades and pixels in a shown window; mouse, keys and commands
// arriving as real messages, with the events its routes carry.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "InterfaceDefs.h"
#include "LookWindowTest.h"
#include "PrintValues.h"
#include "ScriptCall.h"
#include "fBeButton.h"
#include "fBeCheckBox.h"
#include "fDrawingContext.h"
#include "fEventCodes.h"
#include "fEventRoute.h"
#include "fFont.h"
#include "fHorizontalGroup.h"
#include "fToggleCodes.h"

namespace {

using gui_testing::CapturingFilter;
using look_testing::grey;
using look_testing::LookWindowTest;

constexpr fColor kParentBackground{90, 140, 200, 255};
constexpr fColor kDisabledMark{152, 152, 255, 255};
constexpr fColor kPainted{255, 0, 0, 255};

fBeCheckBox* fixedBox(const char* caption, const char* name = nullptr) {
    auto* box = new fBeCheckBox(caption);
    box->setBorders(0);
    box->setWeights(0);
    if (name != nullptr)
        box->setName(name);
    return box;
}

class fBeCheckBoxTest : public LookWindowTest {
protected:
    // A click with the primary button at where, over control, pressed and released.
    void click(const fCheckBox& control, fPoint where) {
        pointer(where, 0, [] { return true; });
        pointer(where, B_PRIMARY_MOUSE_BUTTON,
                [&] { return !control.getEnabled() || control.getTracking(); });
        pointer(where, 0, [&] { return !control.getTracking(); });
    }
};

TEST_F(fBeCheckBoxTest, SizesFollowTheCaptionAndTheFont) {
    struct Case {
        const char* caption;
        double border;
        fPoint labelSize;
        fPoint preferred; // snapped to whole numbers
    };
    const Case cases[] = {
        // 18 + 9 + 17.5 = 44.5
        {"OK", 0, {27, 14}, {45, 17}},
        // No gap for an empty caption: 17.5
        {"", 0, {0, 14}, {18, 17}},
        {"OK", 2, {27, 14}, {49, 21}},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(testing::Message() << '"' << entry.caption << "\" border " << entry.border);
        fBeCheckBox box(entry.caption);
        box.setBorders(entry.border);
        EXPECT_EQ(box.getLabelSize(), entry.labelSize);
        EXPECT_EQ(box.getLabelPosition(), fPoint(22, 10));
        EXPECT_EQ(box.getPreferredSize(), entry.preferred);
        EXPECT_EQ(box.getMinimumSize(), entry.preferred);
        EXPECT_EQ(box.getMaximumSize(), fPoint(4000, 4000) + fPoint(2, 2) * entry.border);
    }
    fBeCheckBox box("OK");
    box.setText("OKOK");
    EXPECT_EQ(box.getLabelSize(), fPoint(45, 14));
    // A caption 40 wide: 40 + 9 + 17.5 = 66.5, made whole.
    fBeCheckBox wide("W");
    wide.setBorders(0);
    const fFont wideFace = look_testing::testFaceFont("Toggle Test Face", 1, {{'W', 40}});
    wide.setFont(&wideFace);
    EXPECT_EQ(wide.getLabelSize(), fPoint(49, 14));
    EXPECT_EQ(wide.getPreferredSize(), fPoint(67, 17));
    fBeCheckBox bare{fClassInfo::fClassInfoDummy2()};
    bare.recalculateSizeLimits();
    EXPECT_EQ(bare.getPreferredSize(), fPoint(10, 10));
    EXPECT_EQ(bare.getMaximumSize(), fPoint(4000, 4000));
}

// The box's shades from three backgrounds, in a row: B is F's top-left square of side 14.
TEST_F(fBeCheckBoxTest, TheBevelIsShadedFromTheBackground) {
    struct Case {
        fColor background;
        int outline, light, dark, pushed;
    };
    const Case cases[] = {
        {{216, 216, 216, 255}, 121, 243, 162, 108},
        {{232, 232, 232, 255}, 130, 248, 174, 116},
        {{200, 100, 50, 255}, 65, 212, 87, 58},
    };
    std::vector<fBeCheckBox*> boxes;
    for (const Case& entry : cases) {
        boxes.push_back(fixedBox("OK"));
        boxes.back()->setBackgroundColor(entry.background);
    }
    showInRow({boxes[0], boxes[1], boxes[2]}, kParentBackground);
    snapshot("shades");
    for (size_t index = 0; index < boxes.size(); index++) {
        const Case& entry = cases[index];
        SCOPED_TRACE(index);
        fRectangle f = frameOf(*boxes[index]);
        EXPECT_TRUE(shows(f.left + 7, f.top + 7, fColor::White));
        EXPECT_TRUE(shows(f.left + 1, f.top + 7, grey(entry.outline)));
        EXPECT_TRUE(shows(f.left + 14, f.top + 7, grey(entry.light)));
        EXPECT_TRUE(shows(f.left + 7, f.top + 14, grey(entry.light)));
        EXPECT_TRUE(shows(f.left, f.top + 7, grey(entry.dark)));
        EXPECT_TRUE(shows(f.left + 7, f.top, grey(entry.dark)));
        // Held pressed: one flat outline in the pushed shade.
        fPoint middle(f.left + 7, f.top + 7);
        pointer(middle, 0, [] { return true; });
        pointer(middle, B_PRIMARY_MOUSE_BUTTON, [&] { return boxes[index]->getPressed(); });
        EXPECT_TRUE(shows(f.left, f.top + 7, grey(entry.pushed)));
        EXPECT_TRUE(shows(f.left + 14, f.top + 7, grey(entry.pushed)));
        EXPECT_TRUE(shows(f.left + 1, f.top + 7, grey(entry.outline)));
        // Released outside: nothing toggles.
        fPoint outside(f.right + 30, f.bottom + 30);
        pointer(outside, B_PRIMARY_MOUSE_BUTTON, [&] { return !boxes[index]->getPressed(); });
        pointer(outside, 0, [&] { return !boxes[index]->getTracking(); });
        locked([&] { EXPECT_FALSE(boxes[index]->getActive()); });
    }
}

// The caption's base line is at (22, 10.5) from the position: glyph ink at (25, 5), the focus
// underline in rows 14 and 15.
TEST_F(fBeCheckBoxTest, CheckedDisabledAndFocusedLooks) {
    fBeCheckBox* box = fixedBox("OK");
    showInRow({box}, kParentBackground);
    fRectangle f = frameOf(*box);
    fColor background = fColor::Black;
    fColor caption = fColor::Black;
    locked([&] {
        background = box->getBackgroundColor();
        caption = box->getTextColor();
    });
    EXPECT_TRUE(shows(f.left + 25, f.top + 5, caption));
    EXPECT_FALSE(shows(f.left + 25, f.top + 14, fColor::KeyboardNavigation));

    locked([&] { box->setActive(true); });
    settle();
    snapshot("checked");
    EXPECT_TRUE(shows(f.left + 7, f.top + 7, fColor::KeyboardNavigation));
    EXPECT_TRUE(shows(f.left + 4, f.top + 4, fColor::KeyboardNavigation));
    EXPECT_TRUE(shows(f.left + 10, f.top + 4, fColor::KeyboardNavigation));

    focus(box);
    EXPECT_TRUE(shows(f.left + 25, f.top + 14, fColor::KeyboardNavigation));
    EXPECT_TRUE(shows(f.left + 25, f.top + 15, fColor::White));

    // Disabled and still focused: flat grey box, pale X, grey caption, the underline.
    locked([&] { box->setEnabled(false); });
    settle();
    snapshot("disabled");
    EXPECT_TRUE(shows(f.left + 7, f.top + 7, kDisabledMark));
    EXPECT_TRUE(shows(f.left + 1, f.top + 7, grey(192)));
    EXPECT_TRUE(shows(f.left, f.top + 7, background));
    EXPECT_TRUE(shows(f.left + 14, f.top + 7, background));
    EXPECT_TRUE(shows(f.left + 25, f.top + 5, grey(120)));
    EXPECT_TRUE(shows(f.left + 25, f.top + 14, fColor::KeyboardNavigation));
    EXPECT_TRUE(shows(f.left + 25, f.top + 15, fColor::White));
}

// What each input does to an enabled or disabled box: the state after it, the events raised
// and, for keys, what keyDown answers.
TEST_F(fBeCheckBoxTest, MouseAndKeysToggleAsTheTableSays) {
    enum class Input { Click, ReleaseOutside, LeaveAndReturn, Key };
    struct Case {
        const char* what;
        bool enabled;
        Input input;
        const char* key;
        bool checked;
    };
    const Case cases[] = {
        {"click", true, Input::Click, nullptr, true},
        {"release outside", true, Input::ReleaseOutside, nullptr, false},
        {"leave and return", true, Input::LeaveAndReturn, nullptr, true},
        {"Enter", true, Input::Key, "\n", true},
        {"Space", true, Input::Key, " ", true},
        {"a", true, Input::Key, "a", false},
        {"two bytes", true, Input::Key, "\xc3\xa9", false},
        {"disabled click", false, Input::Click, nullptr, false},
        {"disabled Enter", false, Input::Key, "\n", false},
    };
    // One box per case in one window, and a box to move the pointer to.
    auto* row = new fHorizontalGroup;
    std::vector<fBeCheckBox*> boxes;
    for (size_t index = 0; index < std::size(cases); index++) {
        boxes.push_back(fixedBox("OK"));
        row->addObject(boxes.back());
    }
    fBeCheckBox* other = fixedBox("No");
    row->addObject(other);
    showActive(row);
    locked([&] {
        for (size_t index = 0; index < boxes.size(); index++)
            boxes[index]->setEnabled(cases[index].enabled);
    });
    const fPoint outside = frameOf(*other).getLeftTop() + fPoint(30, 5);
    for (size_t index = 0; index < boxes.size(); index++) {
        const Case& entry = cases[index];
        fBeCheckBox* box = boxes[index];
        SCOPED_TRACE(entry.what);
        CapturingFilter* checked = nullptr;
        CapturingFilter* unchecked = nullptr;
        locked([&] {
            checked = captureRoutes(*box, fEvents::CheckBoxChecked);
            unchecked = captureRoutes(*box, fEvents::CheckBoxUnchecked);
        });
        fRectangle f = frameOf(*box);
        fPoint inside(f.left + 7, f.top + 7);
        switch (entry.input) {
        case Input::Click:
            click(*box, inside);
            break;
        case Input::ReleaseOutside:
        case Input::LeaveAndReturn:
            pointer(inside, 0, [] { return true; });
            pointer(inside, B_PRIMARY_MOUSE_BUTTON, [&] { return box->getPressed(); });
            pointer(outside, B_PRIMARY_MOUSE_BUTTON, [&] { return !box->getPressed(); });
            if (entry.input == Input::LeaveAndReturn)
                pointer(inside, B_PRIMARY_MOUSE_BUTTON, [&] { return box->getPressed(); });
            pointer(entry.input == Input::LeaveAndReturn ? inside : outside, 0,
                    [&] { return !box->getTracking(); });
            break;
        case Input::Key:
            focus(box);
            key(B_KEY_DOWN, entry.key);
            key(B_KEY_UP, entry.key);
            locked([&] {
                // The look's answers: its key-up never toggles; other keys go on unless
                // disabled, and a disabled box changes for none.
                const long length = static_cast<long>(strlen(entry.key));
                EXPECT_FALSE(box->keyUp(entry.key, length));
                EXPECT_EQ(box->keyDown("a", 1), !entry.enabled);
                EXPECT_EQ(box->keyDown("\xc3\xa9", 2), !entry.enabled);
                if (!entry.enabled) {
                    EXPECT_TRUE(box->keyDown("\n", 1));
                }
            });
            break;
        }
        locked([&] {
            EXPECT_EQ(box->getActive(), entry.checked);
            // The keyboard toggle shows no pushed look.
            EXPECT_FALSE(box->getPressed());
        });
        EXPECT_EQ(checked->count(), entry.checked ? 1u : 0u);
        EXPECT_EQ(unchecked->count(), 0u);
    }
}

// A route carries the incoming route message on, its target name included: the capturing routes
// name a sink, or a command's own route would send it back to the box.
CapturingFilter* captureInto(fObject& widget, uint32 event, const char* sink) {
    auto* route = new fEventRoute(event);
    auto* filter = new CapturingFilter;
    route->adoptMessageFilter(filter);
    route->setTargetName(sink);
    widget.addEventRoute(route);
    return filter;
}

TEST_F(fBeCheckBoxTest, CommandsArriveThroughRoutesAndTheBoxsOwnRoutesFireFirst) {
    fBeCheckBox* box = fixedBox("OK", "box");
    // Takes the carried-on commands and does nothing with them.
    auto* sink = new fBeButton("Sink");
    sink->setName("sink");
    showInRow({box, sink}, kParentBackground);
    CapturingFilter* checked = nullptr;
    CapturingFilter* unchecked = nullptr;
    CapturingFilter* toggled = nullptr;
    locked([&] {
        checked = captureInto(*box, fEvents::CheckBoxChecked, "sink");
        unchecked = captureInto(*box, fEvents::CheckBoxUnchecked, "sink");
        toggled = captureInto(*box, fEvents::CheckBoxToggle, "sink");
    });
    // A command passes through the box's routes for its code before it is carried out, and
    // the change is raised after: the first 'fCBC' is seen twice, the second once.
    sendAction("box", fEvents::CheckBoxChecked);
    locked([&] { EXPECT_TRUE(box->getActive()); });
    EXPECT_EQ(checked->count(), 2u);
    sendAction("box", fEvents::CheckBoxChecked);
    EXPECT_EQ(checked->count(), 3u);
    // "Active" true on a checked box raises nothing.
    locked([&] { EXPECT_TRUE(gui_testing::callMethod(*box, "Active", {"true"})); });
    EXPECT_EQ(checked->count(), 3u);

    sendAction("box", fEvents::CheckBoxToggle);
    locked([&] { EXPECT_FALSE(box->getActive()); });
    ASSERT_EQ(toggled->count(), 1u);
    ASSERT_EQ(unchecked->count(), 1u);
    int64 toggleTime = 0;
    int64 uncheckTime = 0;
    EXPECT_EQ(toggled->captured()[0].FindInt64(fFields::TimeStamp, &toggleTime), B_OK);
    EXPECT_EQ(unchecked->captured()[0].FindInt64(fFields::TimeStamp, &uncheckTime), B_OK);
    EXPECT_LE(toggleTime, uncheckTime);
    sendAction("box", fEvents::CheckBoxUnchecked);
    EXPECT_EQ(unchecked->count(), 2u);
    // Other codes are ignored.
    sendAction("box", fEvents::Activate);
    locked([&] { EXPECT_FALSE(box->getActive()); });
    EXPECT_EQ(checked->count(), 3u);
    EXPECT_EQ(unchecked->count(), 2u);
}

// The base's own mouse and key handling, which the look keeps (mouse) or replaces (keys).
TEST_F(fBeCheckBoxTest, TheBasePassesPressesOnAndTogglesOnTheKeyUp) {
    fBeCheckBox* box = fixedBox("OK");
    showInRow({box}, kParentBackground);
    locked([&] {
        const fPoint inside = box->getPosition() + fPoint(5, 5);
        // A press is not handled, so the parent sees it too.
        EXPECT_FALSE(box->mouseDown(1, inside, 1));
        EXPECT_TRUE(box->getPressed());
        EXPECT_TRUE(box->mouseUp(1, inside, 1));
        EXPECT_TRUE(box->getActive());
        EXPECT_FALSE(box->mouseDown(2, inside, 1));
        EXPECT_FALSE(box->getTracking());

        EXPECT_TRUE(box->fCheckBox::keyDown("\n", 1));
        EXPECT_TRUE(box->getPressed());
        EXPECT_TRUE(box->getActive());
        EXPECT_TRUE(box->fCheckBox::keyUp("\n", 1));
        EXPECT_FALSE(box->getPressed());
        EXPECT_FALSE(box->getActive());
        EXPECT_FALSE(box->fCheckBox::keyDown("a", 1));
        EXPECT_FALSE(box->fCheckBox::keyUp("a", 1));
        box->setEnabled(false);
        EXPECT_TRUE(box->fCheckBox::keyDown("a", 1));
        EXPECT_TRUE(box->fCheckBox::keyUp("\n", 1));
        EXPECT_FALSE(box->getActive());
        EXPECT_FALSE(box->mouseDown(1, inside, 1));
        EXPECT_FALSE(box->getTracking());
    });
}

TEST_F(fBeCheckBoxTest, AToggleRedrawsOnlyTheBox) {
    fBeCheckBox* box = fixedBox("OK");
    showInRow({box}, kParentBackground);
    fRectangle f = frameOf(*box);
    // Past the caption, outside the square of side 17 at the position.
    const fPoint mark(f.left + 42, f.top + 8);
    focus(box);
    locked([&] {
        fDrawingContext* context = box->getDrawingContext();
        context->setFrontColor(kPainted);
        context->fillRectangle(fRectangle(mark, mark), fDrawingContext::FrontPattern);
        context->syncContext();
    });
    settle();
    ASSERT_TRUE(shows(mark.x, mark.y, kPainted));
    key(B_KEY_DOWN, " ");
    locked([&] { EXPECT_TRUE(box->getActive()); });
    EXPECT_TRUE(shows(f.left + 7, f.top + 7, fColor::KeyboardNavigation));
    EXPECT_TRUE(shows(mark.x, mark.y, kPainted));
}

} // namespace
