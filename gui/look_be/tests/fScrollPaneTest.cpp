// The scroll pane with the look's bars: its limits and layout figures, scrolling through the
// bars' route messages, hit tests, and the child clipped to the viewport in a shown window.
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "BRegion.h"
#include "LookWindowTest.h"
#include "PrintValues.h"
#include "ScrollBar.h"
#include "fDrawingContext.h"
#include "fScrollBar.h"
#include "fScrollPane.h"
#include "fWidgetCodes.h"

namespace {

using gui_testing::ApplicationTest;
using look_testing::LookWindowTest;

constexpr fColor kChildColour{230, 20, 20, 255};

// A child of a fixed size (300, 200) that paints itself in one colour.
class Painted : public fObject {
public:
    Painted() {
        setBorders(0);
        Painted::recalculateSizeLimits();
    }
    VORN_CLASS_INFO(Painted, fObject)
    void recalculateSizeLimits() override {
        setMinimumSize(fPoint(300, 200));
        setPreferredSize(fPoint(300, 200));
        setMaximumSize(fPoint(300, 200));
    }
    void drawObject(const fRegion& region, bool remember) override {
        if (!preDrawObject(region, remember))
            return;
        getDrawingContext()->setFrontColor(kChildColour);
        getDrawingContext()->fillRectangle(getObjectFrame(), fDrawingContext::FrontPattern);
        postDrawObject();
    }
};

// A pane (100, 80) that keeps the bounds of every region it is drawn in.
class SizedPane : public fScrollPane {
public:
    void recalculateSizeLimits() override {
        fScrollPane::recalculateSizeLimits();
        setMinimumSize(fPoint(98, 78));
        setPreferredSize(fPoint(98, 78));
    }
    void drawObject(const fRegion& region, bool remember) override {
        drawn.push_back(region.getBeRegion().Frame());
        fScrollPane::drawObject(region, remember);
    }
    std::vector<fRectangle> drawn;
};

class fScrollPaneTest : public LookWindowTest {
protected:
    fScrollPaneTest() {
        scroll_bar_info info{true, true, 1, 15};
        set_scroll_bar_info(&info);
    }
    BMessage value(double number) const {
        BMessage message;
        message.AddDouble(fFields::Value, number);
        return message;
    }
};

TEST_F(fScrollPaneTest, TheBarsTakeTheRightAndTheBottomAndShowTheViewport) {
    fScrollPane pane;
    ASSERT_NE(pane.getHorizontalScrollBar(), nullptr);
    ASSERT_NE(pane.getVerticalScrollBar(), nullptr);
    EXPECT_EQ(pane.getHorizontalScrollBar()->getMinimumSize(), fPoint(47, 15));
    EXPECT_EQ(pane.getVerticalScrollBar()->getMinimumSize(), fPoint(15, 48));
    EXPECT_EQ(pane.getBarSizes(), fPoint(15, 15));
    EXPECT_EQ(pane.getMinimumSize(), fPoint(64, 65));
    pane.setObject(new Painted);
    pane.setPosition(fPoint(10, 20));
    pane.setSize(fPoint(100, 80));
    const fScrollBar& horizontal = *pane.getHorizontalScrollBar();
    const fScrollBar& vertical = *pane.getVerticalScrollBar();
    EXPECT_EQ(horizontal.getSize(), fPoint(84, 15));
    EXPECT_EQ(horizontal.getPosition(), fPoint(11, 84));
    EXPECT_EQ(vertical.getSize(), fPoint(15, 64));
    EXPECT_EQ(vertical.getPosition(), fPoint(94, 21));
    EXPECT_EQ(horizontal.getMaximum(), 300);
    EXPECT_EQ(horizontal.getVisible(), 82);
    EXPECT_EQ(horizontal.getBigJump(), 82);
    EXPECT_EQ(horizontal.getSmallJump(), 10);
    EXPECT_EQ(vertical.getMaximum(), 200);
    EXPECT_EQ(vertical.getVisible(), 62);
    EXPECT_EQ(vertical.getBigJump(), 62);
    EXPECT_EQ(pane.getObject()->getPosition(), fPoint(11, 21));
    EXPECT_EQ(pane.getObject()->getSize(), fPoint(300, 200));
    // The pane moves its bars with it.
    pane.setPosition(fPoint(0, 0));
    EXPECT_EQ(horizontal.getPosition(), fPoint(1, 64));
    EXPECT_EQ(vertical.getPosition(), fPoint(84, 1));
}

TEST_F(fScrollPaneTest, HitTestsReachTheBarsTheChildAndThePane) {
    fScrollPane pane;
    pane.setObject(new Painted);
    pane.setSize(fPoint(100, 80));
    EXPECT_EQ(pane.containsPoint(fPoint(0, 0)), nullptr) << "the border";
    EXPECT_EQ(pane.containsPoint(fPoint(40, 70)), pane.getHorizontalScrollBar());
    EXPECT_EQ(pane.containsPoint(fPoint(90, 30)), pane.getVerticalScrollBar());
    EXPECT_EQ(pane.containsPoint(fPoint(40, 30)), pane.getObject());
    // The viewport's bottom row (By + 1 above the inner bottom) is the pane's.
    EXPECT_EQ(pane.containsPoint(fPoint(40, 63)), &pane);
    EXPECT_EQ(pane.containsPoint(fPoint(40, 62)), pane.getObject());
    EXPECT_EQ(pane.containsPoint(fPoint(83, 30)), pane.getObject());
    EXPECT_TRUE(pane.findObject(pane.getVerticalScrollBar()));
}

TEST_F(fScrollPaneTest, ABarValueMovesTheChildAndRedrawsOnlyTheViewport) {
    auto* pane = new SizedPane;
    pane->setWeights(0);
    pane->setObject(new Painted);
    showActive(pane);
    fPoint position;
    locked([&] { position = pane->getPosition(); });
    // Inside the grey edge, left of and above the bars.
    const fRectangle viewport(position.x + 2, position.y + 2, position.x + 83, position.y + 63);
    // What scrolling redraws: the frame inset by 1, less the bars, its right and bottom edges
    // taken to the far side of their pixels as redraw does.
    const fRectangle redrawn(position.x + 1, position.y + 1, position.x + 84, position.y + 64);
    auto childBounds = [&] {
        fRectangle bounds = boundsOf(kChildColour);
        EXPECT_TRUE(viewport.contains(bounds)) << testing::PrintToString(bounds);
        return bounds;
    };
    // At offset (0, 0) the grey edge hides the child's top row and left column.
    EXPECT_EQ(childBounds(), viewport);
    locked([&] {
        pane->drawn.clear();
        pane->getHorizontalScrollBar()->setKnobPosition(50);
    });
    settle();
    locked([&] {
        // Positions are made whole by adding 0.5 and truncating towards zero.
        fPoint expected = position + fPoint(1 - 50, 1);
        expected.roundToInteger();
        EXPECT_EQ(pane->getObject()->getPosition(), expected);
        EXPECT_EQ(pane->getScrollOffset(), fPoint(50, 0));
        ASSERT_EQ(pane->drawn.size(), 1u);
        EXPECT_EQ(pane->drawn[0], redrawn);
    });
    childBounds();
    // Without a finite "fValue" nothing moves.
    BMessage bare;
    for (const BMessage& message : {bare, value(std::numeric_limits<double>::quiet_NaN())}) {
        locked([&] {
            pane->messageReceived(1, const_cast<BMessage*>(&message));
            EXPECT_EQ(pane->getScrollOffset(), fPoint(50, 0));
        });
    }
    // Far down: the child's bottom rows fill the viewport, and nothing of it shows below.
    locked([&] { pane->getVerticalScrollBar()->setKnobPosition(1000); });
    settle();
    locked([&] { EXPECT_EQ(pane->getScrollOffset(), fPoint(50, 138)); });
    childBounds();
    snapshot("scrolled");
}

} // namespace
