// The abstract entry of a menu.
#include "fMenuItem.h"

#include "BMessage.h"
#include "InterfaceDefs.h"
#include "fEventCodes.h"
#include "fEventRoute.h"
#include "fFont.h"
#include "fMenu.h"
#include "fScriptMethod.h"
#include "fWidgetCodes.h"
#include "fWindow.h"

namespace {

// Holds one entry's state and links it up to a parent menu and down to an owned submenu. Unused
// keys climb to the parent, while enabled state, window attachment and object searches are passed
// down, because the submenu is not a child that a group would reach. Highlighting leads to a focus
// request sent as a message to the root menu's window. Changes to text, font, shortcut or parent
// end in updateIfNeeded; highlight and check mark just redraw.
constexpr fMenuItem::MenuItemBehaviour kSubMenuBehaviour = 3;
constexpr const char* kTextField = "fText";

constexpr fScriptMethod<fMenuItem> menuItemMethods[] = {
    {"Text",
     {ScriptString},
     [](fMenuItem& item, const fScriptValues& values, fReturnValue&) {
         item.setText(values[0].text);
     }},
    {"Child",
     {ScriptObject<fMenu>},
     [](fMenuItem& item, const fScriptValues& values, fReturnValue&) {
         item.setSubMenu(static_cast<fMenu*>(values[0].object));
     }},
    {"Behaviour",
     {ScriptLong},
     [](fMenuItem& item, const fScriptValues& values, fReturnValue&) {
         item.setBehaviour(values[0].integer);
     }},
    {"Checkable",
     {ScriptBool},
     [](fMenuItem& item, const fScriptValues& values, fReturnValue&) {
         item.setCheckable(values[0].flag);
     }},
    {"Checked",
     {ScriptBool},
     [](fMenuItem& item, const fScriptValues& values, fReturnValue&) {
         item.setChecked(values[0].flag);
     }},
    {"ShortCut",
     {ScriptString, ScriptUnsignedLong},
     [](fMenuItem& item, const fScriptValues& values, fReturnValue&) {
         item.setMenuItemShortCut(values[0].text, values[1].natural);
     }},
};

bool isOneByte(const char* bytes, long length, char key) {
    // Length and pointer are tested before the byte is read, so a character of several bytes does
    // not match on its first one.
    return length == 1 && bytes != nullptr && bytes[0] == key;
}

} // namespace

fMenuItem::fMenuItem(const char* itemText) : text(itemText != nullptr ? itemText : "") {
    setVerticalAlignment(AlignVerticalCenter);
    setFont(fFont::PlainFont);
    fObject::recalculateSizeLimits();
}

fMenuItem::fMenuItem(fClassInfoDummy2 tag) : fObject(tag) {}

fMenuItem::~fMenuItem() {
    // The submenu finds its root through this item while it goes.
    delete subMenu;
}

fReturnValue fMenuItem::doMethod(const char* name, const BList& arguments) {
    return dispatchScriptMethod(menuItemMethods, *this, name, arguments,
                                [&] { return fObject::doMethod(name, arguments); });
}

fMenu* fMenuItem::getRootMenu() const {
    return parentMenu != nullptr ? parentMenu->getRootMenu() : nullptr;
}

bool fMenuItem::setHighlighted(bool on) {
    if (!getEnabled())
        return false;
    // Just the redraw depends on a change. Closing the submenu and asking for focus run on
    // repeated calls too, so highlighting an item again can win back focus it has lost.
    if (on != highlighted) {
        highlighted = on;
        redraw(getObjectFrame());
    }
    if (!on)
        setShowSubMenu(false);
    requestFocusChange(on);
    return true;
}

void fMenuItem::setCheckable(bool on) {
    checkable = on;
}

void fMenuItem::setChecked(bool on) {
    if (on == checked)
        return;
    checked = on;
    redraw(getObjectFrame());
}

void fMenuItem::setMenuItemShortCut(char character, unsigned long modifiers) {
    // The character becomes a one-letter string, so 'S' is passed on as "S"; character 0 becomes a
    // null pointer, and both overloads share one path.
    const char single[] = {character, '\0'};
    setMenuItemShortCut(character != '\0' ? single : nullptr, modifiers);
}

void fMenuItem::setMenuItemShortCut(const char* newShortCut, unsigned long modifiers) {
    shortCut = copyOfText(newShortCut);
    // Modifiers 0x1 are stored as 0x3, while 0x2 stays 0x2 because the command bit is already set.
    shortCutModifiers = newShortCut != nullptr ? modifiers | B_COMMAND_KEY : 0;
    updateIfNeeded();
}

void fMenuItem::setShowSubMenu(bool show) {
    if (subMenu != nullptr)
        showSubMenu = show;
}

void fMenuItem::setParentMenu(fMenu* menu) {
    parentMenu = menu;
    updateIfNeeded();
}

void fMenuItem::setSubMenu(fMenu* menu) {
    if (subMenu != nullptr) {
        fMenu* old = subMenu;
        // The item lets go of the old submenu first, so calls that come back here during the
        // removal find none. forgetInRootWindow must run before the parent link is cleared, since
        // the submenu finds its root through this item.
        subMenu = nullptr;
        showSubMenu = false;
        old->forgetInRootWindow();
        old->setParentMenuItem(nullptr);
        delete old;
    }
    subMenu = menu;
    if (subMenu == nullptr) {
        // This also runs when there was no submenu before, so passing null discards a value stored
        // by setBehaviour.
        behaviour = 0;
        return;
    }
    subMenu->setParentMenuItem(this);
    behaviour = kSubMenuBehaviour;
    subMenu->setEnabled(getEnabled());
    // An item already in a window has had its own attachedToWindow call, so a submenu set later
    // must be attached here.
    if (getWindow() != nullptr)
        subMenu->attachedToWindow(getWindow());
}

void fMenuItem::setText(const char* newText) {
    if (newText == nullptr)
        return;
    text = newText;
    updateIfNeeded();
}

void fMenuItem::setBehaviour(MenuItemBehaviour newBehaviour) {
    if (subMenu == nullptr)
        behaviour = newBehaviour;
}

void fMenuItem::setLeftPartWidth(double width) {
    leftPartWidth = width;
}

void fMenuItem::setLeftPartPosition(double position) {
    leftPartPosition = position;
}

void fMenuItem::setCenterPartWidth(double width) {
    centerPartWidth = width;
}

void fMenuItem::setCenterPartPosition(double position) {
    centerPartPosition = position;
}

void fMenuItem::setRightPartWidth(double width) {
    rightPartWidth = width;
}

void fMenuItem::setRightPartPosition(double position) {
    rightPartPosition = position;
}

void fMenuItem::requestFocusChange(bool gain) {
    // Focus already in the wanted state sends no message, which lets setHighlighted call this
    // every time.
    if (gain == getFocus())
        return;
    fMenu* root = getRootMenu();
    if (root == nullptr)
        return;
    fWindow* rootWindow = root->getWindow();
    fEventRoute route(fEvents::None);
    route.setAction(gain ? fEvents::RequestFocus : fEvents::ReleaseFocus);
    // Both ends of the route are given by name where they have one and by pointer otherwise. A
    // root menu outside a window gives a null target pointer.
    if (rootWindow != nullptr && rootWindow->getName() != nullptr)
        route.setTargetName(rootWindow->getName());
    else
        route.setTargetPointer(rootWindow);
    if (getName() != nullptr)
        route.setSourceName(getName());
    else
        route.setSourcePointer(this);
    route.sendMessage(nullptr, getWindow());
}

void fMenuItem::setEnabled(bool enabled) {
    if (enabled == getEnabled())
        return;
    // The submenu is changed before the item's own flag. A call with the present state returns
    // earlier, so a submenu enabled or disabled separately keeps its state.
    if (subMenu != nullptr)
        subMenu->setEnabled(enabled);
    fObject::setEnabled(enabled);
}

void fMenuItem::setFont(const fFont* newFont) {
    fObject::setFont(newFont);
    updateIfNeeded();
}

fObject* fMenuItem::containsPoint(const fPoint& point) const {
    // The item's own frame is tested first, so it wins where an open submenu overlaps it. The cast
    // is needed because this const method returns a pointer the caller may modify.
    if (getObjectFrame().contains(point))
        return const_cast<fMenuItem*>(this);
    if (showSubMenu && subMenu != nullptr)
        return subMenu->containsPoint(point);
    return nullptr;
}

bool fMenuItem::mouseDown(long, const fPoint&, long) {
    return false;
}

bool fMenuItem::mouseUp(long, const fPoint& where, long) {
    // A release over the open submenu counts as handled too, not just one inside the item's frame.
    return containsPoint(where) != nullptr;
}

void fMenuItem::mouseEntered(const fPoint&) {
    if (parentMenu != nullptr)
        parentMenu->setKeyboardControl(false);
}

void fMenuItem::mouseWithin(const fPoint&) {}

void fMenuItem::mouseExited(const fPoint&) {
    if (parentMenu != nullptr)
        parentMenu->setKeyboardControl(false);
}

bool fMenuItem::keyDown(const char* bytes, long length) {
    if (parentMenu != nullptr)
        parentMenu->setKeyboardControl(true);
    const bool open = showSubMenu && subMenu != nullptr;
    // Each key is used here once and then climbs. In a menu bar, the first Right opens a closed
    // submenu; the second finds it open and goes to the bar, which moves to the next item. Escape
    // likewise closes the submenu first and drops the bar's highlight on the next press.
    bool passOn = true;
    if (isOneByte(bytes, length, B_ESCAPE) && open) {
        setShowSubMenu(false);
        passOn = false;
    } else if (isOneByte(bytes, length, B_ENTER)) {
        passOn = false;
    } else if (isOneByte(bytes, length, B_LEFT_ARROW) && open) {
        setShowSubMenu(false);
        // Focus may have moved into the submenu, so the item asks for it back; if it still has it,
        // nothing is sent.
        requestFocusChange(true);
        passOn = false;
    } else if (isOneByte(bytes, length, B_RIGHT_ARROW) && subMenu != nullptr && !open) {
        setShowSubMenu(true);
        passOn = false;
    }
    // The parent's answer is dropped, so the caller sees the key as handled whatever the parent
    // did.
    if (passOn && parentMenu != nullptr)
        parentMenu->keyDown(bytes, length);
    return true;
}

bool fMenuItem::keyUp(const char*, long) {
    return false;
}

bool fMenuItem::dispatchMessage(unsigned long code, BMessage* message) {
    // Where unsigned long has 64 bits, the cast compares just the low 32 that hold a message code.
    if (static_cast<uint32>(code) != fEvents::SetValue)
        return fObject::dispatchMessage(code, message);
    const char* newText = nullptr;
    if (message != nullptr && message->FindString(kTextField, &newText) == B_OK)
        setText(newText);
    return true;
}

void fMenuItem::attachedToWindow(fWindow* window) {
    fObject::attachedToWindow(window);
    // The submenu is told after the item itself, so the item's own attachment is done by then.
    if (subMenu != nullptr)
        subMenu->attachedToWindow(window);
}

void fMenuItem::detachedFromWindow() {
    fObject::detachedFromWindow();
    if (subMenu != nullptr)
        subMenu->detachedFromWindow();
}

bool fMenuItem::findObject(const fObject* object) const {
    return fObject::findObject(object) || (subMenu != nullptr && subMenu->findObject(object));
}

fObject* fMenuItem::findObject(const char* name) const {
    // The item's own match comes first, so it wins over an object of the same name inside its
    // submenu.
    if (fObject* found = fObject::findObject(name))
        return found;
    return subMenu != nullptr ? subMenu->findObject(name) : nullptr;
}
