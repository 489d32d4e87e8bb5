// The item of a menu field.
#include "fMenuFieldItem.h"

#include "BScreen.h"
#include "InterfaceDefs.h"
#include "fMenu.h"
#include "fMenuPlacement.h"
#include "fScriptMethod.h"
#include "fWindow.h"

namespace {

// Drives a pop-up from two sides: a highlight change and the item's own keys both end in
// setShowSubMenu, which measures the screen and shows or hides the submenu. Because keys bypass
// the highlight, the pop-up can be open on an item that is not highlighted. Script calls use this
// table, with the base item's methods as the fallback.
constexpr fScriptMethod<fMenuFieldItem> fieldItemMethods[] = {
    {"Label",
     {ScriptString},
     [](fMenuFieldItem& item, const fScriptValues& values, fReturnValue&) {
         item.setLabel(values[0].text);
     }},
};

} // namespace

fMenuFieldItem::fMenuFieldItem(const char* text) : fMenuItem(text) {}

fMenuFieldItem::fMenuFieldItem(fClassInfoDummy2 tag) : fMenuItem(tag) {}

fMenuFieldItem::~fMenuFieldItem() = default;

fReturnValue fMenuFieldItem::doMethod(const char* name, const BList& arguments) {
    return dispatchScriptMethod(fieldItemMethods, *this, name, arguments,
                                [&] { return fMenuItem::doMethod(name, arguments); });
}

void fMenuFieldItem::setLabel(const char* newLabel) {
    label = newLabel != nullptr ? newLabel : "";
}

bool fMenuFieldItem::setHighlighted(bool on) {
    if (!getEnabled())
        return false;
    // Unlike the base item, repeating the present state does nothing: clearing a highlight that is
    // already off leaves a pop-up opened by Enter on screen.
    if (on == highlighted)
        return true;
    // While the pop-up opens or closes, getHighlighted still reports the old state.
    setShowSubMenu(on);
    highlighted = on;
    if (!on)
        setOpeningMouseButton(0);
    return true;
}

void fMenuFieldItem::setShowSubMenu(bool show) {
    // The flag is stored even without a submenu, where the base item would leave it unchanged.
    showSubMenu = show;
    fMenu* subMenu = getSubMenu();
    if (subMenu == nullptr)
        return;
    if (!show) {
        subMenu->hideMenu();
        return;
    }
    // Without a window the top counts as 0, and BScreen takes the null pointer to mean the main
    // screen.
    BWindow* platformWindow = getWindow() != nullptr ? getWindow()->getWindow() : nullptr;
    const double windowTop = platformWindow != nullptr ? platformWindow->Frame().top : 0;
    const fRectangle screen(BScreen(platformWindow).Frame());
    subMenu->showMenu(fMenuPlacement::below(fPoint::Origin, subMenu->getSize(), screen, windowTop));
}

bool fMenuFieldItem::keyDown(const char* bytes, long length) {
    fMenu* parent = getParentMenu();
    if (parent != nullptr)
        parent->setKeyboardControl(true);
    if (length == 1 && bytes != nullptr) {
        // The flag decides who gets the key: the first Enter opens the pop-up, and a second one,
        // with it open, falls through to the parent menu. Escape works the other way round.
        if ((bytes[0] == B_ENTER || bytes[0] == B_SPACE) && !showSubMenu) {
            setShowSubMenu(true);
            return true;
        }
        if (bytes[0] == B_ESCAPE && showSubMenu) {
            setShowSubMenu(false);
            return true;
        }
    }
    return parent != nullptr && parent->keyDown(bytes, length);
}

bool fMenuFieldItem::mouseDown(long, const fPoint&, long) {
    return false;
}

bool fMenuFieldItem::mouseUp(long, const fPoint&, long) {
    return false;
}

void fMenuFieldItem::mouseEntered(const fPoint&) {
    if (fMenu* parent = getParentMenu())
        parent->setKeyboardControl(false);
}
