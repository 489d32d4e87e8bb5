// The top of a view tree: the views a window or bitmap holds and the area they invalidated.
#include "ViewOwner.h"

#include <algorithm>
#include <cstring>

#include "BView.h"

ViewOwner::ViewOwner() : generation(0) {}

ViewOwner::~ViewOwner() {
    // Owners delete their views earlier, while they can still answer ownerSurface; this only
    // catches an owner that forgot.
    deleteViews();
}

void ViewOwner::areaInvalidated(const BRegion& area) {
    invalid.Include(&area);
}

bool ViewOwner::addView(BView* view) {
    if (view == NULL || view->parent != NULL || view->owner != NULL)
        return false;
    views.push_back(view);
    layoutChanged();
    view->attachTo(this);
    return true;
}

bool ViewOwner::removeView(BView* view) {
    auto found = std::find(views.begin(), views.end(), view);
    if (found == views.end())
        return false;
    views.erase(found);
    layoutChanged();
    view->detachFromOwner();
    return true;
}

BView* ViewOwner::viewAt(int32 index) const {
    if (index < 0 || index >= countViews())
        return NULL;
    return views[index];
}

BView* ViewOwner::findView(const char* name) const {
    if (name == NULL)
        return NULL;
    for (BView* view : views) {
        if (view->Name() != NULL && strcmp(view->Name(), name) == 0)
            return view;
        if (BView* found = view->FindView(name))
            return found;
    }
    return NULL;
}

BRegion ViewOwner::takeInvalidArea() {
    BRegion area = invalid;
    invalid.MakeEmpty();
    return area;
}

void ViewOwner::followOwnerResize(float dx, float dy) {
    if (dx == 0 && dy == 0)
        return;
    std::vector<BView*> resized;
    for (BView* view : views)
        view->followParent(dx, dy, &resized);
    layoutChanged();
    // The hooks run once every frame is final, so one may look at any view.
    for (BView* view : resized)
        view->FrameResized(view->frame.Width(), view->frame.Height());
}

void ViewOwner::deleteViews() {
    while (!views.empty()) {
        BView* view = views.back();
        views.pop_back();
        layoutChanged();
        view->detachFromOwner();
        delete view;
    }
}
