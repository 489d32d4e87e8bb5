// The tab group and tab item of the look with the test face (ascent 10, descent 3, leading 1,
// "M", "O" and "K" 9 wide, other letters 6): sizes and layout figures without a window, then
// three tabs A, B and C with coloured pages in a shown window, pressed through real mouse
// samples, switched through route messages, and their pixels read back.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "BMessage.h"
#include "InterfaceDefs.h"
#include "LookWindowTest.h"
#include "PrintValues.h"
#include "ScriptCall.h"
#include "fBeTabGroup.h"
#include "fBeTabItem.h"
#include "fEventCodes.h"
#include "fEventRoute.h"
#include "fFont.h"
#include "fWidgetCodes.h"

namespace {

using gui_testing::CapturingFilter;
using look_testing::grey;
using look_testing::LookWindowTest;

constexpr fColor kPageColours[] = {{200, 30, 30, 255}, {30, 200, 30, 255}, {30, 30, 200, 255}};
constexpr fColor kTabShade{100, 100, 100, 255};

// A page that fills itself with its colour, of fixed limits.
class Swatch : public fObject {
public:
    explicit Swatch(fColor colour, fPoint least = fPoint(40, 20)) : limits(least) {
        setBackgroundColor(colour);
        setBorders(0);
        setWeights(1);
        fObject::recalculateSizeLimits();
    }
    VORN_ABSTRACT_CLASS_INFO(Swatch, fObject)
    fClassInfo* createInstance() const override { return nullptr; }
    void calculateMinimumSize() override { setMinimumSize(limits); }
    void calculatePreferredSize() override { setPreferredSize(limits); }
    void calculateMaximumSize() override { setMaximumSize(fPoint(4000, 4000)); }
    void drawObject(const fRegion& region, bool remember) override {
        if (preDrawBackground(region, remember))
            postDrawObject();
    }

private:
    fPoint limits;
};

// A tab of given limits, whatever its caption.
class FixedTab : public fBeTabItem {
public:
    FixedTab(fPoint least, fPoint wanted, double weight) : minimum(least), preferred(wanted) {
        setHorizontalWeight(weight);
        FixedTab::recalculateSizeLimits();
    }
    void recalculateSizeLimits() override {
        setMinimumSize(minimum);
        setPreferredSize(preferred);
        setMaximumSize(fPoint(4000, 4000));
    }

private:
    fPoint minimum;
    fPoint preferred;
};

class fBeTabTest : public LookWindowTest {
protected:
    // Tabs "A", "B" and "C", each with a page of its colour, in a group named "tabs", shown;
    // the pages are wider than the row.
    void showTabs() {
        group = new fBeTabGroup;
        group->setName("tabs");
        group->setBorders(0);
        const char* captions[] = {"A", "B", "C"};
        for (size_t index = 0; index < std::size(captions); index++) {
            tabs.push_back(new fBeTabItem(captions[index]));
            pages.push_back(new Swatch(kPageColours[index], fPoint(160, 20)));
            tabs.back()->setObject(pages.back());
            group->addObject(tabs.back());
        }
        showActive(group);
    }
    bool pageShown(size_t index) const { return boundsOf(kPageColours[index]).isValid(); }

    fBeTabGroup* group = nullptr;
    std::vector<fBeTabItem*> tabs;
    std::vector<Swatch*> pages;
};

TEST_F(fBeTabTest, TabSizesFollowTheCaption) {
    struct Case {
        const char* caption;
        fPoint minimum, preferred; // snapped to whole numbers
    };
    const Case cases[] = {
        // h = 15: (0 + 9 + 24, 17), (39.6, 23)
        {"", {33, 17}, {40, 23}},
        {"OK", {51, 17}, {61, 23}},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.caption);
        fBeTabItem tab(entry.caption);
        EXPECT_EQ(tab.getLabelSize(), fPoint(entry.minimum.x - 33, 15));
        EXPECT_EQ(tab.getMinimumSize(), entry.minimum);
        EXPECT_EQ(tab.getPreferredSize(), entry.preferred);
        EXPECT_EQ(tab.getMaximumSize(), fPoint(4000, 4000));
        EXPECT_EQ(tab.getHorizontalBorder(), 0);
        EXPECT_EQ(tab.getVerticalWeight(), 0);
    }
    // Leading 0: h = 14, (33, 16) and (39.6, 22).
    fBeTabItem empty("");
    const fFont leadingZero = look_testing::testFaceFont("Tab Test Face", 0);
    empty.setFont(&leadingZero);
    EXPECT_EQ(empty.getLabelSize(), fPoint(0, 14));
    EXPECT_EQ(empty.getMinimumSize(), fPoint(33, 16));
    EXPECT_EQ(empty.getPreferredSize(), fPoint(40, 22));
    fBeTabItem bare{fClassInfo::fClassInfoDummy2()};
    bare.recalculateSizeLimits();
    EXPECT_EQ(bare.getPreferredSize(), fPoint(47, 10));

    // The inset is kept only up to half the minimum height.
    FixedTab tall(fPoint(40, 30), fPoint(40, 30), 1);
    EXPECT_EQ(tall.getInset(), 3);
    tall.setInset(20);
    EXPECT_EQ(tall.getInset(), 3);
    tall.setInset(15);
    EXPECT_EQ(tall.getInset(), 15);
}

TEST_F(fBeTabTest, GroupSizesAddTheRowThePagesAndTheBorder) {
    fBeTabGroup group;
    group.setBorders(0);
    for (int index = 0; index < 3; index++)
        group.addObject(new FixedTab(fPoint(50, 16), fPoint(60, 20), 1));
    // 3 × 50 − 2 × 13 + 12, 20 + 12
    EXPECT_EQ(group.getMinimumSize(), fPoint(136, 32));
    EXPECT_EQ(group.getPreferredSize(), fPoint(166, 32));
    EXPECT_EQ(group.getMaximumSize(), fPoint(4000, 4000));
    // A page wider than the row sets the width.
    group.getTabItem(1)->setObject(new Swatch(kPageColours[0], fPoint(200, 30)));
    EXPECT_EQ(group.getMinimumSize(), fPoint(212, 62));
    // Borders of 2 on the group and on the page: (204 + 12, 20 + 34 + 12) + (4, 4).
    group.setBorders(2);
    EXPECT_EQ(group.getMinimumSize(), fPoint(220, 70));
    // The tabs keep their borders, the pages take the group's.
    EXPECT_EQ(group.getTabItem(0)->getHorizontalBorder(), 0);
    EXPECT_EQ(group.getTabItem(1)->getObject()->getHorizontalBorder(), 2);
    group.setSpacing(10);
    EXPECT_EQ(group.getSpacing(), 0);
}

// Two tabs of weight 100, minimum 40, preferred 80 and 60, in an inner width of 300 and 100.
TEST_F(fBeTabTest, SetSizePlacesTheTabsAndTheActivePage) {
    fBeTabGroup group;
    group.setBorders(0);
    auto* first = new FixedTab(fPoint(40, 16), fPoint(80, 20), 100);
    auto* second = new FixedTab(fPoint(40, 16), fPoint(60, 20), 100);
    auto* page = new Swatch(kPageColours[0]);
    page->setWeights(0);
    page->setHorizontalAlignment(fObject::AlignHorizontalCenter);
    page->setVerticalAlignment(fObject::AlignVerticalCenter);
    first->setObject(page);
    group.addObject(first);
    group.addObject(second);
    group.setPosition(fPoint(10, 5));
    group.setSize(fPoint(300, 100));
    EXPECT_EQ(first->getSize(), fPoint(80, 20));
    EXPECT_EQ(first->getPosition(), fPoint(10, 5));
    EXPECT_EQ(second->getPosition(), fPoint(77, 5));
    // The page space is (4, 26) in and (292, 72) large; the page keeps (40, 20), centred.
    EXPECT_EQ(page->getSize(), fPoint(40, 20));
    EXPECT_EQ(page->getPosition(), fPoint(10 + 4 + 126, 5 + 26 + 26));
    // Moving the group moves the page with it.
    group.setPosition(fPoint(20, 5));
    EXPECT_EQ(page->getPosition(), fPoint(150, 57));
    group.setSize(fPoint(100, 100));
    EXPECT_EQ(first->getSize(), fPoint(56, 20));
    EXPECT_EQ(second->getPosition(), fPoint(20 + 43, 5));
}

// In a row of tabs overlapping by 13, the strip from 3 to 9 right of the right tab's left end
// belongs to neither tab.
TEST_F(fBeTabTest, TheHitAreasLeaveOutTheOverlap) {
    fBeTabGroup group;
    group.setBorders(0);
    auto* left = new FixedTab(fPoint(60, 20), fPoint(60, 20), 0);
    auto* right = new FixedTab(fPoint(60, 20), fPoint(60, 20), 0);
    group.addObject(left);
    group.addObject(right);
    group.setSize(fPoint(200, 100));
    const fPoint start = right->getPosition() + fPoint(0, 10);
    for (double offset = 0; offset <= 14; offset++) {
        SCOPED_TRACE(offset);
        const fObject* expected = offset <= 2   ? static_cast<fObject*>(left)
                                  : offset <= 9 ? static_cast<fObject*>(&group)
                                                : right;
        EXPECT_EQ(group.containsPoint(start + fPoint(offset, 0)), expected);
    }
}

TEST_F(fBeTabTest, TheFirstTabIsActiveAndOnlyItsPageDraws) {
    showTabs();
    snapshot("first");
    locked([&] {
        EXPECT_EQ(group->getActiveItem(), tabs[0]);
        EXPECT_TRUE(tabs[0]->getActive());
        EXPECT_FALSE(tabs[1]->getActive());
        EXPECT_NE(pages[0]->getDrawingContext(), nullptr);
        EXPECT_EQ(pages[1]->getDrawingContext(), nullptr);
        EXPECT_EQ(pages[2]->getDrawingContext(), nullptr);
        // An inactive page is found by name, not by pointer, and no point reaches it.
        pages[1]->setName("second page");
        EXPECT_EQ(group->findObject("second page"), pages[1]);
        EXPECT_FALSE(group->findObject(static_cast<const fObject*>(pages[1])));
        EXPECT_TRUE(group->findObject(static_cast<const fObject*>(pages[0])));
        EXPECT_EQ(group->containsPoint(pages[0]->getPosition() + fPoint(5, 5)), pages[0]);
    });
    EXPECT_TRUE(pageShown(0));
    EXPECT_FALSE(pageShown(1));
    EXPECT_FALSE(pageShown(2));
}

// The group's border, the active tab's open bottom row and an inactive tab's closed one.
TEST_F(fBeTabTest, TheBorderAndTheTabsAsTheStatesSay) {
    showTabs();
    const fRectangle f = frameOf(*group);
    const fRectangle a = frameOf(*tabs[0]);
    const fRectangle c = frameOf(*tabs[2]);
    fColor background = fColor::Black;
    locked([&] { background = tabs[0]->getBackgroundColor(); });
    const double row = a.bottom;
    // The page border: light on the left and along the row right of the tabs, shaded twice at
    // the bottom and on the right.
    EXPECT_TRUE(shows(f.left, f.bottom - 5, fColor::White));
    EXPECT_TRUE(shows(f.left + 30, f.bottom - 1, grey(176)));
    EXPECT_TRUE(shows(f.right - 1, row + 10, grey(176)));
    EXPECT_TRUE(shows(f.left + 30, f.bottom, grey(96)));
    EXPECT_TRUE(shows(f.right, row + 10, grey(96)));
    ASSERT_LT(c.right + 5, f.right - 2);
    EXPECT_TRUE(shows(c.right + 5, row, fColor::White));
    // The active tab: open except for its ends; its right side dark.
    EXPECT_TRUE(shows(a.left + 20, row, background));
    EXPECT_TRUE(shows(a.left + 1, row, fColor::White));
    EXPECT_TRUE(shows(a.right, row, fColor::White));
    EXPECT_TRUE(shows(a.right - 4, row, kTabShade));
    EXPECT_TRUE(shows(a.right - 7, a.top + 10, kTabShade));
    // An inactive tab: closed.
    EXPECT_TRUE(shows(c.left + 20, row, fColor::White));
    EXPECT_TRUE(shows(c.right - 4, row, fColor::White));
    // Focused: the underline one descent below the base line (a.top + 14), no white row.
    const double captionLeft = a.left + (a.right - a.left + 1 - 6) / 2;
    EXPECT_FALSE(shows(captionLeft + 2, a.top + 17, fColor::KeyboardNavigation));
    focus(tabs[0]);
    snapshot("focused");
    EXPECT_TRUE(shows(captionLeft + 2, a.top + 17, fColor::KeyboardNavigation));
    EXPECT_TRUE(shows(captionLeft + 2, a.top + 18, background));
}

// A press on C: 'fBUT', then through the route and the queue C is active and A's page is gone.
TEST_F(fBeTabTest, APressOnATabSwitchesThePage) {
    showTabs();
    CapturingFilter* pressed = nullptr;
    locked([&] { pressed = captureRoutes(*tabs[2], fEvents::ButtonPressed); });
    click(*tabs[2]);
    settle();
    snapshot("third");
    EXPECT_EQ(pressed->count(), 1u);
    locked([&] {
        EXPECT_EQ(group->getActiveItem(), tabs[2]);
        EXPECT_FALSE(tabs[0]->getActive());
        EXPECT_EQ(pages[0]->getDrawingContext(), nullptr);
        EXPECT_NE(pages[2]->getDrawingContext(), nullptr);
    });
    EXPECT_FALSE(pageShown(0));
    EXPECT_TRUE(pageShown(2));

    // Refused presses: a double click, another button, a disabled tab; releases never.
    locked([&] {
        const fPoint onB = tabs[1]->getPosition() + fPoint(20, 10);
        EXPECT_FALSE(tabs[1]->mouseDown(1, onB, 2));
        EXPECT_FALSE(tabs[1]->mouseDown(2, onB, 1));
        EXPECT_FALSE(tabs[1]->mouseUp(1, onB, 1));
        tabs[1]->setEnabled(false);
        EXPECT_FALSE(tabs[1]->mouseDown(1, onB, 1));
        EXPECT_TRUE(tabs[2]->mouseDown(1, tabs[2]->getPosition() + fPoint(2, 10), 1));
    });
    click(*tabs[1]);
    settle();
    locked([&] { EXPECT_EQ(group->getActiveItem(), tabs[2]); });
    EXPECT_EQ(pressed->count(), 1u);
}

// 'fACT' from a tab of another group, from a removed tab and from a made-up address changes
// nothing; a named tab is found by its name.
TEST_F(fBeTabTest, OnlyTheGroupsOwnTabsAreActivated) {
    showTabs();
    fBeTabGroup elsewhere;
    auto* foreign = new fBeTabItem("X");
    elsewhere.addObject(foreign);
    fBeTabItem* removed = tabs[1];
    locked([&] {
        EXPECT_TRUE(group->removeObject(removed));
        // Null and objects that are not its tabs change nothing.
        EXPECT_FALSE(group->removeObject(nullptr));
        EXPECT_FALSE(group->removeObject(foreign));
        EXPECT_FALSE(group->removeObject(pages[0]));
        EXPECT_EQ(pages[0]->getParent(), group);
        EXPECT_EQ(foreign->getParent(), &elsewhere);
    });
    delete removed;
    const void* sources[] = {foreign, removed, reinterpret_cast<const void*>(0x40)};
    for (const void* source : sources) {
        BMessage fields;
        fields.AddPointer(fFields::SourcePointer, source);
        sendAction("tabs", fEvents::Activate, fields);
        locked([&] { EXPECT_EQ(group->getActiveItem(), tabs[0]); });
    }
    locked([&] { tabs[2]->setName("third"); });
    BMessage byName;
    byName.AddString(fFields::SourceName, "third");
    sendAction("tabs", fEvents::Activate, byName);
    locked([&] { EXPECT_EQ(group->getActiveItem(), tabs[2]); });
    // A name that is no tab's, or no source at all: nothing.
    locked([&] { pages[0]->setName("first page"); });
    BMessage pageName;
    pageName.AddString(fFields::SourceName, "first page");
    sendAction("tabs", fEvents::Activate, pageName);
    sendAction("tabs", fEvents::Activate);
    locked([&] { EXPECT_EQ(group->getActiveItem(), tabs[2]); });
}

TEST_F(fBeTabTest, RemovingTheActiveTabPassesActivityOn) {
    showTabs();
    std::vector<std::unique_ptr<fBeTabItem>> removed;
    locked([&] {
        ASSERT_TRUE(group->removeObject(tabs[0]));
        removed.emplace_back(tabs[0]);
        EXPECT_EQ(group->getActiveItem(), tabs[1]);
        EXPECT_EQ(tabs[0]->getParent(), nullptr);
        EXPECT_EQ(tabs[0]->getDrawingContext(), nullptr);
        EXPECT_EQ(pages[0]->getDrawingContext(), nullptr);
        EXPECT_NE(pages[1]->getDrawingContext(), nullptr);
        ASSERT_TRUE(group->removeObject(tabs[2]));
        removed.emplace_back(tabs[2]);
        EXPECT_EQ(group->getActiveItem(), tabs[1]);
        ASSERT_TRUE(group->removeObject(tabs[1]));
        removed.emplace_back(tabs[1]);
        EXPECT_EQ(group->getActiveItem(), nullptr);
    });
    settle();
    EXPECT_FALSE(pageShown(1));
}

// A description file's tab group with named tabs: a press on the second, whose route names it
// only by name, switches to its page; every control of the pages is the look's.
TEST_F(fBeTabTest, ADescribedGroupSwitchesToANamedTab) {
    ASSERT_NE(showDescription(R"(
        #define Main Window (
            Name "Main", Title "Tabs",
            Child TabGroup (
                Name "tabs",
                Child TabItem (
                    Name "one", Text "One",
                    Child VerticalGroup (
                        Name "first page",
                        Child RadioButton ( Name "left", Text "Left" ),
                        Child RadioButton ( Name "right", Text "Right" ),
                        Child CheckBox ( Name "box", Text "Box" )
                    )
                ),
                Child TabItem (
                    Name "two", Text "Two",
                    Child CycleButton ( Name "cycle", Text "x", Text "y" )
                )
            )
        )
    )"),
              nullptr);
    waitUntilActive();
    fObject* second = nullptr;
    locked([&] {
        second = window->findObject("two");
        ASSERT_NE(second, nullptr);
        EXPECT_STREQ(second->getClassName(), "fBeTabItem");
        EXPECT_STREQ(window->findObject("tabs")->getClassName(), "fBeTabGroup");
        EXPECT_STREQ(window->findObject("left")->getClassName(), "fBeRadioButton");
        EXPECT_STREQ(window->findObject("box")->getClassName(), "fBeCheckBox");
        // The inactive page's button is found by name, but has no drawing context.
        fObject* cycle = window->findObject("cycle");
        ASSERT_NE(cycle, nullptr);
        EXPECT_STREQ(cycle->getClassName(), "fBeCycleButton");
        EXPECT_EQ(cycle->getDrawingContext(), nullptr);
    });
    click(*second);
    settle();
    locked([&] {
        auto* tabs = dynamic_cast<fTabGroup*>(window->findObject("tabs"));
        ASSERT_NE(tabs, nullptr);
        EXPECT_EQ(tabs->getActiveItem(), second);
        EXPECT_NE(window->findObject("cycle")->getDrawingContext(), nullptr);
        EXPECT_EQ(window->findObject("left")->getDrawingContext(), nullptr);
    });
}

TEST_F(fBeTabTest, ChildTakesOnlyObjectsOfTheLibrary) {
    fBeTabItem tab("A");
    auto* page = new Swatch(kPageColours[0]);
    EXPECT_TRUE(gui_testing::callMethod(tab, "Child", {}, page));
    EXPECT_EQ(tab.getObject(), page);
    auto notAnObject = std::make_unique<fEventRoute>(fEvents::ButtonPressed);
    EXPECT_FALSE(gui_testing::callMethod(tab, "Child", {}, notAnObject.get()));
    EXPECT_EQ(tab.getObject(), page);
    EXPECT_TRUE(gui_testing::callMethod(tab, "Active", {"true"}));
    EXPECT_TRUE(tab.getActive());
}

} // namespace
