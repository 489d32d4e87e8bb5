// The pop-up items of the look in a shown window: what choosing does by checkable, mutually
// exclusive and checked; one choice per click, also for a press held past the blink; the
// class-wide images and their ownership; what the looks paint; and the life of menu windows and
// fields: made before any window, deleted with their pop-up open.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "BBitmap.h"
#include "CapturingFilter.h"
#include "InterfaceDefs.h"
#include "MenuWindowFixture.h"
#include "PrintValues.h"
#include "ScriptCall.h"
#include "WindowSupport.h"
#include "fBeMenuField.h"
#include "fBeMenuFieldItem.h"
#include "fBeMenuItem.h"
#include "fBeMenuLook.h"
#include "fBeMenuSeparator.h"
#include "fEventCodes.h"
#include "fFactory.h"
#include "fImage.h"
#include "fMenuFieldItem.h"
#include "fMenuGroup.h"
#include "fVerticalGroup.h"
#include "fWindowRegistry.h"

namespace {

using gui_testing::callMethod;
using menu_look_testing::MenuWindowTest;

constexpr fColor kShadow{151, 151, 151, 255};
constexpr fColor kLight{241, 241, 241, 255};
constexpr fColor kDark{183, 183, 183, 255};
constexpr fColor kMenuBackground{216, 216, 216, 255};

// An image of width × height pixels of colour.
fImage* imageOf(int32 width, int32 height, rgb_color colour = {255, 0, 0, 255}) {
    auto* bitmap = new BBitmap(BRect(0, 0, width - 1, height - 1), B_RGBA32);
    auto* bits = static_cast<uint8*>(bitmap->Bits());
    for (int32 index = 0; index < width * height; index++) {
        bits[4 * index] = colour.blue;
        bits[4 * index + 1] = colour.green;
        bits[4 * index + 2] = colour.red;
        bits[4 * index + 3] = colour.alpha;
    }
    auto* image = new fImage;
    image->setBitmap(bitmap);
    return image;
}

// The pixel of the item's pop-up at (x, y) of its window.
rgb_color popupPixel(BWindow* popup, int32 x, int32 y) {
    rgb_color colour{0, 0, 0, 0};
    if (popup->Lock()) {
        colour = popup->pixelAt(x, y);
        popup->Unlock();
    }
    return colour;
}

bool same(rgb_color pixel, fColor colour) {
    return pixel.red == colour.red && pixel.green == colour.green && pixel.blue == colour.blue;
}

class MenuItemLookTest : public MenuWindowTest {
protected:
    // File's menu open by the mouse.
    void openFile() {
        showTree();
        file = item("File");
        press(centre(*file));
        release(centre(*file));
        ASSERT_TRUE(eventually([&] { return file->getShowSubMenu(); }));
        menu = menuOf(file);
    }
    fMenuItem* file = nullptr;
    fMenuWindow* menu = nullptr;
};

TEST_F(MenuItemLookTest, ActivationByCheckableExclusiveAndChecked) {
    struct Case {
        bool checkable, exclusive, checked;
        size_t choices;
        bool checkedAfter;
        bool carriesChecked;
    };
    const Case cases[] = {
        {false, false, false, 1, false, false}, {true, false, false, 1, true, true},
        {true, false, true, 1, false, true},    {true, true, false, 1, true, false},
        {true, true, true, 0, true, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << test.checkable << test.exclusive << test.checked);
        openFile();
        fMenuItem* keep = item("Keep");
        fMenuItem* open = item("Open");
        gui_testing::CapturingFilter* chosen = nullptr;
        lockedWith(file, [&] {
            menu->setMutualExclusive(test.exclusive);
            keep->setCheckable(test.checkable);
            keep->setChecked(test.checked);
            open->setChecked(true);
            chosen = captureRoutes(*keep, fBeMenuLook::SelectMenuItem);
            keep->processEvent(fBeMenuLook::ActivateMenuItem, nullptr);
        });
        EXPECT_TRUE(closed());
        EXPECT_EQ(chosen->count(), test.choices);
        locked([&] {
            EXPECT_EQ(keep->getChecked(), test.checkedAfter);
            // A new exclusive choice unchecks the others.
            EXPECT_EQ(open->getChecked(), !(test.exclusive && test.choices == 1));
        });
        if (chosen->count() == 1) {
            bool value = false;
            EXPECT_EQ(chosen->captured()[0].FindBool("fChecked", &value) == B_OK,
                      test.carriesChecked);
            if (test.carriesChecked) {
                EXPECT_EQ(value, test.checkedAfter);
            }
        }
        gui_testing::closeWindow(window);
    }
}

TEST_F(MenuItemLookTest, OneChoicePerClickAlsoForAPressHeldPastTheBlink) {
    openFile();
    fMenuItem* open = item("Open");
    gui_testing::CapturingFilter* chosen = nullptr;
    locked([&] { chosen = captureRoutes(*open, fBeMenuLook::SelectMenuItem); });
    // A quick click.
    const fPoint at = inPopup(file, open);
    dragTo(at, 0);
    press(at);
    release(at);
    ASSERT_TRUE(gui_testing::waitUntil([&] { return chosen->count() == 1; }));
    EXPECT_TRUE(closed());
    // A press held past the blink, released after the tree closed.
    press(centre(*file));
    release(centre(*file));
    ASSERT_TRUE(eventually([&] { return file->getShowSubMenu(); }));
    dragTo(at, 0);
    press(at);
    ASSERT_TRUE(gui_testing::waitUntil([&] { return chosen->count() == 2; }));
    EXPECT_TRUE(closed());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    release(at);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    settle();
    EXPECT_EQ(chosen->count(), 2u);
}

TEST_F(MenuItemLookTest, ImagesAreSharedOwnedOnceAndSafeToReplace) {
    openFile();
    auto* open = dynamic_cast<fBeMenuItem*>(item("Open"));
    ASSERT_NE(open, nullptr);
    fImage* check = imageOf(9, 9);
    lockedWith(file, [&] {
        EXPECT_TRUE(callMethod(*open, "CheckMark", {}, check));
        EXPECT_EQ(fBeMenuItem::image(fBeMenuItem::CheckMarkSlot).get(), check);
        // Not an image, and two arguments, are not this method.
        fImage* spare = imageOf(2, 2);
        EXPECT_FALSE(callMethod(*open, "CheckMark", {"x"}));
        EXPECT_FALSE(callMethod(*open, "CheckMark", {"x"}, spare));
        delete spare;
        // The image the slot holds already: nothing changes, nothing is freed.
        open->setCheckMarkImage(check);
        EXPECT_EQ(fBeMenuItem::image(fBeMenuItem::CheckMarkSlot).get(), check);
        // One image in two slots is freed once, after both let it go.
        open->setAltImage(check);
        open->setCheckMarkImage(nullptr);
        EXPECT_EQ(fBeMenuItem::image(fBeMenuItem::AltSlot).get(), check);
        open->setAltImage(nullptr);
    });
    // Replaced over and over while the pop-up's thread draws the items.
    std::atomic<bool> running{true};
    std::thread drawer([&] {
        BWindow* popup = popupOf(file);
        while (running) {
            if (popup->Lock()) {
                menu->getPopupWindow()->drawObject(
                    fRegion(menu->getPopupWindow()->getObjectFrame()), false);
                popup->Unlock();
            }
        }
    });
    for (int round = 0; round < 50; round++)
        lockedWith(file, [&] {
            open->setChecked(true);
            open->setCheckMarkImage(imageOf(9, 9));
        });
    running = false;
    drawer.join();
    lockedWith(file, [&] { open->setCheckMarkImage(nullptr); });
}

TEST_F(MenuItemLookTest, WhatTheLooksPaint) {
    showTree();
    // The bar: shadow on its last row, dark above it from x 1, light on row 0 and column 0.
    fRectangle barFrame = bar->getObjectFrame();
    settle();
    EXPECT_TRUE(shows(barFrame.left + 150, barFrame.bottom, kShadow));
    EXPECT_TRUE(shows(barFrame.left + 1, barFrame.bottom - 1, kDark));
    EXPECT_TRUE(shows(barFrame.left, barFrame.bottom - 1, kMenuBackground));
    EXPECT_TRUE(shows(barFrame.left, barFrame.bottom - 2, kLight));
    EXPECT_TRUE(shows(barFrame.left + 150, barFrame.top, kLight));
    file = item("File");
    press(centre(*file));
    release(centre(*file));
    ASSERT_TRUE(eventually([&] { return file->getShowSubMenu(); }));
    menu = menuOf(file);
    BWindow* popup = popupOf(file);
    // The highlighted bar item, redrawn alone, fills over the bar's top row.
    fRectangle fileFrame = file->getObjectFrame();
    EXPECT_TRUE(shows(fileFrame.left + 2, fileFrame.top, kShadow));
    // The body: light top-left, shadow top-right and bottom-right, background bottom-left.
    BRect frame = popupFrame(file);
    const int32 right = static_cast<int32>(frame.Width());
    const int32 bottom = static_cast<int32>(frame.Height());
    ASSERT_TRUE(eventually([&] { return same(popupPixel(popup, 0, 0), kLight); }));
    EXPECT_TRUE(same(popupPixel(popup, right, 0), kShadow));
    EXPECT_TRUE(same(popupPixel(popup, right, bottom), kShadow));
    EXPECT_TRUE(same(popupPixel(popup, 0, bottom), kMenuBackground));
    // The separator, style 0: dark on its row 3 from x 1 to W − 2, light on row 4.
    fMenuItem* line = item("Line");
    fRectangle lineFrame = line->getObjectFrame();
    const int32 lineTop = static_cast<int32>(lineFrame.top);
    EXPECT_TRUE(
        same(popupPixel(popup, static_cast<int32>(lineFrame.left) + 1, lineTop + 3), kDark));
    EXPECT_TRUE(
        same(popupPixel(popup, static_cast<int32>(lineFrame.right) - 1, lineTop + 3), kDark));
    EXPECT_TRUE(
        same(popupPixel(popup, static_cast<int32>(lineFrame.right), lineTop + 3), kMenuBackground));
    EXPECT_TRUE(
        same(popupPixel(popup, static_cast<int32>(lineFrame.left) + 1, lineTop + 4), kLight));
    // A highlighted item is filled in the shadow colour.
    fMenuItem* open = item("Open");
    dragTo(inPopup(file, open), 0);
    fRectangle openFrame = open->getObjectFrame();
    EXPECT_TRUE(eventually([&] {
        return same(popupPixel(popup, static_cast<int32>(openFrame.right) - 1,
                               static_cast<int32>(openFrame.top) + 1),
                    kShadow);
    }));
    // Closed, the item is drawn again with the bar, whose light edge covers its top row.
    key(B_KEY_DOWN, "\x1b");
    key(B_KEY_DOWN, "\x1b");
    EXPECT_TRUE(closed());
    EXPECT_TRUE(
        gui_testing::waitUntil([&] { return pixelIs(fileFrame.left + 2, fileFrame.top, kLight); }));
    EXPECT_TRUE(pixelIs(fileFrame.left + 2, fileFrame.top + 1, kMenuBackground));
}

TEST_F(MenuItemLookTest, ADisabledItemsTextAndACheckedItemsMark) {
    openFile();
    BWindow* popup = popupOf(file);
    fMenuItem* close = item("Close");
    auto* keep = dynamic_cast<fBeMenuItem*>(item("Keep"));
    lockedWith(file, [&] {
        keep->setCheckMarkImage(imageOf(9, 9));
        keep->setMenuItemShortCut("Q", 0);
        keep->setChecked(true);
    });
    // The disabled text: black at alpha 102 over 216: 216 − 216 × 102 / 255.
    fRectangle closeFrame = close->getObjectFrame();
    fPoint glyph = dynamic_cast<fBeMenuItem*>(close)->getTextPosition();
    const int32 gx = static_cast<int32>(closeFrame.left + glyph.x + 1);
    const int32 gy = static_cast<int32>(closeFrame.top + glyph.y - 2);
    EXPECT_TRUE(eventually([&] {
        rgb_color pixel = popupPixel(popup, gx, gy);
        return pixel.red >= 128 && pixel.red <= 131 && pixel.red == pixel.blue;
    })) << static_cast<int>(popupPixel(popup, gx, gy).red);
    // The red check mark blended over the background, and the shortcut after it.
    fRectangle keepFrame = keep->getObjectFrame();
    fPoint mark = keep->getCheckMarkPosition();
    const int32 mx = static_cast<int32>(keepFrame.left + mark.x + 4);
    const int32 my = static_cast<int32>(keepFrame.top + mark.y + 4);
    EXPECT_TRUE(
        eventually([&] { return same(popupPixel(popup, mx, my), fColor(235, 108, 108, 255)); }));
    fPoint shortcut = keep->getRightPartPosition();
    const int32 sx = static_cast<int32>(keepFrame.left + shortcut.x + 1);
    const int32 sy = static_cast<int32>(keepFrame.top + shortcut.y - 2);
    EXPECT_TRUE(same(popupPixel(popup, sx, sy), fColor(108, 108, 108, 255)));
    lockedWith(file, [&] { keep->setCheckMarkImage(nullptr); });
}

TEST_F(MenuItemLookTest, MenusMadeBeforeAnyWindowLeaveTheApplicationRunning) {
    std::unique_ptr<fClassInfo> menuWindow(fFactory::getFactory()->createInstance("MenuWindow"));
    std::unique_ptr<fClassInfo> field(fFactory::getFactory()->createInstance("MenuField"));
    ASSERT_NE(menuWindow, nullptr);
    ASSERT_NE(field, nullptr);
    // The pop-ups are no windows of the application's.
    auto* popup = dynamic_cast<fMenuWindow&>(*menuWindow).getPopupWindow();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->getWindowType(), B_BORDERED_WINDOW);
    EXPECT_EQ(popup->getWindowFlags(), static_cast<uint32>(B_AVOID_FOCUS));
    EXPECT_EQ(application->locateObject(popup), nullptr);
    menuWindow.reset();
    field.reset();
    application->sync();
    EXPECT_EQ(application->quitRequests.load(), 0);
}

TEST_F(MenuItemLookTest, AFieldDeletedWithItsPopUpOpenLeavesNothingBehind) {
    auto* group = new fVerticalGroup;
    auto* field = dynamic_cast<fBeMenuField*>(fFactory::getFactory()->createInstance("MenuField"));
    ASSERT_NE(field, nullptr);
    auto* entry = new fBeMenuFieldItem("Choice");
    auto* choices =
        dynamic_cast<fMenuWindow*>(fFactory::getFactory()->createInstance("MenuWindow"));
    auto* choice = new fBeMenuItem("First");
    choices->addMenuItem(choice);
    entry->setSubMenu(choices);
    field->addMenuItem(entry);
    group->addObject(field);
    show(group);
    waitUntilActive();
    bar = field;
    press(centre(*entry));
    ASSERT_TRUE(eventually([&] { return entry->getShowSubMenu(); }));
    // The pop-up's item takes the root's focus.
    focus(choice);
    ASSERT_TRUE(eventually([&] { return window->getFocusObject() == choice; }));
    BWindow* popup = choices->getPopupWindow()->getWindow();
    BWindow* builtIn = field->getMenuWindow()->getPopupWindow()->getWindow();
    locked([&] {
        group->removeObject(field);
        delete field;
        EXPECT_EQ(window->getFocusObject(), nullptr);
        EXPECT_EQ(window->getActiveMenu(), nullptr);
    });
    // Both platform windows are gone: locking them through the registry, which never touches
    // a dead window, fails.
    EXPECT_EQ(fWindowRegistry::lockWaiting(popup), B_BAD_VALUE);
    EXPECT_EQ(fWindowRegistry::lockWaiting(builtIn), B_BAD_VALUE);
    release(fPoint(5, 5));
    key(B_KEY_DOWN, "\n");
    key(B_KEY_DOWN, "x");
    settle();
}

} // namespace
