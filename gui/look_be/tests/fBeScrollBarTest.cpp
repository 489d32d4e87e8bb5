// The scroll bars: the library's model (ranges, knob, events) on the look's bars, the look's
// sizes, arrow layout and knob arithmetic, its pixels in a shown window, and the mouse through
// the real input path (knob drags, page presses, held arrows), with the platform's scroll bar
// settings set for each test.
#include <cmath>
#include <limits>
#include <optional>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "ArrowImages.h"
#include "LookWindowTest.h"
#include "PrintValues.h"
#include "ScrollBar.h"
#include "fBeHorizontalScrollBar.h"
#include "fBeScrollBarLayout.h"
#include "fBeVerticalScrollBar.h"
#include "fEventCodes.h"
#include "fScrollBarButton.h"
#include "fWidgetCodes.h"

namespace {

using fBeScrollBarLayout::Axis;
using gui_testing::ApplicationTest;
using look_testing::LookWindowTest;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

fColor grey(int level) {
    const auto value = static_cast<uint8>(level);
    return fColor{value, value, value, 255};
}

// A horizontal bar that keeps the value of every 'fSVC' it raises and of every one its hook
// sees, 98 wide inside its borders.
class RecordingBar : public fBeHorizontalScrollBar {
public:
    bool processEvent(unsigned long code, BMessage* message) override {
        double value = 0;
        if (code == fEvents::ScrollValueChanged && message != nullptr &&
            message->FindDouble(fFields::Value, &value) == B_OK)
            values.push_back(value);
        return fBeHorizontalScrollBar::processEvent(code, message);
    }
    void valueChanged(double value) override { received.push_back(value); }
    void recalculateSizeLimits() override {
        fBeHorizontalScrollBar::recalculateSizeLimits();
        setMinimumSize(fPoint(kInnerWidth, 15));
        setPreferredSize(fPoint(kInnerWidth, 15));
    }
    static constexpr double kInnerWidth = 98;
    std::vector<double> values;
    std::vector<double> received;
};

// Sets the platform's scroll bar settings for a test and puts the defaults back afterwards.
class Settings {
public:
    explicit Settings(scroll_bar_info info) { set_scroll_bar_info(&info); }
    ~Settings() {
        scroll_bar_info defaults{true, true, 1, 15};
        set_scroll_bar_info(&defaults);
    }
};

class fBeScrollBarModelTest : public ApplicationTest {
protected:
    fBeScrollBarModelTest() : ApplicationTest(SystemFonts::TestFace) {
        bar.setSize(fPoint(100, 17));
    }
    Settings settings{{true, true, 1, 15}};
    RecordingBar bar;
};

TEST_F(fBeScrollBarModelTest, TheKnobStaysInItsRangeAndReportsEachChangeOnce) {
    bar.setKnobPosition(95);
    EXPECT_EQ(bar.getKnobPosition(), 90);
    bar.setKnobPosition(90);
    bar.setKnobPosition(-5);
    EXPECT_EQ(bar.values, (std::vector<double>{90, 0}));
    // Steps and pages by the jumps.
    bar.messageReceived(fEvents::ScrollStepForward, nullptr);
    bar.messageReceived(fEvents::ScrollPageForward, nullptr);
    bar.messageReceived(fEvents::ScrollStepBack, nullptr);
    EXPECT_EQ(bar.values, (std::vector<double>{90, 0, 1, 11, 10}));
    // A value coming in is only passed to the hook.
    BMessage incoming;
    incoming.AddDouble(fFields::Value, 50);
    bar.messageReceived(fEvents::ScrollValueChanged, &incoming);
    EXPECT_EQ(bar.getKnobPosition(), 10);
    EXPECT_EQ(bar.received, (std::vector<double>{50}));
}

TEST_F(fBeScrollBarModelTest, AVisiblePartAsLargeAsTheRangeDisablesTheBar) {
    bar.setMaximum(5);
    EXPECT_EQ(bar.getVisible(), 5);
    EXPECT_FALSE(bar.getEnabled());
    EXPECT_EQ(bar.getKnobPosition(), 0);
    EXPECT_FALSE(bar.getKnobFrame().isValid());
    for (int index : {0, 1, 2, 3}) {
        if (bar.getArrowButton(index) != nullptr) {
            EXPECT_FALSE(bar.getArrowButton(index)->getEnabled()) << index;
        }
    }
    bar.setMaximum(50);
    EXPECT_TRUE(bar.getEnabled());
    EXPECT_EQ(bar.getVisible(), 5);
    EXPECT_TRUE(bar.getArrowButton(0)->getEnabled());
    EXPECT_TRUE(bar.values.empty());
}

TEST_F(fBeScrollBarModelTest, AMaximumBelowTheMinimumTurnsTheDirection) {
    bar.setMinimum(100);
    bar.setMaximum(0);
    // The empty range on the way took the visible part to 0.
    EXPECT_EQ(bar.getVisible(), 0);
    bar.setVisible(10);
    EXPECT_EQ(bar.getDirection(), -1);
    EXPECT_TRUE(bar.getEnabled());
    EXPECT_EQ(bar.getKnobPosition(), 100);
    bar.messageReceived(fEvents::ScrollStepForward, nullptr);
    EXPECT_EQ(bar.getKnobPosition(), 99);
    bar.setKnobPosition(0);
    EXPECT_EQ(bar.getKnobPosition(), 10);
    bar.setKnobPosition(500);
    EXPECT_EQ(bar.getKnobPosition(), 100);
}

TEST_F(fBeScrollBarModelTest, NonPositiveAndNonFiniteArgumentsChangeNothing) {
    const double ignored[] = {0, -3, kNaN, kInfinity, -kInfinity};
    for (double value : ignored) {
        SCOPED_TRACE(value);
        bar.setVisible(value);
        bar.setKnobPosition(value);
        if (!std::isfinite(value)) {
            bar.setMinimum(value);
            bar.setMaximum(value);
            bar.setSmallJump(value);
            bar.setBigJump(value);
        }
        EXPECT_EQ(bar.getVisible(), 10);
        EXPECT_EQ(bar.getMinimum(), 0);
        EXPECT_EQ(bar.getMaximum(), 100);
        EXPECT_EQ(bar.getSmallJump(), 1);
        EXPECT_EQ(bar.getBigJump(), 10);
        EXPECT_TRUE(bar.getKnobFrame().isValid());
    }
    EXPECT_TRUE(bar.values.empty());
}

TEST_F(fBeScrollBarModelTest, AShrinkingVisiblePartOrRangePullsTheKnobBack) {
    bar.setKnobPosition(90);
    bar.setVisible(30);
    EXPECT_EQ(bar.getKnobPosition(), 70);
    bar.setMaximum(60);
    EXPECT_EQ(bar.getKnobPosition(), 30);
    // Only setVisible reports its move.
    EXPECT_EQ(bar.values, (std::vector<double>{90, 70}));
}

// --- The look's sizes, layout and knob ---

TEST_F(fBeScrollBarModelTest, SizesFollowTheMinimumKnobSize) {
    struct Case {
        int32 knob;
        fPoint horizontal, vertical;
    };
    const Case cases[] = {{15, {49, 17}, {17, 50}}, {20, {54, 17}, {17, 55}}};
    for (const Case& entry : cases) {
        Settings changed({true, true, 1, entry.knob});
        fBeHorizontalScrollBar horizontal;
        fBeVerticalScrollBar vertical;
        EXPECT_EQ(horizontal.getMinimumSize(), entry.horizontal);
        EXPECT_EQ(horizontal.getPreferredSize(), entry.horizontal);
        EXPECT_EQ(horizontal.getMaximumSize(), fPoint(4002, 17));
        EXPECT_EQ(vertical.getMinimumSize(), entry.vertical);
        EXPECT_EQ(vertical.getMaximumSize(), fPoint(17, 4002));
        EXPECT_EQ(horizontal.getMinimumKnobSize(), entry.knob);
    }
}

TEST(fBeScrollBarLayoutTest, ArrowsAndTrackFollowTheLengthAndTheSettings) {
    struct Case {
        fPoint size;
        bool doubleArrows;
        Axis axis;
        fBeScrollBarLayout::SecondPair pair;
        std::vector<fPoint> arrows; // 0 to 3, as far as placed
        fRectangle track;
    };
    using fBeScrollBarLayout::SecondPair;
    const fPoint horizontalArrow(14, 13), verticalArrow(13, 14);
    const Case cases[] = {
        {{100, 17},
         false,
         Axis::Horizontal,
         SecondPair::Untouched,
         {{2, 2}, {84, 2}},
         {16, 2, 83, 14}},
        {{100, 17},
         true,
         Axis::Horizontal,
         SecondPair::Present,
         {{2, 2}, {84, 2}, {69, 2}, {17, 2}},
         {31, 2, 68, 14}},
        // The minimum length has no room for the second pair.
        {{49, 17}, true, Axis::Horizontal, SecondPair::Removed, {{2, 2}, {33, 2}}, {16, 2, 32, 14}},
        // 30 < 31: just room; 30 < 30: none.
        {{93, 17},
         true,
         Axis::Horizontal,
         SecondPair::Present,
         {{2, 2}, {77, 2}, {62, 2}, {17, 2}},
         {31, 2, 61, 14}},
        {{92, 17}, true, Axis::Horizontal, SecondPair::Removed, {{2, 2}, {76, 2}}, {16, 2, 75, 14}},
        {{17, 100},
         true,
         Axis::Vertical,
         SecondPair::Present,
         {{2, 2}, {2, 84}, {2, 69}, {2, 17}},
         {2, 31, 14, 68}},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(testing::Message() << entry.size.x << " double " << entry.doubleArrows);
        const fPoint arrowSize = entry.axis == Axis::Horizontal ? horizontalArrow : verticalArrow;
        const auto layout = fBeScrollBarLayout::arrowLayout(entry.size, fPoint(1, 1), arrowSize, 15,
                                                            entry.doubleArrows, entry.axis);
        EXPECT_EQ(layout.secondPair, entry.pair);
        for (size_t index = 0; index < entry.arrows.size(); index++)
            EXPECT_EQ(layout.arrows[index], entry.arrows[index]) << index;
        EXPECT_EQ(layout.track, entry.track);
    }
}

TEST(fBeScrollBarLayoutTest, TheKnobFollowsTheRange) {
    struct Case {
        fBeScrollBarLayout::Range range;
        bool proportional;
        Axis axis;
        fRectangle frame;
        std::optional<bool> atMinimum;
    };
    // A track 68 long from 16 (along the bar) and 13 across from 2.
    const fRectangle horizontalTrack(16, 2, 83, 14), verticalTrack(2, 16, 14, 83);
    const Case cases[] = {
        // 6.8 raised to 15.
        {{0, 100, 10, 0, 1}, true, Axis::Horizontal, {16, 2, 30, 14}, true},
        // 34 long, 17 in.
        {{0, 100, 50, 25, 1}, true, Axis::Horizontal, {33, 2, 66, 14}, false},
        {{0, 100, 50, 25, 1}, true, Axis::Vertical, {2, 33, 14, 66}, false},
        // Not proportional: the minimum size, the flag kept.
        {{0, 100, 50, 25, 1}, false, Axis::Horizontal, {42.5, 2, 56.5, 14}, std::nullopt},
        // Direction −1: a positive length, at the start for the position at the minimum.
        {{100, 0, 50, 100, -1}, true, Axis::Horizontal, {16, 2, 49, 14}, false},
        {{100, 0, 50, 50, -1}, true, Axis::Horizontal, {50, 2, 83, 14}, false},
        // No knob for an empty range or one shown whole.
        {{0, 0, 0, 0, 1}, true, Axis::Horizontal, {}, std::nullopt},
        {{0, 100, 100, 0, 1}, true, Axis::Horizontal, {}, std::nullopt},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(testing::Message()
                     << entry.range.minimum << ".." << entry.range.maximum << " visible "
                     << entry.range.visible << " at " << entry.range.position);
        const auto knob = fBeScrollBarLayout::knobRectangle(
            entry.axis == Axis::Horizontal ? horizontalTrack : verticalTrack, entry.range, 15,
            entry.proportional, entry.axis);
        EXPECT_EQ(knob.frame, entry.frame);
        EXPECT_EQ(knob.atMinimum, entry.atMinimum);
    }
}

TEST_F(fBeScrollBarModelTest, GrowingAndShrinkingAddsAndRemovesTheSecondPair) {
    fBeHorizontalScrollBar horizontal;
    horizontal.setSize(fPoint(49, 17));
    EXPECT_NE(horizontal.getArrowButton(0), nullptr);
    EXPECT_NE(horizontal.getArrowButton(1), nullptr);
    EXPECT_EQ(horizontal.getArrowButton(2), nullptr);
    horizontal.setPosition(fPoint(10, 20));
    horizontal.setSize(fPoint(100, 17));
    ASSERT_NE(horizontal.getArrowButton(3), nullptr);
    EXPECT_EQ(horizontal.getArrowButton(3)->getPosition(), fPoint(27, 22));
    EXPECT_EQ(horizontal.getArrowButton(2)->getPosition(), fPoint(79, 22));
    EXPECT_EQ(horizontal.getArrowButton(1)->getSize(), fPoint(14, 13));
    horizontal.setPosition(fPoint(0, 0));
    EXPECT_EQ(horizontal.getArrowButton(1)->getPosition(), fPoint(84, 2));
    horizontal.setSize(fPoint(60, 17));
    EXPECT_EQ(horizontal.getArrowButton(2), nullptr);
    EXPECT_EQ(horizontal.getArrowButton(3), nullptr);
    fBeVerticalScrollBar vertical;
    vertical.setSize(fPoint(17, 100));
    ASSERT_NE(vertical.getArrowButton(3), nullptr);
    EXPECT_EQ(vertical.getArrowButton(3)->getSize(), fPoint(13, 14));
    EXPECT_EQ(vertical.getTrackFrame(), fRectangle(2, 31, 14, 68));
    EXPECT_TRUE(vertical.getKnobAtMinimum());
    EXPECT_EQ(vertical.getKnobFrame(), fRectangle(2, 31, 14, 45));
}

// --- Pixels and the mouse in a shown window ---

class fBeScrollBarWindowTest : public LookWindowTest {
protected:
    // A bar of (100, 17) shown alone in an active window.
    RecordingBar* showBar() {
        auto* bar = new RecordingBar;
        bar->setWeights(0);
        showActive(bar);
        locked([&] { origin = bar->getPosition(); });
        return bar;
    }
    fColor at(double x, double y) const {
        rgb_color found = pixel(static_cast<int32>(origin.x + x), static_cast<int32>(origin.y + y));
        return fColor{found.red, found.green, found.blue, 255};
    }
    void move(fPoint where) { dragTo(origin + where, 0); }
    void hold(fPoint where) { press(origin + where); }
    void drag(fPoint where) { dragTo(origin + where); }
    void letGo(fPoint where) { release(origin + where); }
    size_t valuesOf(const RecordingBar& bar) const {
        size_t count = 0;
        locked([&] { count = bar.values.size(); });
        return count;
    }

    Settings settings{{true, true, 1, 15}};
    fPoint origin;
};

TEST_F(fBeScrollBarWindowTest, TheBarShowsItsTrackKnobAndArrows) {
    RecordingBar* bar = showBar();
    snapshot("active");
    // The knob at its minimum length, 31 to 45, in the track 31 to 68.
    const struct {
        double x, y;
        fColor colour;
    } active[] = {
        {31, 8, grey(152)},
        {45, 8, grey(96)},
        {38, 2, grey(255)},
        {38, 14, grey(184)},
        {38, 8, grey(217)},
        {50, 8, grey(200)},
        {50, 14, {222, 219, 222, 255}},
        {16, 8, grey(152)},
        {50, 1, grey(152)},
        {2, 2, grey(BeScrollBarLeft[0])},
    };
    for (const auto& probe : active)
        EXPECT_EQ(at(probe.x, probe.y), probe.colour) << probe.x << ", " << probe.y;
    locked([&] { bar->setEnabled(false); });
    settle();
    snapshot("disabled");
    EXPECT_EQ(at(38, 8), grey(245));
    EXPECT_EQ(at(50, 3), grey(245));
    EXPECT_EQ(at(45, 8), grey(184));
    EXPECT_EQ(at(2, 2), grey(BeScrollBarLeftDisabled[0]));
    EXPECT_EQ(at(3, 3), grey(BeScrollBarLeftDisabled[(14 + 1) * 3]));
}

// Square marks at L = 28 and 29 (one, then three), line marks at 20 and 21, none at the minimum
// length or with style 0: the white pixels in the knob's rows 4 to 9 count the marks.
TEST_F(fBeScrollBarWindowTest, GripMarksFollowTheKnobLengthAndStyle) {
    struct Case {
        int32 style;
        double visible; // of 100, on a track 38 long: length 38 × visible / 100
        int marks;
    };
    const Case cases[] = {
        {1, 78.94, 1}, // just under 30 long, L 28
        {1, 81.58, 3}, // 31 long, L 29
        {2, 57.89, 1}, // just under 22 long, L 20
        {2, 60.6, 3},  // 23 long, L 21
        {1, 10, 0},    // at the minimum length
        {0, 81.58, 0},
    };
    RecordingBar* bar = showBar();
    for (const Case& entry : cases) {
        SCOPED_TRACE(testing::Message() << "style " << entry.style << " visible " << entry.visible);
        scroll_bar_info info{true, true, entry.style, 15};
        set_scroll_bar_info(&info);
        fRectangle knob;
        locked([&] {
            bar->setVisible(entry.visible);
            bar->redraw(bar->getObjectFrame());
            knob = bar->getKnobFrame();
        });
        settle();
        // Each mark has a white top-left corner in row 4 (squares) or 3 (lines) of the knob.
        const double row = knob.top + (entry.style == 2 ? 3 : 4);
        int corners = 0;
        for (double x = knob.left + 2; x < knob.right - 1; x++) {
            if (at(x, row) == grey(255) && at(x - 1, row) != grey(255))
                corners++;
        }
        EXPECT_EQ(corners, entry.marks);
    }
}

TEST_F(fBeScrollBarWindowTest, DraggingTheKnobStopsAtTheEndAndFollowsAgainFromThere) {
    RecordingBar* bar = showBar();
    move({38, 8});
    hold({38, 8});
    drag({48, 8});
    double position = 0;
    locked([&] { position = bar->getKnobPosition(); });
    // 10 pixels of the 23 the knob can move, of the 90 the value can.
    EXPECT_NEAR(position, 10 * 90.0 / 23, 1e-9);
    drag({90, 8});
    locked([&] {
        EXPECT_EQ(bar->getKnobPosition(), 90);
        EXPECT_EQ(bar->getKnobFrame().right, 68);
    });
    // Further on and back short of 90, where the knob stopped: nothing moves.
    drag({99, 8});
    drag({95, 8});
    locked([&] { EXPECT_EQ(bar->getKnobPosition(), 90); });
    // Back from 90 by 10.
    drag({80, 8});
    locked([&] { EXPECT_NEAR(bar->getKnobPosition(), 13 * 90.0 / 23, 1e-9); });
    letGo({80, 8});
    locked([&] { EXPECT_FALSE(bar->getDragging()); });
}

TEST_F(fBeScrollBarWindowTest, APagePressPagesAtOnceAndStopsUnderThePointer) {
    RecordingBar* bar = showBar();
    locked([&] { bar->setKnobPosition(90); });
    settle();
    auto* pages = captureRoutes(*bar, fEvents::ScrollPageBack);
    move({40, 8});
    hold({40, 8});
    locked([&] {
        // At once, before any alarm.
        EXPECT_EQ(bar->getKnobPosition(), 80);
        EXPECT_TRUE(bar->getPageAlarm().getRunning());
    });
    // The knob reaches the pointer and the alarm stops there, button still held.
    ASSERT_TRUE(gui_testing::waitUntil([&] {
        bool running = true;
        locked([&] { running = bar->getPageAlarm().getRunning(); });
        return !running;
    }));
    double position = 0;
    fRectangle knob;
    locked([&] {
        position = bar->getKnobPosition();
        knob = bar->getKnobFrame();
    });
    EXPECT_TRUE(knob.contains(fPoint(40, 8))) << position;
    const size_t sent = pages->count();
    letGo({40, 8});
    usleep(300000);
    settle();
    locked([&] { EXPECT_EQ(bar->getKnobPosition(), position); });
    EXPECT_EQ(pages->count(), sent);
}

// A press on the arrow held for half a second: the first repeat after 200 ms, then one every
// 50 ms (about seven, fewer on a loaded machine), and one more from the release's 'fBUT'.
TEST_F(fBeScrollBarWindowTest, AHeldArrowRepeatsAndStopsAtTheRelease) {
    RecordingBar* bar = showBar();
    const fPoint arrow(90, 8); // arrow 1, forward
    move(arrow);
    hold(arrow);
    usleep(500000);
    settle();
    const size_t held = valuesOf(*bar);
    letGo(arrow);
    const size_t released = valuesOf(*bar);
    EXPECT_GE(held, 5u);
    EXPECT_LE(held, 9u);
    EXPECT_GE(released, held + 1);
    usleep(300000);
    settle();
    EXPECT_EQ(valuesOf(*bar), released);
    locked([&] { EXPECT_EQ(bar->getKnobPosition(), static_cast<double>(released)); });
}

TEST_F(fBeScrollBarWindowTest, DisablingTheBarStopsAHeldArrowAndAPagePress) {
    RecordingBar* bar = showBar();
    const fPoint arrow(90, 8);
    move(arrow);
    hold(arrow);
    usleep(300000);
    locked([&] { bar->setEnabled(false); });
    settle();
    const size_t stopped = valuesOf(*bar);
    locked([&] {
        EXPECT_FALSE(bar->getArrowButton(1)->getRepeatAlarm()->getRunning());
        bar->setEnabled(true);
    });
    usleep(300000);
    settle();
    EXPECT_EQ(valuesOf(*bar), stopped);
    letGo(arrow);
    // A page press, then disabled while held.
    move({60, 8});
    hold({60, 8});
    locked([&] {
        EXPECT_TRUE(bar->getPageAlarm().getRunning());
        bar->setEnabled(false);
        EXPECT_FALSE(bar->getPageAlarm().getRunning());
    });
    const size_t paged = valuesOf(*bar);
    usleep(400000);
    settle();
    EXPECT_EQ(valuesOf(*bar), paged);
    letGo({60, 8});
}

// Actions an alarm sent before it stopped, still queued, do nothing.
TEST_F(fBeScrollBarWindowTest, ActionsFromAStoppedAlarmAreDropped) {
    RecordingBar* bar = showBar();
    BMessage fromAlarm;
    fromAlarm.AddInt32(fFields::Event, static_cast<int32>(fEvents::AlarmFired));
    BMessage fromArrow(fromAlarm);
    locked([&] { fromArrow.AddPointer(fFields::SourcePointer, bar->getArrowButton(1)); });
    BMessage fromGoneButton(fromAlarm);
    fromGoneButton.AddPointer(fFields::SourcePointer, reinterpret_cast<void*>(0x10));
    locked([&] {
        bar->messageReceived(fEvents::ScrollPageForward, &fromAlarm);
        bar->messageReceived(fEvents::ScrollStepForward, &fromArrow);
        bar->messageReceived(fEvents::ScrollStepForward, &fromGoneButton);
        EXPECT_EQ(bar->getKnobPosition(), 0);
        // From a click's route, not an alarm: taken.
        bar->messageReceived(fEvents::ScrollStepForward, nullptr);
        EXPECT_EQ(bar->getKnobPosition(), 1);
    });
}

} // namespace
