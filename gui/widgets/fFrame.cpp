// The abstract frame.
#include "fFrame.h"

#include "fFont.h"
#include "fScriptMethod.h"

namespace {

// Applied to the frame's own font in setFont, so the caption stays upright whatever font is given.
constexpr double kUprightRotation = 0;
constexpr double kUprightShear = 90;

constexpr fScriptMethod<fFrame> frameMethods[] = {
    {"Text",
     {ScriptString},
     [](fFrame& frame, const fScriptValues& values, fReturnValue&) {
         frame.setText(values[0].text);
     }},
    {"Label",
     {ScriptObject<fObject>},
     [](fFrame& frame, const fScriptValues& values, fReturnValue&) {
         frame.setLabel(static_cast<fObject*>(values[0].object));
     }},
};

} // namespace

fFrame::fFrame() = default;

fFrame::fFrame(fClassInfoDummy2 tag) : fContainer(tag) {}

fFrame::~fFrame() = default;

fReturnValue fFrame::doMethod(const char* name, const BList& arguments) {
    return dispatchScriptMethod(frameMethods, *this, name, arguments,
                                [&] { return fContainer::doMethod(name, arguments); });
}

void fFrame::setText(const char* caption) {
    // The caption needs only a redraw, since the size limits computed in this class come from the
    // label alone.
    text = copyOfText(caption);
    redraw(getObjectFrame());
}

void fFrame::setLabel(fObject* newLabel) {
    // Given the label it already holds, the frame must skip this block: reset with the same
    // pointer would delete the object and keep its address. The limits are still updated below.
    if (label.get() != newLabel) {
        // 1. The old label leaves the window before it is deleted.
        if (label && getWindow() != nullptr)
            label->detachedFromWindow();
        // The frame takes ownership here and the old label is deleted; null just leaves the frame
        // without one.
        label.reset(newLabel);
        // 2. The new one takes the frame's state.
        if (label) {
            // The label is held apart from the container's children, so it gets the frame's state
            // by hand, here and in the overrides below. The window comes last, when parent, flags
            // and drawing context are already in place.
            label->setParent(this);
            label->setEnabled(getEnabled());
            label->setWindowActivated(getWindowActivated());
            label->setDrawingContext(getDrawingContext());
            if (getWindow() != nullptr)
                label->attachedToWindow(getWindow());
        }
    }
    updateIfNeeded();
}

fObject* fFrame::removeLabel() {
    if (!label)
        return nullptr;
    // The label leaves the window while its parent and drawing context are still set. Both are
    // then cleared, so that it keeps no pointer to a frame it may outlive.
    if (getWindow() != nullptr)
        label->detachedFromWindow();
    label->setParent(nullptr);
    label->setDrawingContext(nullptr);
    // Ownership passes to the caller, who must delete the label or give it to another owner.
    return label.release();
}

fObject* fFrame::getLabel() const {
    return label.get();
}

void fFrame::recalculateSizeLimits() {
    // Without a label the limits stay as they are rather than falling to zero.
    if (!label)
        return;
    setMinimumSize(label->getMinimumSize());
    setMaximumSize(label->getMaximumSize());
    setPreferredSize(label->getPreferredSize());
}

void fFrame::setPosition(const fPoint& newPosition) {
    // Read before the base call, which overwrites it.
    fPoint old = getPosition();
    fContainer::setPosition(newPosition);
    // The label moves by the distance the frame really moved, read back after the base call. A
    // frame going from (10, 10) to (30, 15) takes a label at (14, 12) to (34, 17).
    if (label)
        label->setPosition(label->getPosition() + (getPosition() - old));
}

void fFrame::setEnabled(bool enabled) {
    fContainer::setEnabled(enabled);
    if (label)
        label->setEnabled(enabled);
}

void fFrame::setFont(const fFont* font) {
    // Calls fObject's version directly, past fContainer, and then straightens the frame's own
    // font.
    fObject::setFont(font);
    if (fFont* own = getFont()) {
        own->setRotation(kUprightRotation);
        own->setShear(kUprightShear);
    }
    updateIfNeeded();
}

fObject* fFrame::containsPoint(const fPoint& point) const {
    // The label is asked first, so where it overlaps a child or the frame itself, the label gets
    // the point.
    if (label) {
        if (fObject* hit = label->containsPoint(point))
            return hit;
    }
    return fContainer::containsPoint(point);
}

void fFrame::mouseMoved(const fPoint& where) {
    fContainer::mouseMoved(where);
    if (label)
        label->mouseMoved(where);
}

bool fFrame::setFocus(bool) {
    // A frame refuses the focus whatever is asked.
    return false;
}

void fFrame::setDrawingContext(fDrawingContext* context) {
    fContainer::setDrawingContext(context);
    if (label)
        label->setDrawingContext(context);
}

void fFrame::attachedToWindow(fWindow* window) {
    fContainer::attachedToWindow(window);
    if (label)
        label->attachedToWindow(window);
}

void fFrame::detachedFromWindow() {
    fContainer::detachedFromWindow();
    if (label)
        label->detachedFromWindow();
}

bool fFrame::setWindowActivated(bool activated) {
    // If the base class answers false, the label is not told and the caller gets the same answer.
    if (!fContainer::setWindowActivated(activated))
        return false;
    if (label)
        label->setWindowActivated(activated);
    return true;
}

bool fFrame::findObject(const fObject* object) const {
    return fContainer::findObject(object) || (label && label->findObject(object));
}

fObject* fFrame::findObject(const char* name) const {
    // Children come before the label, so a child wins when both hold an object of that name.
    if (fObject* found = fContainer::findObject(name))
        return found;
    return label ? label->findObject(name) : nullptr;
}

bool fFrame::upFindObject(const fObject* object, const fObject* from) const {
    // Names fContainer's search on purpose: the frame's own findObject would also go through the
    // label, which may be the part the search came from.
    if (fContainer::findObject(object))
        return true;
    // from is the part that has passed the search upwards. When that is the label, it is skipped
    // here and the search goes on to the parent, with this frame as the new from.
    if (label && label.get() != from && label->findObject(object))
        return true;
    return getParent() != nullptr && getParent()->upFindObject(object, this);
}

fObject* fFrame::upFindObject(const char* name, const fObject* from) const {
    // Same order as the search by pointer: children, then the label unless the search came from
    // it, then the parent. The nearest match wins over one of the same name higher up.
    if (fObject* found = fContainer::findObject(name))
        return found;
    if (label && label.get() != from) {
        if (fObject* found = label->findObject(name))
            return found;
    }
    return getParent() != nullptr ? getParent()->upFindObject(name, this) : nullptr;
}
