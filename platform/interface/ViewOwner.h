// The top of a view tree, which a window or a bitmap that accepts views is: it holds the
// surface the views draw into, is locked while they are used, and records the areas they ask to
// have drawn again (a window turns them into its drawing passes; a bitmap keeps them unused).
#pragma once

#include <vector>

#include "BRegion.h"
#include "DrawingSurface.h"
#include "SupportDefs.h"

class BView;
class BWindow;

// Views are added, removed and drawn with the owner locked; every member is guarded by that
// lock.
class ViewOwner {
public:
    ViewOwner();
    virtual ~ViewOwner();

    ViewOwner(const ViewOwner&) = delete;
    ViewOwner& operator=(const ViewOwner&) = delete;

    // Where the views draw, in owner pixels; NULL or an empty surface draws nothing.
    virtual DrawingSurface* ownerSurface() = 0;
    // The window the views are in; NULL for a bitmap.
    virtual BWindow* ownerWindow() { return NULL; }
    // An area, in owner pixels, that every drawing is confined to (a window's update area
    // during a drawing pass); NULL when drawing is not confined. An owner that changes it calls
    // layoutChanged.
    virtual const BRegion* drawingConfinement() const { return NULL; }
    // A view asks for an area (owner pixels) to be drawn again; the base records it.
    virtual void areaInvalidated(const BRegion& area);
    // A view's Sync and Flush: drawing is already in the surface; a window that mirrors the
    // surface somewhere overrides these to present it.
    virtual void syncDrawing() {}
    virtual void flushDrawing() {}

    // The views at the top of the tree, in drawing order (the last is on top). The owner
    // takes ownership of added views until they are removed; false when the view already has
    // a parent or an owner.
    bool addView(BView* view);
    bool removeView(BView* view);
    int32 countViews() const { return static_cast<int32>(views.size()); }
    BView* viewAt(int32 index) const;
    // Searches the whole tree, depth first.
    BView* findView(const char* name) const;

    // The area recorded by areaInvalidated since the last take.
    BRegion takeInvalidArea();
    const BRegion& invalidArea() const { return invalid; }

    // Views cache their clipping; anything that moves, resizes, adds or removes views, resizes
    // the surface or changes the confinement bumps the generation.
    uint32 layoutGeneration() const { return generation; }
    void layoutChanged() { generation++; }

protected:
    // Detaches and deletes the views; owners call it from their destructor while they can
    // still answer ownerSurface.
    void deleteViews();
    // The owner grew by dx, dy pixels (negative: shrank): the views follow as their resizing
    // modes say, then those with B_FRAME_EVENTS whose size changed get FrameResized, parents
    // first.
    void followOwnerResize(float dx, float dy);

private:
    std::vector<BView*> views;
    BRegion invalid;
    uint32 generation;
};
