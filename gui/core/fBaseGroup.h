// A group that owns a list of children in display order: it links them into the tree, passes
// its window, drawing context, enabled and activation state, borders, moves and mouse
// movements down to them, answers hit tests and searches through them, draws them in order
// over its background, and delivers the activation protocol that makes sets of radio buttons
// and tabs exclusive. Its size limits are fObject's until a subclass computes them. No
// prototype: only subclasses are made.
//
// A child added to a disabled group is disabled; enabling the group later enables every child.
// Children are drawn in list order, each with the context's clipping region reset to the update
// region first, so a later child paints over an earlier one and none inherits its
// predecessor's clip; nothing is drawn in the border strip.
//
// Activation: 'fACT' names its source by "fSourcePointer", used only when that object is in the
// group's own subtree, or else by "fSourceName" (looked up in the subtree); without a source it
// is ignored. Every other object of the source's class below the group gets 'fDAC' through
// messageReceived, then the source gets 'fACT'; routes do not fire and nothing bubbles.
#pragma once

#include "fGroup.h"
#include "fTemplateList.h"

class fBaseGroup : public fGroup {
public:
    fBaseGroup();
    explicit fBaseGroup(const char* name);
    explicit fBaseGroup(fClassInfoDummy2 tag);
    // Deletes every child.
    ~fBaseGroup() override;

    VORN_ABSTRACT_CLASS_INFO(fBaseGroup, fGroup)

    // Null is ignored. The child takes the group's drawing context and parent (and is disabled
    // when the group is), is appended, takes the group's window, and the group is laid out
    // when updates are enabled.
    void addObject(fObject* child) override;
    // As addObject at index; see fGroup.
    bool insertObject(fObject* child, long index) override;
    // A reference that is null or not a child (by identity) makes it addObject.
    void insertObjectAfter(fObject* child, fObject* reference) override;
    void insertObjectBefore(fObject* child, fObject* reference) override;
    // Takes the child out of the list (not deleted) and clears its parent, drawing context and
    // window; the group is laid out when updates are enabled.
    bool removeObject(fObject* child) override;
    // Null past the end.
    fObject* getObject(unsigned long index) const override;
    // −1 when absent.
    long getObjectIndex(const fObject* child) const override;
    unsigned long getObjectCount() const override;
    void recursiveDelivery(fObject* source, const char* className, long code) override;
    void setSpacing(double spacing) override;
    double getSpacing() const { return spacing; }

    void setPosition(const fPoint& position) override;
    // The group's own borders, then the same on every child, then a layout when updates are
    // enabled: every descendant ends with the same borders.
    void setBorders(double border) override;
    void setHorizontalBorder(double border) override;
    void setVerticalBorder(double border) override;
    // These do their own part, then the same on every child in order.
    void setEnabled(bool enabled) override;
    void mouseMoved(const fPoint& where) override;
    void setDrawingContext(fDrawingContext* context) override;
    void attachedToWindow(fWindow* window) override;
    void detachedFromWindow() override;
    // On a change every child's flag changes too; false either way.
    bool setWindowActivated(bool activated) override;
    // Refused: false, nothing stored.
    bool setFocus(bool focus) override;
    // Null outside the frame inset by the borders, even where a child's frame reaches; else
    // the first child's hit in order; else the group itself.
    fObject* containsPoint(const fPoint& point) const override;
    // 'fACT': see above; other codes as fObject.
    void messageReceived(unsigned long code, BMessage* message) override;
    bool findObject(const fObject* object) const override;
    fObject* findObject(const char* name) const override;
    // The group, then each child but the one the search came from, then the parent.
    bool upFindObject(const fObject* object, const fObject* from) const override;
    fObject* upFindObject(const char* name, const fObject* from) const override;
    void drawObject(const fRegion& region, bool remember) override;

protected:
    // The list itself, for subclasses that walk their children.
    fTemplateList<fObject>& getChildren() { return children; }
    const fTemplateList<fObject>& getChildren() const { return children; }

private:
    static constexpr double kDefaultSpacing = 2.0;

    // Configures child and puts it at index (the count appends).
    void adopt(fObject* child, unsigned long index);
    // The same border setter (virtual) on every child, then a layout when updates are enabled.
    void passBorderDown(void (fObject::*setter)(double), double border);
    void activate(BMessage* message);

    fTemplateList<fObject> children{true};
    double spacing = kDefaultSpacing;
};
