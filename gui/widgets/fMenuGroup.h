// A group that holds only menu items and knows the menu it belongs to: the body of a pop-up
// menu. Its display flags are stored for the look; nothing in the library reads them.
#pragma once

#include "fBaseGroup.h"

class fMenu;

class fMenuGroup : public fBaseGroup {
public:
    // The three display flags on, no parent menu, the group's size limits.
    fMenuGroup();
    explicit fMenuGroup(fClassInfoDummy2 tag);
    ~fMenuGroup() override;

    VORN_ABSTRACT_CLASS_INFO(fMenuGroup, fBaseGroup)

    // --- Added operations, in the slot order of the class's interface ---
    virtual void setParentMenu(fMenu* menu);
    virtual void setDisplayCheckMark(bool on);
    virtual void setDisplayShortcut(bool on);
    virtual void setDisplayTrigger(bool on);

    fMenu* getParentMenu() const { return parentMenu; }
    bool getDisplayCheckMark() const { return displayCheckMark; }
    bool getDisplayShortcut() const { return displayShortcut; }
    bool getDisplayTrigger() const { return displayTrigger; }

    // --- Overrides ---
    // Menu items are added; any other object is deleted.
    void addObject(fObject* child) override;
    // As the menu's: a change reaches the items, then the flag and a redraw.
    void setEnabled(bool enabled) override;

private:
    bool displayCheckMark = true;
    bool displayShortcut = true;
    bool displayTrigger = true;
    fMenu* parentMenu = nullptr; // the pop-up menu window holding the group
};
