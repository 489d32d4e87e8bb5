// The abstract tab group.
#include "fTabGroup.h"

#include "BMessage.h"
#include "fDrawingContext.h"
#include "fEventCodes.h"
#include "fTabItem.h"

namespace {

// Keeps a row of tabs of which at most one is the active item, and shows that tab's page. The tabs
// are the group's children, but each page is held by its tab, so borders, moves and drawing have
// to reach the pages through getTabItem and getObject. A press arrives in messageReceived as an
// Activate message, is matched to a tab and goes on to setActiveItem, which switches the tabs,
// lays out and redraws. Adding and removing tabs keep activeItem pointing at a child or at null.
constexpr const char* kTabItemType = "fTabItem";

} // namespace

fTabGroup::fTabGroup() {
    // Calls the base version by name because this class's own setSpacing ignores its argument.
    fBaseGroup::setSpacing(0);
}

fTabGroup::fTabGroup(fClassInfoDummy2 tag) : fBaseGroup(tag) {}

fTabGroup::~fTabGroup() {
    fTemplateList<fObject>& children = getChildren();
    activeItem = nullptr;
    while (fObject* front = children.getItem(0)) {
        if (!front->isOfType(kTabItemType))
            break;
        // The tab leaves the list before it is deleted, so the list holds no pointer to a
        // destroyed object. The unsigned long zero selects removal by index; removeObject passes a
        // pointer instead.
        children.removeItem(0UL);
        delete front;
    }
}

// Counts from the front on every call. With children tab, tab, other, tab, index 1 gives the
// second tab and index 2 gives null, although a tab follows. Loops elsewhere rely on that null to
// end.
fTabItem* fTabGroup::getTabItem(unsigned long index) const {
    // The walk stops at the first child that is not a tab.
    for (unsigned long position = 0; fObject* child = getObject(position); position++) {
        if (!child->isOfType(kTabItemType))
            return nullptr;
        if (position == index)
            return static_cast<fTabItem*>(child);
    }
    return nullptr;
}

bool fTabGroup::isTabItem(const void* object) const {
    if (object == nullptr)
        return false;
    for (unsigned long index = 0; fTabItem* tab = getTabItem(index); index++) {
        if (static_cast<const void*>(tab) == object)
            return true;
    }
    return false;
}

void fTabGroup::setInset(double newInset) {
    inset = newInset;
    for (unsigned long index = 0; fTabItem* tab = getTabItem(index); index++)
        tab->setInset(newInset);
}

// Expects null or one of the group's own tabs. All tabs are switched off before the new one goes
// on, so the old page has lost its drawing context by the time the new page receives one.
void fTabGroup::setActiveItem(fTabItem* item) {
    if (item == activeItem)
        return;
    activeItem = item;
    for (unsigned long index = 0; fTabItem* tab = getTabItem(index); index++)
        tab->setActive(false);
    if (item != nullptr)
        item->setActive(true);
    // Setting the unchanged size again is what triggers the layout; it comes before the redraw so
    // that the new page is drawn in its place.
    setSize(getSize());
    redraw(getObjectFrame());
}

// Takes ownership: a child of another type is deleted at once, so the caller must not use the
// pointer afterwards.
void fTabGroup::addObject(fObject* child) {
    // 1. Tabs only.
    if (child == nullptr)
        return;
    if (!child->isOfType(kTabItemType)) {
        delete child;
        return;
    }
    auto* tab = static_cast<fTabItem*>(child);
    // 2. and 3. Into the group, configured, at the end.
    tab->setParent(this);
    // The context has to be set before the activation below, because setActive hands the tab's
    // current context to its page.
    tab->setDrawingContext(getDrawingContext());
    tab->setInset(inset);
    // Only a disabled group changes the tab; an enabled group leaves a tab that was disabled
    // beforehand as it is.
    if (!getEnabled())
        tab->setEnabled(false);
    getChildren().addItem(tab);
    // 4. to 6. The first becomes active; then the window and a layout.
    if (activeItem == nullptr) {
        // Sets the field directly instead of calling setActiveItem, which would lay out and redraw
        // before the tab has joined the window.
        activeItem = tab;
        tab->setActive(true);
    }
    if (getWindow() != nullptr)
        tab->attachedToWindow(getWindow());
    if (getUpdatesEnabled())
        updateIfNeeded();
}

// On success the caller owns the tab and its page again.
bool fTabGroup::removeObject(fObject* child) {
    if (!isTabItem(child))
        return false;
    auto* tab = static_cast<fTabItem*>(child);
    // 1. Activity passes to the first other tab, or to none.
    if (tab == activeItem) {
        fTabItem* next = nullptr;
        for (unsigned long index = 0; fTabItem* other = getTabItem(index); index++) {
            if (other != tab) {
                next = other;
                break;
            }
        }
        // Runs while the tab is still a child, so the walk in setActiveItem reaches it, switches
        // it off and takes the context from its page. With tabs A, B and C, removing an active A
        // activates B, and removing an active C activates A.
        setActiveItem(next);
    }
    // 2. Out of the group, not deleted.
    getChildren().removeItem(child);
    // Clearing the parent also makes the tab drop its press route, so it no longer reports to this
    // group.
    tab->setParent(nullptr);
    tab->setDrawingContext(nullptr);
    if (getWindow() != nullptr)
        tab->detachedFromWindow();
    // 3. A layout.
    if (getUpdatesEnabled())
        updateIfNeeded();
    return true;
}

void fTabGroup::setSpacing(double) {}

void fTabGroup::setBorders(double border) {
    // The object's setter calls the two below.
    fObject::setBorders(border);
}

void fTabGroup::setHorizontalBorder(double border) {
    fObject::setHorizontalBorder(border);
    for (unsigned long index = 0; fTabItem* tab = getTabItem(index); index++) {
        if (fObject* page = tab->getObject())
            page->setHorizontalBorder(border);
    }
    if (getUpdatesEnabled())
        updateIfNeeded();
}

void fTabGroup::setVerticalBorder(double border) {
    fObject::setVerticalBorder(border);
    for (unsigned long index = 0; fTabItem* tab = getTabItem(index); index++) {
        if (fObject* page = tab->getObject())
            page->setVerticalBorder(border);
    }
    if (getUpdatesEnabled())
        updateIfNeeded();
}

void fTabGroup::setFont(const fFont* font) {
    // Walks all children with getObject, so unlike the tab loops it does not stop at a child of
    // another type.
    for (unsigned long index = 0; fObject* child = getObject(index); index++)
        child->setFont(font);
    if (getUpdatesEnabled())
        updateIfNeeded();
}

void fTabGroup::setDrawingContext(fDrawingContext* context) {
    fObject::setDrawingContext(context);
    for (unsigned long index = 0; fTabItem* tab = getTabItem(index); index++)
        tab->setDrawingContext(context);
}

void fTabGroup::setPosition(const fPoint& newPosition) {
    const fPoint old = getPosition();
    fBaseGroup::setPosition(newPosition);
    // Taken from the position actually stored, not from the argument. A move from (10, 10) to (30,
    // 15) gives (20, 5), and a page at (12, 40) lands on (32, 45); pages of inactive tabs move
    // too.
    const fPoint offset = getPosition() - old;
    for (unsigned long index = 0; fTabItem* tab = getTabItem(index); index++) {
        if (fObject* page = tab->getObject())
            page->setPosition(page->getPosition() + offset);
    }
}

fObject* fTabGroup::containsPoint(const fPoint& point) const {
    if (fObject::containsPoint(point) == nullptr)
        return nullptr;
    for (unsigned long index = 0; fTabItem* tab = getTabItem(index); index++) {
        if (fObject* hit = tab->containsPoint(point))
            return hit;
    }
    return const_cast<fTabGroup*>(this);
}

void fTabGroup::messageReceived(unsigned long code, BMessage* message) {
    if (static_cast<uint32>(code) != fEvents::Activate) {
        fBaseGroup::messageReceived(code, message);
        return;
    }
    if (message == nullptr)
        return;
    // A pointer is only compared with the tabs; a name is looked up.
    void* pointer = nullptr;
    const char* name = nullptr;
    fObject* source = nullptr;
    if (message->FindPointer(fFields::SourcePointer, &pointer) == B_OK && isTabItem(pointer))
        source = static_cast<fTabItem*>(static_cast<fObject*>(pointer));
    else if (message->FindString(fFields::SourceName, &name) == B_OK)
        source = findObject(name);
    // A name can find an object that is not a tab, so the result is checked again before the cast.
    if (source != nullptr && isTabItem(source))
        setActiveItem(static_cast<fTabItem*>(source));
}

void fTabGroup::drawChild(fObject& child, const fRegion& region, bool clip) {
    if (!region.intersects(child.getObjectFrame()))
        return;
    // Set anew for each child, so that clipping left by the one drawn before does not carry over.
    getDrawingContext()->setClippingRegion(region);
    if (clip)
        child.setClippingRegion(region);
    child.drawObject(region, clip);
}

void fTabGroup::drawObject(const fRegion& region, bool clip) {
    // 1. The frame inset by the borders, or nothing.
    fRectangle frame = getObjectFrame();
    frame.insetBy(getHorizontalBorder(), getVerticalBorder());
    // The frame is tested first, so preDrawObject does not open a pass for an empty frame that
    // postDrawObject would then not close.
    if (!frame.isValid() || !preDrawObject(region, clip))
        return;
    // 2. The background, every time.
    fDrawingContext* context = getDrawingContext();
    if (context->getBackgroundColor() != getBackgroundColor())
        context->setBackgroundColor(getBackgroundColor());
    context->fillRectangle(frame, fDrawingContext::BackPattern);
    // 3. The other tabs from the last to the first, the active one over them, its page.
    unsigned long count = 0;
    while (getTabItem(count) != nullptr)
        count++;
    // Testing before decrementing lets the unsigned index reach 0 without wrapping: a count of 3
    // visits 2, 1, 0, and a count of 0 visits nothing.
    for (unsigned long index = count; index-- > 0;) {
        fTabItem* tab = getTabItem(index);
        if (tab != activeItem)
            drawChild(*tab, region, clip);
    }
    if (activeItem != nullptr) {
        drawChild(*activeItem, region, clip);
        if (fObject* page = activeItem->getObject())
            drawChild(*page, region, clip);
    }
    // 4. The pass ends.
    postDrawObject();
}
