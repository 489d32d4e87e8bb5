// The fixture of the menu tests in shown windows: the menu settings of the worked examples, a
// window with a bar of three menus from a description file (one nested three deep, a
// separator, a disabled item), and the objects of the tree by name, their pop-ups' platform
// windows and the pointer over items of pop-ups.
#pragma once

#include <string>

#include "BWindow.h"
#include "LookWindowTest.h"
#include "MenuLookFixture.h"
#include "fMenuBar.h"
#include "fMenuItem.h"
#include "fMenuWindow.h"

namespace menu_look_testing {

inline constexpr const char* kMenuTree = R"(
    #define Main Window (
        Name "Main", Title "Menus",
        Child VerticalGroup (
            Child MenuBar ( Name "Bar",
                Child MenuBarItem ( Name "File", Text "File",
                    Child MenuWindow (
                        Child MenuItem ( Name "Open", Text "Open", ShortCut "Q" 0 ),
                        Child MenuSeparator ( Name "Line" ),
                        Child MenuItem ( Name "Close", Text "Close", Enabled false ),
                        Child MenuItem ( Name "Keep", Text "Keep", Checkable true )
                    )
                ),
                Child MenuBarItem ( Name "Edit", Text "Edit",
                    Child MenuWindow (
                        Child MenuItem ( Name "More", Text "More",
                            Child MenuWindow (
                                Child MenuItem ( Name "Deep", Text "Deep",
                                    Child MenuWindow (
                                        Child MenuItem ( Name "Deepest", Text "Deepest" )
                                    )
                                ),
                                Child MenuItem ( Name "Flat", Text "Flat" )
                            )
                        ),
                        Child MenuItem ( Name "Copy", Text "Copy" )
                    )
                ),
                Child MenuBarItem ( Name "View", Text "View",
                    Child MenuWindow ( Child MenuItem ( Name "Zoom", Text "Zoom" ) )
                )
            ),
            Child Label ( Name "Target", Text "target" )
        )
    )
)";

class MenuWindowTest : public look_testing::LookWindowTest {
protected:
    // The tree shown in an active window.
    void showTree() {
        ASSERT_NE(showDescription(kMenuTree), nullptr);
        bar = named<fMenuBar>("Bar");
        ASSERT_NE(bar, nullptr);
        // Wide enough for the whole bar: a new window has its minimum size.
        locked([&] { window->getWindow()->ResizeTo(kWindowWidth - 1, window->getSize().y - 1); });
        settle();
        waitUntilActive();
    }

    template <class T> T* named(const char* name) const {
        T* found = nullptr;
        locked([&] { found = dynamic_cast<T*>(window->findObject(name)); });
        return found;
    }
    fMenuItem* item(const char* name) const { return named<fMenuItem>(name); }
    static fMenuWindow* menuOf(const fMenuItem* owner) {
        return dynamic_cast<fMenuWindow*>(owner->getSubMenu());
    }
    static BWindow* popupOf(const fMenuItem* owner) {
        return menuOf(owner)->getPopupWindow()->getWindow();
    }
    // Whether the item's pop-up window is on the screen.
    static bool popupShown(const fMenuItem* owner) {
        BWindow* popup = popupOf(owner);
        if (!popup->Lock())
            return false;
        bool shown = !popup->IsHidden();
        popup->Unlock();
        return shown;
    }
    // The frame of the item's pop-up window on the screen.
    static BRect popupFrame(const fMenuItem* owner) {
        BWindow* popup = popupOf(owner);
        BRect frame;
        if (popup->Lock()) {
            frame = popup->Frame();
            popup->Unlock();
        }
        return frame;
    }
    // The centre of an item of a pop-up (whose window opened it) in the fixture window's
    // coordinates.
    fPoint inPopup(const fMenuItem* owner, const fMenuItem* entry) const {
        BRect frame = popupFrame(owner);
        fPoint middle = centre(*entry);
        return fPoint(frame.left + middle.x - kWindowLeft, frame.top + middle.y - kWindowTop);
    }
    // Runs change with the root window's lock and then the owner's pop-up's, as the root window's
    // thread changes objects of a pop-up that its thread draws.
    template <class Change> void lockedWith(const fMenuItem* owner, Change change) const {
        locked([&] {
            BWindow* popup = popupOf(owner);
            ASSERT_TRUE(popup->Lock());
            change();
            popup->Unlock();
        });
    }
    // Waits until condition holds under the window's lock.
    bool eventually(const std::function<bool()>& condition) const {
        return gui_testing::waitUntil([&] {
            bool met = false;
            locked([&] { met = condition(); });
            return met;
        });
    }
    // Whether the window holds no open menu.
    bool closed() const {
        return eventually([&] {
            return window->getActiveMenu() == nullptr && bar->getHighlightedItem() == nullptr;
        });
    }

    static constexpr float kWindowWidth = 300;

    MenuSettings settings;
    fMenuBar* bar = nullptr;
};

} // namespace menu_look_testing
