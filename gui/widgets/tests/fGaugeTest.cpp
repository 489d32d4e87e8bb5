// Gauges: the bar on the surface for every kind of value and total, the bevel and track, the
// script methods, the set-value command (also under a locale that writes decimal commas), a
// redraw that stays inside the gauge, and the colour it takes when built.
#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "InterfaceSettings.h"
#include "PrintValues.h"
#include "RecordingContext.h"
#include "ScriptCall.h"
#include "ShownWindowTest.h"
#include "fGauge.h"
#include "fHorizontalGroup.h"
#include "fLabel.h"
#include "fVerticalGroup.h"
#include "fVornLED.h"
#include "fWidgetCodes.h"

namespace {

using gui_testing::callMethod;
using gui_testing::RecordingContext;
using gui_testing::ShownWindowTest;

// A gauge built from a length alone takes its colour from the keyboard navigation colour, so the
// pixel tests need that setting to have this value.
constexpr fColor kGaugeColor{0, 0, 229, 255};
constexpr fColor kFullColor{255, 0, 0, 255};
constexpr fColor kTrack{192, 192, 192, 255};
constexpr fColor kWindowBackground{216, 216, 216, 255};
constexpr fColor kBlack{0, 0, 0, 255};
constexpr fColor kWhite{255, 255, 255, 255};

// The pixel coordinates in the tests are fixed numbers, so they depend on the window and the gauge
// having exactly the size set here.
class fGaugeTest : public ShownWindowTest {
protected:
    // A gauge 105 × 9 alone in the window: frame (1, 1)-(103, 7), track (2, 2)-(102, 6), 101
    // wide, so the bar of p % ends in column 2 + p.
    fGauge* showGauge() {
        auto* gauge = new fGauge(100L);
        // The name is what sendAction() uses later to address the gauge.
        gauge->setName("gauge");
        show(gauge);
        // ResizeTo() takes the distance between the edges, one less than the number of pixels: 104
        // and 8 give 105 × 9.
        window->getWindow()->ResizeTo(104, 8);
        settle();
        EXPECT_EQ(gauge->getObjectFrame(), fRectangle(0, 0, 104, 8));
        return gauge;
    }
};

// Sets the values in turn on the same gauge, so each redraw must also clear what the bar before it
// left: after 0 of 0 fills the track, 0 of 10 has to empty it down to one column.
TEST_F(fGaugeTest, BarShowsThePercentageInItsColour) {
    struct Case {
        int32 value;
        int32 total;
        int32 lastColumn; // of the bar; 1 for none
        fColor color;
    };
    // The last column is 2 plus the whole percentage: 50 of 200 is 25 %, so 27; 1 of 3 is 33 %, so
    // 35. Above 100 % the bar stops at 102 and takes the full colour, while exactly 100 % keeps
    // the normal one. For 30000000 the product with 100 is 3000000000, more than an int32 holds.
    const Case cases[] = {
        {50, 200, 27, kGaugeColor},
        {1, 3, 35, kGaugeColor},
        {3, 3, 102, kGaugeColor},
        {4, 3, 102, kFullColor},
        {0, 0, 102, kGaugeColor}, // no total: full
        {0, 10, 2, kGaugeColor},  // the leftmost column
        {-5, 10, 1, kGaugeColor}, // -50 %: nothing
        {30000000, 60000000, 52, kGaugeColor},
        {INT32_MAX, 1, 102, kFullColor},
    };
    fGauge* gauge = showGauge();
    for (const Case& entry : cases) {
        SCOPED_TRACE(testing::Message() << entry.value << " of " << entry.total);
        locked([&] { gauge->setValues(entry.value, entry.total); });
        // Checks each column of the track on its top, middle and bottom row, so a bar that is too
        // short in height is found as well.
        for (int32 x = 2; x <= 102; x++) {
            for (int32 y = 2; y <= 6; y += 2)
                EXPECT_TRUE(pixelIs(x, y, x <= entry.lastColumn ? entry.color : kTrack))
                    << "(" << x << ", " << y << ")";
        }
    }
    snapshot("full");
}

// Black along the top and left, white along the bottom and right make the frame look sunken. The
// top right and bottom left corners belong to the white edges.
TEST_F(fGaugeTest, FrameIsSunkenAndTheBorderUntouched) {
    fGauge* gauge = showGauge();
    locked([&] { gauge->setValue(50); });
    EXPECT_TRUE(pixelIs(1, 1, kBlack));
    EXPECT_TRUE(pixelIs(1, 4, kBlack));
    EXPECT_TRUE(pixelIs(50, 1, kBlack));
    EXPECT_TRUE(pixelIs(103, 1, kWhite));
    EXPECT_TRUE(pixelIs(103, 4, kWhite));
    EXPECT_TRUE(pixelIs(1, 7, kWhite));
    EXPECT_TRUE(pixelIs(50, 7, kWhite));
    EXPECT_TRUE(pixelIs(103, 7, kWhite));
    // The outermost ring of pixels belongs to the gauge's frame but must keep the window's
    // background.
    for (int32 x = 0; x <= 104; x++) {
        EXPECT_TRUE(pixelIs(x, 0, kWindowBackground));
        EXPECT_TRUE(pixelIs(x, 8, kWindowBackground));
    }
    for (int32 y = 0; y <= 8; y++) {
        EXPECT_TRUE(pixelIs(0, y, kWindowBackground));
        EXPECT_TRUE(pixelIs(104, y, kWindowBackground));
    }
}

// A recording context stands in for the window, so the rectangles can be read as they were passed
// on, before any clipping.
TEST_F(fGaugeTest, NegativePercentageHandsTheInvertedBarOn) {
    RecordingContext context;
    fGauge gauge(100L);
    gauge.setDrawingContext(&context);
    gauge.setSize(fPoint(105, 9));
    gauge.setValues(-5, 10);
    std::vector<RecordingContext::Call> fills = context.callsOf("fillRectangle");
    // The order counts: the track is filled first and the bar over it, otherwise the track would
    // cover the bar.
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[0].rectangle, fRectangle(2, 2, 102, 6));
    EXPECT_EQ(fills[0].front, kTrack);
    // -5 of 10 is -50 %, so the right edge is 2 - 50 = -48, left of the left edge. The gauge does
    // not correct it; on the surface such a rectangle paints nothing.
    EXPECT_EQ(fills[1].rectangle, fRectangle(2, 2, -48, 6));
    // The full colour is stored for the next redraw only.
    size_t passes = context.passRegions.size();
    gauge.setFullColor(1, 2, 3, 255);
    EXPECT_EQ(context.passRegions.size(), passes);
    EXPECT_EQ(gauge.getFullColor(), fColor(1, 2, 3, 255));
}

// Follows the gauge's sizes, values and colours through script calls. The result tells whether the
// arguments were understood, so an accepted call may still change nothing.
TEST_F(fGaugeTest, ScriptMethods) {
    fGauge gauge(100L);
    EXPECT_TRUE(callMethod(gauge, "BarHeight", {"-1"}));
    EXPECT_EQ(gauge.getPreferredSize(), fPoint(102, 9));
    EXPECT_TRUE(callMethod(gauge, "BarHeight", {"10"}));
    EXPECT_EQ(gauge.getPreferredSize(), fPoint(102, 14)); // content 100 × 12
    // The bar height raises the preferred height to 14 while the minimum stays at 9.
    EXPECT_EQ(gauge.getMinimumSize(), fPoint(12, 9));
    // "nan" and "inf" do read as numbers, so the calls succeed, but the height is not taken over.
    // "high" is no number and fails.
    EXPECT_TRUE(callMethod(gauge, "BarHeight", {"nan"}));
    EXPECT_TRUE(callMethod(gauge, "BarHeight", {"inf"}));
    EXPECT_EQ(gauge.getPreferredSize(), fPoint(102, 14));
    EXPECT_FALSE(callMethod(gauge, "BarHeight", {"high"}));

    EXPECT_TRUE(callMethod(gauge, "Values", {"5", "20"}));
    EXPECT_EQ(gauge.getValue(), 5);
    EXPECT_EQ(gauge.getTotalValue(), 20);
    EXPECT_EQ(gauge.getPercentage(), 25);
    EXPECT_TRUE(callMethod(gauge, "Value", {"7"}));
    EXPECT_TRUE(callMethod(gauge, "TotalValue", {"70"}));
    EXPECT_EQ(gauge.getPercentage(), 10);
    // A colour part keeps just its low eight bits: 256 becomes 0, and 300 becomes 300 - 256 = 44.
    EXPECT_TRUE(callMethod(gauge, "GaugeColor", {"256", "0", "0", "255"}));
    EXPECT_EQ(gauge.getGaugeColor(), fColor(0, 0, 0, 255));
    EXPECT_TRUE(callMethod(gauge, "FullColor", {"10", "20", "300", "255"}));
    EXPECT_EQ(gauge.getFullColor(), fColor(10, 20, 44, 255));
    // One unreadable part rejects the whole colour; the parts before it are not taken over either.
    EXPECT_FALSE(callMethod(gauge, "GaugeColor", {"1", "2", "x", "4"}));
    EXPECT_EQ(gauge.getGaugeColor(), fColor(0, 0, 0, 255));

    // Other argument counts are fObject's business, which knows none of these.
    EXPECT_FALSE(callMethod(gauge, "Values", {"5"}));
    EXPECT_FALSE(callMethod(gauge, "Value", {"5", "6"}));
    EXPECT_FALSE(callMethod(gauge, "GaugeColor", {"1", "2", "3"}));
    // The refused calls left the value from the earlier "Value" call in place.
    EXPECT_EQ(gauge.getValue(), 7);
    EXPECT_TRUE(callMethod(gauge, "HorizontalWeight", {"0"}));
}

// The same field may hold a double or a text, with different rules: a number 0 is set, while a
// text that reads as 0 is ignored, as is one with anything left over.
TEST_F(fGaugeTest, SetValueFromANumberOrAWholeNonZeroText) {
    fGauge* gauge = showGauge();
    struct Case {
        const char* what;
        BMessage fields;
        int32 expected; // from 7
    };
    auto number = [](double value) {
        BMessage fields;
        fields.AddDouble(fFields::Value, value);
        return fields;
    };
    auto text = [](const char* value) {
        BMessage fields;
        fields.AddString(fFields::Value, value);
        return fields;
    };
    // Fractions are cut towards zero, so -42.9 gives -42 and "-8.7" gives -8. Numbers beyond the
    // int32 range end at its limits. An expected 7 means that the value set beforehand was left
    // alone.
    const Case cases[] = {
        {"42.9", number(42.9), 42},
        {"-42.9", number(-42.9), -42},
        {"0.0", number(0), 0},
        {"1e300", number(1e300), INT32_MAX},
        {"-1e300", number(-1e300), INT32_MIN},
        {"NaN", number(std::numeric_limits<double>::quiet_NaN()), 7},
        {"\"42\"", text("42"), 42},
        {"\"-8.7\"", text("-8.7"), -8},
        {"\"0\"", text("0"), 7},
        {"\"\"", text(""), 7},
        {"\"42x\"", text("42x"), 7},
        {"\"inf\"", text("inf"), 7},
        {"\"nan\"", text("nan"), 7},
        {"\"1e20\"", text("1e20"), INT32_MAX},
        {"no value", BMessage(), 7},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.what);
        // Back to 7 before each message, so that an ignored one cannot pass by finding the value
        // of the previous case.
        locked([&] { gauge->setValue(7); });
        sendAction("gauge", fEvents::SetValue, entry.fields);
        locked([&] { EXPECT_EQ(gauge->getValue(), entry.expected); });
    }
    // Without a message nothing happens.
    locked([&] {
        gauge->messageReceived(fEvents::SetValue, nullptr);
        EXPECT_EQ(gauge->getValue(), 7);
    });
}

// A German locale makes strtod() expect a comma. The gauge must read "42.5" all the same and
// refuse "43,5", whatever the process has set.
TEST_F(fGaugeTest, TextValuesAreReadInTheCLocale) {
    fGauge* gauge = showGauge();
    // Copied into a string because the pointer setlocale() returns may be overwritten by the next
    // call to it.
    std::string previous = setlocale(LC_NUMERIC, nullptr);
    ASSERT_NE(setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr)
        << "the de_DE.UTF-8 locale is missing (scripts/test makes it)";
    ASSERT_EQ(strtod("42,5", nullptr), 42.5); // the locale is in force
    BMessage fields;
    fields.AddString(fFields::Value, "42.5");
    sendAction("gauge", fEvents::SetValue, fields);
    BMessage comma;
    // In the C locale reading stops at the comma, so the text is not a whole number and is
    // ignored. Had it been accepted, the value would be 43 and not 42.
    comma.AddString(fFields::Value, "43,5");
    sendAction("gauge", fEvents::SetValue, comma);
    // The locale applies to the whole process, so it is put back for the tests that follow.
    setlocale(LC_NUMERIC, previous.c_str());
    locked([&] { EXPECT_EQ(gauge->getValue(), 42); });
}

// Compares the surface before and after one change of value, pixel by pixel, then repeats the
// change on a panel that is not shown and looks at the recorded calls.
TEST_F(fGaugeTest, UpdateDrawsOnlyTheGaugesFrame) {
    // A status panel: two columns of labels, lamps and gauges.
    auto makePanel = [](fGauge*& watched) {
        auto* panel = new fHorizontalGroup;
        for (int column = 0; column < 2; column++) {
            auto* group = new fVerticalGroup;
            group->addObject(new fLabel("Action"));
            group->addObject(new fLabel(12L));
            auto* gauge = new fGauge(100L);
            group->addObject(gauge);
            group->addObject(new fVornLED(fLED::Green));
            group->addObject(new fGauge(50L));
            panel->addObject(group);
            // Overwritten in each turn, so the gauge in the second column is the one watched; it
            // has neighbours above, below and to the left.
            watched = gauge;
        }
        return panel;
    };
    fGauge* watched = nullptr;
    show(makePanel(watched));
    settle();
    // All under the window's lock, so no drawing of the window's own thread comes between.
    auto surface = [&] {
        // The bounds include their right and bottom edge, hence the <= in both loops. The pixels
        // are stored row by row.
        BRect bounds = window->getWindow()->Bounds();
        std::vector<rgb_color> pixels;
        for (int32 y = 0; y <= bounds.bottom; y++) {
            for (int32 x = 0; x <= bounds.right; x++)
                pixels.push_back(pixel(x, y));
        }
        return pixels;
    };
    int changed = 0;
    locked([&] {
        fRectangle frame = watched->getObjectFrame();
        // Must equal the number of pixels surface() stores for a row, or the positions worked out
        // from the index below would be wrong.
        int32 width = static_cast<int32>(window->getWindow()->Bounds().right) + 1;
        std::vector<rgb_color> before = surface();
        watched->setValue(60);
        std::vector<rgb_color> after = surface();
        for (size_t index = 0; index < after.size(); index++) {
            if (after[index].red == before[index].red &&
                after[index].green == before[index].green &&
                after[index].blue == before[index].blue)
                continue;
            changed++;
            // Turns the index back into a position: with a width of 200, index 405 is x = 5, y =
            // 2.
            int32 x = static_cast<int32>(index) % width, y = static_cast<int32>(index) / width;
            EXPECT_TRUE(frame.contains(fPoint(x, y))) << "(" << x << ", " << y << ")";
        }
    });
    // Without a changed pixel the loop would have checked nothing and passed.
    EXPECT_GT(changed, 0);

    // The same panel off the screen: the gauge's pass holds only its own drawing.
    RecordingContext context;
    // makePanel() sets watched anew, so from here on it points into this panel and no longer into
    // the one shown. The context is declared before the panel and so outlives it.
    std::unique_ptr<fObject> panel(makePanel(watched));
    panel->setDrawingContext(&context);
    panel->setSize(panel->getPreferredSize());
    // Drops the calls recorded while the panel was set up and sized, so that what follows comes
    // from setValue() alone.
    context.calls.clear();
    watched->setValue(60);
    // An empty recording would pass the next check without having drawn anything.
    EXPECT_FALSE(context.calls.empty());
    EXPECT_TRUE(context.allDrawnInside(watched->getObjectFrame()));
}

// Changes the navigation colour between building two gauges: the first keeps the colour it was
// built with, the second takes the new one.
TEST_F(fGaugeTest, ColourIsTheNavigationColourWhenBuilt) {
    rgb_color standard = keyboard_navigation_color();
    set_ui_color(B_KEYBOARD_NAVIGATION_COLOR, rgb_color{10, 200, 30, 255});
    fGauge gauge(100L);
    set_ui_color(B_KEYBOARD_NAVIGATION_COLOR, rgb_color{90, 90, 90, 255});
    EXPECT_EQ(gauge.getGaugeColor(), fColor(10, 200, 30, 255));
    EXPECT_EQ(fGauge(100L).getGaugeColor(), fColor(90, 90, 90, 255));
    // The setting reaches beyond these gauges, and other tests compare pixels with the standard
    // colour, so it is put back.
    set_ui_color(B_KEYBOARD_NAVIGATION_COLOR, standard);
    // A colour passed to the constructor takes the place of the navigation colour.
    EXPECT_EQ(fGauge(fColor(1, 2, 3, 255), 10L).getGaugeColor(), fColor(1, 2, 3, 255));
    EXPECT_EQ(fGauge(100L).getFullColor(), kFullColor);
}

} // namespace
