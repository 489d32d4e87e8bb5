// The group of a pop-up menu's items.
#include "fMenuGroup.h"

#include "fMenuItem.h"

// Restricts a menu body's children to menu items, which matters because forEachMenuItem stops at
// the first child of another kind.
fMenuGroup::fMenuGroup() {
    fObject::recalculateSizeLimits();
}

fMenuGroup::fMenuGroup(fClassInfoDummy2 tag) : fBaseGroup(tag) {}

fMenuGroup::~fMenuGroup() = default;

void fMenuGroup::setParentMenu(fMenu* menu) {
    parentMenu = menu;
}

void fMenuGroup::setDisplayCheckMark(bool on) {
    displayCheckMark = on;
}

void fMenuGroup::setDisplayShortcut(bool on) {
    displayShortcut = on;
}

void fMenuGroup::setDisplayTrigger(bool on) {
    displayTrigger = on;
}

void fMenuGroup::addObject(fObject* child) {
    // The group takes charge of the child either way, so a caller must not use a rejected one
    // afterwards. Null also reaches the delete, which ignores it.
    if (dynamic_cast<fMenuItem*>(child) != nullptr)
        fBaseGroup::addObject(child);
    else
        delete child;
}

void fMenuGroup::setEnabled(bool enabled) {
    if (enabled == getEnabled())
        return;
    // Separate item states are not remembered: an item disabled on its own is enabled again once
    // the group is switched off and on.
    forEachMenuItem(*this, [enabled](fMenuItem& item) { item.setEnabled(enabled); });
    fObject::setEnabled(enabled);
}
