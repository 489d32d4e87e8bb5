// The menu model without windows: items only through "Child", mutual exclusion for later items,
// the one highlight and the branch it closes, the recorded checked item, the state kept on the
// root, and the focus requests a menu and its items send to their window.
#include <memory>

#include <gtest/gtest.h>

#include "MenuTestClasses.h"
#include "ScriptCall.h"
#include "ShownWindowTest.h"
#include "fVerticalGroup.h"

namespace {

using gui_testing::ApplicationTest;
using gui_testing::callMethod;
using menu_testing::TestItem;
using menu_testing::TestMenu;
using menu_testing::Watched;

class MenuModelTest : public ApplicationTest {};

TEST_F(MenuModelTest, ChildTakesItemsAndAddObjectDeletesEverything) {
    TestMenu menu;
    auto* item = new TestItem("A");
    EXPECT_TRUE(callMethod(menu, "Child", {}, item));
    EXPECT_EQ(menu.getObject(0), item);
    EXPECT_EQ(item->getParentMenu(), &menu);
    // Another object is refused, and stays the caller's.
    bool otherDeleted = false;
    auto other = std::make_unique<Watched>(otherDeleted);
    EXPECT_FALSE(callMethod(menu, "Child", {}, other.get()));
    EXPECT_FALSE(otherDeleted);
    EXPECT_EQ(menu.getObjectCount(), 1u);
    // addObject adds nothing, whatever it is given.
    bool addedDeleted = false;
    menu.addObject(new Watched(addedDeleted));
    EXPECT_TRUE(addedDeleted);
    menu.addObject(new TestItem("B"));
    EXPECT_EQ(menu.getObjectCount(), 1u);
}

TEST_F(MenuModelTest, MutualExclusiveMakesOnlyLaterItemsCheckable) {
    TestMenu menu;
    auto* before = new TestItem("before");
    menu.addMenuItem(before);
    EXPECT_TRUE(callMethod(menu, "MutualExclusive", {"true"}));
    EXPECT_TRUE(menu.getMutualExclusive());
    auto* after = new TestItem("after");
    menu.addMenuItem(after);
    EXPECT_FALSE(before->getCheckable());
    EXPECT_TRUE(after->getCheckable());
}

TEST_F(MenuModelTest, HighlightMovesAndClosesTheBranchItLeaves) {
    TestMenu menu;
    auto* first = new TestItem("A");
    auto* second = new TestItem("B");
    menu.addMenuItem(first);
    menu.addMenuItem(second);
    first->setSubMenu(new TestMenu);
    ASSERT_TRUE(first->setHighlighted(true));
    first->setShowSubMenu(true);
    menu.setHighlightedItem(first);
    // The same item again keeps its highlight.
    menu.setHighlightedItem(first);
    EXPECT_TRUE(first->getHighlighted());
    EXPECT_TRUE(first->getShowSubMenu());
    // Another item: the first loses its highlight and its open submenu; the second is only
    // recorded.
    menu.setHighlightedItem(second);
    EXPECT_FALSE(first->getHighlighted());
    EXPECT_FALSE(first->getShowSubMenu());
    EXPECT_FALSE(second->getHighlighted());
    EXPECT_EQ(menu.getHighlightedItem(), second);
    // hideMenu drops the highlight record.
    menu.hideMenu();
    EXPECT_EQ(menu.getHighlightedItem(), nullptr);
}

TEST_F(MenuModelTest, CheckedItemRecordUnchecksTheRecordedItem) {
    TestMenu menu;
    auto* item = new TestItem("A");
    auto* other = new TestItem("B");
    menu.addMenuItem(item);
    menu.addMenuItem(other);
    item->setChecked(true);
    menu.setCheckedItem(item);
    EXPECT_TRUE(item->getChecked());
    // Recording it again unchecks it and keeps it recorded.
    menu.setCheckedItem(item);
    EXPECT_FALSE(item->getChecked());
    EXPECT_EQ(menu.getCheckedItem(), item);
    // menuItemActivated unchecks every other item.
    item->setChecked(true);
    other->setChecked(true);
    menu.menuItemActivated(other);
    EXPECT_FALSE(item->getChecked());
    EXPECT_TRUE(other->getChecked());
}

TEST_F(MenuModelTest, MouseButtonAndKeyboardControlLiveOnTheRoot) {
    TestMenu root;
    auto* item = new TestItem("A");
    root.addMenuItem(item);
    auto* submenu = new TestMenu;
    item->setSubMenu(submenu);
    EXPECT_EQ(submenu->getRootMenu(), &root);
    submenu->setActiveMouseButton(2);
    submenu->setKeyboardControl(true);
    EXPECT_EQ(root.getActiveMouseButton(), 2);
    EXPECT_TRUE(root.getKeyboardControl());
    EXPECT_EQ(submenu->getActiveMouseButton(), 2);
    root.setKeyboardControl(false);
    EXPECT_FALSE(submenu->getKeyboardControl());

    // A broken chain: the parent item belongs to no menu, so there is no root.
    TestItem loose("loose");
    auto* orphan = new TestMenu;
    loose.setSubMenu(orphan);
    EXPECT_EQ(orphan->getRootMenu(), nullptr);
    orphan->setActiveMouseButton(3);
    EXPECT_EQ(orphan->getActiveMouseButton(), 0);
    orphan->setKeyboardControl(true);
    EXPECT_TRUE(orphan->getKeyboardControl());
}

TEST_F(MenuModelTest, ReplacedAndDeletedSubmenusAreDeleted) {
    bool firstDeleted = false, secondDeleted = false;
    {
        TestItem item("A");
        auto* first = new TestMenu;
        first->deleted = &firstDeleted;
        item.setSubMenu(first);
        EXPECT_EQ(item.getBehaviour(), 3);
        // "Behaviour" is ignored while a submenu is set.
        EXPECT_TRUE(callMethod(item, "Behaviour", {"5"}));
        EXPECT_EQ(item.getBehaviour(), 3);
        auto* second = new TestMenu;
        second->deleted = &secondDeleted;
        EXPECT_TRUE(callMethod(item, "Child", {}, second));
        EXPECT_TRUE(firstDeleted);
        EXPECT_EQ(second->getParentMenuItem(), &item);
        item.setSubMenu(nullptr);
        EXPECT_TRUE(secondDeleted);
        EXPECT_EQ(item.getBehaviour(), 0);
        EXPECT_TRUE(callMethod(item, "Behaviour", {"5"}));
        EXPECT_EQ(item.getBehaviour(), 5);
        secondDeleted = false;
        auto* third = new TestMenu;
        third->deleted = &secondDeleted;
        item.setSubMenu(third);
    }
    EXPECT_TRUE(secondDeleted);
}

class MenuFocusTest : public gui_testing::ShownWindowTest {};

TEST_F(MenuFocusTest, FocusRequestsNameTheSourceByNameOrPointer) {
    auto* menu = new TestMenu;
    auto* named = new TestItem("named");
    named->setName("NamedItem");
    auto* unnamed = new TestItem("unnamed");
    menu->addMenuItem(named);
    menu->addMenuItem(unnamed);
    show(menu);
    // Only "fSourceName" for a named source: the window finds it by name.
    locked([&] { menu->requestFocusChange(true, named); });
    settle();
    locked([&] { EXPECT_EQ(window->getFocusObject(), named); });
    // Only "fSourcePointer" for an unnamed one: found by pointer.
    locked([&] { unnamed->requestFocusChange(true); });
    settle();
    locked([&] { EXPECT_EQ(window->getFocusObject(), unnamed); });
    locked([&] { unnamed->requestFocusChange(false); });
    settle();
    locked([&] { EXPECT_EQ(window->getFocusObject(), nullptr); });
}

} // namespace
