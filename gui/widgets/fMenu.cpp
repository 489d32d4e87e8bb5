// The model every menu shares.
#include "fMenu.h"

#include "Menu.h"
#include "fEventCodes.h"
#include "fEventRoute.h"
#include "fMenuItem.h"
#include "fScriptMethod.h"
#include "fWindow.h"
#include "fWindowLock.h"

namespace {

constexpr fScriptMethod<fMenu> menuMethods[] = {
    {"Child",
     {ScriptObject<fMenuItem>},
     [](fMenu& menu, const fScriptValues& values, fReturnValue&) {
         menu.addMenuItem(static_cast<fMenuItem*>(values[0].object));
     }},
    {"MutualExclusive",
     {ScriptBool},
     [](fMenu& menu, const fScriptValues& values, fReturnValue&) {
         menu.setMutualExclusive(values[0].flag);
     }},
};

} // namespace

fMenu::fMenu() {
    menu_info info;
    // On failure both flags keep the defaults from their declarations.
    if (get_menu_info(&info) == B_OK) {
        clickToOpen = info.click_to_open;
        triggersAlwaysShown = info.triggers_always_shown;
    }
}

fMenu::fMenu(fClassInfoDummy2 tag) : fBaseGroup(tag) {}

fMenu::~fMenu() {
    // The group deletes the items once this part is gone: none may reach back into it.
    for (unsigned long index = 0; fObject* child = fBaseGroup::getObject(index); index++) {
        // Children that are no menu items are passed over and the walk goes on, so items behind
        // them are reached as well.
        if (auto* item = dynamic_cast<fMenuItem*>(child))
            item->forgetParentMenu();
    }
}

fReturnValue fMenu::doMethod(const char* name, const BList& arguments) {
    return dispatchScriptMethod(menuMethods, *this, name, arguments,
                                [&] { return fBaseGroup::doMethod(name, arguments); });
}

void fMenu::requestFocusChange(bool gain, const fObject* source) const {
    fEventRoute route(fEvents::None);
    route.setAction(gain ? fEvents::RequestFocus : fEvents::ReleaseFocus);
    fWindow* window = getWindow();
    if (window != nullptr && window->getName() != nullptr)
        route.setTargetName(window->getName());
    else
        route.setTargetPointer(window);
    if (source != nullptr && source->getName() != nullptr)
        route.setSourceName(source->getName());
    else
        route.setSourcePointer(source);
    route.sendMessage(nullptr, window);
}

fMenu* fMenu::getRootMenu() const {
    // Climbs one level per call: the parent item asks the menu it belongs to, until a menu without
    // a parent item answers with itself.
    if (parentMenuItem != nullptr)
        return parentMenuItem->getRootMenu();
    return const_cast<fMenu*>(this);
}

fWindow* fMenu::getRootWindow() const {
    fMenu* root = getRootMenu();
    return root != nullptr ? root->getWindow() : nullptr;
}

void fMenu::forgetInRootWindow() const {
    fWindow* rootWindow = getRootWindow();
    if (rootWindow == nullptr)
        return;
    // Held until the function returns, so the root window's own thread cannot use its references
    // to this menu while they are being dropped.
    fWindowLock lock(rootWindow);
    rootWindow->forgetObject(this);
}

void fMenu::addMenuItem(fMenuItem* item) {
    if (item == nullptr)
        return;
    // The qualified call is essential: this class's own addObject deletes its argument, so an
    // unqualified call would destroy the item.
    fBaseGroup::addObject(item);
    item->setParentMenu(this);
    if (mutualExclusive)
        item->setCheckable(true);
}

void fMenu::addObject(fObject* child) {
    // Ownership passes to the menu even though the child is refused; the caller must not touch it
    // afterwards.
    delete child;
}

bool fMenu::showMenu(const fPoint&) {
    shown = true;
    return false;
}

bool fMenu::hideMenu() {
    // Goes through the virtual setter, so the highlighted item is told to drop its highlight;
    // clearing the field alone would leave it highlighted.
    setHighlightedItem(nullptr);
    shown = false;
    return false;
}

void fMenu::setActiveMouseButton(long button) {
    activeMouseButton = button;
    fMenu* root = getRootMenu();
    // The test against this ends the recursion, since a root's getRootMenu returns itself. From a
    // submenu two levels down, its own field and the root's are set; the menu in between keeps its
    // old value, which is why the getter reads from the root.
    if (root != nullptr && root != this)
        root->setActiveMouseButton(button);
}

long fMenu::getActiveMouseButton() const {
    const fMenu* root = getRootMenu();
    if (root == nullptr)
        return 0;
    return root == this ? activeMouseButton : root->getActiveMouseButton();
}

void fMenu::setKeyboardControl(bool on) {
    keyboardControl = on;
    fMenu* root = getRootMenu();
    if (root != nullptr && root != this)
        root->setKeyboardControl(on);
}

bool fMenu::getKeyboardControl() const {
    const fMenu* root = getRootMenu();
    // Unlike the mouse button, a broken parent chain falls back to this menu's own value.
    if (root != nullptr && root != this)
        return root->getKeyboardControl();
    return keyboardControl;
}

void fMenu::setParentMenuItem(fMenuItem* item) {
    parentMenuItem = item;
}

void fMenu::menuItemActivated(fMenuItem* activated) {
    forEachMenuItem(*this, [activated](fMenuItem& item) {
        // A null argument matches no item, so every item visited is unchecked. The recorded
        // checkedItem is left as it was.
        if (&item != activated)
            item.setChecked(false);
    });
}

void fMenu::setHighlightedItem(fMenuItem* item) {
    // Highlighting the same item again must not switch it off, as that would close its open
    // submenu.
    if (highlightedItem != nullptr && highlightedItem != item)
        highlightedItem->setHighlighted(false);
    highlightedItem = item;
}

void fMenu::setCheckedItem(fMenuItem* item) {
    if (checkedItem != nullptr)
        checkedItem->setChecked(false);
    checkedItem = item;
}

void fMenu::setEnabled(bool enabled) {
    // Without a change neither the items nor the redraw are touched, so an item disabled on its
    // own stays disabled when an enabled menu is enabled again.
    if (enabled == getEnabled())
        return;
    forEachMenuItem(*this, [enabled](fMenuItem& item) { item.setEnabled(enabled); });
    // Calls fObject's version directly, passing over fBaseGroup; the items were already switched
    // in the line above.
    fObject::setEnabled(enabled);
}

fObject* fMenu::containsPoint(const fPoint& point) const {
    // The menu's own frame is asked first, so where an open submenu overlaps it, this menu
    // answers.
    if (getObjectFrame().contains(point))
        return fBaseGroup::containsPoint(point);
    if (shown && highlightedItem != nullptr)
        return highlightedItem->containsPoint(point);
    return nullptr;
}

bool fMenu::keyDown(const char* bytes, long length) {
    // Switched on for any key, even one that is not handled afterwards, and passed to the root.
    // The key then climbs through the parent items; a root menu returns false.
    setKeyboardControl(true);
    return parentMenuItem != nullptr && parentMenuItem->keyDown(bytes, length);
}

bool fMenu::keyUp(const char* bytes, long length) {
    return parentMenuItem != nullptr && parentMenuItem->keyUp(bytes, length);
}

bool fMenu::setWindowActivated(bool activated) {
    // Covers the base call too, so the highlight and the group's activation change under one lock.
    fWindowLock lock(getWindow());
    if (!activated && highlightedItem != nullptr)
        setHighlightedItem(nullptr);
    return fBaseGroup::setWindowActivated(activated);
}
