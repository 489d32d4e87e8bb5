// The radio button of the look with the test face (ascent 10, descent 3, leading 1, tw("OK")
// 18, tw("M") 9): its sizes; its shades and pixels in a shown window; mouse and keys arriving as
// real messages; and the activation of a set through the route and the window's queue.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "InterfaceDefs.h"
#include "LookWindowTest.h"
#include "PrintValues.h"
#include "ScriptCall.h"
#include "fBeRadioButton.h"
#include "fEventCodes.h"
#include "fEventRoute.h"
#include "fFont.h"
#include "fHorizontalGroup.h"
#include "fMessageFilter.h"
#include "fToggleCodes.h"
#include "fVerticalGroup.h"

namespace {

using gui_testing::CapturingFilter;
using look_testing::grey;
using look_testing::LookWindowTest;

constexpr fColor kParentBackground{90, 140, 200, 255};
constexpr fColor kActiveDot{0, 0, 229, 255};
constexpr fColor kDisabledDot{102, 102, 229, 255};

fBeRadioButton* fixedButton(const char* caption, const char* name = nullptr) {
    auto* button = new fBeRadioButton(caption);
    button->setBorders(0);
    button->setWeights(0);
    if (name != nullptr)
        button->setName(name);
    return button;
}

// Whether the button was active each time a route passed a message through it.
class ActiveAtRaise : public fMessageFilter {
public:
    explicit ActiveAtRaise(const fRadioButton* watched = nullptr) : button(watched) {}
    VORN_CLASS_INFO(ActiveAtRaise, fMessageFilter)
    bool filterMessage(BMessage*) override {
        seen.push_back(button->getActive());
        return true;
    }
    const fRadioButton* button;
    std::vector<bool> seen; // written in the window thread, read under its lock
};

class fBeRadioButtonTest : public LookWindowTest {
protected:
    // A primary-button click at where over button, pressed and released.
    void click(const fRadioButton& button, fPoint where) {
        pointer(where, 0, [] { return true; });
        pointer(where, B_PRIMARY_MOUSE_BUTTON,
                [&] { return !button.getEnabled() || button.getTracking(); });
        pointer(where, 0, [&] { return !button.getTracking(); });
    }
    static fPoint centreOf(const fRectangle& f) { return fPoint(f.left + 7, f.top + 8); }
};

TEST_F(fBeRadioButtonTest, SizesFollowTheCaptionAndTheFont) {
    struct Case {
        const char* caption;
        double border;
        fPoint labelSize;
        fPoint preferred; // snapped to whole numbers
    };
    const Case cases[] = {
        // 18 + 9 + 17.5 = 44.5
        {"OK", 0, {27, 14}, {45, 16}},
        // The gap stays for an empty caption: 26.5
        {"", 0, {9, 14}, {27, 16}},
        {"OK", 2, {27, 14}, {49, 20}},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(testing::Message() << '"' << entry.caption << "\" border " << entry.border);
        fBeRadioButton button(entry.caption);
        button.setBorders(entry.border);
        EXPECT_EQ(button.getLabelSize(), entry.labelSize);
        EXPECT_EQ(button.getLabelPosition(), fPoint(22, 10));
        EXPECT_EQ(button.getPreferredSize(), entry.preferred);
        EXPECT_EQ(button.getMinimumSize(), entry.preferred);
        EXPECT_EQ(button.getMaximumSize(), fPoint(4000, 4000) + fPoint(2, 2) * entry.border);
    }
    // A caption 40 wide: 40 + 9 + 17.5 = 66.5, made whole.
    fBeRadioButton wide("W");
    wide.setBorders(0);
    const fFont wideFace = look_testing::testFaceFont("Toggle Test Face", 1, {{'W', 40}});
    // A radio button's font change lays nothing out by itself.
    wide.setFont(&wideFace);
    wide.recalculateSizeLimits();
    EXPECT_EQ(wide.getLabelSize(), fPoint(49, 14));
    EXPECT_EQ(wide.getPreferredSize(), fPoint(67, 16));
    fBeRadioButton bare{fClassInfo::fClassInfoDummy2()};
    bare.recalculateSizeLimits();
    EXPECT_EQ(bare.getPreferredSize(), fPoint(10, 10));
    EXPECT_EQ(bare.getMaximumSize(), fPoint(4000, 4000));
}

// C is (F.l, F.t + 1) to (F.l + 14, F.t + 15): the left edge at mid-height lies in the upper-left
// half (rim light, the disc dark inside it), the right edge in the lower-right half.
TEST_F(fBeRadioButtonTest, TheCircleIsShadedFromTheBackground) {
    struct Case {
        fColor background;
        int light, dark;
    };
    const Case cases[] = {
        {{216, 216, 216, 255}, 183, 97},
        {{232, 232, 232, 255}, 197, 104},
        {{200, 100, 50, 255}, 98, 52},
    };
    std::vector<fBeRadioButton*> buttons;
    for (const Case& entry : cases) {
        buttons.push_back(fixedButton("OK"));
        buttons.back()->setBackgroundColor(entry.background);
    }
    showInRow({buttons[0], buttons[1], buttons[2]}, kParentBackground);
    snapshot("shades");
    for (size_t index = 0; index < buttons.size(); index++) {
        const Case& entry = cases[index];
        SCOPED_TRACE(index);
        fRectangle f = frameOf(*buttons[index]);
        EXPECT_TRUE(shows(f.left + 7, f.top + 8, fColor::White));
        EXPECT_TRUE(shows(f.left, f.top + 8, grey(entry.light)));
        EXPECT_TRUE(shows(f.left + 1, f.top + 8, grey(entry.dark)));
        EXPECT_TRUE(shows(f.left + 14, f.top + 8, fColor::White));
        // Held pressed: the whole rim dark.
        pointer(centreOf(f), 0, [] { return true; });
        pointer(centreOf(f), B_PRIMARY_MOUSE_BUTTON, [&] { return buttons[index]->getPressed(); });
        EXPECT_TRUE(shows(f.left + 14, f.top + 8, grey(entry.dark)));
        EXPECT_TRUE(shows(f.left, f.top + 8, grey(entry.dark)));
        fPoint outside(f.right + 30, f.bottom + 30);
        pointer(outside, B_PRIMARY_MOUSE_BUTTON, [&] { return !buttons[index]->getPressed(); });
        pointer(outside, 0, [&] { return !buttons[index]->getTracking(); });
        locked([&] { EXPECT_FALSE(buttons[index]->getActive()); });
    }
}

// The caption's base line is at (22, 11) from the position: glyph ink at (25, 6), the focus
// underline in rows 14 and 15.
TEST_F(fBeRadioButtonTest, ActiveDisabledAndFocusedLooks) {
    fBeRadioButton* button = fixedButton("OK");
    showInRow({button}, kParentBackground);
    fRectangle f = frameOf(*button);
    fColor background = fColor::Black;
    fColor caption = fColor::Black;
    locked([&] {
        background = button->getBackgroundColor();
        caption = button->getTextColor();
    });
    EXPECT_TRUE(shows(f.left + 25, f.top + 6, caption));
    EXPECT_FALSE(shows(f.left + 25, f.top + 14, fColor::KeyboardNavigation));

    locked([&] { button->setActive(true); });
    settle();
    snapshot("active");
    EXPECT_TRUE(shows(f.left + 7, f.top + 8, kActiveDot));
    EXPECT_TRUE(shows(f.left + 1, f.top + 8, grey(97)));
    focus(button);
    EXPECT_TRUE(shows(f.left + 25, f.top + 14, fColor::KeyboardNavigation));
    EXPECT_TRUE(shows(f.left + 25, f.top + 15, fColor::White));

    // Disabled and still focused: the pale dot, no white lower-right rim, the grey caption.
    locked([&] { button->setEnabled(false); });
    settle();
    snapshot("disabled");
    EXPECT_TRUE(shows(f.left + 7, f.top + 8, kDisabledDot));
    EXPECT_TRUE(shows(f.left + 1, f.top + 8, grey(97)));
    EXPECT_TRUE(shows(f.left + 14, f.top + 8, background));
    EXPECT_TRUE(shows(f.left + 25, f.top + 6, grey(120)));
    EXPECT_TRUE(shows(f.left + 25, f.top + 14, fColor::KeyboardNavigation));
    EXPECT_TRUE(shows(f.left + 25, f.top + 15, fColor::White));
}

// What each input does to a button of a set (its row): whether it raises 'fRBA' and is active
// once the queue has run.
TEST_F(fBeRadioButtonTest, MouseAndKeysAskForActivationAsTheTableSays) {
    enum class Input { Click, ReleaseOutside, LeaveAndReturn, Key };
    struct Case {
        const char* what;
        bool enabled;
        bool activeBefore;
        Input input;
        const char* key;
        size_t raised;
        bool activeAfter;
    };
    const Case cases[] = {
        {"click", true, false, Input::Click, nullptr, 1, true},
        {"click on the active one", true, true, Input::Click, nullptr, 0, true},
        {"release outside", true, false, Input::ReleaseOutside, nullptr, 0, false},
        {"leave and return", true, false, Input::LeaveAndReturn, nullptr, 1, true},
        {"Enter", true, false, Input::Key, "\n", 1, true},
        {"Space", true, false, Input::Key, " ", 1, true},
        {"Enter on the active one", true, true, Input::Key, "\n", 1, true},
        {"a", true, false, Input::Key, "a", 0, false},
        {"two bytes", true, false, Input::Key, "\xc3\xa9", 0, false},
        {"disabled click", false, false, Input::Click, nullptr, 0, false},
        {"disabled Enter", false, false, Input::Key, "\n", 0, false},
    };
    auto* row = new fHorizontalGroup;
    std::vector<fBeRadioButton*> buttons;
    for (size_t index = 0; index < std::size(cases); index++) {
        buttons.push_back(fixedButton("OK"));
        row->addObject(buttons.back());
    }
    auto* other = new fBeRadioButton("No");
    row->addObject(other);
    showActive(row);
    const fPoint outside = frameOf(*other).getLeftTop() + fPoint(30, 5);
    for (size_t index = 0; index < buttons.size(); index++) {
        const Case& entry = cases[index];
        fBeRadioButton* button = buttons[index];
        SCOPED_TRACE(entry.what);
        locked([&] {
            button->setEnabled(entry.enabled);
            button->setActive(entry.activeBefore);
        });
        settle();
        CapturingFilter* raised = nullptr;
        locked([&] { raised = captureRoutes(*button, fEvents::RadioButtonActivated); });
        // Captured after the default route, so the set still activates the button.
        fRectangle f = frameOf(*button);
        fPoint inside = centreOf(f);
        switch (entry.input) {
        case Input::Click:
            click(*button, inside);
            break;
        case Input::ReleaseOutside:
        case Input::LeaveAndReturn:
            pointer(inside, 0, [] { return true; });
            pointer(inside, B_PRIMARY_MOUSE_BUTTON, [&] { return button->getPressed(); });
            pointer(outside, B_PRIMARY_MOUSE_BUTTON, [&] { return !button->getPressed(); });
            if (entry.input == Input::LeaveAndReturn)
                pointer(inside, B_PRIMARY_MOUSE_BUTTON, [&] { return button->getPressed(); });
            pointer(entry.input == Input::LeaveAndReturn ? inside : outside, 0,
                    [&] { return !button->getTracking(); });
            break;
        case Input::Key:
            focus(button);
            key(B_KEY_DOWN, entry.key);
            key(B_KEY_UP, entry.key);
            break;
        }
        settle();
        locked([&] {
            EXPECT_EQ(button->getActive(), entry.activeAfter);
            EXPECT_FALSE(button->getPressed());
        });
        EXPECT_EQ(raised->count(), entry.raised);
    }
    // The look's answers, which the window's key handling does not show.
    locked([&] {
        fBeRadioButton* button = buttons[0];
        EXPECT_FALSE(button->keyUp("\n", 1));
        EXPECT_FALSE(button->keyDown("a", 1));
        EXPECT_FALSE(button->keyDown("\xc3\xa9", 2));
        button->setEnabled(false);
        EXPECT_TRUE(button->keyDown("a", 1));
        EXPECT_TRUE(button->keyDown("\n", 1));
    });
}

// A click on R while Q is active: R raises 'fRBA' (its handlers see it inactive); once the
// queue has run, Q is inactive and has raised 'fRBD', and R is active.
TEST_F(fBeRadioButtonTest, AClickActivatesOneOfTheSetThroughTheQueue) {
    fBeRadioButton* p = fixedButton("P");
    fBeRadioButton* q = fixedButton("Q");
    fBeRadioButton* r = fixedButton("R");
    showInRow({p, q, r}, kParentBackground);
    locked([&] { q->setActive(true); });
    settle();
    auto* atRaise = new ActiveAtRaise(r);
    CapturingFilter* deactivatedP = nullptr;
    CapturingFilter* deactivatedQ = nullptr;
    locked([&] {
        EXPECT_TRUE(q->getActive());
        auto* route = new fEventRoute(fEvents::RadioButtonActivated);
        route->adoptMessageFilter(atRaise);
        r->addEventRoute(route);
        deactivatedP = captureRoutes(*p, fEvents::RadioButtonDeactivated);
        deactivatedQ = captureRoutes(*q, fEvents::RadioButtonDeactivated);
    });
    click(*r, centreOf(frameOf(*r)));
    settle();
    locked([&] {
        EXPECT_EQ(atRaise->seen, std::vector<bool>{false});
        EXPECT_FALSE(p->getActive());
        EXPECT_FALSE(q->getActive());
        EXPECT_TRUE(r->getActive());
    });
    EXPECT_EQ(deactivatedQ->count(), 1u);
    EXPECT_EQ(deactivatedP->count(), 0u);
}

// The group named above the parent takes the route, and every radio button below it is of the
// set; a group that is only the parent would leave the other row alone.
TEST_F(fBeRadioButtonTest, AnExclusiveGroupAboveTheParentHoldsTheWholeSet) {
    fBeRadioButton* left = fixedButton("L");
    fBeRadioButton* right = fixedButton("R");
    auto* top = new fHorizontalGroup;
    top->addObject(left);
    auto* bottom = new fHorizontalGroup;
    bottom->addObject(right);
    auto* set = new fVerticalGroup;
    set->setName("set");
    set->addObject(top);
    set->addObject(bottom);
    showActive(set);
    locked([&] {
        left->setExclusiveGroup("set");
        right->setExclusiveGroup("set");
        left->setActive(true);
    });
    settle();
    locked([&] { EXPECT_TRUE(left->getActive()); });
    focus(right);
    key(B_KEY_DOWN, " ");
    settle();
    locked([&] {
        EXPECT_TRUE(right->getActive());
        EXPECT_FALSE(left->getActive());
        EXPECT_STREQ(right->getExclusiveGroup(), "set");
        // No group: the route goes back to the parent, the lower row alone.
        EXPECT_TRUE(gui_testing::callMethod(*left, "ExclusiveGroup", {"set"}));
        left->setExclusiveGroup(nullptr);
        right->setExclusiveGroup(nullptr);
        EXPECT_EQ(right->getExclusiveGroup(), nullptr);
    });
    focus(left);
    key(B_KEY_DOWN, " ");
    settle();
    locked([&] {
        EXPECT_TRUE(left->getActive());
        EXPECT_TRUE(right->getActive());
    });
}

// A filter that notes when the route owning it is deleted: a removed route's filter goes with
// it, so the test never reads it after that.
class DeletionWatch : public fMessageFilter {
public:
    explicit DeletionWatch(bool* flag = nullptr) : deleted(flag) {}
    ~DeletionWatch() override {
        if (deleted != nullptr)
            *deleted = true;
    }
    VORN_CLASS_INFO(DeletionWatch, fMessageFilter)
    bool filterMessage(BMessage*) override { return true; }
    bool* deleted; // the test's flag, written under the window's lock
};

// Routes on 'fRBA' go whenever the button gets a parent or a group (the default one is made
// anew and still works); routes on 'fRBD' stay.
TEST_F(fBeRadioButtonTest, TheDefaultRouteIsRebuiltAndOtherRoutesStay) {
    fBeRadioButton* first = fixedButton("A", "first");
    fBeRadioButton* second = fixedButton("B");
    auto* row = new fHorizontalGroup;
    row->setName("row");
    row->addObject(first);
    row->addObject(second);
    showActive(row);
    bool activationRouteGone = false;
    auto watchActivation = [&] {
        activationRouteGone = false;
        auto* route = new fEventRoute(fEvents::RadioButtonActivated);
        route->adoptMessageFilter(new DeletionWatch(&activationRouteGone));
        first->addEventRoute(route);
    };
    CapturingFilter* deactivated = nullptr;
    locked([&] {
        deactivated = captureRoutes(*first, fEvents::RadioButtonDeactivated);
        watchActivation();
        first->setExclusiveGroup("row");
        EXPECT_TRUE(activationRouteGone);
        first->setActive(true);
    });
    settle();
    locked([&] {
        EXPECT_TRUE(first->getActive());
        // Again through setParent, now by the parent's name: the set still works.
        watchActivation();
        first->setExclusiveGroup(nullptr);
        EXPECT_TRUE(activationRouteGone);
        watchActivation();
        first->setParent(row);
        EXPECT_TRUE(activationRouteGone);
        second->setActive(true);
    });
    settle();
    locked([&] {
        EXPECT_FALSE(first->getActive());
        EXPECT_TRUE(second->getActive());
        first->setActive(true);
    });
    settle();
    locked([&] {
        EXPECT_TRUE(first->getActive());
        EXPECT_FALSE(second->getActive());
    });
    EXPECT_EQ(deactivated->count(), 1u);
}

// The base's own key handling, which the look replaces, and its mouse, which the look keeps.
TEST_F(fBeRadioButtonTest, TheBaseTakesEveryKeyAndActivatesOnTheKeyUp) {
    fBeRadioButton* button = fixedButton("OK");
    showInRow({button}, kParentBackground);
    CapturingFilter* raised = nullptr;
    locked([&] {
        raised = captureRoutes(*button, fEvents::RadioButtonActivated);
        EXPECT_TRUE(button->fRadioButton::keyDown("a", 1));
        EXPECT_FALSE(button->getPressed());
        EXPECT_TRUE(button->fRadioButton::keyDown("\n", 1));
        EXPECT_TRUE(button->getPressed());
        EXPECT_TRUE(button->fRadioButton::keyUp("a", 1));
        EXPECT_TRUE(button->getPressed());
        EXPECT_TRUE(button->fRadioButton::keyUp("\n", 1));
        EXPECT_FALSE(button->getPressed());
        // A press is handled; another button's is not.
        const fPoint inside = button->getPosition() + fPoint(5, 5);
        EXPECT_FALSE(button->mouseDown(2, inside, 1));
        EXPECT_TRUE(button->mouseDown(1, inside, 1));
        EXPECT_TRUE(button->mouseUp(1, inside, 1));
        button->setEnabled(false);
        EXPECT_TRUE(button->fRadioButton::keyDown("\n", 1));
        EXPECT_FALSE(button->getPressed());
        EXPECT_TRUE(button->fRadioButton::keyUp("\n", 1));
        EXPECT_FALSE(button->mouseDown(1, inside, 1));
    });
    settle();
    EXPECT_EQ(raised->count(), 2u);
    locked([&] { EXPECT_TRUE(button->getActive()); });
}

} // namespace
