// The menu looks' figures without windows, as tables of the worked examples: the colour rule,
// the bar's and the field's rows, the bar item, the field item and its script methods, the
// separator, the pop-up body's columns, the menu item's parts, and where submenus open.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "BBitmap.h"
#include "MenuLookFixture.h"
#include "PrintValues.h"
#include "ScriptCall.h"
#include "TestApplication.h"
#include "fBeMenuBar.h"
#include "fBeMenuBarItem.h"
#include "fBeMenuField.h"
#include "fBeMenuFieldItem.h"
#include "fBeMenuItem.h"
#include "fBeMenuSeparator.h"
#include "fBeVerticalMenuGroup.h"
#include "fFactory.h"
#include "fImage.h"
#include "fMenuFieldItem.h"
#include "fMenuPlacement.h"
#include "fMenuWindow.h"
#include "fWindow.h"

namespace {

using gui_testing::callMethod;
using menu_look_testing::kLineHeight;
using menu_look_testing::MenuSettings;
using menu_look_testing::textOfWidth;

// A concrete menu for items that need a parent menu.
class PlainMenu : public fMenu {
public:
    // PlainMenu does nothing of its own beyond an empty drawObject. It gives an item a parent
    // menu, which the looks' items need before they report measured sizes instead of the
    // placeholder limits.
    VORN_CLASS_INFO(PlainMenu, fMenu)
    void drawObject(const fRegion&, bool) override {}
};

// An item of a fixed preferred size.
class FixedItem : public fMenuItem {
public:
    // The item has no text and no borders, so its limits are exactly the given size and the sums
    // expected of a bar or field contain nothing but these numbers.
    explicit FixedItem(fPoint size = fPoint(10, 10)) : fMenuItem(nullptr), fixed(size) {
        fObject::setBorders(0);
        // The qualified call settles which version runs: during construction, dispatch would not
        // reach an override in a derived class anyway.
        FixedItem::recalculateSizeLimits();
        setWeights(1);
    }
    // Makes an item of the default 10 × 10 size. It does not carry over this item's own size.
    fClassInfo* createInstance() const override { return new FixedItem; }
    VORN_ABSTRACT_CLASS_INFO(FixedItem, fMenuItem)
    void recalculateSizeLimits() override {
        // Unlike the looks' items, the size does not depend on a parent menu, so it is the same
        // before and after the item is added. The maximum is far larger than the minimum, so the
        // item itself does not stop a bar from stretching it.
        setMinimumSize(fixed);
        setPreferredSize(fixed);
        setMaximumSize(fPoint(4000, 4000));
    }
    void drawObject(const fRegion&, bool) override {}

private:
    fPoint fixed;
};

// An image of width × height opaque pixels.
fImage* imageOf(int32 width, int32 height) {
    auto* image = new fImage;
    // BRect's edges are inclusive, hence the − 1: a 9 × 9 image spans 0 to 8.
    image->setBitmap(new BBitmap(BRect(0, 0, width - 1, height - 1), B_RGBA32));
    return image;
}

class MenuLayoutTest : public gui_testing::ApplicationTest {
protected:
    MenuLayoutTest() : ApplicationTest(SystemFonts::TestFace) {}
    // As a member it is built before each test body and destroyed after it, since the test
    // framework makes a new fixture object for each test.
    MenuSettings settings;
};

// Building an object from the dummy argument must leave its helper objects null. An object made by
// the factory gets them, which the last check contrasts for the blink alarm.
TEST_F(MenuLayoutTest, PrototypesBuildNoItemWindowAlarmOrFont) {
    fBeMenuField field{fClassInfo::fClassInfoDummy2()};
    EXPECT_EQ(field.getFieldItem(), nullptr);
    EXPECT_EQ(field.getMenuWindow(), nullptr);
    fBeMenuItem item{fClassInfo::fClassInfoDummy2()};
    EXPECT_EQ(item.getBlinkAlarm(), nullptr);
    EXPECT_EQ(item.getFont(), nullptr);
    fBeMenuBarItem barItem{fClassInfo::fClassInfoDummy2()};
    EXPECT_EQ(barItem.getFont(), nullptr);
    fBeVerticalMenuGroup body{fClassInfo::fClassInfoDummy2()};
    EXPECT_EQ(body.getName(), nullptr);
    // A made item has them.
    std::unique_ptr<fClassInfo> made(fFactory::getFactory()->createInstance("MenuItem"));
    EXPECT_NE(dynamic_cast<fBeMenuItem&>(*made).getBlinkAlarm(), nullptr);
}

// The three shades are derived from the background in the settings, not fixed: a background 3
// darker, 216 instead of 219, gives a shadow 2 darker, a light 1 darker and a dark 3 darker.
TEST_F(MenuLayoutTest, ShadesFollowTheMenuBackground) {
    struct Case {
        unsigned char background, shadow, light, dark;
    };
    const Case cases[] = {{219, 153, 242, 186}, {216, 151, 241, 183}};
    for (const Case& test : cases) {
        menu_look_testing::setMenuSettings(test.background);
        fBeMenuBar bar;
        bar.calculateColors();
        EXPECT_EQ(bar.getBackgroundColor(),
                  fColor(test.background, test.background, test.background, 255));
        EXPECT_EQ(bar.getShadowColor(), fColor(test.shadow, test.shadow, test.shadow, 255));
        EXPECT_EQ(bar.getLightColor(), fColor(test.light, test.light, test.light, 255));
        EXPECT_EQ(bar.getDarkColor(), fColor(test.dark, test.dark, test.dark, 255));
    }
    // Unreadable settings change nothing.
    fBeMenuBar bar;
    bar.setBackgroundColor(fColor(10, 20, 30, 255));
    // The failure is global to the settings, so it is lifted right after the one call that needs
    // it. Left in place, it would also reach later readers of the menu settings.
    interface_settings::setMenuInfoFailure(B_ERROR);
    bar.calculateColors();
    interface_settings::setMenuInfoFailure(B_OK);
    EXPECT_EQ(bar.getBackgroundColor(), fColor(10, 20, 30, 255));
    // White is what the shadow holds before any successful calculation: a failed read must neither
    // replace the background nor derive shades from the one set by hand.
    EXPECT_EQ(bar.getShadowColor(), fColor(255, 255, 255, 255));
}

// The bar's height is its tallest item plus 3. Its minimum width is the widest item and its
// preferred width the sum of all, so an empty bar is 0 × 3.
TEST_F(MenuLayoutTest, BarPacksItemsFromTheLeftAtTheirPreferredWidths) {
    fBeMenuBar bar;
    EXPECT_EQ(bar.getMinimumSize(), fPoint(0, 3));
    EXPECT_EQ(bar.getPreferredSize(), fPoint(0, 3));
    EXPECT_EQ(bar.getMaximumSize(), fPoint(4000, 3));
    FixedItem* items[] = {new FixedItem(fPoint(30, 14)), new FixedItem(fPoint(40, 14)),
                          new FixedItem(fPoint(50, 18))};
    for (FixedItem* item : items)
        bar.addMenuItem(item);
    // Widest item 50, not the sum, and tallest 18 + 3 = 21.
    EXPECT_EQ(bar.getMinimumSize(), fPoint(50, 21));
    EXPECT_EQ(bar.getPreferredSize(), fPoint(120, 21));
    // Narrower than the row: the last item lies beyond the right edge.
    bar.setPosition(fPoint(5, 7));
    // 80 is less than the preferred 120, yet no item shrinks: they start at 0, 30 and 70, and the
    // third ends at 120.
    bar.setSize(fPoint(80, 21));
    const double lefts[] = {0, 30, 70};
    for (int index = 0; index < 3; index++) {
        EXPECT_EQ(items[index]->getPosition(), fPoint(5 + lefts[index], 7));
        // Items with a vertical weight are stretched to the bar's height less 1, here 21 − 1 = 20,
        // even those that prefer 14.
        EXPECT_EQ(items[index]->getSize().y, 20);
    }
    // Weight 0 keeps the preferred height; alignment bottom puts it on the last row but one.
    items[0]->setVerticalWeight(0);
    items[0]->setVerticalAlignment(fObject::AlignBottom);
    // Setting the size again, though it is the same, lays the items out with the new weight and
    // alignment.
    bar.setSize(fPoint(80, 21));
    EXPECT_EQ(items[0]->getSize(), fPoint(30, 14));
    // 20 usable rows less the item's 14 leave 6 above it, added to the bar's own top of 7.
    EXPECT_EQ(items[0]->getPosition(), fPoint(5, 7 + 6));
}

// A bar item is its text with 8 to the left and 10 to the right, and 3 more than the line height.
TEST_F(MenuLayoutTest, BarItemMeasuresItsText) {
    PlainMenu menu;
    auto* item = new fBeMenuBarItem(textOfWidth(20).c_str());
    auto* empty = new fBeMenuBarItem;
    // Outside any menu: the placeholder limits.
    EXPECT_EQ(item->getPreferredSize(), fPoint(5, 5));
    menu.addMenuItem(item);
    menu.addMenuItem(empty);
    // 8 + 20 + 10 = 38 wide and 12 + 3 = 15 high.
    EXPECT_EQ(item->getPreferredSize(), fPoint(38, 15));
    EXPECT_EQ(item->getMinimumSize(), fPoint(38, 15));
    EXPECT_EQ(item->getTextOrigin(), fPoint(8, 9));
    EXPECT_EQ(item->getLeftPartSize(), fPoint(8, kLineHeight));
    EXPECT_EQ(item->getRightPartSize(), fPoint(10, kLineHeight));
    // Without text only the side parts remain, 8 + 10 = 18, and the height is still that of a text
    // line.
    EXPECT_EQ(empty->getPreferredSize(), fPoint(18, kLineHeight + 3));
}

// The field's built-in item knows the field as its parent menu but is not counted among its
// objects, so it adds nothing to the size. Code that walks the children does not meet it.
TEST_F(MenuLayoutTest, FieldIsABarWhoseOwnItemIsNoChild) {
    std::unique_ptr<fClassInfo> made(fFactory::getFactory()->createInstance("MenuField"));
    auto& field = dynamic_cast<fBeMenuField&>(*made);
    EXPECT_EQ(field.getObjectCount(), 0u);
    ASSERT_NE(field.getFieldItem(), nullptr);
    EXPECT_EQ(field.getFieldItem()->getSubMenu(), field.getMenuWindow());
    EXPECT_EQ(field.getFieldItem()->getParentMenu(), &field);
    EXPECT_EQ(field.getParentMenuItem(), nullptr);
    EXPECT_EQ(field.getPreferredSize(), fPoint(0, 3));
    auto* item = new FixedItem(fPoint(90, 18));
    field.addMenuItem(item);
    // The same rule as for the bar: 18 + 3 = 21 high, with only the added item counted.
    EXPECT_EQ(field.getMinimumSize(), fPoint(90, 21));
    EXPECT_EQ(field.getPreferredSize(), fPoint(90, 21));
    EXPECT_EQ(field.getMaximumSize(), fPoint(4000, 21));
    field.setSize(fPoint(200, 21));
    EXPECT_EQ(item->getPosition(), field.getPosition());
    // The extra width up to 200 stays empty, because the item keeps its preferred 90. Only the
    // height follows the field, less 1.
    EXPECT_EQ(item->getSize(), fPoint(90, 20));
}

// The item is a label, a gap of 8 and a pop-up part, inside an edge of 1 on each side. The pop-up
// part is its text plus 12 wide and plus 4 high.
TEST_F(MenuLayoutTest, FieldItemSplitsLabelAndPopUpPart) {
    fBeMenuField field;
    auto* item = new fBeMenuFieldItem(textOfWidth(40).c_str());
    item->setLabel(textOfWidth(30).c_str());
    auto* empty = new fBeMenuFieldItem;
    field.addMenuItem(item);
    field.addMenuItem(empty);
    EXPECT_EQ(item->getPopupPartSize(), fPoint(52, 16));
    EXPECT_EQ(item->getLabelSize(), fPoint(30, kLineHeight));
    // 1 + 30 + 8 + 52 + 1 = 92 wide, and 16 + 2 = 18 high.
    EXPECT_EQ(item->getPreferredSize(), fPoint(92, 18));
    EXPECT_EQ(item->getMaximumSize(), fPoint(4002, 4002));
    item->setSize(fPoint(92, 18));
    EXPECT_EQ(item->getPopupTextOrigin(), fPoint(3, 14));
    // The width split: 92 − 2 − 8 = 82 by weights 100 : 100, each part at least its measure.
    EXPECT_EQ(item->getPopupWidth(), 52);
    // An even split would give 41 each, less than the 52 the pop-up part needs. It therefore takes
    // 52, and the label gets the remaining 82 − 52 = 30.
    EXPECT_EQ(item->getLabelWidth(), 30);
    EXPECT_EQ(item->getPopupPartPosition(), fPoint(1 + 30 + 8, 1));
    // The gap counts even without a label: 12 + 0 + 8 + 2 = 22.
    EXPECT_EQ(empty->getPreferredSize(), fPoint(22, kLineHeight + 6));

    // The rows run in order on one item and each builds on the state left by the row before, so
    // they cannot be reordered freely. The weight of 50 expected in the last two rows comes from
    // the fourth.
    struct Case {
        const char* method;
        std::vector<const char*> arguments;
        bool valid;
        double spacing, weight;
    };
    const Case cases[] = {
        {"Spacing", {"0"}, true, 0, 100},      {"Spacing", {"-1"}, true, 0, 100},
        {"LabelWeight", {"0"}, true, 0, 100},  {"LabelWeight", {"50"}, true, 0, 50},
        {"Spacing", {"4", "5"}, false, 0, 50}, {"Spacing", {"wide"}, false, 0, 50},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.method) + " " + test.arguments[0]);
        BList arguments;
        // BList holds bare pointers, so this vector keeps the arguments alive until doMethod has
        // returned.
        std::vector<std::unique_ptr<fArgument>> owned;
        for (const char* text : test.arguments) {
            owned.push_back(std::make_unique<fArgument>(text));
            arguments.AddItem(owned.back().get());
        }
        // Valid means that the method was recognised, not that the value was taken: a label weight
        // of 0 is valid but leaves 100. Calls with a wrong count or a non-number are invalid and
        // change nothing.
        EXPECT_EQ(item->doMethod(test.method, arguments).getValid(), test.valid);
        EXPECT_EQ(item->getSpacing(), test.spacing);
        EXPECT_EQ(item->getLabelWeight(), test.weight);
    }
    // With the spacing now 0 the gap of 8 is gone: 52 + 30 + 2 = 84. The label weight only shares
    // out width and does not enter the preferred size.
    EXPECT_EQ(item->getPreferredSize(), fPoint(40 + 30 + 14, 18));
}

TEST_F(MenuLayoutTest, SeparatorIsOneLessThanTheAscentAndReadsItsStyleOnce) {
    menu_look_testing::setMenuSettings(menu_look_testing::kBackground, 2);
    PlainMenu menu;
    auto* separator = new fBeMenuSeparator;
    menu.addMenuItem(separator);
    // The ascent of 9 less 1 gives the height of 8.
    EXPECT_EQ(separator->getPreferredSize(), fPoint(10, 8));
    EXPECT_EQ(separator->getCenterPartSize(), fPoint(10, 8));
    EXPECT_EQ(separator->getSeparatorStyle(), 2);
    menu_look_testing::setMenuSettings(menu_look_testing::kBackground, 1);
    // The style stays as first read, so a later change of the settings does not reach a separator
    // that already exists.
    EXPECT_EQ(separator->getSeparatorStyle(), 2);
    // A separator refuses the highlight and says so by returning false.
    EXPECT_FALSE(separator->setHighlighted(true));
    EXPECT_FALSE(separator->getHighlighted());
}

// A menu item's width is the sum of its left, centre and right parts, and its height the text line
// plus 3.
TEST_F(MenuLayoutTest, MenuItemPartsAndPositions) {
    PlainMenu menu;
    auto* plain = new fBeMenuItem(textOfWidth(40).c_str());
    auto* withSubMenu = new fBeMenuItem(textOfWidth(40).c_str());
    menu.addMenuItem(plain);
    menu.addMenuItem(withSubMenu);
    withSubMenu->setSubMenu(new PlainMenu);
    withSubMenu->recalculateSizeLimits();
    EXPECT_EQ(plain->getLeftPartSize(), fPoint(13, 12));
    EXPECT_EQ(plain->getCenterPartSize(), fPoint(40, 12));
    EXPECT_EQ(plain->getRightPartSize(), fPoint(38, 12));
    // 13 + 40 + 38 = 91. With a submenu the right part is 40 instead of 38, so that item comes to
    // 93.
    EXPECT_EQ(plain->getPreferredSize(), fPoint(91, 15));
    EXPECT_EQ(withSubMenu->getRightPartSize(), fPoint(40, 9));
    EXPECT_EQ(withSubMenu->getPreferredSize(), fPoint(93, 15));
    plain->setSize(fPoint(91, 15));
    // The text sits on its baseline, centred in the height: (15 − 12) / 2 = 1.5, plus the ascent
    // of 9, is 10.5.
    EXPECT_EQ(plain->getTextPosition(), fPoint(13, 10.5));
    EXPECT_EQ(plain->getCheckMarkPosition(), fPoint(2, 0.5));
    EXPECT_EQ(plain->getRightPartPosition(), fPoint(85, 10.5));
    withSubMenu->setSize(fPoint(93, 15));
    EXPECT_EQ(withSubMenu->getRightPartPosition(), fPoint(48, 4.5));
    // A shortcut with the Alt image: 6 + 7 + 5 + 10 + 32.
    plain->setMenuItemShortCut("Q", 0);
    plain->setAltImage(imageOf(10, 8));
    EXPECT_EQ(plain->getRightPartSize(), fPoint(60, 12));
    // The image slots are shared by the whole class, so the image must be let go here or it would
    // enter the measures of other items and later tests.
    plain->setAltImage(nullptr);
    // A 9 × 9 check mark: its column is 12 wide, the height stays the text's.
    plain->setCheckMarkImage(imageOf(9, 9));
    EXPECT_EQ(plain->getLeftPartSize(), fPoint(12, 9));
    // The 9-high mark is lower than the 12-high text, so the height remains 12 + 3.
    EXPECT_EQ(plain->getPreferredSize().y, 15);
    // Cleared for the same reason as the Alt image: the slot outlives this item and this test.
    plain->setCheckMarkImage(nullptr);
    // Outside any menu: the placeholder limits, the parts as they were.
    fBeMenuItem loose(textOfWidth(40).c_str());
    EXPECT_EQ(loose.getPreferredSize(), fPoint(5, 5));
    EXPECT_EQ(loose.getMaximumSize(), fPoint(4000, 4000));
}

// Each column is as wide as its widest entry among all items, so one item's long text or shortcut
// widens every row. The body adds 1 on each side.
TEST_F(MenuLayoutTest, BodyLinesItsItemsUpInThreeColumns) {
    std::unique_ptr<fClassInfo> made(fFactory::getFactory()->createInstance("MenuWindow"));
    auto& menuWindow = dynamic_cast<fMenuWindow&>(*made);
    auto* body = dynamic_cast<fBeVerticalMenuGroup*>(menuWindow.getBody());
    ASSERT_NE(body, nullptr);
    BWindow* popup = menuWindow.getPopupWindow()->getWindow();
    // The body belongs to a window, so it is measured with that window locked. The checks made
    // under the lock are of the kind that carries on after a failure, since an early return would
    // leave the window locked.
    ASSERT_TRUE(popup->Lock());
    body->recalculateSizeLimits();
    EXPECT_EQ(body->getPreferredSize(), fPoint(2, 2));
    EXPECT_STREQ(body->getName(), "fBeVerticalMenuGroup");
    popup->Unlock();
    fBeMenuItem* items[] = {new fBeMenuItem(textOfWidth(40).c_str()),
                            new fBeMenuItem(textOfWidth(60).c_str()),
                            new fBeMenuItem(textOfWidth(50).c_str())};
    items[1]->setMenuItemShortCut("W", 0);
    for (fBeMenuItem* item : items)
        menuWindow.addMenuItem(item);
    ASSERT_TRUE(popup->Lock());
    // Three rows of 15 plus 2 make 47. Minimum, preferred and maximum agree, so the pop-up cannot
    // be stretched or squeezed.
    EXPECT_EQ(body->getMinimumSize(), fPoint(135, 47));
    EXPECT_EQ(body->getPreferredSize(), fPoint(135, 47));
    EXPECT_EQ(body->getMaximumSize(), fPoint(135, 47));
    EXPECT_EQ(menuWindow.getSize(), fPoint(135, 47));
    body->setSize(fPoint(135, 47));
    // The first row starts below the edge of 1 and the others follow at steps of 15.
    const double tops[] = {1, 16, 31};
    for (int index = 0; index < 3; index++) {
        EXPECT_EQ(items[index]->getSize(), fPoint(133, 15));
        // The widest text, 60, plus 2, also for the items whose own text is 40 or 50.
        EXPECT_EQ(items[index]->getCenterPartWidth(), 62);
        EXPECT_EQ(items[index]->getPosition(), body->getPosition() + fPoint(1, tops[index]));
    }
    body->setDisplayCheckMark(false);
    body->recalculateSizeLimits();
    // Hiding the check marks removes exactly the left column: 135 − 13 = 122.
    EXPECT_EQ(body->getPreferredSize(), fPoint(122, 47));
    popup->Unlock();
}

// Both placements try the wanted start first, then the other side of the window, and last shift
// the menu back from the screen's edge.
TEST_F(MenuLayoutTest, SubmenusOpenWhereTheyFitOnTheScreen) {
    const fRectangle screen(0, 0, 1023, 767);
    // The window edge is the window's top for menus that open below and its left side for those
    // that open beside. With the top at 300, a menu 150 high at 717 would end at 867, past 767, so
    // it goes above: 300 − 150 + 1 = 151. With the top at 40 there is no room above, and it moves
    // up to 767 − 150 = 617.
    struct Case {
        const char* what;
        bool below;
        fPoint start, size;
        double windowEdge;
        fPoint expected;
    };
    const Case cases[] = {
        // The field item's start from the library: (0, 0) and the window's top.
        {"field 150 high, window top 300", true, {0, 717}, {100, 150}, 300, {0, 151}},
        {"field 150 high, window top 40", true, {0, 717}, {100, 150}, 40, {0, 617}},
        // Bar items: window + item left-bottom (10, 16) + (1, 3).
        {"bar fits", true, {111, 69}, {120, 200}, 50, {111, 69}},
        {"bar past the right edge", true, {961, 69}, {120, 200}, 50, {905, 69}},
        {"bar above its window", true, {111, 619}, {120, 200}, 600, {111, 401}},
        {"bar moved up past the top", true, {111, 39}, {120, 800}, 20, {111, -33}},
        // Pop-up items: window + item right-top + (3, 1).
        {"item fits", false, {222, 71}, {150, 200}, 100, {222, 71}},
        {"item left of its window", false, {1002, 51}, {150, 100}, 900, {752, 51}},
        {"item moved left", false, {142, 51}, {1000, 100}, 40, {23, 51}},
        {"item moved up", false, {142, 600}, {150, 300}, 40, {142, 467}},
    };
    // The last resort keeps the far edge on the screen, even at the cost of the near one: a menu
    // 800 high lands at 767 − 800 = −33, with its top cut off. To the left of a window the overlap
    // is 2: 900 − 150 + 2 = 752.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        fPoint placed =
            test.below ? fMenuPlacement::below(test.start, test.size, screen, test.windowEdge)
                       : fMenuPlacement::beside(test.start, test.size, screen, test.windowEdge);
        EXPECT_EQ(placed, test.expected);
    }
}

} // namespace
