// The model every menu shares: a group of menu items with at most one highlighted item, a
// recorded checked item and the item whose submenu it is, and two pieces of state kept on the
// root of a menu tree: the mouse button that opened it and whether the keyboard drives it. The
// menu bar, the menu field and the pop-up menu window derive from it; the look add-on draws.
//
// A menu tree spans windows. The root (a bar or a field) lives in an application window; every
// submenu is normally a pop-up menu window (fMenuWindow) with a platform window and a thread of
// its own. The root window tracks the mouse over the whole open tree (its active menu answers
// containsPoint through the highlighted items into their open submenus), its keyboard focus
// moves to the highlighted item wherever that lies ('fRGF' and 'fRLF' posted to the root
// window), and 'fCME' posted to it closes the tree.
//
// Threads. Every operation on a tree runs in the root window's thread or under its lock. A
// thread takes the root window's lock first and then the pop-up windows' locks down the tree;
// a pop-up's own thread only draws and handles its own moves and resizes.
//
// Items come only through addMenuItem (the script method "Child"): addObject deletes whatever
// it is given. Script methods: "Child" (an fMenuItem): addMenuItem; "MutualExclusive" (bool).
#pragma once

#include "fBaseGroup.h"

class fMenuItem;

class fMenu : public fBaseGroup {
public:
    // The group part; click-to-open and triggers-always-shown from the menu settings (true
    // when they cannot be read); everything else cleared.
    fMenu();
    explicit fMenu(fClassInfoDummy2 tag);
    // The items, which the group deletes, first forget this menu.
    ~fMenu() override;

    VORN_ABSTRACT_CLASS_INFO(fMenu, fBaseGroup)
    fReturnValue doMethod(const char* name, const BList& arguments) override;

    // --- Added operations, in the slot order of the class's interface ---
    // Posts 'fRGF' (gain) or 'fRLF' to the menu's window, by its name when it has one, else by
    // pointer, naming source by its name when it has one, else by pointer.
    virtual void requestFocusChange(bool gain, const fObject* source) const;
    // The menu itself without a parent item; else that item's root, which is null when the
    // chain is broken.
    virtual fMenu* getRootMenu() const;
    // Adopts item as a child, becomes its parent menu and, when mutually exclusive, makes it
    // checkable.
    virtual void addMenuItem(fMenuItem* item);
    // Marks the menu shown (hidden); false.
    virtual bool showMenu(const fPoint& where);
    virtual bool hideMenu();
    // Stored here and, when the root is another menu, on the root too.
    virtual void setActiveMouseButton(long button);
    virtual void setKeyboardControl(bool on);
    virtual void setParentMenuItem(fMenuItem* item);
    // Every other item, up to the first child that is no item, is unchecked.
    virtual void menuItemActivated(fMenuItem* item);
    // The previously highlighted item, when another, loses its highlight (closing its open
    // submenu); item is stored, not highlighted.
    virtual void setHighlightedItem(fMenuItem* item);
    // The recorded item is unchecked (also when it is item), then item is recorded, not
    // checked.
    virtual void setCheckedItem(fMenuItem* item);

    // --- Plain operations ---
    // Items added afterwards are made checkable; those already in the menu are left alone.
    void setMutualExclusive(bool on) { mutualExclusive = on; }
    bool getMutualExclusive() const { return mutualExclusive; }
    // 0 without a root; the own value on the root; else the root's.
    long getActiveMouseButton() const;
    // The root's value when the root is another menu; else the own value.
    bool getKeyboardControl() const;
    fMenuItem* getHighlightedItem() const { return highlightedItem; }
    fMenuItem* getCheckedItem() const { return checkedItem; }
    fMenuItem* getParentMenuItem() const { return parentMenuItem; }
    bool getClickToOpen() const { return clickToOpen; }
    bool getTriggersAlwaysShown() const { return triggersAlwaysShown; }
    bool getShown() const { return shown; }
    // The window of the root menu, or null.
    fWindow* getRootWindow() const;
    // The root window forgets this menu and everything below it (focus, pointer, buttons),
    // under its lock; called before items of the menu go away.
    void forgetInRootWindow() const;

    // --- Overrides ---
    // A change: the items (up to the first child that is no item), then the flag and a redraw.
    void setEnabled(bool enabled) override;
    // Inside the menu's frame the group's answer; outside, while shown, the highlighted item's
    // (which reaches into its open submenu); else null.
    fObject* containsPoint(const fPoint& point) const override;
    // Keyboard control on, then the parent item's answer; false without one.
    bool keyDown(const char* bytes, long length) override;
    bool keyUp(const char* bytes, long length) override;
    // Under the lock of the menu's window: a deactivation drops the highlight.
    bool setWindowActivated(bool activated) override;
    // Deletes child: items come only through addMenuItem.
    void addObject(fObject* child) override;

protected:
    void setShown(bool on) { shown = on; }
    // The highlighted item field alone, for subclasses that change the highlight their way.
    void storeHighlightedItem(fMenuItem* item) { highlightedItem = item; }

private:
    bool clickToOpen = true;
    bool triggersAlwaysShown = true;
    bool mutualExclusive = false;
    bool shown = false;
    fMenuItem* highlightedItem = nullptr; // a child, not owned beyond the group list
    fMenuItem* checkedItem = nullptr;     // likewise
    fMenuItem* parentMenuItem = nullptr;  // owns this menu as its submenu
    long activeMouseButton = 0;           // meaningful on the root
    bool keyboardControl = false;         // meaningful on the root
};
