// A menu bar serving as a labelled pop-up field: it owns a "MenuFieldItem" whose submenu is a
// "MenuWindow", both made by the factory, kept apart from the field's children (they are neither
// laid out nor drawn by it, and get no events through it: a field without children draws only
// its background and edges), closed and deleted with the field. The look add-on supplies the
// field ("MenuField"). Keys turn keyboard control on and go to the field's parent item, which a
// field as a root menu does not have; there is no Left or Right navigation. The field is never
// its own item's parent item, so keys cannot loop between the two.
#pragma once

#include "fMenuBar.h"

class fMenuFieldItem;
class fMenuWindow;

class fMenuField : public fMenuBar {
public:
    // The bar, then the field item and its menu window; what the factory does not make (the
    // look add-on missing) is left out.
    fMenuField();
    explicit fMenuField(fClassInfoDummy2 tag);
    // Closes the field item's menu and deletes the item with it.
    ~fMenuField() override;

    VORN_ABSTRACT_CLASS_INFO(fMenuField, fMenuBar)

    fObject* containsPoint(const fPoint& point) const override;
    bool keyDown(const char* bytes, long length) override;
    bool keyUp(const char* bytes, long length) override;
    bool showMenu(const fPoint& where) override;
    bool hideMenu() override;

    fMenuFieldItem* getFieldItem() const { return fieldItem; }
    fMenuWindow* getMenuWindow() const { return menuWindow; }

private:
    fMenuFieldItem* fieldItem = nullptr; // owned
    fMenuWindow* menuWindow = nullptr;   // the field item's submenu
};
