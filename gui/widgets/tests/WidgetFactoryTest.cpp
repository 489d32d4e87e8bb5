// The widget set in the factory: each description-file name gives its class with the class's
// defaults, while the prototypes registered at load carry none; and which widgets take the focus.
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "PrintValues.h"
#include "TestApplication.h"
#include "fBitmapButton.h"
#include "fClassTable.h"
#include "fCycleButton.h"
#include "fFactory.h"
#include "fFont.h"
#include "fGauge.h"
#include "fHorizontalSpace.h"
#include "fLabel.h"
#include "fMenuWindow.h"
#include "fNiceLED.h"
#include "fString.h"
#include "fVerticalSpace.h"
#include "fVornLED.h"

namespace {

using gui_testing::ApplicationTest;

// Runs with the test face as system font, because the sizes expected of text widgets below depend
// on its metrics.
class WidgetFactoryTest : public ApplicationTest {
protected:
    WidgetFactoryTest() : ApplicationTest(SystemFonts::TestFace) {}
};

// A concrete cycle button, as a look would make one.
class PlainCycleButton : public fCycleButton {
public:
    VORN_CLASS_INFO(PlainCycleButton, fCycleButton)
    void drawObject(const fRegion&, bool) override {}
};

// A concrete button for the focus test, which needs an object it can construct; the empty
// drawObject is enough for that.
class PlainButton : public fButton {
public:
    PlainButton() : fButton("OK") {}
    VORN_CLASS_INFO(PlainButton, fButton)
    void drawObject(const fRegion&, bool) override {}
};

// Casts to a reference, so an object of another class throws std::bad_cast and fails the test
// instead of being read as the wrong type.
template <class T> const T& as(const fClassInfo& object) {
    return dynamic_cast<const T&>(object);
}

// Runs one table of cases through the factory: the name goes in, the class name of the result is
// compared, and the case's own check then looks at the defaults.
TEST_F(WidgetFactoryTest, EachNameGivesItsClassWithItsDefaults) {
    // The check takes the common base, so that one array can hold cases for unrelated widgets;
    // each lambda narrows the object with as().
    struct Case {
        const char* name;
        const char* className;
        std::function<void(const fClassInfo&)> check;
    };
    const Case cases[] = {
        {"Label", "fLabel",
         [](const fClassInfo& object) {
             const auto& label = as<fLabel>(object);
             EXPECT_EQ(label.getLineCount(), 0u);
             EXPECT_EQ(label.getPreferredSize(), fPoint(7, 7));
         }},
        {"String", "fString",
         [](const fClassInfo& object) {
             const auto& string = as<fString>(object);
             EXPECT_STREQ(string.getText(), "");
             // The box of no text: one wide, a line high, plus the borders.
             EXPECT_EQ(string.getPreferredSize(), fPoint(3, 17));
         }},
        {"Gauge", "fGauge",
         [](const fClassInfo& object) {
             const auto& gauge = as<fGauge>(object);
             EXPECT_EQ(gauge.getTotalValue(), 100);
             EXPECT_EQ(gauge.getValue(), 0);
             EXPECT_EQ(gauge.getPreferredSize(), fPoint(102, 9));
             EXPECT_EQ(gauge.getVerticalWeight(), 0);
         }},
        {"VornLED", "fVornLED",
         [](const fClassInfo& object) {
             const auto& lamp = as<fVornLED>(object);
             // The colour comes from createInstance, which passes Red to the constructor.
             EXPECT_EQ(lamp.getColor(), fLED::Red);
             EXPECT_FALSE(lamp.isLit());
             EXPECT_EQ(lamp.getPreferredSize(), fPoint(14, 14));
         }},
        {"NiceLED", "fNiceLED",
         [](const fClassInfo& object) {
             const auto& lamp = as<fNiceLED>(object);
             EXPECT_EQ(lamp.getColor(), fLED::Red);
             EXPECT_FALSE(lamp.isLit());
             EXPECT_NE(lamp.getOnImage(), nullptr);
             EXPECT_EQ(lamp.getPreferredSize(), fPoint(19, 18));
         }},
        {"HorizontalSpace", "fHorizontalSpace",
         [](const fClassInfo& object) {
             const auto& space = as<fHorizontalSpace>(object);
             // The gap is fixed across x, where preferred and maximum are both 2, and free along y
             // up to 4000; the vertical space below is the same with the axes swapped.
             EXPECT_EQ(space.getPreferredSize(), fPoint(2, 0));
             EXPECT_EQ(space.getMaximumSize(), fPoint(2, 4000));
         }},
        {"VerticalSpace", "fVerticalSpace",
         [](const fClassInfo& object) {
             const auto& space = as<fVerticalSpace>(object);
             // createInstance passes a height of 2, which the constructor puts into the preferred
             // and the maximum size alike.
             EXPECT_EQ(space.getPreferredSize(), fPoint(0, 2));
             EXPECT_EQ(space.getMaximumSize(), fPoint(4000, 2));
         }},
        {"MenuWindow", "fMenuWindow",
         [](const fClassInfo& object) {
             // Its pop-up window and body come from the look add-on the application loaded.
             const auto& menu = as<fMenuWindow>(object);
             EXPECT_NE(menu.getPopupWindow(), nullptr);
             EXPECT_NE(menu.getBody(), nullptr);
             EXPECT_FALSE(menu.getShown());
             EXPECT_EQ(menu.getObjectCount(), 0u);
         }},
        {"BitmapButton", "fBitmapButton",
         [](const fClassInfo& object) {
             const auto& button = as<fBitmapButton>(object);
             // With neither image nor text there is nothing to measure, hence the preferred size
             // of (0, 0).
             EXPECT_EQ(button.getPassiveImage(), nullptr);
             EXPECT_STREQ(button.getText(), "");
             EXPECT_EQ(button.getPreferredSize(), fPoint(0, 0));
         }},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        // The factory returns a new object that the test owns; it is deleted at the end of each
        // round.
        std::unique_ptr<fClassInfo> object(fFactory::getFactory()->createInstance(entry.name));
        // Has to be an ASSERT, since the lines after it dereference the object.
        ASSERT_NE(object, nullptr);
        EXPECT_STREQ(object->getClassName(), entry.className);
        entry.check(*object);
    }
}

// The library registers no prototype for them ("Button" and the like come from the look
// add-on, which the test application loads).
TEST_F(WidgetFactoryTest, AbstractWidgetsHaveNoName) {
    for (const char* name : {"LED", "Button", "CycleButton", "Frame"}) {
        // Each name is compared with the whole table of library classes, so a prototype registered
        // under one of them anywhere in it is found.
        for (const fClassTableEntry& entry : libraryClasses())
            EXPECT_STRNE(entry.name, name);
    }
    // Just this name is also tried on the factory itself, because the loaded look add-on may have
    // supplied the others.
    EXPECT_EQ(fFactory::getFactory()->createInstance("LED"), nullptr);
}

TEST_F(WidgetFactoryTest, PrototypesCarryNoDefaults) {
    // Built at load, before there was a plain font: no font, no limits, no state.
    int widgets = 0;
    for (const fClassTableEntry& entry : libraryClasses()) {
        // The table may hold prototypes that are not fObjects; the cast gives null for these and
        // they are skipped along with windows and groups.
        auto* object = dynamic_cast<fObject*>(entry.prototype);
        if (object == nullptr || object->isOfType("fWindow") || object->isOfType("fGroup"))
            continue;
        SCOPED_TRACE(entry.name);
        // Counted so that the test cannot pass by skipping every entry.
        widgets++;
        EXPECT_EQ(object->getFont(), nullptr);
        // A vertical space made by createInstance prefers (0, 2), but its prototype comes from the
        // tag constructor, which sets no limits, so (0, 0) is expected here.
        EXPECT_EQ(object->getPreferredSize(), fPoint(0, 0));
        EXPECT_EQ(object->getHorizontalWeight(), 0);
    }
    EXPECT_GT(widgets, 0);
    // A second pass looks at state particular to some classes, where an instance from the factory
    // differs: a gauge has a total of 100 and a nice LED has its image, while their prototypes
    // have 0 and null.
    for (const fClassTableEntry& entry : libraryClasses()) {
        if (auto* lamp = dynamic_cast<fNiceLED*>(entry.prototype)) {
            EXPECT_EQ(lamp->getOnImage(), nullptr);
        }
        if (auto* gauge = dynamic_cast<fGauge*>(entry.prototype)) {
            EXPECT_EQ(gauge->getTotalValue(), 0);
        }
        if (auto* label = dynamic_cast<fLabel*>(entry.prototype)) {
            EXPECT_EQ(label->getLineCount(), 0u);
        }
        if (auto* menu = dynamic_cast<fMenuWindow*>(entry.prototype)) {
            EXPECT_EQ(menu->getPopupWindow(), nullptr);
            EXPECT_EQ(menu->getBody(), nullptr);
        }
    }
}

// Sets the focus on widgets that stand alone, with no parent or window given to them, so the
// result rests on each widget's own setFocus.
TEST_F(WidgetFactoryTest, DisplaysRefuseTheFocusAndButtonsTakeIt) {
    struct Case {
        // Owned by the case, so the widgets live until the array goes out of scope.
        std::unique_ptr<fObject> widget;
        bool takesFocus;
    };
    Case cases[] = {
        {std::make_unique<fLabel>("a"), false},
        {std::make_unique<fString>("a"), false},
        {std::make_unique<fGauge>(100L), false},
        {std::make_unique<fVornLED>(fLED::Green), false},
        {std::make_unique<fNiceLED>(fLED::Blue), false},
        {std::make_unique<fHorizontalSpace>(4), false},
        {std::make_unique<fVerticalSpace>(4), false},
        {std::make_unique<PlainButton>(), true},
        {std::make_unique<fBitmapButton>(), true},
        {std::make_unique<PlainCycleButton>(), true},
    };
    for (Case& entry : cases) {
        SCOPED_TRACE(entry.widget->getClassName());
        // The return value and the stored state are checked separately: a refusal must also leave
        // the widget without the focus.
        EXPECT_EQ(entry.widget->setFocus(true), entry.takesFocus);
        EXPECT_EQ(entry.widget->getFocus(), entry.takesFocus);
    }
}

} // namespace
