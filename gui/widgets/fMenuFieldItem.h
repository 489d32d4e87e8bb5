// The item of a menu field: a menu item with a label, whose pop-up opens when it is highlighted
// or when Enter or Space is pressed. The look add-on draws it and places its own pop-up
// ("MenuFieldItem"); the library's placement starts at (0, 0).
//
// Keys: Enter or Space open a closed pop-up, Escape closes an open one (handled); other keys go
// to the parent menu (not handled without one). Presses and releases are not handled.
// Script method: "Label" (string).
#pragma once

#include <string>

#include "fMenuItem.h"

class fMenuFieldItem : public fMenuItem {
public:
    explicit fMenuFieldItem(const char* text);
    explicit fMenuFieldItem(fClassInfoDummy2 tag);
    ~fMenuFieldItem() override;

    VORN_ABSTRACT_CLASS_INFO(fMenuFieldItem, fMenuItem)
    fReturnValue doMethod(const char* name, const BList& arguments) override;

    // A copy ("" for null); nothing is redrawn or resized.
    virtual void setLabel(const char* label);
    const char* getLabel() const { return label.c_str(); }

    // A disabled item refuses (false); a change opens or closes the pop-up first and is then
    // stored, without a redraw or a focus request; losing the highlight clears the opening
    // mouse button. True otherwise.
    bool setHighlighted(bool on) override;
    // Stores the flag; with a submenu opens it below the placement's start or closes it.
    void setShowSubMenu(bool show) override;
    bool keyDown(const char* bytes, long length) override;
    bool mouseDown(long button, const fPoint& where, long clicks) override;
    bool mouseUp(long button, const fPoint& where, long clicks) override;
    void mouseEntered(const fPoint& where) override;

private:
    std::string label;
};
