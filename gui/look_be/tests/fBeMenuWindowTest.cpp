// Menus in shown windows, driven by real input (the pointer the mouse thread samples, key
// messages and route messages posted to the root window), with the lock-order check on: the
// press that opens a menu and its pop-up's place, drags across the bar, click-to-open, the
// keyboard walk, Enter choosing after the blink, closing the tree, the pop-up's Up and Down
// walk, and a stress run over an open tree.
#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "CapturingFilter.h"
#include "InputDevices.h"
#include "InterfaceDefs.h"
#include "MenuWindowFixture.h"
#include "PrintValues.h"
#include "fBeMenuItem.h"
#include "fBeMenuLook.h"
#include "fEventCodes.h"
#include "fFactory.h"
#include "fMenuGroup.h"

namespace {

using menu_look_testing::MenuWindowTest;

const char kLeft[] = {B_LEFT_ARROW, 0};
const char kRight[] = {B_RIGHT_ARROW, 0};
const char kUp[] = {B_UP_ARROW, 0};
const char kDown[] = {B_DOWN_ARROW, 0};
const char kEscape[] = {B_ESCAPE, 0};
const char kEnter[] = {B_ENTER, 0};

TEST_F(MenuWindowTest, APressOpensTheMenuBelowItsItemAndADragMovesIt) {
    showTree();
    fMenuItem* file = item("File");
    fMenuItem* edit = item("Edit");
    press(centre(*file));
    ASSERT_TRUE(eventually([&] { return file->getShowSubMenu(); }));
    EXPECT_TRUE(popupShown(file));
    locked([&] {
        EXPECT_EQ(window->getActiveMenu(), bar);
        EXPECT_EQ(bar->getHighlightedItem(), file);
        EXPECT_EQ(window->getFocusObject(), file);
    });
    // Below the item: the window's frame + its left-bottom corner + (1, 3).
    fRectangle frame = file->getObjectFrame();
    BRect popup = popupFrame(file);
    EXPECT_EQ(popup.left, kWindowLeft + frame.left + 1);
    EXPECT_EQ(popup.top, kWindowTop + frame.bottom + 3);
    // Dragging onto the next item moves the open menu there.
    dragTo(centre(*edit), B_PRIMARY_MOUSE_BUTTON);
    ASSERT_TRUE(eventually([&] { return edit->getShowSubMenu(); }));
    EXPECT_TRUE(popupShown(edit));
    EXPECT_FALSE(popupShown(file));
    EXPECT_FALSE(file->getHighlighted());
    // Click to open: the release leaves it open.
    release(centre(*edit));
    EXPECT_TRUE(popupShown(edit));
    locked([&] { EXPECT_EQ(bar->getActiveMouseButton(), 0); });
    // Opened by the drag, a press opens it as its own; the next press closes it.
    press(centre(*edit));
    release(centre(*edit));
    EXPECT_TRUE(popupShown(edit));
    press(centre(*edit));
    release(centre(*edit));
    EXPECT_TRUE(closed());
    EXPECT_FALSE(popupShown(edit));
}

TEST_F(MenuWindowTest, WithoutClickToOpenTheReleaseClosesTheMenu) {
    menu_look_testing::setMenuSettings(menu_look_testing::kBackground, 0, false);
    showTree();
    fMenuItem* file = item("File");
    press(centre(*file));
    ASSERT_TRUE(eventually([&] { return file->getShowSubMenu(); }));
    release(centre(*file));
    EXPECT_TRUE(closed());
    EXPECT_FALSE(popupShown(file));
}

TEST_F(MenuWindowTest, TheKeyboardWalksTheTreeAndEnterChoosesAfterTheBlink) {
    showTree();
    fMenuItem* file = item("File");
    fMenuItem* edit = item("Edit");
    fMenuItem* view = item("View");
    press(centre(*file));
    release(centre(*file));
    ASSERT_TRUE(eventually([&] { return window->getFocusObject() == file; }));
    // Opened by the mouse: nothing of the pop-up is highlighted.
    locked([&] { EXPECT_EQ(menuOf(file)->getHighlightedItem(), nullptr); });
    // Left from the first item wraps to the last, whose pop-up opens under keyboard control
    // with its first item highlighted and holding the root window's focus.
    key(B_KEY_DOWN, kLeft);
    fMenuItem* zoom = item("Zoom");
    ASSERT_TRUE(eventually([&] { return window->getFocusObject() == zoom; }));
    EXPECT_TRUE(popupShown(view));
    EXPECT_FALSE(popupShown(file));
    locked([&] { EXPECT_TRUE(zoom->getHighlighted()); });
    // Right from the last goes round to the first.
    key(B_KEY_DOWN, kRight);
    ASSERT_TRUE(eventually([&] { return window->getFocusObject() == item("Open"); }));
    key(B_KEY_DOWN, kRight);
    fMenuItem* more = item("More");
    ASSERT_TRUE(eventually([&] { return window->getFocusObject() == more; }));
    // Right on an item with a submenu opens it, Down walks, Left comes back.
    key(B_KEY_DOWN, kRight);
    fMenuItem* deep = item("Deep");
    ASSERT_TRUE(eventually([&] { return window->getFocusObject() == deep; }));
    EXPECT_TRUE(popupShown(more));
    key(B_KEY_DOWN, kDown);
    fMenuItem* flat = item("Flat");
    ASSERT_TRUE(eventually([&] { return window->getFocusObject() == flat; }));
    locked([&] { EXPECT_FALSE(deep->getHighlighted()); });
    // Enter chooses after the blink: three flips, then one 'fSMI', then the tree closes.
    gui_testing::CapturingFilter* flips = nullptr;
    gui_testing::CapturingFilter* chosen = nullptr;
    locked([&] {
        flips = captureRoutes(*flat, fBeMenuLook::BlinkMenuItem);
        chosen = captureRoutes(*flat, fBeMenuLook::SelectMenuItem);
    });
    const bigtime_t pressed = system_time();
    key(B_KEY_DOWN, kEnter);
    ASSERT_TRUE(gui_testing::waitUntil([&] { return chosen->count() == 1; }));
    EXPECT_GE(system_time() - pressed, 200000);
    EXPECT_EQ(flips->count(), 3u);
    EXPECT_TRUE(closed());
    for (fMenuItem* owner : {file, edit, view, more})
        EXPECT_FALSE(popupShown(owner)) << owner->getName();
    locked([&] { EXPECT_EQ(window->getFocusObject(), nullptr); });
    EXPECT_EQ(chosen->count(), 1u);
}

TEST_F(MenuWindowTest, EscapeClosesTheBranchAndEnterOnASubmenuOrDisabledItemClosesTheTree) {
    showTree();
    fMenuItem* file = item("File");
    fMenuItem* edit = item("Edit");
    press(centre(*file));
    release(centre(*file));
    ASSERT_TRUE(eventually([&] { return window->getFocusObject() == file; }));
    key(B_KEY_DOWN, kEscape);
    ASSERT_TRUE(eventually([&] { return !file->getShowSubMenu(); }));
    key(B_KEY_DOWN, kEscape);
    EXPECT_TRUE(closed());
    // Nothing highlighted: Left and Right do nothing.
    locked([&] { bar->keyDown(kLeft, 1); });
    locked([&] { EXPECT_EQ(bar->getHighlightedItem(), nullptr); });
    // Enter on an item with a submenu closes the whole tree.
    press(centre(*edit));
    release(centre(*edit));
    key(B_KEY_DOWN, kDown);
    fMenuItem* more = item("More");
    ASSERT_TRUE(eventually([&] { return window->getFocusObject() == more; }));
    key(B_KEY_DOWN, kEnter);
    EXPECT_TRUE(closed());
    EXPECT_FALSE(popupShown(edit));
    // And on a disabled one.
    fMenuItem* close = item("Close");
    press(centre(*file));
    release(centre(*file));
    ASSERT_TRUE(eventually([&] { return file->getShowSubMenu(); }));
    focus(close);
    key(B_KEY_DOWN, kEnter);
    EXPECT_TRUE(closed());
}

TEST_F(MenuWindowTest, UpAndDownOfferTheHighlightOncePerItem) {
    showTree();
    fMenuItem* file = item("File");
    press(centre(*file));
    release(centre(*file));
    ASSERT_TRUE(eventually([&] { return file->getShowSubMenu(); }));
    fMenuWindow* menu = menuOf(file);
    fMenuItem* open = item("Open");
    fMenuItem* keep = item("Keep");
    // Open, the separator, Close (disabled), Keep: Down from Open skips the two that refuse.
    lockedWith(file, [&] {
        open->setHighlighted(true);
        menu->setHighlightedItem(open);
        menu->keyDown(kDown, 1);
        EXPECT_EQ(menu->getHighlightedItem(), keep);
        // Up from Keep wraps past the refusing ones... back onto Open.
        menu->keyDown(kUp, 1);
        EXPECT_EQ(menu->getHighlightedItem(), open);
        // Up from the first wraps to the last.
        menu->keyDown(kUp, 1);
        EXPECT_EQ(menu->getHighlightedItem(), keep);
    });
    // Every item refusing, the highlighted one disabled meanwhile: the walk ends.
    auto walk = std::async(std::launch::async, [&] {
        lockedWith(file, [&] {
            open->setEnabled(false);
            keep->setEnabled(false);
            menu->keyDown(kDown, 1);
            menu->keyDown(kUp, 1);
        });
    });
    ASSERT_EQ(walk.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    locked([&] { EXPECT_EQ(menu->getHighlightedItem(), keep); });
}

TEST_F(MenuWindowTest, StressOverAnOpenTreeWhilePopUpsRedrawAndBlink) {
    showTree();
    fMenuItem* edit = item("Edit");
    fMenuItem* more = item("More");
    fMenuItem* deep = item("Deep");
    press(centre(*edit));
    release(centre(*edit));
    ASSERT_TRUE(eventually([&] { return edit->getShowSubMenu(); }));
    dragTo(inPopup(edit, more), 0);
    ASSERT_TRUE(eventually([&] { return more->getShowSubMenu(); }));
    dragTo(inPopup(more, deep), 0);
    ASSERT_TRUE(eventually([&] { return deep->getShowSubMenu(); }));
    fMenuItem* deepest = item("Deepest");
    fMenuItem* flat = item("Flat");
    const fPoint places[] = {inPopup(edit, more), inPopup(more, deep), inPopup(deep, deepest),
                             inPopup(more, flat), inPopup(more, deep)};
    std::atomic<bool> running{true};
    // Menu colour changes redraw every pop-up from its own thread.
    std::thread recolour([&] {
        unsigned char level = 200;
        while (running) {
            menu_look_testing::setMenuSettings(level);
            level = level == 200 ? 216 : 200;
            for (fMenuItem* owner : {edit, more, deep}) {
                BWindow* popup = popupOf(owner);
                if (popup->Lock()) {
                    menuOf(owner)->getPopupWindow()->drawObject(
                        fRegion(menuOf(owner)->getPopupWindow()->getObjectFrame()), false);
                    popup->Unlock();
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const bigtime_t end = system_time() + 2000000;
    int step = 0;
    while (system_time() < end) {
        input_devices::setPointer(BPoint(static_cast<float>(kWindowLeft + places[step % 5].x),
                                         static_cast<float>(kWindowTop + places[step % 5].y)),
                                  0);
        // Blinks of the deepest item, each stopped before it would choose the item.
        fAlarm* blink = dynamic_cast<fBeMenuItem*>(deepest)->getBlinkAlarm();
        if (step % 10 == 0)
            locked([&] {
                blink->setSourceWindow(window);
                blink->startAlarm();
            });
        else if (step % 10 == 5)
            locked([&] { blink->stopAlarm(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        step++;
    }
    running = false;
    recolour.join();
    settle();
    // Still answering, and the tree closes cleanly.
    BMessage close(fEvents::RouteMessage);
    close.AddInt32(fFields::Action, static_cast<int32>(fEvents::CloseMenu));
    close.AddPointer(fFields::TargetPointer, window);
    window->getWindow()->PostMessage(&close);
    EXPECT_TRUE(closed());
    EXPECT_FALSE(popupShown(edit));
}

} // namespace
