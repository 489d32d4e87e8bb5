// The group with an owned list of children.
#include "fBaseGroup.h"

#include <cassert>

#include "BMessage.h"
#include "fDrawingContext.h"
#include "fEventCodes.h"

// Keeps an ordered, owned list of child objects and makes a group act as one node of the object
// tree. Insertions all end in adopt, which configures the child, lists it and then attaches it;
// removeObject undoes the links. State changes are applied to the group through fObject first and
// then to the children, whose virtual methods carry them further down. Searches go down through
// findObject and up through upFindObject, and an activation message finds its source in the
// subtree before the rest of the set is deactivated.
fBaseGroup::fBaseGroup() = default;

fBaseGroup::fBaseGroup(const char* name) : fGroup(name) {}

fBaseGroup::fBaseGroup(fClassInfoDummy2 tag) : fGroup(tag) {}

// The list was made as owning, so the children are deleted with it, before the base class part of
// the group goes. None is detached or unlinked first.
fBaseGroup::~fBaseGroup() = default;

// --- Children ---

void fBaseGroup::adopt(fObject* child, unsigned long index) {
    // Context and parent are set before the child is listed and attached, so its attachedToWindow
    // runs with both in place.
    child->setDrawingContext(getDrawingContext());
    child->setParent(this);
    // Only the disabled state is imposed; a child that arrives disabled in an enabled group stays
    // so.
    if (!getEnabled())
        child->setEnabled(false);
    bool added = children.addItem(child, index);
    assert(added && "callers check the index");
    (void)added;
    // Without a window yet, the child is reached later by the group's own attachedToWindow, which
    // walks the list.
    if (getWindow() != nullptr)
        child->attachedToWindow(getWindow());
    if (getUpdatesEnabled())
        updateIfNeeded();
}

void fBaseGroup::addObject(fObject* child) {
    if (child != nullptr)
        adopt(child, children.getLength());
}

bool fBaseGroup::insertObject(fObject* child, long index) {
    // An index equal to the count appends: with three children 0 to 3 are accepted and 4 is
    // refused. On false the child is untouched and still belongs to the caller.
    if (child == nullptr || index < 0 || static_cast<unsigned long>(index) > children.getLength())
        return false;
    adopt(child, static_cast<unsigned long>(index));
    return true;
}

void fBaseGroup::insertObjectAfter(fObject* child, fObject* reference) {
    if (child == nullptr)
        return;
    long index = reference != nullptr ? children.indexOf(reference) : -1;
    // With children A, B and C, inserting after B finds index 1 and adopts at 2;
    // insertObjectBefore would adopt at 1.
    adopt(child, index < 0 ? children.getLength() : static_cast<unsigned long>(index) + 1);
}

void fBaseGroup::insertObjectBefore(fObject* child, fObject* reference) {
    if (child == nullptr)
        return;
    long index = reference != nullptr ? children.indexOf(reference) : -1;
    adopt(child, index < 0 ? children.getLength() : static_cast<unsigned long>(index));
}

bool fBaseGroup::removeObject(fObject* child) {
    // An object that is not in the list leaves here with its links unchanged. Past this point the
    // caller owns the child, as the list no longer deletes it.
    if (child == nullptr || !children.removeItem(child))
        return false;
    child->setParent(nullptr);
    child->setDrawingContext(nullptr);
    if (getWindow() != nullptr)
        child->detachedFromWindow();
    if (getUpdatesEnabled())
        updateIfNeeded();
    return true;
}

fObject* fBaseGroup::getObject(unsigned long index) const {
    return children.getItem(index);
}

long fBaseGroup::getObjectIndex(const fObject* child) const {
    return children.indexOf(child);
}

unsigned long fBaseGroup::getObjectCount() const {
    return children.getLength();
}

void fBaseGroup::setSpacing(double newSpacing) {
    spacing = newSpacing;
    if (getUpdatesEnabled())
        updateIfNeeded();
}

// --- Properties passed down ---

void fBaseGroup::setPosition(const fPoint& newPosition) {
    fPoint old = getPosition();
    fObject::setPosition(newPosition);
    // The offset comes from the position the group really holds after the call. Moving from (10,
    // 10) to (15, 30) takes a child at (12, 14) to (17, 34), so the arrangement inside is kept.
    fPoint offset = getPosition() - old;
    for (unsigned long index = 0; fObject* child = getObject(index); index++)
        child->setPosition(child->getPosition() + offset);
}

void fBaseGroup::passBorderDown(void (fObject::*setter)(double), double border) {
    // The call through the member pointer is still virtual, so a nested group passes the border on
    // to its own children. The layout waits until all of them have it.
    for (unsigned long index = 0; fObject* child = children.getItem(index); index++)
        (child->*setter)(border);
    if (getUpdatesEnabled())
        updateIfNeeded();
}

void fBaseGroup::setBorders(double border) {
    fObject::setBorders(border);
    passBorderDown(&fObject::setBorders, border);
}

void fBaseGroup::setHorizontalBorder(double border) {
    fObject::setHorizontalBorder(border);
    passBorderDown(&fObject::setHorizontalBorder, border);
}

void fBaseGroup::setVerticalBorder(double border) {
    fObject::setVerticalBorder(border);
    passBorderDown(&fObject::setVerticalBorder, border);
}

void fBaseGroup::setEnabled(bool enabled) {
    fObject::setEnabled(enabled);
    for (unsigned long index = 0; fObject* child = children.getItem(index); index++)
        child->setEnabled(enabled);
}

void fBaseGroup::mouseMoved(const fPoint& where) {
    fObject::mouseMoved(where);
    // No hit test is made, so a child the pointer has just left hears of the move too.
    for (unsigned long index = 0; fObject* child = children.getItem(index); index++)
        child->mouseMoved(where);
}

void fBaseGroup::setDrawingContext(fDrawingContext* context) {
    fObject::setDrawingContext(context);
    for (unsigned long index = 0; fObject* child = children.getItem(index); index++)
        child->setDrawingContext(context);
}

void fBaseGroup::attachedToWindow(fWindow* window) {
    fObject::attachedToWindow(window);
    for (unsigned long index = 0; fObject* child = children.getItem(index); index++)
        child->attachedToWindow(getWindow());
}

void fBaseGroup::detachedFromWindow() {
    fObject::detachedFromWindow();
    for (unsigned long index = 0; fObject* child = children.getItem(index); index++)
        child->detachedFromWindow();
}

bool fBaseGroup::setWindowActivated(bool activated) {
    // A false from the base class means the flag did not change, and the whole subtree is then
    // skipped.
    if (!fObject::setWindowActivated(activated))
        return false;
    for (unsigned long index = 0; fObject* child = children.getItem(index); index++)
        child->setWindowActivated(activated);
    return false;
}

bool fBaseGroup::setFocus(bool) {
    return false;
}

// --- Hit tests and search ---

fObject* fBaseGroup::containsPoint(const fPoint& point) const {
    fRectangle inner = getObjectFrame();
    // With a frame from 0 to 100 and borders of 5, a point at 3 misses the group and its children
    // alike. A nested group repeats the test with its own borders.
    inner.insetBy(getHorizontalBorder(), getVerticalBorder());
    if (!inner.contains(point))
        return nullptr;
    for (unsigned long index = 0; fObject* child = children.getItem(index); index++) {
        if (fObject* hit = child->containsPoint(point))
            return hit;
    }
    return const_cast<fBaseGroup*>(this);
}

bool fBaseGroup::findObject(const fObject* object) const {
    if (fObject::findObject(object))
        return true;
    for (unsigned long index = 0; fObject* child = children.getItem(index); index++) {
        if (child->findObject(object))
            return true;
    }
    return false;
}

fObject* fBaseGroup::findObject(const char* name) const {
    if (fObject* found = fObject::findObject(name))
        return found;
    // The search is depth first: an earlier child's whole subtree is tried before the next child,
    // which decides between objects of the same name.
    for (unsigned long index = 0; fObject* child = children.getItem(index); index++) {
        if (fObject* found = child->findObject(name))
            return found;
    }
    return nullptr;
}

bool fBaseGroup::upFindObject(const fObject* object, const fObject* from) const {
    if (fObject::findObject(object))
        return true;
    for (unsigned long index = 0; fObject* child = children.getItem(index); index++) {
        if (child != from && child->findObject(object))
            return true;
    }
    // Passing this group as the origin makes the parent skip the subtree just searched. The
    // children are asked with findObject, which only goes down, so the climb cannot turn back.
    return getParent() != nullptr && getParent()->upFindObject(object, this);
}

fObject* fBaseGroup::upFindObject(const char* name, const fObject* from) const {
    if (fObject* found = fObject::findObject(name))
        return found;
    for (unsigned long index = 0; fObject* child = children.getItem(index); index++) {
        if (child == from)
            continue;
        if (fObject* found = child->findObject(name))
            return found;
    }
    return getParent() != nullptr ? getParent()->upFindObject(name, this) : nullptr;
}

// --- Activation sets ---

void fBaseGroup::messageReceived(unsigned long code, BMessage* message) {
    if (static_cast<uint32>(code) == fEvents::Activate)
        activate(message);
    else
        fObject::messageReceived(code, message);
}

void fBaseGroup::activate(BMessage* message) {
    // This also ends the recursion: when the source is itself such a group, perhaps this one, the
    // null message sent to it below arrives here again and stops.
    if (message == nullptr)
        return;
    // A pointer that is missing or not found in the subtree falls through to the name, so a
    // message carrying both can still succeed.
    fObject* source = nullptr;
    void* pointer = nullptr;
    const char* name = nullptr;
    // A pointer is only compared until the subtree shows it names a live object.
    if (message->FindPointer(fFields::SourcePointer, &pointer) == B_OK &&
        findObject(static_cast<const fObject*>(pointer)))
        source = static_cast<fObject*>(pointer);
    else if (message->FindString(fFields::SourceName, &name) == B_OK)
        source = findObject(name);
    if (source == nullptr)
        return;
    // The others are deactivated before the source is activated, and both codes travel with a null
    // message, so handlers must not rely on one.
    recursiveDelivery(source, source->getClassName(), fEvents::Deactivate);
    source->messageReceived(fEvents::Activate, nullptr);
}

void fBaseGroup::recursiveDelivery(fObject* source, const char* className, long code) {
    for (unsigned long index = 0; fObject* child = children.getItem(index); index++) {
        if (child != source && child->isOfType(className))
            child->messageReceived(static_cast<unsigned long>(code), nullptr);
        // Descent does not depend on the class test: any child group is entered, the source
        // included, and only the source object itself is spared.
        if (auto* group = dynamic_cast<fGroup*>(child))
            group->recursiveDelivery(source, className, code);
    }
}

// --- Drawing ---

void fBaseGroup::drawObject(const fRegion& region, bool remember) {
    if (!preDrawBackground(region, remember))
        return;
    fRectangle frame = getObjectFrame();
    frame.right += 1;
    frame.bottom += 1;
    // This region only decides which children can be skipped; those drawn receive the full update
    // region.
    fRegion test(frame);
    test.intersectWith(&region);
    fDrawingContext* context = getDrawingContext();
    for (unsigned long index = 0; fObject* child = children.getItem(index); index++) {
        if (!test.intersects(child->getObjectFrame()))
            continue;
        context->setClippingRegion(region);
        if (remember)
            child->setClippingRegion(region);
        child->drawObject(region, remember);
    }
    postDrawObject();
}
