// The abstract tab.
#include "fTabItem.h"

#include "fEventCodes.h"
#include "fEventRoute.h"
#include "fScriptMethod.h"
#include "fWidgetCodes.h"

namespace {

// Joins a button with the page it owns and keeps the two in step. Calls for parent, window,
// enabled state and mouse movement do the button's part first and then repeat it on the page,
// while the drawing context reaches the page only when the tab is active. setParent also rebuilds
// the route that turns a press into an Activate message for the parent. Searches and hit tests
// treat the page as part of the tab under conditions that differ by direction and by kind.
constexpr fPoint kMaximumSize{4000, 4000};

constexpr fScriptMethod<fTabItem> tabItemMethods[] = {
    {"Child",
     {ScriptObject<fObject>},
     [](fTabItem& tab, const fScriptValues& values, fReturnValue&) {
         // Ownership of the object passes to the tab, as with a direct call to setObject.
         tab.setObject(static_cast<fObject*>(values[0].object));
     }},
    {"Active",
     {ScriptBool},
     [](fTabItem& tab, const fScriptValues& values, fReturnValue&) {
         tab.setActive(values[0].flag);
     }},
};

} // namespace

fTabItem::fTabItem(const char* caption) : fButton(caption) {
    fTabItem::initializeObject();
}

fTabItem::fTabItem(fClassInfoDummy2 tag) : fButton(tag) {}

fTabItem::~fTabItem() = default;

fReturnValue fTabItem::doMethod(const char* name, const BList& arguments) {
    return dispatchScriptMethod(tabItemMethods, *this, name, arguments,
                                [&] { return fButton::doMethod(name, arguments); });
}

// Sets the tab's own values without running the button's version. On a tab already in use it
// deletes the current page.
void fTabItem::initializeObject() {
    setBorders(0);
    setVerticalWeight(0.0);
    page.reset();
    active = false;
    inset = kDefaultInset;
    setMaximumSize(kMaximumSize);
}

void fTabItem::setObject(fObject* newPage) {
    // 1. The old page leaves.
    if (page && getWindow() != nullptr)
        page->detachedFromWindow();
    page.reset(newPage);
    // 2. The new one joins the tab's parent and window; its context comes with activation.
    if (page) {
        // The page gets the tab's parent, so a search going up from the page does not pass through
        // the tab.
        page->setParent(getParent());
        if (!getEnabled())
            page->setEnabled(false);
        if (getWindow() != nullptr)
            page->attachedToWindow(getWindow());
    }
    updateIfNeeded();
}

fObject* fTabItem::getObject() const {
    return page.get();
}

// The early return keeps a repeated call from handing out the context again; the group depends on
// this when it switches off tabs that are mostly inactive already.
void fTabItem::setActive(bool on) {
    if (active == on)
        return;
    active = on;
    if (page)
        page->setDrawingContext(on ? getDrawingContext() : nullptr);
}

bool fTabItem::getActive() const {
    return active;
}

void fTabItem::setInset(double newInset) {
    // With a minimum height of 20, an inset of 10 is taken, while 12 leaves the old one in force.
    if (newInset <= getMinimumSize().y / 2)
        inset = newInset;
    recalculateSizeLimits();
    updateIfNeeded();
}

void fTabItem::setDefaultEvents() {
    // Removing first keeps repeated calls from piling up routes, which would send several messages
    // for one press. Without a parent the tab ends up with no press route.
    removeEventRoutes(fEvents::ButtonPressed);
    const fObject* parent = getParent();
    if (parent == nullptr)
        return;
    auto* route = new fEventRoute(fEvents::ButtonPressed);
    route->setAction(fEvents::Activate);
    if (parent->getName() != nullptr)
        route->setTargetName(parent->getName());
    else
        route->setTargetPointer(parent);
    addEventRoute(route);
    // addEventRoute sets both sources; a named tab is named only.
    if (getName() != nullptr)
        route->setSourcePointer(nullptr);
}

void fTabItem::setParent(fObject* newParent) {
    fButton::setParent(newParent);
    if (page)
        page->setParent(newParent);
    // Comes last because the route is built from getParent, which must already return the new
    // parent.
    setDefaultEvents();
}

void fTabItem::setDrawingContext(fDrawingContext* context) {
    fButton::setDrawingContext(context);
    if (page && active)
        page->setDrawingContext(context);
}

void fTabItem::setEnabled(bool enabled) {
    fButton::setEnabled(enabled);
    // Overwrites the page's state in both directions, whereas setObject can only disable a page.
    if (page)
        page->setEnabled(enabled);
}

void fTabItem::attachedToWindow(fWindow* window) {
    fButton::attachedToWindow(window);
    if (page)
        page->attachedToWindow(window);
}

void fTabItem::detachedFromWindow() {
    fButton::detachedFromWindow();
    if (page)
        page->detachedFromWindow();
}

void fTabItem::mouseMoved(const fPoint& where) {
    fButton::mouseMoved(where);
    // Passed on whether or not the tab is active.
    if (page)
        page->mouseMoved(where);
}

bool fTabItem::setWindowActivated(bool activated) {
    if (!fButton::setWindowActivated(activated))
        return false;
    if (page)
        page->setWindowActivated(activated);
    return true;
}

void fTabItem::messageReceived(unsigned long code, BMessage* message) {
    switch (static_cast<uint32>(code)) {
    case fEvents::Activate:
        setActive(true);
        break;
    case fEvents::Deactivate:
        setActive(false);
        break;
    default:
        fButton::messageReceived(code, message);
        break;
    }
}

fObject* fTabItem::containsPoint(const fPoint& point) const {
    if (active && page) {
        if (fObject* hit = page->containsPoint(point))
            return hit;
    }
    return fButton::containsPoint(point);
}

bool fTabItem::findObject(const fObject* object) const {
    return fButton::findObject(object) || (active && page && page->findObject(object));
}

// The page is asked before the button, so an object inside the page wins over a tab of the same
// name.
fObject* fTabItem::findObject(const char* name) const {
    if (page) {
        if (fObject* found = page->findObject(name))
            return found;
    }
    return fButton::findObject(name);
}

bool fTabItem::upFindObject(const fObject* object, const fObject*) const {
    // Names the button's version because this class's findObject would also look into an active
    // page. When the tab does not match, the search goes on at the parent with this tab as its
    // starting point.
    if (fButton::findObject(object))
        return true;
    return getParent() != nullptr && getParent()->upFindObject(object, this);
}

fObject* fTabItem::upFindObject(const char* name, const fObject*) const {
    if (fObject* found = fButton::findObject(name))
        return found;
    return getParent() != nullptr ? getParent()->upFindObject(name, this) : nullptr;
}
