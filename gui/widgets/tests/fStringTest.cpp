// Strings with the test face (ascent 10, descent 3, leading 1; "OK" 18 wide): the box a turned
// and slanted text covers, the ink inside it, text changes, the set-value command, the fill
// rule and the disabled colour.
#include <cmath>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include "PrintValues.h"
#include "RecordingContext.h"
#include "ScriptCall.h"
#include "ShownWindowTest.h"
#include "fFont.h"
#include "fHorizontalGroup.h"
#include "fString.h"
#include "fWidgetCodes.h"

namespace {

using gui_testing::callMethod;
using gui_testing::RecordingContext;
using gui_testing::ShownWindowTest;

constexpr fColor kInk{0, 0, 0, 255};
constexpr fColor kPaper{250, 250, 200, 255};
const double kRootThree = std::sqrt(3.0);

fFont turnedFont(double rotation, double shear) {
    fFont font(*fFont::PlainFont);
    font.setRotation(rotation);
    font.setShear(shear);
    return font;
}

using fStringTest = ShownWindowTest;

TEST_F(fStringTest, BoxCoversTheTurnedText) {
    // "OK": w = 18; a = 10 above the baseline, d + l = 4 below. Corners (y up): the bottom ones
    // (0, -4) and (18, -4) turned by r, the top ones (0, 10) and (18, 10) slanted by 90 - s
    // at the ascent's height, then turned by r.
    struct Case {
        double rotation;
        double shear;
        fPoint size;   // the box's extent plus one each
        fPoint offset; // the drawing point in the box
    };
    const Case cases[] = {
        // Upright: (w + 1, a + d + l + 1), the baseline a - 1 down.
        {0, 90, {19, 15}, {0, 9}},
        // A quarter turn: the text runs up, its ascent to the left.
        {90, 90, {15, 19}, {10, 17}},
        // 30 degrees: x from -10 sin 30 to 18 cos 30 + 4 sin 30, y from -4 cos 30 to
        // 10 cos 30 + 18 sin 30.
        {30, 90, {9 * kRootThree + 8, 7 * kRootThree + 10}, {5, 5 * kRootThree + 8}},
        // Slanted: the top corners move 10 sin 30 = 5 to the left, or to the right.
        {0, 60, {24, 15}, {5, 9}},
        {0, 120, {24, 15}, {0, 9}},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(testing::Message()
                     << "rotation " << entry.rotation << ", shear " << entry.shear);
        fString string("OK");
        fFont font = turnedFont(entry.rotation, entry.shear);
        string.setFont(&font);
        string.recalculateSizeLimits();
        EXPECT_NEAR(string.getTextSize().x, entry.size.x, 1e-9);
        EXPECT_NEAR(string.getTextSize().y, entry.size.y, 1e-9);
        EXPECT_NEAR(string.getBaselineOffset().x, entry.offset.x, 1e-9);
        EXPECT_NEAR(string.getBaselineOffset().y, entry.offset.y, 1e-9);
        fPoint outer(std::trunc(entry.size.x + 2 + 0.5), std::trunc(entry.size.y + 2 + 0.5));
        EXPECT_EQ(string.getPreferredSize(), outer);
        EXPECT_EQ(string.getMinimumSize(), outer);
    }
}

TEST_F(fStringTest, InkStaysInsideTheBox) {
    const fPoint turns[] = {{0, 90}, {90, 90}, {30, 90}, {0, 60}, {0, 120}, {200, 75}};
    auto* row = new fHorizontalGroup;
    row->setBackgroundColor(kPaper);
    std::vector<fString*> strings;
    for (const fPoint& turn : turns) {
        auto* string = new fString("OK");
        fFont font = turnedFont(turn.x, turn.y);
        string->setFont(&font);
        string->setWeights(0);
        string->setBackgroundColor(kPaper);
        row->addObject(string);
        strings.push_back(string);
    }
    show(row);
    snapshot("turned");
    for (fString* string : strings) {
        SCOPED_TRACE(string->getFont()->getRotation());
        fRectangle box = string->getObjectFrame();
        box.insetBy(1, 1);
        int32 ink = 0;
        for (int32 y = static_cast<int32>(box.top) - 1; y <= box.bottom + 1; y++) {
            for (int32 x = static_cast<int32>(box.left) - 1; x <= box.right + 1; x++) {
                if (pixelIs(x, y, kPaper))
                    continue;
                ink++;
                EXPECT_TRUE(box.contains(fPoint(x, y))) << "(" << x << ", " << y << ")";
            }
        }
        EXPECT_GT(ink, 60);
    }
}

TEST_F(fStringTest, CounterGrowsAndIsRedrawnAfterEveryChange) {
    RecordingContext context;
    fHorizontalGroup group;
    group.setDrawingContext(&context);
    group.addObject(new fString("stretches"));
    auto* counter = new fString(9L);
    counter->setWeights(0);
    group.addObject(counter);
    group.setSize(fPoint(200, 40));
    EXPECT_EQ(counter->getSize(), fPoint(9, 17));
    struct Case {
        const char* text;
        bool shrink;
        fPoint size; // after the change
    };
    const Case cases[] = {
        {"10", false, {15, 17}},  // grew: laid out anew
        {"12", false, {15, 17}},  // the same width: kept
        {"1", false, {15, 17}},   // shrunk, without shrink mode: kept
        {"1", true, {9, 17}},     // shrunk in shrink mode: laid out anew
        {nullptr, true, {9, 17}}, // ignored
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.text != nullptr ? entry.text : "(null)");
        counter->setShrinkMode(entry.shrink);
        context.calls.clear();
        counter->setText(entry.text);
        EXPECT_EQ(counter->getSize(), entry.size);
        // The frame is redrawn later, also after a layout; a null text changes nothing.
        EXPECT_EQ(context.callsOf("forceRedraw").size(), entry.text != nullptr ? 1u : 0u);
    }
    EXPECT_STREQ(counter->getText(), "1");
    counter->setValue(-42);
    EXPECT_STREQ(counter->getText(), "-42");
}

TEST_F(fStringTest, SetValueTakesOnlyTheNumber) {
    auto* string = new fString(5L);
    string->setName("counter");
    show(string);
    BMessage number;
    number.AddDouble(fFields::Value, -3.9);
    sendAction("counter", fEvents::SetValue, number);
    locked([&] { EXPECT_STREQ(string->getText(), "-3"); });
    BMessage huge;
    huge.AddDouble(fFields::Value, 1e300);
    sendAction("counter", fEvents::SetValue, huge);
    locked([&] { EXPECT_STREQ(string->getText(), "9223372036854775807"); });
    BMessage notANumber;
    notANumber.AddDouble(fFields::Value, std::numeric_limits<double>::quiet_NaN());
    sendAction("counter", fEvents::SetValue, notANumber);
    BMessage text;
    text.AddString(fFields::Value, "idle");
    sendAction("counter", fEvents::SetValue, text);
    locked([&] {
        EXPECT_STREQ(string->getText(), "9223372036854775807");
        EXPECT_TRUE(string->dispatchMessage(fEvents::SetValue, nullptr));
    });
}

TEST_F(fStringTest, BackgroundIsFilledUnlessTheParentPaintedIt) {
    RecordingContext context;
    fHorizontalGroup group;
    group.setDrawingContext(&context);
    auto* string = new fString("OK");
    group.addObject(string);
    group.setSize(group.getPreferredSize());
    fRegion everything(fRectangle(0, 0, 100, 100));
    struct Case {
        const char* what;
        fColor background;
        bool remember;
        bool filled;
    };
    const Case cases[] = {
        {"drawn with the tree, parent's colour", {216, 216, 216, 255}, true, false},
        {"redrawn alone, parent's colour", {216, 216, 216, 255}, false, true},
        {"drawn with the tree, a colour of its own", {250, 250, 200, 255}, true, true},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.what);
        string->setBackgroundColor(entry.background);
        context.calls.clear();
        string->drawObject(everything, entry.remember);
        std::vector<RecordingContext::Call> fills = context.callsOf("fillRectangle");
        ASSERT_EQ(fills.size(), entry.filled ? 1u : 0u);
        if (entry.filled) {
            EXPECT_EQ(fills[0].rectangle, fRectangle(2, 2, 20, 16));
            EXPECT_EQ(fills[0].back, entry.background);
            EXPECT_EQ(fills[0].pattern, fDrawingContext::BackPattern);
        }
        std::vector<RecordingContext::Call> texts = context.callsOf("drawText");
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].text, "OK");
        // The position (1, 1), the border and the baseline offset (0, 9).
        EXPECT_EQ(texts[0].from, fPoint(2, 11));
    }
}

TEST_F(fStringTest, DisabledStringDrawsItsTextGrey) {
    auto* string = new fString("M");
    string->setTextColor(0, 0, 200, 255);
    show(string);
    EXPECT_TRUE(pixelIs(2, 5, fColor(0, 0, 200, 255)));
    locked([&] { string->setEnabled(false); });
    EXPECT_TRUE(pixelIs(2, 5, fColor(120, 120, 120, 255)));
    locked([&] { string->setEnabled(true); });
    EXPECT_TRUE(pixelIs(2, 5, fColor(0, 0, 200, 255)));
}

TEST_F(fStringTest, ScriptMethodsAndTheirFallBack) {
    fString string(static_cast<const char*>(nullptr));
    EXPECT_STREQ(string.getText(), "");
    EXPECT_TRUE(callMethod(string, "Text", {"OK"}));
    EXPECT_STREQ(string.getText(), "OK");
    EXPECT_TRUE(callMethod(string, "Value", {"12"}));
    EXPECT_STREQ(string.getText(), "12");
    EXPECT_FALSE(callMethod(string, "Line", {"x"}));
    EXPECT_TRUE(callMethod(string, "MinimumWidthText", {"MMMM"}));
    EXPECT_EQ(string.getPreferredSize(), fPoint(39, 17));
    EXPECT_TRUE(callMethod(string, "Shrink", {"true"}));
    EXPECT_TRUE(string.getShrinkMode());
}

} // namespace
