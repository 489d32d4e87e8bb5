// The behaviour the menu bar item and the menu field item share over their different bases: an
// item that opens its submenu just below itself, kept on the screen (fMenuPlacement::below).
//
// It opens when pressed (the opening mouse button is remembered and a second press closes it
// again) and when the pointer enters it while a button is held and another menu of the same
// row is open; a disabled item refuses presses and the highlight, and a drag entering it makes
// it the row's highlighted item without opening anything. Highlighting redraws the item at
// once; losing the highlight invalidates its area, so the row's edges are drawn again with it.
// setHighlighted answers true on success, false only for a disabled item.
//
// Keys (every key is reported handled): Enter is swallowed, Escape closes an open submenu, Up
// and Down open the submenu; everything else (Escape with nothing open, Up and Down without a
// submenu) goes to the parent menu.
#pragma once

#include "InterfaceDefs.h"
#include "fBeMenuLook.h"
#include "fDrawingContext.h"
#include "fMenu.h"

template <class Base> class fBeMenuOpener : public Base {
public:
    using Base::Base;

    bool setHighlighted(bool on) override {
        if (!Base::getEnabled())
            return false;
        if (Base::highlighted == on)
            return true;
        setShowSubMenu(on);
        Base::highlighted = on;
        if (!on)
            Base::setOpeningMouseButton(0);
        if (fDrawingContext* context = Base::getDrawingContext()) {
            if (on)
                Base::redraw(Base::getObjectFrame());
            else
                context->forceRedraw(Base::getObjectFrame());
        }
        return true;
    }

    void setShowSubMenu(bool show) override {
        if (Base::getSubMenu() == nullptr)
            return;
        Base::showSubMenu = show;
        if (show)
            fBeMenuLook::openBelow(*this);
        else
            Base::getSubMenu()->hideMenu();
    }

    bool keyDown(const char* bytes, long length) override {
        fMenu* parent = Base::getParentMenu();
        if (parent != nullptr)
            parent->setKeyboardControl(true);
        bool handled = false;
        if (length == 1 && bytes != nullptr) {
            switch (bytes[0]) {
            case B_ENTER:
                handled = true;
                break;
            case B_ESCAPE:
                if (Base::showSubMenu) {
                    setShowSubMenu(false);
                    handled = true;
                }
                break;
            case B_UP_ARROW:
            case B_DOWN_ARROW:
                if (Base::getSubMenu() != nullptr) {
                    setShowSubMenu(true);
                    handled = true;
                }
                break;
            default:
                break;
            }
        }
        if (!handled && parent != nullptr)
            parent->keyDown(bytes, length);
        return true;
    }

    bool mouseDown(long button, const fPoint&, long) override {
        fMenu* parent = Base::getParentMenu();
        if (parent != nullptr)
            parent->setKeyboardControl(false);
        if (!Base::getEnabled())
            return false;
        if (Base::getOpeningMouseButton() != 0) {
            // A press closes the menu a press opened.
            Base::setOpeningMouseButton(0);
            if (parent != nullptr)
                parent->setHighlightedItem(nullptr);
            setHighlighted(false);
        } else {
            Base::setOpeningMouseButton(button);
            if (parent != nullptr) {
                parent->setHighlightedItem(this);
                parent->setActiveMouseButton(button);
            }
            setHighlighted(true);
            Base::requestFocusChange(true);
        }
        if (parent != nullptr)
            parent->setActiveMouseButton(Base::getOpeningMouseButton());
        return true;
    }

    // The release goes on to the row, which closes the menu unless click-to-open is on.
    bool mouseUp(long, const fPoint&, long) override { return false; }

    void mouseEntered(const fPoint&) override {
        fMenu* parent = Base::getParentMenu();
        if (parent == nullptr)
            return;
        parent->setKeyboardControl(false);
        // Only while a button is held since a press opened a menu, and another one is open.
        if (parent->getActiveMouseButton() == 0 || parent->getHighlightedItem() == nullptr)
            return;
        parent->setHighlightedItem(this);
        if (!Base::getEnabled())
            return;
        setHighlighted(true);
        setShowSubMenu(true);
        Base::requestFocusChange(true);
    }

    fColor getShadowColor() const { return shadow; }

protected:
    fColor shadow{255, 255, 255, 255}; // the highlighted item's fill
};
