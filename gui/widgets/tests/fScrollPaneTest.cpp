// The scroll pane without a look: with no add-on to load, the factory makes no bars, so the pane
// has bar sizes (0, 0), shows its child unscrolled and still clips it to the viewport.
#include <cstdlib>

#include <gtest/gtest.h>

#include "PrintValues.h"
#include "ScratchFolder.h"
#include "ShownWindowTest.h"
#include "fDrawingContext.h"
#include "fScrollPane.h"

namespace {

constexpr fColor kChildColour{230, 20, 20, 255};

// Names an empty add-on folder in every place the application looks, before it is made.
struct WithoutLook {
    WithoutLook() {
        for (const char* variable :
             {"KESSALY_USER_ADDONS_DIRECTORY", "KESSALY_COMMON_ADDONS_DIRECTORY",
              "KESSALY_BEOS_ADDONS_DIRECTORY"})
            setenv(variable, empty.root().c_str(), 1);
    }
    testing_support::ScratchFolder empty{"kessaly-no-look"};
};

// A child of (300, 200) in one colour.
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

// A pane held at (100, 80).
class HeldPane : public fScrollPane {
public:
    void recalculateSizeLimits() override {
        fScrollPane::recalculateSizeLimits();
        setMinimumSize(fPoint(98, 78));
        setPreferredSize(fPoint(98, 78));
    }
};

class fScrollPaneTest : private WithoutLook, public gui_testing::ShownWindowTest {};

TEST_F(fScrollPaneTest, WithoutBarsTheChildShowsUnscrolledAndClipped) {
    auto* pane = new HeldPane;
    pane->setWeights(0);
    ASSERT_EQ(pane->getHorizontalScrollBar(), nullptr);
    ASSERT_EQ(pane->getVerticalScrollBar(), nullptr);
    EXPECT_EQ(pane->getBarSizes(), fPoint(0, 0));
    pane->setObject(new Painted);
    show(pane);
    fPoint position;
    locked([&] {
        position = pane->getPosition();
        EXPECT_EQ(pane->getObject()->getPosition(), position + fPoint(1, 1));
        // The child's area ends a row above the viewport's bottom.
        EXPECT_EQ(pane->containsPoint(position + fPoint(50, 77)), pane->getObject());
        EXPECT_EQ(pane->containsPoint(position + fPoint(50, 78)), pane);
    });
    // The viewport: inside the grey edge, to the inner frame's right and bottom.
    EXPECT_EQ(boundsOf(kChildColour),
              fRectangle(position.x + 2, position.y + 2, position.x + 98, position.y + 78));
}

} // namespace
