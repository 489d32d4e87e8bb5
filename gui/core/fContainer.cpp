// The one-child container.
#include "fContainer.h"

#include "fScriptMethod.h"

namespace {

// Owns one child and keeps its state in step with the container's. State changes run the fObject
// part first and then go to the child, while setObject replays the current state on a newly
// adopted child and removeObject undoes the links before giving it up. Hit tests ask the child
// before the container. Name and pointer searches go down through findObject and up through
// upFindObject, which passes along where it came from so that a branch is not searched twice.
constexpr fScriptMethod<fContainer> containerMethods[] = {
    {"Child",
     {ScriptObject<fObject>},
     [](fContainer& container, const fScriptValues& values, fReturnValue&) {
         container.setObject(static_cast<fObject*>(values[0].object));
     }},
};

} // namespace

fContainer::fContainer() = default;

fContainer::fContainer(const char* name) : fObject(name) {}

fContainer::fContainer(fClassInfoDummy2 tag) : fObject(tag) {}

fContainer::~fContainer() = default;

fReturnValue fContainer::doMethod(const char* name, const BList& arguments) {
    return dispatchScriptMethod(containerMethods, *this, name, arguments,
                                [&] { return fObject::doMethod(name, arguments); });
}

void fContainer::setObject(fObject* newChild) {
    // Without this test, passing the current child again would make reset delete the very object
    // being kept. The old child is detached while it is still alive, since reset destroys it.
    if (child.get() != newChild) {
        if (child && getWindow() != nullptr)
            child->detachedFromWindow();
        child.reset(newChild);
    }
    // Also runs for an unchanged child, bringing it up to date again. The window comes last, so
    // the child already has its parent and drawing context when attachedToWindow is called.
    if (child) {
        child->setParent(this);
        child->setEnabled(getEnabled());
        child->setWindowActivated(getWindowActivated());
        child->setDrawingContext(getDrawingContext());
        if (getWindow() != nullptr)
            child->attachedToWindow(getWindow());
    }
    updateIfNeeded();
}

fObject* fContainer::removeObject() {
    if (!child)
        return nullptr;
    if (getWindow() != nullptr)
        child->detachedFromWindow();
    child->setParent(nullptr);
    child->setDrawingContext(nullptr);
    // Ownership passes to the caller here; using get instead would leave the container to delete
    // the object as well.
    return child.release();
}

fObject* fContainer::getObject() const {
    return child.get();
}

void fContainer::recalculateSizeLimits() {
    if (!child)
        return;
    setMinimumSize(child->getMinimumSize());
    setMaximumSize(child->getMaximumSize());
    setPreferredSize(child->getPreferredSize());
}

void fContainer::setSize(const fPoint& newSize) {
    fObject::setSize(newSize);
    if (!child)
        return;
    fPoint border(getHorizontalBorder(), getVerticalBorder());
    // The border counts on both sides: with size 100 by 60 and borders 5 and 3, the child gets 90
    // by 54, placed 5 right of and 3 below the container's position.
    child->setSize(newSize - border * 2);
    child->setPosition(getPosition() + border);
}

void fContainer::setPosition(const fPoint& newPosition) {
    // Read before the base call overwrites it. Moving from (10, 10) to (30, 15) shifts a child at
    // (15, 13) to (35, 18), so its place inside the container is kept.
    fPoint old = getPosition();
    fObject::setPosition(newPosition);
    if (child)
        child->setPosition(child->getPosition() + (getPosition() - old));
}

void fContainer::setEnabled(bool enabled) {
    fObject::setEnabled(enabled);
    if (child)
        child->setEnabled(enabled);
}

void fContainer::mouseMoved(const fPoint& where) {
    fObject::mouseMoved(where);
    if (child)
        child->mouseMoved(where);
}

void fContainer::setDrawingContext(fDrawingContext* context) {
    fObject::setDrawingContext(context);
    if (child)
        child->setDrawingContext(context);
}

void fContainer::attachedToWindow(fWindow* window) {
    fObject::attachedToWindow(window);
    if (child)
        child->attachedToWindow(window);
}

void fContainer::detachedFromWindow() {
    fObject::detachedFromWindow();
    if (child)
        child->detachedFromWindow();
}

bool fContainer::setWindowActivated(bool activated) {
    // An unchanged flag stops here, so the child is not told twice.
    if (!fObject::setWindowActivated(activated))
        return false;
    if (child)
        child->setWindowActivated(activated);
    return true;
}

bool fContainer::setFocus(bool) {
    return false;
}

fObject* fContainer::containsPoint(const fPoint& point) const {
    if (child) {
        if (fObject* hit = child->containsPoint(point))
            return hit;
    }
    return fObject::containsPoint(point);
}

bool fContainer::findObject(const fObject* object) const {
    return fObject::findObject(object) || (child && child->findObject(object));
}

fObject* fContainer::findObject(const char* name) const {
    if (fObject* found = fObject::findObject(name))
        return found;
    return child ? child->findObject(name) : nullptr;
}

bool fContainer::upFindObject(const fObject* object, const fObject* from) const {
    // The qualified call tests the fObject part alone. The container's own findObject would go
    // down into the child, even when the search has just come from there.
    if (fObject::findObject(object))
        return true;
    if (child && child.get() != from && child->findObject(object))
        return true;
    // Passing this makes a parent container skip the branch already searched.
    return getParent() != nullptr && getParent()->upFindObject(object, this);
}

fObject* fContainer::upFindObject(const char* name, const fObject* from) const {
    if (fObject* found = fObject::findObject(name))
        return found;
    if (child && child.get() != from) {
        if (fObject* found = child->findObject(name))
            return found;
    }
    return getParent() != nullptr ? getParent()->upFindObject(name, this) : nullptr;
}

void fContainer::drawObject(const fRegion& region, bool remember) {
    // When this answers false, neither the child nor postDrawObject gets its turn; once it answers
    // true, postDrawObject runs even if the child lies outside the region.
    if (!preDrawBackground(region, remember))
        return;
    if (child && region.intersects(child->getObjectFrame())) {
        // Set before the child draws, so that the child holds the region during its own
        // drawObject.
        if (remember)
            child->setClippingRegion(region);
        child->drawObject(region, remember);
    }
    postDrawObject();
}
