// What every look class shares, on the push button and the frame: class information, prototypes
// without defaults, the focus rule, and the drawing frame with the common fill rule, seen
// through a recording drawing context.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "PrintValues.h"
#include "RecordingContext.h"
#include "TestApplication.h"
#include "fBeButton.h"
#include "fBeFrame.h"
#include "fFactory.h"
#include "fHorizontalGroup.h"

namespace {

using gui_testing::ApplicationTest;
using gui_testing::RecordingContext;

// Holds the looks against tables of expected answers. Class facts are read from instances the
// factory makes by description name, while drawing goes into a RecordingContext, whose list of
// calls and counts of passes and ends show what a draw did. kFillCases states the background rule
// once, and the button and the frame are both run through it.
constexpr fColor kButtonBackground{232, 232, 232, 255};
constexpr fColor kOtherBackground{200, 210, 220, 255};
// Twice the default borders of 1.
constexpr fPoint kDefaultBorders{2, 2};

// The area a look may draw in, worked out here apart from the look's own code. An object at (10,
// 20) with borders of 1 has its inner area start at (11, 21).
fRectangle innerFrame(const fObject& object) {
    fRectangle frame = object.getObjectFrame();
    frame.insetBy(object.getHorizontalBorder(), object.getVerticalBorder());
    return frame;
}

class LookClassTest : public ApplicationTest {
protected:
    LookClassTest() : ApplicationTest(SystemFonts::TestFace) {}

    // object drawn once at (10, 20) in its preferred size, under parent when one is given.
    static void drawAlone(fObject& object, RecordingContext& context, bool clip,
                          fObject* parent = nullptr) {
        // The parent is set before the draw because the fill rule looks at its background, and
        // position and size come before the region, which is made from the resulting frame.
        object.setParent(parent);
        object.setDrawingContext(&context);
        object.setPosition(fPoint(10, 20));
        object.setSize(object.getPreferredSize());
        object.drawObject(fRegion(object.getObjectFrame()), clip);
        // Detached again, as the tests declare the parent after the object and it is therefore
        // destroyed first.
        object.setParent(nullptr);
    }
};

// types is a selection of the names isOfType must accept, not the full chain; the row for
// MenuField, for one, leaves out its own class.
struct LookClass {
    const char* name;
    const char* className;
    const char* baseName;
    std::vector<const char*> types;
};

// The base is not always the class name without its "Be": MenuBarItem and MenuSeparator both sit
// directly on fMenuItem.
const LookClass kLookClasses[] = {
    {"Button", "fBeButton", "fButton", {"fBeButton", "fButton", "fObject", "fClassInfo"}},
    {"Frame", "fBeFrame", "fFrame", {"fBeFrame", "fFrame", "fContainer", "fObject"}},
    {"CheckBox", "fBeCheckBox", "fCheckBox", {"fBeCheckBox", "fCheckBox", "fObject"}},
    {"RadioButton",
     "fBeRadioButton",
     "fRadioButton",
     {"fBeRadioButton", "fRadioButton", "fObject"}},
    {"CycleButton",
     "fBeCycleButton",
     "fCycleButton",
     {"fBeCycleButton", "fCycleButton", "fObject"}},
    {"TabGroup",
     "fBeTabGroup",
     "fTabGroup",
     {"fBeTabGroup", "fTabGroup", "fBaseGroup", "fGroup", "fObject"}},
    {"TabItem", "fBeTabItem", "fTabItem", {"fBeTabItem", "fTabItem", "fButton", "fObject"}},
    {"HorizontalScrollBar",
     "fBeHorizontalScrollBar",
     "fHorizontalScrollBar",
     {"fBeHorizontalScrollBar", "fHorizontalScrollBar", "fScrollBar", "fObject"}},
    {"VerticalScrollBar",
     "fBeVerticalScrollBar",
     "fVerticalScrollBar",
     {"fBeVerticalScrollBar", "fVerticalScrollBar", "fScrollBar", "fObject"}},
    {"MenuBar", "fBeMenuBar", "fMenuBar", {"fBeMenuBar", "fMenuBar", "fMenu", "fBaseGroup"}},
    {"MenuField", "fBeMenuField", "fMenuField", {"fMenuField", "fMenuBar", "fMenu"}},
    {"MenuBarItem", "fBeMenuBarItem", "fMenuItem", {"fBeMenuBarItem", "fMenuItem", "fObject"}},
    {"MenuFieldItem", "fBeMenuFieldItem", "fMenuFieldItem", {"fMenuFieldItem", "fMenuItem"}},
    {"MenuItem", "fBeMenuItem", "fMenuItem", {"fBeMenuItem", "fMenuItem", "fObject"}},
    {"MenuSeparator", "fBeMenuSeparator", "fMenuItem", {"fBeMenuSeparator", "fMenuItem"}},
    {"VerticalMenuGroup",
     "fBeVerticalMenuGroup",
     "fVerticalMenuGroup",
     {"fVerticalMenuGroup", "fMenuGroup", "fBaseGroup"}},
};

TEST_F(LookClassTest, EachLookAnswersForItselfAndItsBases) {
    for (const LookClass& look : kLookClasses) {
        SCOPED_TRACE(look.name);
        // The caller owns what createInstance returns, so each round deletes its object.
        std::unique_ptr<fClassInfo> made(fFactory::getFactory()->createInstance(look.name));
        ASSERT_NE(made, nullptr);
        EXPECT_STREQ(made->getClassName(), look.className);
        EXPECT_STREQ(made->getBaseClassName(), look.baseName);
        EXPECT_TRUE(made->isOfClass(look.className));
        // isOfClass accepts the object's own class alone, whereas isOfType below accepts its bases
        // too.
        EXPECT_FALSE(made->isOfClass(look.baseName));
        for (const char* type : look.types)
            EXPECT_TRUE(made->isOfType(type)) << type;
        EXPECT_FALSE(made->isOfType("fWindow"));
        // The style goes in front of the name, so the class name itself gives nothing.
        EXPECT_EQ(fFactory::getFactory()->createInstance(look.className), nullptr);
    }
}

TEST_F(LookClassTest, PrototypesHaveNoDefaultsAndInstancesHaveThem) {
    // The base-part constructor builds what the registering one builds, without registering.
    fBeButton buttonPrototype{fClassInfo::fClassInfoDummy2()};
    fBeFrame framePrototype{fClassInfo::fClassInfoDummy2()};
    // The casts give both entries one type, which the braced list needs to be iterated.
    for (fObject* prototype :
         {static_cast<fObject*>(&buttonPrototype), static_cast<fObject*>(&framePrototype)}) {
        SCOPED_TRACE(prototype->getClassName());
        EXPECT_EQ(prototype->getPreferredSize(), fPoint(0, 0));
        EXPECT_EQ(prototype->getMaximumSize(), fPoint(0, 0));
        EXPECT_EQ(prototype->getFont(), nullptr);
    }
    // The colour has to come from the making of an instance, so a prototype that already had it
    // would hide a missing default.
    EXPECT_NE(buttonPrototype.getBackgroundColor(), kButtonBackground);

    std::unique_ptr<fClassInfo> button(fFactory::getFactory()->createInstance("Button"));
    // A cast to a reference throws on a wrong class, so the test fails here and does not go on
    // with a null pointer.
    auto& madeButton = dynamic_cast<fBeButton&>(*button);
    EXPECT_EQ(madeButton.getBackgroundColor(), kButtonBackground);
    EXPECT_STREQ(madeButton.getText(), "");
    // The borders come on top of the look's own size: (16, 26) + (2, 2) = (18, 28), and the
    // maximum becomes (4002, 4002).
    EXPECT_EQ(madeButton.getPreferredSize(), fPoint(16, 26) + kDefaultBorders);
    EXPECT_EQ(madeButton.getMaximumSize(), fPoint(4000, 4000) + kDefaultBorders);
    std::unique_ptr<fClassInfo> frame(fFactory::getFactory()->createInstance("Frame"));
    auto& madeFrame = dynamic_cast<fBeFrame&>(*frame);
    // Unlike the button, whose missing text reads as "", a frame made without a caption gives
    // null.
    EXPECT_EQ(madeFrame.getText(), nullptr);
    EXPECT_EQ(madeFrame.getPreferredSize(), fPoint(12, 12) + kDefaultBorders);
    ASSERT_NE(madeFrame.getFont(), nullptr);
}

TEST_F(LookClassTest, TheFocusRedrawsOnlyWhenItChanges) {
    fBeButton button("OK");
    RecordingContext context;
    button.setDrawingContext(&context);
    button.setSize(button.getPreferredSize());
    // A new button has no focus, so this changes nothing and draws nothing, yet it is still
    // answered with true.
    EXPECT_TRUE(button.setFocus(false));
    EXPECT_EQ(context.passes, 0);
    EXPECT_TRUE(button.setFocus(true));
    EXPECT_TRUE(button.getFocus());
    EXPECT_EQ(context.passes, 1);
    EXPECT_TRUE(button.setFocus(true));
    // The repeated request leaves the count at 1; only the real change below takes it to 2.
    EXPECT_EQ(context.passes, 1);
    EXPECT_TRUE(button.setFocus(false));
    EXPECT_EQ(context.passes, 2);
}

// An inset frame that is not valid, or a refused pass: no call at all, no end of a pass.
TEST_F(LookClassTest, NoRoomOrARefusedPassDrawsNothing) {
    struct Case {
        const char* what;
        double border;
        bool answer;
    };
    // In the first case the borders take 6 + 6 = 12 of the 10 units set below, so no valid inner
    // frame is left though the context would agree. In the second there is room, and the context's
    // answer alone stops the draw.
    const Case cases[] = {{"borders leave no room", 6, true}, {"pass refused", 1, false}};
    for (const Case& entry : cases) {
        fBeButton button("OK");
        fBeFrame frame("Name");
        for (fObject* object : {static_cast<fObject*>(&button), static_cast<fObject*>(&frame)}) {
            SCOPED_TRACE(testing::Message() << entry.what << ", " << object->getClassName());
            // A new context for each object, so that the counts start from nothing.
            RecordingContext context;
            context.answer = entry.answer;
            object->setDrawingContext(&context);
            object->setSize(fPoint(10, 10));
            object->setBorders(entry.border);
            object->drawObject(fRegion(object->getObjectFrame()), false);
            EXPECT_TRUE(context.calls.empty());
            EXPECT_EQ(context.passes, 0);
            // A pass that was not begun must not be ended either, or begins and ends would no
            // longer pair up.
            EXPECT_EQ(context.ends, 0);
        }
    }
}

// Whether the background is filled: always, but when drawn with clip inside a parent of the
// same background colour.
struct FillCase {
    bool clip;
    bool parent;
    bool sameColor;
    bool fills;
};
// Without a parent there is no colour to compare, so sameColor is false in those rows. Only the
// last row, with all three conditions true, goes unfilled.
const FillCase kFillCases[] = {
    {false, false, false, true}, {false, true, false, true}, {false, true, true, true},
    {true, false, false, true},  {true, true, false, true},  {true, true, true, false},
};

TEST_F(LookClassTest, TheButtonFillsItsBackgroundByTheCommonRuleButNeverItsOuterColumns) {
    for (const FillCase& entry : kFillCases) {
        SCOPED_TRACE(testing::Message() << "clip " << entry.clip << " parent " << entry.parent
                                        << " same " << entry.sameColor);
        fBeButton button("OK");
        fHorizontalGroup parent;
        // Set in every round, but it matters only when the parent is handed to drawAlone.
        parent.setBackgroundColor(entry.sameColor ? kButtonBackground : kOtherBackground);
        RecordingContext context;
        drawAlone(button, context, entry.clip, entry.parent ? &parent : nullptr);
        fRectangle frame = innerFrame(button);
        // One column less at the left and right, while the top and bottom rows are included: with
        // the inner frame starting at x = 11, the fill starts at 12.
        fRectangle area(frame.left + 1, frame.top, frame.right - 1, frame.bottom);
        std::vector<RecordingContext::Call> fills = context.callsOf("fillRectangle");
        ASSERT_EQ(fills.size(), entry.fills ? 1u : 0u);
        if (entry.fills) {
            EXPECT_EQ(fills[0].rectangle, area);
            EXPECT_EQ(fills[0].pattern, fDrawingContext::BackPattern);
            EXPECT_EQ(fills[0].back, kButtonBackground);
        }
        // The button clears by rectangle; the frame, in the next test, clears by region.
        EXPECT_TRUE(context.callsOf("fillRegion").empty());
        EXPECT_EQ(context.passes, 1);
        EXPECT_EQ(context.ends, 1);
    }
}

TEST_F(LookClassTest, TheFrameFillsItsBackgroundByTheCommonRule) {
    for (const FillCase& entry : kFillCases) {
        SCOPED_TRACE(testing::Message() << "clip " << entry.clip << " parent " << entry.parent
                                        << " same " << entry.sameColor);
        fBeFrame frame("Name");
        // Given the button's colour outright, so that the table's same and other colours hold for
        // the frame too.
        frame.setBackgroundColor(kButtonBackground);
        fHorizontalGroup parent;
        parent.setBackgroundColor(entry.sameColor ? kButtonBackground : kOtherBackground);
        RecordingContext context;
        drawAlone(frame, context, entry.clip, entry.parent ? &parent : nullptr);
        std::vector<RecordingContext::Call> fills = context.callsOf("fillRegion");
        ASSERT_EQ(fills.size(), entry.fills ? 1u : 0u);
        if (entry.fills) {
            EXPECT_EQ(fills[0].rectangle, innerFrame(frame));
            EXPECT_EQ(fills[0].pattern, fDrawingContext::BackPattern);
        }
        // Passes are compared with ends and not with a fixed number; the depth of 0 then shows
        // that no pass was left open.
        EXPECT_EQ(context.passes, context.ends);
        EXPECT_EQ(context.depth, 0);
    }
}

} // namespace
