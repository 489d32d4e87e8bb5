// The direct drawing context.
#include "fBeDrawingContext.h"

#include <cassert>

#include "BWindow.h"
#include "SupportDefs.h"
#include "fFactory.h"
#include "fWindow.h"

namespace {

// Draws into a single view that is both the platform's child and the target of the inherited
// operations. Attaching replaces that view, so the target pointer is set again each time. Passes
// may nest on one thread because the window lock counts its holders; depth tells the outermost
// pass from the inner ones.
constexpr const char* kViewName = "fView";
const BRect kFirstFrame(0, 0, 1, 1);
constexpr uint32 kViewFlags = B_WILL_DRAW | B_FRAME_EVENTS;

} // namespace

fBeDrawingContext::fBeView::fBeView(BRect frame, fBeDrawingContext* owner)
    : BView(frame, kViewName, B_FOLLOW_ALL_SIDES, kViewFlags), context(owner) {}

void fBeDrawingContext::fBeView::AttachedToWindow() {
    SetViewColor(B_TRANSPARENT_32_BIT);
}

void fBeDrawingContext::fBeView::Draw(BRect updateRect) {
    context->rectangleInvalidated(updateRect);
}

fBeDrawingContext::fBeDrawingContext() : view(std::make_unique<fBeView>(kFirstFrame, this)) {
    setTargetView(view.get());
}

fBeDrawingContext::fBeDrawingContext(fClassInfoDummy1) : fBeDrawingContext(fClassInfoDummy2()) {
    fFactory::getFactory()->registerClass(this, "fBe");
}

fBeDrawingContext::fBeDrawingContext(fClassInfoDummy2 tag) : fBeViewContext(tag) {}

fBeDrawingContext::~fBeDrawingContext() {
    // When the window does not hand the view back, ownership is released, since deleting the view
    // here too would delete it twice.
    if (view && platformWindow != nullptr && !platformWindow->RemoveChild(view.get()))
        view.release();
}

void fBeDrawingContext::attachToWindow(fWindow* window) {
    if (view && platformWindow != nullptr && !platformWindow->RemoveChild(view.get())) {
        // Still the old window's, which deletes it; this context gets a new one.
        view.release();
    }
    fDrawingContext::attachToWindow(window);
    platformWindow = window != nullptr ? window->getWindow() : nullptr;
    if (platformWindow == nullptr || !platformWindow->Lock())
        return;
    // A fresh view covering the window, since views follow their window only once added.
    view = std::make_unique<fBeView>(coveringFrame(platformWindow), this);
    // The inherited operations keep a plain pointer, which must follow the new view because the
    // assignment above deleted the former one.
    setTargetView(view.get());
    platformWindow->AddChild(view.get());
    platformWindow->Unlock();
}

bool fBeDrawingContext::beginDrawing(const fRegion& region) {
    if (platformWindow == nullptr || !platformWindow->Lock())
        return false;
    if (platformWindow->IsHidden()) {
        platformWindow->Unlock();
        return false;
    }
    // Only the change from 0 to 1 opens the transaction; a nested pass sees 1 or more and joins
    // the one already open.
    if (atomic_add(&depth, 1) == 0)
        platformWindow->BeginViewTransaction();
    // Saving comes before clipping, so the matching popState brings back the enclosing pass's
    // region.
    pushState();
    BRegion platformRegion = region.getBeRegion();
    view->ConstrainClippingRegion(&platformRegion);
    return true;
}

void fBeDrawingContext::endDrawing() {
    assert(platformWindow != nullptr && "endDrawing without a pass");
    // The value before the change is 1 only at the outermost end. Closing the transaction lets the
    // collected drawing go out, and the sync then waits until it has been carried out.
    if (atomic_add(&depth, -1) == 1) {
        platformWindow->EndViewTransaction();
        syncContext();
    }
    popState();
    platformWindow->Unlock();
}

void fBeDrawingContext::forceRedraw(const fRectangle& rectangle) {
    invalidate(platformWindow, view.get(), rectangle);
}

void fBeDrawingContext::rectangleInvalidated(fRectangle rectangle) {
    drawWindowIn(rectangle);
}
