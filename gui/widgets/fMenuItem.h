// The abstract entry of a menu: a text, an optional keyboard shortcut, check state, highlight,
// an owned submenu and the menu it belongs to, and room for the three column parts (left,
// centre, right) by which a menu body lines its items up. The look add-on draws it and decides
// what choosing it means ("MenuItem", "MenuBarItem", "MenuSeparator").
//
// Focus. Highlighting asks the root menu's window for its keyboard focus ('fRGF', sent through
// the item's own window) and losing the highlight gives it up ('fRLF'), so the keys of the root
// window reach the item also when it lies in a pop-up window. A root window finds such an item
// because findObject searches the item's submenu too.
//
// Keys (every key is reported handled): Escape closes an open submenu; Enter is swallowed;
// Left closes an open submenu and asks for the focus again; Right opens a closed submenu; every
// other key, and Escape, Left or Right that did nothing, goes to the parent menu.
//
// Shortcuts: setting one adds the command key (0x2) to its modifiers; none means modifiers 0.
// The opening mouse button (0 at construction) is the look's: the button whose press opened
// the item's menu. behaviour is 3 while a submenu is set and otherwise what "Behaviour" stored;
// nothing in the library reads it.
//
// Script methods: "Text" (string), "Child" (an fMenu: setSubMenu, the item adopting it),
// "Behaviour" (long), "Checkable", "Checked" (bool), "ShortCut" (string, unsigned long
// modifiers). Commands: 'fVST' with the string "fText" sets the text; 'fVST' is always handled.
#pragma once

#include <string>

#include "OptionalText.h"
#include "fGroup.h"
#include "fObject.h"

class fMenu;

class fMenuItem : public fObject {
public:
    using MenuItemBehaviour = long;

    // The plain font, vertical alignment centre, nothing set, then the size limits.
    explicit fMenuItem(const char* text);
    explicit fMenuItem(fClassInfoDummy2 tag);
    // Frees the texts and deletes the submenu.
    ~fMenuItem() override;

    VORN_ABSTRACT_CLASS_INFO(fMenuItem, fObject)
    fReturnValue doMethod(const char* name, const BList& arguments) override;

    // --- Added operations, in the slot order of the class's interface ---
    // The parent menu's root, or null without a parent menu.
    virtual fMenu* getRootMenu() const;
    // A disabled item refuses (false). A change is stored and redrawn; losing the highlight
    // closes the submenu; then the focus request; true.
    virtual bool setHighlighted(bool on);
    virtual void setCheckable(bool on);
    // A change is stored and redrawn.
    virtual void setChecked(bool on);
    // Character 0 (or a null text) removes the shortcut and its modifiers.
    virtual void setMenuItemShortCut(char character, unsigned long modifiers);
    virtual void setMenuItemShortCut(const char* shortCut, unsigned long modifiers);
    // Only with a submenu: stores the flag. Looks open and close the pop-up here.
    virtual void setShowSubMenu(bool show);
    virtual void setParentMenu(fMenu* menu);
    // The old submenu leaves (and is deleted); menu is adopted, takes the item's enabled state
    // and makes the behaviour 3 (0 without one).
    virtual void setSubMenu(fMenu* menu);
    // Null is ignored.
    virtual void setText(const char* text);
    // Ignored while a submenu is set.
    virtual void setBehaviour(MenuItemBehaviour behaviour);
    // The column parts, set by a menu body; stored only.
    virtual void setLeftPartWidth(double width);
    virtual void setLeftPartPosition(double position);
    virtual void setCenterPartWidth(double width);
    virtual void setCenterPartPosition(double position);
    virtual void setRightPartWidth(double width);
    virtual void setRightPartPosition(double position);

    // --- Plain operations ---
    // Asks the root menu's window for its focus, or gives it up; nothing when gain is the
    // present state or without a root menu.
    void requestFocusChange(bool gain);
    const char* getText() const { return text.c_str(); }
    const char* getShortCut() const { return textOf(shortCut); }
    unsigned long getShortCutModifiers() const { return shortCutModifiers; }
    fMenu* getSubMenu() const { return subMenu; }
    fMenu* getParentMenu() const { return parentMenu; }
    bool getHighlighted() const { return highlighted; }
    bool getCheckable() const { return checkable; }
    bool getChecked() const { return checked; }
    bool getShowSubMenu() const { return showSubMenu; }
    MenuItemBehaviour getBehaviour() const { return behaviour; }
    long getOpeningMouseButton() const { return openingMouseButton; }
    void setOpeningMouseButton(long button) { openingMouseButton = button; }
    fPoint getLeftPartSize() const { return leftPartSize; }
    fPoint getCenterPartSize() const { return centerPartSize; }
    fPoint getRightPartSize() const { return rightPartSize; }
    double getLeftPartWidth() const { return leftPartWidth; }
    double getLeftPartPosition() const { return leftPartPosition; }
    double getCenterPartWidth() const { return centerPartWidth; }
    double getCenterPartPosition() const { return centerPartPosition; }
    double getRightPartWidth() const { return rightPartWidth; }
    double getRightPartPosition() const { return rightPartPosition; }
    // For a menu that goes away while it still holds the item: the link alone is cleared.
    void forgetParentMenu() { parentMenu = nullptr; }

    // --- Overrides ---
    // A change: the flag, the submenu's state, a redraw.
    void setEnabled(bool enabled) override;
    // fObject's, then updateIfNeeded.
    void setFont(const fFont* font) override;
    // The item inside its frame; else, while its submenu is open, the submenu's answer.
    fObject* containsPoint(const fPoint& point) const override;
    bool mouseDown(long button, const fPoint& where, long clicks) override;
    // Handled when containsPoint finds something.
    bool mouseUp(long button, const fPoint& where, long clicks) override;
    // Both turn the parent menu's keyboard control off.
    void mouseEntered(const fPoint& where) override;
    void mouseWithin(const fPoint& where) override;
    void mouseExited(const fPoint& where) override;
    bool keyDown(const char* bytes, long length) override;
    bool keyUp(const char* bytes, long length) override;
    bool dispatchMessage(unsigned long code, BMessage* message) override;
    // The submenu belongs to the window of its item.
    void attachedToWindow(fWindow* window) override;
    void detachedFromWindow() override;
    // Also the submenu's tree, so a root window confirms items of its pop-ups.
    bool findObject(const fObject* object) const override;
    fObject* findObject(const char* name) const override;

protected:
    // Set by the look as it computes its size limits.
    fPoint leftPartSize;
    fPoint centerPartSize;
    fPoint rightPartSize;
    // Look subclasses change the flags directly where a setter's side effects are unwanted.
    bool highlighted = false;
    bool checked = false;
    bool showSubMenu = false;

private:
    double leftPartWidth = 0;
    double leftPartPosition = 0;
    double centerPartWidth = 0;
    double centerPartPosition = 0;
    double rightPartWidth = 0;
    double rightPartPosition = 0;
    std::string text;
    OptionalText shortCut;
    unsigned long shortCutModifiers = 0;
    fMenu* subMenu = nullptr;    // owned
    fMenu* parentMenu = nullptr; // holds the item
    bool checkable = false;
    MenuItemBehaviour behaviour = 0;
    long openingMouseButton = 0;
};

// Calls visit with each child of group that is a menu item, in order, up to the first child
// that is none.
template <class Visit> void forEachMenuItem(const fGroup& group, Visit visit) {
    for (unsigned long index = 0;; index++) {
        auto* item = dynamic_cast<fMenuItem*>(group.getObject(index));
        if (item == nullptr)
            return;
        visit(*item);
    }
}
