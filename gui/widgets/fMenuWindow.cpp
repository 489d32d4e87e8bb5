// The pop-up menu.
#include "fMenuWindow.h"

#include "BWindow.h"
#include "InterfaceDefs.h"
#include "fApplication.h"
#include "fFactory.h"
#include "fFactoryMade.h"
#include "fMenuGroup.h"
#include "fMenuItem.h"
#include "fWindow.h"
#include "fWindowLock.h"

namespace {

// Keeps a menu's items in a separate window and ties them to the window that owns the menu.
// addMenuItem fills the body, showMenu moves and reveals the pop-up, and keys then walk the
// highlight through the body or climb to the parent item. popupWindow and body are set only by the
// default constructor and stay null in the prototypes, so methods test them before use. Highlight
// changes and searches of the body run under the pop-up's lock, and lookups try the base class
// first, then the body, then the parent.
constexpr window_type kPopupType = B_BORDERED_WINDOW;
constexpr long kPopupFlags = B_AVOID_FOCUS;
constexpr const char* kWindowClass = "Window";
constexpr const char* kBodyClass = "VerticalMenuGroup";

} // namespace

fMenuWindow::fMenuWindow() {
    // 1. The pop-up window, never activated, and out of the application's list.
    popupWindow = makeFromFactory<fWindow>(kWindowClass);
    // Both pointers stay null from here on; the menu still answers calls, but holds no items and
    // shows nothing.
    if (popupWindow == nullptr)
        return;
    fWindowLock lock(popupWindow);
    popupWindow->setWindowType(kPopupType);
    popupWindow->setWindowFlags(kPopupFlags);
    if (fApplication* application = fApplication::getApplication())
        application->removeWindow(popupWindow);
    // 2. The body, the window's child.
    body = makeFromFactory<fMenuGroup>(kBodyClass);
    // The parent menu is set before the window adopts the body, so the body already knows its menu
    // when it joins the window's tree.
    if (body != nullptr) {
        body->setParentMenu(this);
        popupWindow->setObject(body);
    }
    // 3. Shown and hidden at once, so the pop-up's thread runs while it stays invisible.
    popupWindow->getWindow()->Show();
    popupWindow->getWindow()->Hide();
}

fMenuWindow::fMenuWindow(fClassInfoDummy1) : fMenu(fClassInfoDummy2()) {
    fFactory::getFactory()->registerClass(this, "f");
}

fMenuWindow::fMenuWindow(fClassInfoDummy2 tag) : fMenu(tag) {}

fMenuWindow::~fMenuWindow() {
    if (popupWindow == nullptr)
        return; // a prototype, or no pop-up was made
    // 1. Closed, and 2. forgotten by the root window, tree and all.
    hideMenu();
    // Must come before the items are deleted, or the root window could keep pointers to freed
    // objects.
    forgetInRootWindow();
    // 3. The items and their submenus, under the pop-up's lock.
    {
        fWindowLock lock(popupWindow);
        // Without the lock the items are left alone here, since the pop-up's thread may be drawing
        // them.
        if (lock.isLocked() && body != nullptr) {
            body->disableUpdates();
            // Index 0 is read anew each time because removal shifts the rest down; each child is
            // detached before its delete, so the body never holds a freed pointer.
            while (fObject* child = body->getObject(0)) {
                body->removeObject(child);
                delete child;
            }
        }
    }
    // 4. The platform window quits and deletes the window object with the body.
    BWindow* platformWindow = popupWindow->getWindow();
    // Quit must be called with the window locked, and it disposes of the lock together with the
    // window, so no unlock follows. popupWindow must not be used after this.
    if (platformWindow->Lock())
        platformWindow->Quit();
}

void fMenuWindow::addMenuItem(fMenuItem* item) {
    if (item == nullptr)
        return;
    // Ownership of item passes to this method in every case, so the caller must not use the
    // pointer afterwards unless it knows there is a body.
    if (body == nullptr) {
        delete item;
        return;
    }
    fPoint bodySize;
    {
        fWindowLock lock(popupWindow);
        body->addObject(item);
        item->setParentMenu(this);
        // Items added before mutual exclusion is switched on are not made checkable here.
        if (getMutualExclusive())
            item->setCheckable(true);
        bodySize = body->getSize();
    }
    // The size is copied out under the lock and applied after it is released.
    setSize(bodySize);
}

bool fMenuWindow::showMenu(const fPoint& where) {
    if (popupWindow == nullptr)
        return true;
    // 1. Into place: the platform window's frame follows at once.
    {
        fWindowLock lock(popupWindow);
        popupWindow->moveWindowTo(where);
    }
    // 2. Under keyboard control the first item takes the highlight and the root window's focus.
    auto* first = body != nullptr ? dynamic_cast<fMenuItem*>(body->getObject(0)) : nullptr;
    // A menu opened by the mouse starts without this highlight; here only index 0 is offered it,
    // and if that item refuses, no other is tried.
    if (first != nullptr && getKeyboardControl()) {
        bool taken = false;
        {
            fWindowLock lock(popupWindow);
            taken = lock.isLocked() && first->setHighlighted(true);
        }
        if (taken) {
            // Recorded only after the item accepted, and outside the block above, because
            // setHighlightedItem takes the pop-up's lock itself.
            setHighlightedItem(first);
            if (fMenu* root = getRootMenu())
                root->requestFocusChange(true, first);
        }
    }
    // 3. Shown the first time.
    if (!getShown())
        popupWindow->showWindow();
    // Set on repeated calls too; a second showMenu without a hideMenu between moves the window but
    // does not call showWindow again.
    setShown(true);
    return true;
}

bool fMenuWindow::hideMenu() {
    if (popupWindow == nullptr) {
        fMenu::hideMenu();
        return true;
    }
    // Tested before fMenu::hideMenu runs, so hideWindow is called only to match an earlier
    // showWindow.
    if (getShown())
        popupWindow->hideWindow();
    fWindowLock lock(popupWindow);
    if (lock.isLocked())
        fMenu::hideMenu();
    return true;
}

void fMenuWindow::setHighlightedItem(fMenuItem* item) {
    fWindowLock lock(popupWindow);
    // A menu without a pop-up goes on and just stores the item; one whose pop-up cannot be locked
    // changes nothing.
    if (popupWindow != nullptr && !lock.isLocked())
        return;
    fMenuItem* previous = getHighlightedItem();
    // Passing the current item again must not switch its highlight off, hence the second test. A
    // null item clears the highlight.
    if (previous != nullptr && previous != item)
        previous->setHighlighted(false);
    storeHighlightedItem(item);
}

bool fMenuWindow::moveHighlight(long step) {
    fWindowLock lock(popupWindow);
    if (body == nullptr || !lock.isLocked())
        return false;
    const long start = body->getObjectIndex(getHighlightedItem());
    const long count = static_cast<long>(body->getObjectCount());
    // With no highlighted item in the body there is no place to start from, so the key goes on to
    // the parent item.
    if (start < 0)
        return false;
    long index = start + step;
    // At most one offer per item: a highlighted item that became disabled, or items that all
    // refuse, end the walk.
    for (long offers = 0; offers < count; offers++) {
        // Reaching the start again is tested before the wrap, so a wrap onto it offers it again.
        if (index == start)
            return false;
        // With three items, Down from item 0 offers 1, 2, then index 3 wraps to 0 and offers the
        // start again. Down from item 2 wraps to 0, offers 1, and stops at 2 without an offer.
        if (index < 0)
            index += count;
        else if (index >= count)
            index -= count;
        auto* item = dynamic_cast<fMenuItem*>(body->getObject(static_cast<unsigned long>(index)));
        if (item != nullptr && item->setHighlighted(true)) {
            // The new item is already highlighted; this call takes the highlight from the previous
            // one and stores the new one.
            setHighlightedItem(item);
            return true;
        }
        index += step;
    }
    return false;
}

bool fMenuWindow::keyDown(const char* bytes, long length) {
    // Set before anything else, so a submenu opened as a result of this key can highlight its
    // first item.
    setKeyboardControl(true);
    bool moved = false;
    // Only a single byte counts as an arrow; longer input goes straight to the parent item.
    if (length == 1 && bytes != nullptr && (bytes[0] == B_UP_ARROW || bytes[0] == B_DOWN_ARROW))
        moved = moveHighlight(bytes[0] == B_UP_ARROW ? -1 : 1);
    if (!moved && getParentMenuItem() != nullptr)
        getParentMenuItem()->keyDown(bytes, length);
    return true;
}

bool fMenuWindow::keyUp(const char* bytes, long length) {
    return fMenu::keyUp(bytes, length);
}

void fMenuWindow::setEnabled(bool enabled) {
    // The menu's own state changes even when the body cannot be reached.
    fMenu::setEnabled(enabled);
    fWindowLock lock(popupWindow);
    if (body != nullptr && lock.isLocked())
        body->setEnabled(enabled);
}

fObject* fMenuWindow::containsPoint(const fPoint& point) const {
    fWindow* owner = getWindow();
    if (owner == nullptr || popupWindow == nullptr || body == nullptr)
        return nullptr;
    // The owning window's lock first, then the pop-up's.
    fWindowLock ownerLock(owner);
    if (!ownerLock.isLocked())
        return nullptr;
    fWindowLock popupLock(popupWindow);
    if (!popupLock.isLocked())
        return nullptr;
    // The two windows have separate coordinate systems, so the point goes through screen
    // coordinates, which both share.
    const BPoint onScreen = owner->getWindow()->ConvertToScreen(BPoint(point));
    const fPoint inPopup(popupWindow->getWindow()->ConvertFromScreen(onScreen));
    if (fObject* hit = body->containsPoint(inPopup))
        return hit;
    // A point outside the body may still belong to something the highlighted item answers for, so
    // it is asked last, with the same pop-up coordinates.
    fMenuItem* highlighted = getHighlightedItem();
    return highlighted != nullptr ? highlighted->containsPoint(inPopup) : nullptr;
}

bool fMenuWindow::findObject(const fObject* object) const {
    if (fMenu::findObject(object))
        return true;
    fWindowLock lock(popupWindow);
    return body != nullptr && lock.isLocked() && body->findObject(object);
}

fObject* fMenuWindow::findObject(const char* name) const {
    if (fObject* found = fMenu::findObject(name))
        return found;
    fWindowLock lock(popupWindow);
    return body != nullptr && lock.isLocked() ? body->findObject(name) : nullptr;
}

bool fMenuWindow::upFindObject(const fObject* object, const fObject* from) const {
    if (fMenu::findObject(object))
        return true;
    {
        fWindowLock lock(popupWindow);
        // from is the child the search came up from; skipping the body then avoids searching the
        // same subtree twice.
        if (body != nullptr && body != from && lock.isLocked() && body->findObject(object))
            return true;
    }
    // The pop-up's lock is released by the block above before the search climbs, which keeps the
    // order of locks from root to pop-up. Passing this keeps the parent from searching back down
    // here.
    return getParent() != nullptr && getParent()->upFindObject(object, this);
}

fObject* fMenuWindow::upFindObject(const char* name, const fObject* from) const {
    if (fObject* found = fMenu::findObject(name))
        return found;
    {
        fWindowLock lock(popupWindow);
        if (body != nullptr && body != from && lock.isLocked())
            if (fObject* found = body->findObject(name))
                return found;
    }
    return getParent() != nullptr ? getParent()->upFindObject(name, this) : nullptr;
}

fObject* fMenuWindow::getObject(unsigned long index) const {
    return body != nullptr ? body->getObject(index) : nullptr;
}

void fMenuWindow::getSize(fPoint& size) const {
    fWindowLock lock(popupWindow);
    // Read live from the body, so items that changed size since the last addMenuItem are counted.
    if (body != nullptr && lock.isLocked())
        size = body->getSize();
    else
        size = fMenu::getSize();
}
