// Spacers: the gap a description file gives them, a new gap laying the group out anew, the
// script methods' checks, and the fill rule.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "PrintValues.h"
#include "RecordingContext.h"
#include "ScriptCall.h"
#include "ShownWindowTest.h"
#include "WindowSupport.h"
#include "fFactory.h"
#include "fHorizontalGroup.h"
#include "fHorizontalSpace.h"
#include "fVerticalGroup.h"
#include "fVerticalSpace.h"
#include "fVornLED.h"

namespace {

using gui_testing::callMethod;
using gui_testing::RecordingContext;
using gui_testing::ShownWindowTest;

// One axis of the two spacers: the class's name and its script method, the group that lays
// it out, and the coordinate along the axis.
struct Axis {
    // This name goes to the factory to build the spacer, and it also labels the failures of each
    // pass.
    const char* className;
    const char* method;
    // Picks x or y in along(), and the kind of group that lays the spacer out.
    bool horizontal;
};

constexpr Axis kAxes[] = {
    {"HorizontalSpace", "Width", true},
    {"VerticalSpace", "Height", false},
};

// Lets one expectation serve both classes: the gap is the width of a horizontal spacer and the
// height of a vertical one.
double along(const Axis& axis, const fPoint& point) {
    return axis.horizontal ? point.x : point.y;
}

// Null stands for two failures, a name the factory can't make and an instance that is no fObject,
// so each caller asserts before using the result.
fObject* makeSpacer(const Axis& axis) {
    return dynamic_cast<fObject*>(fFactory::getFactory()->createInstance(axis.className));
}

using fSpacerTest = ShownWindowTest;

TEST_F(fSpacerTest, NewGapLaysTheGroupOutAnew) {
    for (const Axis& axis : kAxes) {
        SCOPED_TRACE(axis.className);
        fObject* spacer = makeSpacer(axis);
        ASSERT_NE(spacer, nullptr);
        auto* before = new fVornLED(fLED::Red);
        auto* after = new fVornLED(fLED::Green);
        before->setWeights(0);
        after->setWeights(0);
        fGroup* group = axis.horizontal ? static_cast<fGroup*>(new fHorizontalGroup)
                                        : static_cast<fGroup*>(new fVerticalGroup);
        group->addObject(before);
        group->addObject(spacer);
        group->addObject(after);
        show(group);
        // Made without a gap of its own: 2.
        double start = 0;
        // The position of the second LED before the change is the reference for the shift checked
        // below.
        locked([&] {
            EXPECT_EQ(along(axis, spacer->getSize()), 2);
            start = along(axis, after->getPosition());
        });
        locked([&] { EXPECT_TRUE(callMethod(*spacer, axis.method, {"10"})); });
        locked([&] {
            EXPECT_EQ(along(axis, spacer->getSize()), 10);
            // The gap grows from 2 to 10, so whatever follows it moves by 10 - 2 = 8 along the
            // axis.
            EXPECT_EQ(along(axis, after->getPosition()), start + 8);
            // The maximum stays as built.
            fPoint maximum = spacer->getMaximumSize();
            // Swapping the coordinates of the vertical spacer turns (4000, 2) into (2, 4000), so
            // one value fits both axes. The maximum along the axis is still 2 although the spacer
            // is now 10 long.
            EXPECT_EQ(axis.horizontal ? maximum : fPoint(maximum.y, maximum.x), fPoint(2, 4000));
        });
        gui_testing::closeWindow(window);
    }
}

TEST_F(fSpacerTest, ScriptMethodsTakeOneNumber) {
    for (const Axis& axis : kAxes) {
        SCOPED_TRACE(axis.className);
        // This spacer never joins a group, so the test has to delete it itself.
        std::unique_ptr<fObject> spacer(makeSpacer(axis));
        ASSERT_NE(spacer, nullptr);
        EXPECT_TRUE(callMethod(*spacer, axis.method, {"7"}));
        EXPECT_EQ(along(axis, spacer->getPreferredSize()), 7);
        // Not a number: invalid, nothing changes.
        EXPECT_FALSE(callMethod(*spacer, axis.method, {"x"}));
        // Two arguments: fObject's, which has no such method.
        EXPECT_FALSE(callMethod(*spacer, axis.method, {"3", "4"}));
        // Not finite: ignored.
        callMethod(*spacer, axis.method, {"nan"});
        // The results of the two calls with numbers that aren't finite are left unchecked. What
        // counts is that both the preferred and the minimum size still hold the 7 set first.
        callMethod(*spacer, axis.method, {"inf"});
        EXPECT_EQ(along(axis, spacer->getPreferredSize()), 7);
        EXPECT_EQ(along(axis, spacer->getMinimumSize()), 7);
        EXPECT_FALSE(spacer->setFocus(true));
    }
}

TEST_F(fSpacerTest, BackgroundIsFilledUnlessTheParentPaintedIt) {
    for (const Axis& axis : kAxes) {
        SCOPED_TRACE(axis.className);
        RecordingContext context;
        // Declared after the context, so it is destroyed first and never points to a context that
        // is gone. A horizontal group serves both axes here, since only the fill is tested.
        fHorizontalGroup group;
        group.setDrawingContext(&context);
        fObject* spacer = makeSpacer(axis);
        ASSERT_NE(spacer, nullptr);
        group.addObject(spacer);
        group.setSize(fPoint(20, 20));
        const fRectangle frame = spacer->getObjectFrame();
        // Larger than the group of (20, 20), so the region leaves no part of the spacer out.
        fRegion everything(fRectangle(0, 0, 100, 100));
        struct Case {
            const char* what;
            fColor background;
            bool full; // the parent's full redraw after a layout, or the spacer's own
            bool filled;
        };
        // The fill is left out in one combination only: the parent redraws everything and the
        // spacer has the parent's colour. A redraw alone or a colour of its own each bring it
        // back.
        const Case cases[] = {
            {"the parent's redraw, its colour", group.getBackgroundColor(), true, false},
            {"redrawn alone, the parent's colour", group.getBackgroundColor(), false, true},
            {"the parent's redraw, a colour of its own", {250, 250, 200, 255}, true, true},
        };
        for (const Case& entry : cases) {
            SCOPED_TRACE(entry.what);
            spacer->setBackgroundColor(entry.background);
            // Calls recorded by the case before, or by setting the colour, must not count for this
            // one.
            context.calls.clear();
            if (entry.full)
                group.drawObject(everything, true);
            else
                spacer->redraw(frame);
            bool filled = false;
            // Fills made by the group would land in the same list, perhaps in the same colour, so
            // a fill counts only if the frame, the colour and the pattern all match the spacer's.
            for (const RecordingContext::Call& fill : context.callsOf("fillRectangle")) {
                if (fill.rectangle == frame && fill.back == entry.background &&
                    fill.pattern == fDrawingContext::BackPattern)
                    filled = true;
            }
            EXPECT_EQ(filled, entry.filled);
        }
    }
}

} // namespace
