// The abstract menu item without windows: its keys (which it handles itself and which go to
// its menu), shortcuts and their modifiers, the set-value command, and what containsPoint
// reaches.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BMessage.h"
#include "InterfaceDefs.h"
#include "MenuTestClasses.h"
#include "ScriptCall.h"
#include "TestApplication.h"
#include "fWidgetCodes.h"

namespace {

using gui_testing::ApplicationTest;
using gui_testing::callMethod;
using menu_testing::TestItem;
using menu_testing::TestMenu;

// A menu that records the keys its items pass on.
class KeyMenu : public TestMenu {
public:
    // Builds the string from the given length, so a key of several bytes is kept as one entry.
    // Returning true reports the key as handled.
    bool keyDown(const char* bytes, long length) override {
        passed.emplace_back(bytes, static_cast<size_t>(length));
        return true;
    }
    std::vector<std::string> passed;
};

class MenuItemTest : public ApplicationTest {};

// Escape and left close an open submenu and otherwise go to the menu. Right opens a closed
// submenu, but goes to the menu if there is none or it is already open. Enter stays with the item
// and leaves the submenu closed. Other characters are passed on without touching the submenu.
TEST_F(MenuItemTest, KeysOpenAndCloseTheSubmenuOrGoToTheMenu) {
    struct Case {
        const char* key;
        bool withSubMenu;
        bool open;
        bool passedOn;
        bool openAfter;
    };
    // Each key is a single byte followed by a zero, because the length handed to keyDown is taken
    // with strlen.
    const char escape[] = {B_ESCAPE, 0}, enter[] = {B_ENTER, 0}, left[] = {B_LEFT_ARROW, 0},
               right[] = {B_RIGHT_ARROW, 0};
    const Case cases[] = {
        {escape, true, true, false, false},      {escape, true, false, true, false},
        {enter, true, false, false, false},      {enter, false, false, false, false},
        {left, true, true, false, false},        {left, true, false, true, false},
        {right, true, false, false, true},       {right, true, true, true, true},
        {right, false, false, true, false},      {"a", true, true, true, true},
        {"\xc3\xa4", false, false, true, false},
    };
    for (const Case& test : cases) {
        // The key is traced as a number, since control characters such as escape would not be
        // readable in a failure message.
        SCOPED_TRACE(std::string("key ") + std::to_string(test.key[0]) + " submenu " +
                     std::to_string(test.withSubMenu) + " open " + std::to_string(test.open));
        KeyMenu menu;
        auto* item = new TestItem("A");
        menu.addMenuItem(item);
        if (test.withSubMenu)
            item->setSubMenu(new TestMenu);
        // Set after the submenu is attached, so that the case starts from the open or closed state
        // it names.
        item->setShowSubMenu(test.open);
        long length = static_cast<long>(strlen(test.key));
        EXPECT_TRUE(item->keyDown(test.key, length));
        EXPECT_EQ(!menu.passed.empty(), test.passedOn);
        EXPECT_EQ(item->getShowSubMenu(), test.openAfter);
        EXPECT_TRUE(menu.getKeyboardControl());
    }
}

TEST_F(MenuItemTest, ShortcutsAlwaysCarryTheCommandKey) {
    struct Case {
        const char* shortCut;
        const char* modifiers;
        const char* stored;
        unsigned long storedModifiers;
    };
    // The modifiers are numbers in script text, and the command key is added to whatever they
    // hold: "1" is shift and is stored as shift plus command, "0" as command alone. A shortcut may
    // be a whole word such as "Del".
    const Case cases[] = {
        {"q", "0", "q", B_COMMAND_KEY},
        {"q", "1", "q", B_SHIFT_KEY | B_COMMAND_KEY},
        {"Del", "4", "Del", B_CONTROL_KEY | B_COMMAND_KEY},
    };
    for (const Case& test : cases) {
        TestItem item("A");
        EXPECT_TRUE(callMethod(item, "ShortCut", {test.shortCut, test.modifiers}));
        EXPECT_STREQ(item.getShortCut(), test.stored);
        EXPECT_EQ(item.getShortCutModifiers(), test.storedModifiers);
        // The character 0 removes shortcut and modifiers.
        item.setMenuItemShortCut('\0', B_SHIFT_KEY);
        EXPECT_EQ(item.getShortCut(), nullptr);
        EXPECT_EQ(item.getShortCutModifiers(), 0u);
    }
    TestItem item("A");
    // The variant taking a single character adds the command key in the same way, here to no
    // modifiers at all.
    item.setMenuItemShortCut('x', 0);
    EXPECT_STREQ(item.getShortCut(), "x");
    EXPECT_EQ(item.getShortCutModifiers(), static_cast<unsigned long>(B_COMMAND_KEY));
}

// Only "fText" changes the item. A message without that field, or no message, leaves the text as
// it was, yet the command still counts as handled and the result is true.
TEST_F(MenuItemTest, SetValueTakesTheTextFieldAndIsAlwaysHandled) {
    TestItem item("old");
    BMessage withText(fEvents::SetValue);
    withText.AddString("fText", "new");
    EXPECT_TRUE(item.dispatchMessage(fEvents::SetValue, &withText));
    EXPECT_STREQ(item.getText(), "new");
    BMessage without(fEvents::SetValue);
    without.AddString("fValue", "other");
    EXPECT_TRUE(item.dispatchMessage(fEvents::SetValue, &without));
    EXPECT_TRUE(item.dispatchMessage(fEvents::SetValue, nullptr));
    EXPECT_STREQ(item.getText(), "new");
    EXPECT_TRUE(callMethod(item, "Text", {"scripted"}));
    EXPECT_STREQ(item.getText(), "scripted");
}

// A null text reads back as an empty string, not as null. The result of setHighlighted tells
// whether the highlight was taken, so a caller must look at it before treating the item as the
// highlighted one.
TEST_F(MenuItemTest, ANewItemIsPlainAndDisabledItemsRefuseTheHighlight) {
    TestItem item(nullptr);
    EXPECT_STREQ(item.getText(), "");
    EXPECT_FALSE(item.getCheckable());
    EXPECT_FALSE(item.getChecked());
    EXPECT_FALSE(item.getHighlighted());
    EXPECT_EQ(item.getBehaviour(), 0);
    EXPECT_EQ(item.getOpeningMouseButton(), 0);
    EXPECT_EQ(item.getVerticalAlignment(), fObject::AlignVerticalCenter);
    item.setEnabled(false);
    EXPECT_FALSE(item.setHighlighted(true));
    EXPECT_FALSE(item.getHighlighted());
    item.setEnabled(true);
    EXPECT_TRUE(item.setHighlighted(true));
    EXPECT_TRUE(item.getHighlighted());
}

// Sizes and positions are set by hand because no window lays the menus out. The inner item has the
// same position as its submenu, (50, 0), so positions share one coordinate system and are not
// relative to the parent.
TEST_F(MenuItemTest, ContainsPointReachesAnOpenSubmenuOnly) {
    TestMenu menu;
    auto* item = new TestItem("A");
    menu.addMenuItem(item);
    item->setSize(fPoint(40, 15));
    item->setPosition(fPoint(0, 0));
    auto* submenu = new TestMenu;
    auto* inner = new TestItem("inner");
    submenu->addMenuItem(inner);
    item->setSubMenu(submenu);
    submenu->setSize(fPoint(40, 15));
    submenu->setPosition(fPoint(50, 0));
    inner->setSize(fPoint(40, 15));
    inner->setPosition(fPoint(50, 0));
    const fPoint overSubmenu(60, 5);
    EXPECT_EQ(item->containsPoint(fPoint(5, 5)), item);
    // The submenu already covers (60, 5), but while it is closed the point counts as empty. Once
    // it is open the search goes through to the inner item and does not stop at the submenu.
    EXPECT_EQ(item->containsPoint(overSubmenu), nullptr);
    item->setShowSubMenu(true);
    EXPECT_EQ(item->containsPoint(overSubmenu), inner);
    // A disabled item's submenu is disabled with it, and enabled again.
    item->setEnabled(false);
    EXPECT_FALSE(submenu->getEnabled());
    EXPECT_FALSE(inner->getEnabled());
    item->setEnabled(true);
    EXPECT_TRUE(inner->getEnabled());
    // findObject searches the submenu.
    inner->setName("Inner");
    EXPECT_TRUE(menu.findObject(inner));
    EXPECT_EQ(menu.findObject("Inner"), inner);
}

} // namespace
