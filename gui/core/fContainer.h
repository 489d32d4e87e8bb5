// An object with exactly one owned child: the base of the window, the frame and the scroll
// pane. It passes its window, drawing context, enabled and activation state, moves and mouse
// movements down to the child, answers hit tests and searches through it, and draws its
// background under it. No prototype: only subclasses are made.
//
// Limits: with a child, each limit is the child's plus twice the container's borders; without
// one they stay as they are. Drawing fills the inner frame (the frame inset by the borders)
// within the update region with the background, except in a remembering draw when the
// container has a parent of the same background colour; then the child is drawn when its frame
// meets the region. Nothing is drawn in the border strip.
#pragma once

#include <memory>

#include "fObject.h"

class fContainer : public fObject {
public:
    fContainer();
    explicit fContainer(const char* name);
    explicit fContainer(fClassInfoDummy2 tag);
    // Deletes the child.
    ~fContainer() override;

    VORN_ABSTRACT_CLASS_INFO(fContainer, fObject)
    // "Child" (an fObject): setObject. Other names go to fObject.
    fReturnValue doMethod(const char* name, const BList& arguments) override;

    // Deletes the old child (detached from the window first when the container has one) unless
    // it is child itself, then takes child (null allowed): its parent, enabled flag,
    // activation flag, drawing context and window become the container's, in this order.
    // Always ends with updateIfNeeded.
    virtual void setObject(fObject* child);
    // Gives the child back to the caller, detached from the window and without parent or
    // drawing context; no relayout. Null without a child.
    virtual fObject* removeObject();
    virtual fObject* getObject() const;

    void recalculateSizeLimits() override;
    // Its own size; the child gets size − 2 × borders at position + borders.
    void setSize(const fPoint& size) override;
    // The child moves by the same offset.
    void setPosition(const fPoint& position) override;
    // These do their own part, then the same on the child.
    void setEnabled(bool enabled) override;
    void mouseMoved(const fPoint& where) override;
    void setDrawingContext(fDrawingContext* context) override;
    void attachedToWindow(fWindow* window) override;
    void detachedFromWindow() override;
    // False when the flag did not change; otherwise the child's too, and true.
    bool setWindowActivated(bool activated) override;
    // Refused: false, nothing stored.
    bool setFocus(bool focus) override;
    // The child's answer when it has one; else this container when point lies in the inner
    // frame; else null. So the child answers also inside the container's border.
    fObject* containsPoint(const fPoint& point) const override;
    bool findObject(const fObject* object) const override;
    fObject* findObject(const char* name) const override;
    // The container, then its child unless the search came from it, then the parent.
    bool upFindObject(const fObject* object, const fObject* from) const override;
    fObject* upFindObject(const char* name, const fObject* from) const override;
    void drawObject(const fRegion& region, bool remember) override;

private:
    std::unique_ptr<fObject> child;
};
