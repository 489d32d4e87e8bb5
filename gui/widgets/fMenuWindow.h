// The pop-up menu: a menu whose items live in a "VerticalMenuGroup" body inside a borderless
// window of its own (the factory's "Window", type B_BORDERED_WINDOW, flag B_AVOID_FOCUS: never
// activated), normally the submenu of an item. Description files make it as "MenuWindow".
//
// The pop-up window is not in the application's list: it gets no mouse samples and never counts
// for quitting (a menu window made before any other window leaves the application running). It
// is shown and hidden once at construction so its thread runs, and it takes the body's size.
// Without the look add-on the factory makes no body (or no window), and the menu window then
// holds no items: what the factory does not make is never used.
//
// Threads and locks. The menu window is driven from the root window's thread (or under its
// lock): mouse tracking, keys, focus requests, alarm ticks. Such a thread holds the root
// window's lock and takes the pop-up's below it: root, pop-up, nested pop-up, never the other
// way round. The pop-up's own thread only draws the body and handles its own moves and resizes;
// it never takes the lock of a window above it. A pop-up operation whose lock cannot be had
// does nothing, or answers nothing.
//
// Destruction (under the root window's lock, as the tree it belongs to is destroyed): the menu
// closes, the root window forgets every object of the tree, the body's items are deleted (with
// their own submenus, recursively) under the pop-up's lock, and the pop-up's platform window is
// quit, which deletes the window object and the empty body in the pop-up's thread.
#pragma once

#include "fMenu.h"

class fMenuGroup;

class fMenuWindow : public fMenu {
public:
    fMenuWindow();
    // The prototype, registered under the style "f": no window, no body.
    explicit fMenuWindow(fClassInfoDummy1);
    explicit fMenuWindow(fClassInfoDummy2 tag);
    ~fMenuWindow() override;

    VORN_CLASS_INFO(fMenuWindow, fMenu)

    // Into the body (deleted when there is none): the body adopts item, the item's parent menu
    // becomes the menu window, mutual exclusion makes it checkable, and the menu window takes
    // the body's size.
    void addMenuItem(fMenuItem* item) override;
    // Moves the pop-up's content to where (screen coordinates); under keyboard control the
    // first item is highlighted and the root window's focus moves to it; shown the first time;
    // true.
    bool showMenu(const fPoint& where) override;
    // Hidden when shown, then the highlight cleared under the pop-up's lock; true.
    bool hideMenu() override;
    // Under the pop-up's lock: the previous item, when another, loses its highlight.
    void setHighlightedItem(fMenuItem* item) override;
    // Up and Down offer the highlight to the previous or next items in turn (wrapping; the
    // start item again when the wrap lands on it), at most as many offers as the body holds
    // items; any other key, and Up or Down that found no taker, go to the parent item. Handled
    // in every case.
    bool keyDown(const char* bytes, long length) override;
    bool keyUp(const char* bytes, long length) override;
    void setEnabled(bool enabled) override;
    // point is in the coordinates of the window the menu window is attached to (its item's):
    // with that window's lock and then the pop-up's, through the screen into the pop-up, the
    // body's answer, else the highlighted item's; null when either lock fails.
    fObject* containsPoint(const fPoint& point) const override;
    // The own group part, then the body under the pop-up's lock.
    bool findObject(const fObject* object) const override;
    fObject* findObject(const char* name) const override;
    bool upFindObject(const fObject* object, const fObject* from) const override;
    fObject* upFindObject(const char* name, const fObject* from) const override;
    // The body's children.
    fObject* getObject(unsigned long index) const override;
    // The body's present size, under the pop-up's lock, which is what placement reads as the
    // menu opens; the stored size without a body.
    void getSize(fPoint& size) const override;
    using fMenu::getSize;

    fWindow* getPopupWindow() const { return popupWindow; }
    fMenuGroup* getBody() const { return body; }

private:
    // Offers the highlight walking by step from the highlighted item; true when one took it.
    bool moveHighlight(long step);

    fWindow* popupWindow = nullptr; // owned through its platform window
    fMenuGroup* body = nullptr;     // owned by the pop-up window as its child
};
