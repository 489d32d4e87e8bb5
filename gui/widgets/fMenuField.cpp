// A menu bar serving as a pop-up field.
#include "fMenuField.h"

#include "fFactory.h"
#include "fFactoryMade.h"
#include "fMenuFieldItem.h"
#include "fMenuWindow.h"

namespace {

// Builds a menu bar around one factory-made item and its pop-up, held by pointer instead of being
// added as children. The item gets the field as its parent menu and then adopts the window as its
// submenu, so their lifetimes are chained. Either pointer can stay null, and the code that uses
// them checks for that.
constexpr const char* kFieldItemClass = "MenuFieldItem";
constexpr const char* kMenuWindowClass = "MenuWindow";

} // namespace

fMenuField::fMenuField() {
    fieldItem = makeFromFactory<fMenuFieldItem>(kFieldItemClass);
    if (fieldItem == nullptr)
        return;
    fieldItem->setParentMenu(this);
    menuWindow = makeFromFactory<fMenuWindow>(kMenuWindowClass);
    if (menuWindow != nullptr)
        fieldItem->setSubMenu(menuWindow);
}

fMenuField::fMenuField(fClassInfoDummy2 tag) : fMenuBar(tag) {}

fMenuField::~fMenuField() {
    if (fieldItem == nullptr)
        return;
    // The pop-up is hidden while both objects still exist. Deleting the item then deletes its
    // submenu too, so menuWindow must not get a delete of its own.
    if (menuWindow != nullptr)
        menuWindow->hideMenu();
    delete fieldItem;
}

fObject* fMenuField::containsPoint(const fPoint& point) const {
    return fMenu::containsPoint(point);
}

bool fMenuField::keyDown(const char* bytes, long length) {
    setKeyboardControl(true);
    if (fMenuItem* parent = getParentMenuItem())
        parent->keyDown(bytes, length);
    return true;
}

bool fMenuField::keyUp(const char* bytes, long length) {
    return fMenuBar::keyUp(bytes, length);
}

bool fMenuField::showMenu(const fPoint&) {
    return true;
}

bool fMenuField::hideMenu() {
    return fMenuBar::hideMenu();
}
