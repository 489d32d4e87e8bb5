// The push button of the look with the test face (ascent 10, descent 3, leading 1,
// tw("OK") 18, tw("M") 9): its sizes; the keyboard trigger through posted key messages, seen
// through a recording drawing context; and its pixels in a shown window in each state.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "InterfaceDefs.h"
#include "LookWindowTest.h"
#include "OS.h"
#include "PrintValues.h"
#include "RecordingContext.h"
#include "fBeButton.h"
#include "fDrawingContext.h"
#include "fHorizontalGroup.h"
#include "fWidgetCodes.h"

namespace {

using gui_testing::CapturingFilter;
using gui_testing::RecordingContext;
using look_testing::LookWindowTest;

// Its channels differ from each other while the button's shades are greys, so a pixel the button
// leaves undrawn can't be taken for one of its own.
constexpr fColor kParentBackground{90, 140, 200, 255};
constexpr fColor kBackground{232, 232, 232, 255};
// In microseconds, the unit of system_time(): 100000 is the tenth of a second for which a key
// trigger shows the pushed look.
constexpr bigtime_t kPushedTime = 100000;

// With no borders and no weights the row leaves the button at its preferred size, (34, 26) for
// "OK". The pixel tests count their offsets from the frame and rely on this.
fBeButton* fixedButton(const char* caption) {
    auto* button = new fBeButton(caption);
    button->setBorders(0);
    button->setWeights(0);
    return button;
}

class fBeButtonTest : public LookWindowTest {
protected:
    // The buttons in a row of the parent's background colour, shown with the window active.
    void showButtons(std::initializer_list<fObject*> buttons) {
        auto* row = new fHorizontalGroup;
        row->setBackgroundColor(kParentBackground);
        for (fObject* button : buttons)
            row->addObject(button);
        showActive(row);
    }
    fRectangle frameOf(const fObject& object) const {
        fRectangle frame;
        locked([&] { frame = object.getObjectFrame(); });
        return frame;
    }
    // What a key handled by the window drew into context, from this call on.
    std::vector<std::string> drawnBy(uint32 what, const char* character,
                                     RecordingContext& context) {
        // The recorder keeps the calls of the whole test, so the count before the key marks where
        // this key's drawing starts. Both reads hold the window's lock because the window's thread
        // adds the calls.
        size_t before = 0;
        locked([&] { before = context.calls.size(); });
        key(what, character);
        std::vector<std::string> kinds;
        locked([&] {
            for (size_t index = before; index < context.calls.size(); index++)
                kinds.push_back(context.calls[index].kind);
        });
        return kinds;
    }
};

// The expected sizes come from the caption's width plus 16: 18 + 16 = 34 for "OK", 0 + 16 for the
// empty caption, whose height stays 26. The default flag adds 4 on each side, giving (42, 34), and
// a border of 2 adds 2 on each side, giving (38, 30). The maximum grows with the border too, to
// 4004, but not with the default flag.
TEST_F(fBeButtonTest, SizesFollowTheCaptionTheFontAndTheDefaultFlag) {
    struct Case {
        const char* caption;
        bool defaultButton;
        double border;
        fPoint preferred;
    };
    const Case cases[] = {
        {"OK", false, 0, {34, 26}},
        {"OK", true, 0, {42, 34}},
        {"", false, 0, {16, 26}},
        {"OK", false, 2, {38, 30}},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(testing::Message() << '"' << entry.caption << "\" default "
                                        << entry.defaultButton << " border " << entry.border);
        fBeButton button(entry.caption);
        button.setBorders(entry.border);
        button.setDefaultButton(entry.defaultButton);
        EXPECT_EQ(button.getPreferredSize(), entry.preferred);
        EXPECT_EQ(button.getMinimumSize(), entry.preferred);
        EXPECT_EQ(button.getMaximumSize(), fPoint(4000, 4000) + fPoint(2, 2) * entry.border);
        EXPECT_EQ(button.getLabelSize(), fPoint(entry.caption[0] != '\0' ? 18 : 0, 17));
    }
    // Without a font (a bare base part): (10, 10).
    fBeButton bare{fClassInfo::fClassInfoDummy2()};
    bare.recalculateSizeLimits();
    EXPECT_EQ(bare.getMinimumSize(), fPoint(10, 10));
    EXPECT_EQ(bare.getPreferredSize(), fPoint(10, 10));
    EXPECT_EQ(bare.getMaximumSize(), fPoint(4000, 4000));
}

// The button grows by the ring's 4 pixels on each side, from (34, 26) to (42, 34). The size is
// read in a separate locked block after settling, since the window has to be free to lay itself
// out in between.
TEST_F(fBeButtonTest, BecomingTheDefaultButtonLaysTheWindowOutAnew) {
    fBeButton* button = fixedButton("OK");
    showButtons({button});
    locked([&] { EXPECT_EQ(button->getSize(), fPoint(34, 26)); });
    locked([&] { window->setDefaultButton(button); });
    settle();
    locked([&] { EXPECT_EQ(button->getSize(), fPoint(42, 34)); });
}

TEST_F(fBeButtonTest, EnterAndSpaceShowThePushedLookForATenthOfASecondAndRaiseOneEvent) {
    fBeButton* button = fixedButton("OK");
    fBeButton* other = fixedButton("No");
    showButtons({button, other});
    RecordingContext recorder;
    CapturingFilter* raised = nullptr;
    fRectangle pushedArea;
    locked([&] {
        raised = captureRoutes(*button, fEvents::ButtonPressed);
        // From here the button draws into the recorder and not into the window, so its calls can
        // be checked in order. The recorder is a local of this test, while the button lives on in
        // the window, which is why the window's context is put back at the end.
        button->setDrawingContext(&recorder);
        pushedArea = button->getObjectFrame();
        pushedArea.insetBy(2, 2);
    });
    focus(button);
    for (const char* trigger : {"\n", " "}) {
        SCOPED_TRACE(trigger[0] == '\n' ? "Enter" : "Space");
        // The filter's count runs on over both triggers, so each round compares with its own
        // start: Enter takes it from 0 to 1, Space from 1 to 2.
        size_t before = raised->count();
        size_t first = 0;
        locked([&] { first = recorder.calls.size(); });
        bigtime_t start = system_time();
        key(B_KEY_DOWN, trigger);
        // key() returns after the window has settled, so the time measured includes the pushed
        // look. Only a lower bound is checked, as a busy machine may take longer.
        EXPECT_GE(system_time() - start, kPushedTime);
        EXPECT_EQ(raised->count(), before + 1);
        // The event belongs to the key going down: letting the key go draws nothing and leaves the
        // count where it was.
        EXPECT_TRUE(drawnBy(B_KEY_UP, trigger, recorder).empty());
        EXPECT_EQ(raised->count(), before + 1);
        // Pushed (the inside inverted), synced, released (drawn again without inverting).
        locked([&] {
            std::vector<std::string> steps;
            for (size_t index = first; index < recorder.calls.size(); index++) {
                const RecordingContext::Call& call = recorder.calls[index];
                if (call.kind == "invertRectangle") {
                    EXPECT_EQ(call.rectangle, pushedArea);
                    steps.push_back("pushed");
                } else if (call.kind == "syncContext") {
                    steps.push_back("synced");
                } else if (call.kind == "drawText") {
                    steps.push_back("caption");
                }
            }
            // The order matters: the caption is drawn before the inversion so that it is inverted
            // as well, and the sync comes before the release so that the pushed state reaches the
            // screen. Calls of other kinds are passed over, so details of the body's drawing don't
            // affect this check.
            EXPECT_EQ(steps, (std::vector<std::string>{"caption", "pushed", "synced", "caption"}));
            EXPECT_FALSE(button->getPressed());
            EXPECT_FALSE(button->getTracking());
        });
    }
    locked([&] {
        EXPECT_FALSE(button->keyUp("\n", 1));
        button->setDrawingContext(window->getDrawingContext());
    });
}

// Both buttons are watched, to show that Enter goes to the default button instead of the focused
// one and is not handled twice.
TEST_F(fBeButtonTest, TheDefaultButtonTakesEnterWhileAnotherButtonHasTheFocus) {
    fBeButton* button = fixedButton("OK");
    fBeButton* other = fixedButton("No");
    showButtons({button, other});
    CapturingFilter* raised = nullptr;
    CapturingFilter* raisedOther = nullptr;
    locked([&] {
        window->setDefaultButton(button);
        raised = captureRoutes(*button, fEvents::ButtonPressed);
        raisedOther = captureRoutes(*other, fEvents::ButtonPressed);
    });
    settle();
    focus(other);
    key(B_KEY_DOWN, "\n");
    EXPECT_EQ(raised->count(), 1u);
    EXPECT_EQ(raisedOther->count(), 0u);
}

TEST_F(fBeButtonTest, OtherKeysAndDisabledButtonsTriggerNothing) {
    fBeButton* button = fixedButton("OK");
    showButtons({button});
    RecordingContext recorder;
    CapturingFilter* raised = nullptr;
    locked([&] {
        raised = captureRoutes(*button, fEvents::ButtonPressed);
        button->setDrawingContext(&recorder);
    });
    focus(button);
    // The second string is one character of two bytes in UTF-8, so keyDown gets a length of 2; the
    // first has length 1. Neither may be consumed or cause drawing.
    for (const char* character : {"a", "\xc3\xa9"}) {
        SCOPED_TRACE(character);
        EXPECT_TRUE(drawnBy(B_KEY_DOWN, character, recorder).empty());
        locked([&] {
            EXPECT_FALSE(button->keyDown(character, static_cast<long>(strlen(character))));
        });
    }
    // The button is disabled after it got the focus, so the keys are tried on a button that was
    // focused while enabled. The direct calls below check the button's own answer, apart from how
    // the window passes keys on.
    locked([&] { button->setEnabled(false); });
    EXPECT_TRUE(drawnBy(B_KEY_DOWN, "\n", recorder).empty());
    EXPECT_TRUE(drawnBy(B_KEY_DOWN, " ", recorder).empty());
    locked([&] {
        EXPECT_FALSE(button->keyDown("\n", 1));
        EXPECT_FALSE(button->keyUp("\n", 1));
        button->setDrawingContext(window->getDrawingContext());
    });
    EXPECT_EQ(raised->count(), 0u);
}

// The body's pixels of a button whose frame (no borders) is f.
struct BodyShades {
    // From the edge inwards: outline is the outermost line, dark the next line at the bottom and
    // right, middle the one inside that, and highlight the light area that starts 2 pixels in at
    // the top and left.
    fColor outline, dark, middle, highlight;
};
constexpr BodyShades kEnabledShades{
    {96, 96, 96, 255}, {144, 144, 144, 255}, {184, 184, 184, 255}, {244, 244, 244, 255}};
constexpr BodyShades kDisabledShades{
    {168, 168, 168, 255}, {200, 200, 200, 255}, {208, 208, 208, 255}, {244, 244, 244, 255}};

class fBeButtonPixelTest : public fBeButtonTest {
protected:
    // right and bottom are the last pixels inside the frame, not one past it. The corners are only
    // checked for not being outline, because what shows there depends on the surroundings: the
    // parent's colour for a plain button, the ring for the default one.
    void expectBody(const fRectangle& f, const BodyShades& shades) const {
        // The corners are left out of the outline.
        for (auto [x, y] : {std::pair{f.left, f.top}, std::pair{f.right, f.top},
                            std::pair{f.left, f.bottom}, std::pair{f.right, f.bottom}})
            EXPECT_FALSE(shows(x, y, shades.outline)) << x << "," << y;
        // One neighbour of each corner, one on each side of the frame: these have the outline's
        // shade, so the gap at a corner is a single pixel.
        for (auto [x, y] : {std::pair{f.left + 1, f.bottom}, std::pair{f.right, f.bottom - 1},
                            std::pair{f.right - 1, f.top}, std::pair{f.left, f.top + 1}})
            EXPECT_TRUE(shows(x, y, shades.outline)) << x << "," << y;
        // An offset of 5 along an edge stays clear of the corners and of the caption's ink, which
        // starts at 10.
        EXPECT_TRUE(shows(f.left + 5, f.bottom - 1, shades.dark));
        EXPECT_TRUE(shows(f.right - 1, f.top + 5, shades.dark));
        EXPECT_TRUE(shows(f.left + 5, f.bottom - 2, shades.middle));
        EXPECT_TRUE(shows(f.right - 2, f.top + 5, shades.middle));
        EXPECT_TRUE(shows(f.left + 2, f.top + 5, shades.highlight));
        EXPECT_TRUE(shows(f.left + 5, f.top + 2, shades.highlight));
        EXPECT_TRUE(shows(f.left + 3, f.top + 5, shades.highlight));
    }
    // The caption's base line starts at (8, 15.5) in a button of (34, 26): its ink lies at
    // (10, 10), the underline in rows 19 and 20.
    static fPoint ink(const fRectangle& f) { return fPoint(f.left + 10, f.top + 10); }
};

TEST_F(fBeButtonPixelTest, EnabledDisabledAndFocused) {
    fBeButton* button = fixedButton("OK");
    showButtons({button});
    fRectangle f = frameOf(*button);
    fColor caption = fColor::Black;
    locked([&] { caption = button->getTextColor(); });
    snapshot("enabled");
    for (auto [x, y] : {std::pair{f.left, f.top}, std::pair{f.right, f.bottom}})
        EXPECT_TRUE(shows(x, y, kParentBackground));
    expectBody(f, kEnabledShades);
    EXPECT_TRUE(shows(f.left + 1, f.top + 5, kBackground));
    EXPECT_TRUE(shows(ink(f).x, ink(f).y, caption));
    // The same pixel is checked before and after focusing, so the underline seen later must come
    // from the focus.
    EXPECT_FALSE(shows(f.left + 12, f.top + 19, fColor::KeyboardNavigation));

    focus(button);
    snapshot("focused");
    EXPECT_TRUE(shows(f.left + 12, f.top + 19, fColor::KeyboardNavigation));
    EXPECT_TRUE(shows(f.left + 12, f.top + 20, fColor::White));

    // Disabled and still focused: the grey look, the underline all the same.
    locked([&] { button->setEnabled(false); });
    settle();
    snapshot("disabled");
    expectBody(f, kDisabledShades);
    EXPECT_TRUE(shows(ink(f).x, ink(f).y, fColor(200, 200, 200, 255)));
    EXPECT_TRUE(shows(f.left + 12, f.top + 19, fColor::KeyboardNavigation));
    EXPECT_TRUE(shows(f.left + 12, f.top + 20, fColor::White));
}

TEST_F(fBeButtonPixelTest, TheDefaultButtonHasARingFourPixelsWide) {
    fBeButton* button = fixedButton("OK");
    showButtons({button});
    locked([&] { window->setDefaultButton(button); });
    settle();
    fRectangle f = frameOf(*button);
    snapshot("default");
    // Both ends count, hence the + 1: the body's 34 plus 4 on each side.
    EXPECT_EQ(f.right - f.left + 1, 42);
    EXPECT_TRUE(shows(f.left, f.top, kParentBackground));
    EXPECT_TRUE(shows(f.left + 1, f.bottom, fColor(112, 112, 112, 255)));
    EXPECT_TRUE(shows(f.left, f.top + 5, fColor(112, 112, 112, 255)));
    EXPECT_TRUE(shows(f.left + 1, f.top + 5, fColor(184, 184, 184, 255)));
    EXPECT_TRUE(shows(f.left + 2, f.top + 5, fColor(226, 226, 226, 255)));
    EXPECT_TRUE(shows(f.left + 3, f.top + 5, fColor(217, 217, 217, 255)));
    // Inset by the ring's 4 pixels, the rectangle is 34 wide again, and the body must look just
    // like that of a plain enabled button.
    fRectangle body = f;
    body.insetBy(4, 4);
    expectBody(body, kEnabledShades);
}

TEST_F(fBeButtonPixelTest, AHeldPressInvertsTheInsideAndAReleaseOutsideRaisesNothing) {
    fBeButton* button = fixedButton("OK");
    fBeButton* other = fixedButton("No");
    showButtons({button, other});
    fRectangle f = frameOf(*button);
    CapturingFilter* raised = nullptr;
    locked([&] { raised = captureRoutes(*button, fEvents::ButtonPressed); });
    // The focus is needed for the mark checked below: gone while the button is pushed, back once
    // it is released.
    focus(button);
    // Inside F inset by 2: the caption, the highlight, the background; on F inset 1 the fill.
    const std::pair<double, double> inside[] = {
        {ink(f).x, ink(f).y}, {f.left + 3, f.top + 5}, {f.left + 5, f.top + 5}};
    // The colours are taken before the press, as the pushed ones are expected to be their inverse:
    // the highlight's 244 becomes 255 - 244 = 11.
    std::vector<rgb_color> released;
    for (auto [x, y] : inside)
        released.push_back(pixel(static_cast<int32>(x), static_cast<int32>(y)));
    // This pixel lies 1 in from the left, just outside the inverted area, and must keep its colour
    // while the inside changes.
    rgb_color edge = pixel(static_cast<int32>(f.left + 1), static_cast<int32>(f.top + 5));

    fPoint middle(f.left + 17, f.top + 13);
    // The pointer first arrives with no button held, so that the press which follows starts over
    // the button. There is no state to wait for here, so the condition holds at once.
    pointer(middle, 0, [] { return true; });
    pointer(middle, B_PRIMARY_MOUSE_BUTTON, [&] { return button->getPressed(); });
    snapshot("pushed");
    for (size_t index = 0; index < released.size(); index++) {
        rgb_color now = pixel(static_cast<int32>(inside[index].first),
                              static_cast<int32>(inside[index].second));
        EXPECT_EQ(now.red, 255 - released[index].red) << index;
        EXPECT_EQ(now.green, 255 - released[index].green) << index;
        EXPECT_EQ(now.blue, 255 - released[index].blue) << index;
    }
    rgb_color edgeNow = pixel(static_cast<int32>(f.left + 1), static_cast<int32>(f.top + 5));
    EXPECT_EQ(edgeNow.red, edge.red);
    // Pushed, the focus mark is not drawn.
    EXPECT_FALSE(shows(f.left + 12, f.top + 19, fColor::KeyboardNavigation));

    fRectangle otherFrame = frameOf(*other);
    fPoint outside(otherFrame.left + 10, otherFrame.top + 10);
    // Two steps, in this order: dragging off with the mouse button still held ends the pushed
    // look, and only letting go ends the tracking. Since the release happens over the other
    // button, no event is raised.
    pointer(outside, B_PRIMARY_MOUSE_BUTTON, [&] { return !button->getPressed(); });
    pointer(outside, 0, [&] { return !button->getTracking(); });
    EXPECT_EQ(raised->count(), 0u);
    EXPECT_TRUE(shows(f.left + 12, f.top + 19, fColor::KeyboardNavigation));
}

} // namespace
