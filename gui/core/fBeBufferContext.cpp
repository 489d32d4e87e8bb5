// The buffered drawing context.
#include "fBeBufferContext.h"

#include <cassert>
#include <cstdio>

#include "BBitmap.h"
#include "BWindow.h"
#include "SupportDefs.h"
#include "fFactory.h"
#include "fWindow.h"

namespace {

// Keeps two views and a bitmap in step: platform requests arrive at visibleView, drawing goes to
// drawingView inside the bitmap, and endDrawing joins the two. An update runs from Draw through
// rectangleInvalidated to the parent window's tree, while a resize runs through viewResized, which
// swaps the bitmap and the target view together. A beginDrawing that answers true must be matched
// by endDrawing, since it holds a window lock, a bitmap lock and a pushed view state.
constexpr const char* kViewName = "fView";
const BRect kFirstFrame(0, 0, 1, 1);
constexpr uint32 kViewFlags = B_WILL_DRAW | B_FRAME_EVENTS;

void trace(const char* line) {
    fputs(line, stderr);
}

} // namespace

fBeBufferContext::fBeView::fBeView(BRect frame, fBeBufferContext* owner)
    : BView(frame, kViewName, B_FOLLOW_ALL_SIDES, kViewFlags), context(owner) {}

void fBeBufferContext::fBeView::AttachedToWindow() {
    // A transparent view colour stops the platform from clearing the area before Draw, which would
    // show as flicker between two copies of the bitmap.
    SetViewColor(B_TRANSPARENT_32_BIT);
}

void fBeBufferContext::fBeView::Draw(BRect updateRect) {
    trace("fBeView::Draw()\n");
    fprintf(stderr, "fBeView::Draw() Update rectangle:\n");
    updateRect.PrintToStream();
    context->rectangleInvalidated(updateRect);
}

// A frame size is the distance from the first pixel to the last: 639 by 479 stands for 640 by 480
// pixels, and viewResized takes the one off again for the bitmap's bounds.
void fBeBufferContext::fBeView::FrameResized(float width, float height) {
    trace("fBeView::FrameResized()\n");
    fprintf(stderr, "fBeView::FrameResized() Width: %.2f, Height: %.2f\n", width, height);
    BView::FrameResized(width, height);
    // The bitmap takes the pixel counts.
    context->viewResized(static_cast<double>(width) + 1, static_cast<double>(height) + 1);
}

fBeBufferContext::fBeBufferContext()
    : visibleView(std::make_unique<fBeView>(kFirstFrame, this)),
      drawingView(std::make_unique<BView>(kFirstFrame, kViewName, B_FOLLOW_ALL_SIDES, kViewFlags)) {
    setTargetView(drawingView.get());
    // Width 0 puts the right edge at -1, so viewResized returns before it replaces the drawing
    // view or adds it to the bitmap.
    viewResized(0, 1);
    if (bitmap->Lock()) {
        drawingView->SetViewColor(B_TRANSPARENT_32_BIT);
        bitmap->Unlock();
    }
}

// The object registered here is built through the tag constructor, which makes neither views nor a
// bitmap, hence the null checks in the destructor.
fBeBufferContext::fBeBufferContext(fClassInfoDummy1) : fBeBufferContext(fClassInfoDummy2()) {
    fFactory::getFactory()->registerClass(this, "fBe");
}

fBeBufferContext::fBeBufferContext(fClassInfoDummy2 tag) : fBeViewContext(tag) {}

fBeBufferContext::~fBeBufferContext() {
    if (visibleView && platformWindow != nullptr && !platformWindow->RemoveChild(visibleView.get()))
        visibleView.release();
    // A bitmap deletes the views it still holds, so the drawing view has to leave it before both
    // are reset.
    if (bitmap && drawingView)
        bitmap->RemoveChild(drawingView.get());
    drawingView.reset();
    visibleView.reset();
    bitmap.reset();
}

// The assignment deletes the former view, so the caller takes that view out of its bitmap first,
// and the target is moved before anything else is drawn. Mode, colours and font set on the former
// view are not copied to the new one.
void fBeBufferContext::replaceDrawingView(BRect frame) {
    drawingView = std::make_unique<BView>(frame, kViewName, B_FOLLOW_ALL_SIDES, kViewFlags);
    drawingView->SetViewColor(B_TRANSPARENT_32_BIT);
    setTargetView(drawingView.get());
}

void fBeBufferContext::viewResized(double width, double height) {
    trace("fBeBufferContext::viewResized()\n");
    fprintf(stderr, "fBeBufferContext::viewResized() Width: %.2f, Height: %.2f\n", width, height);
    // This has to precede the new bitmap: replacing the old one deletes it together with any view
    // still inside, which drawingView would then delete again.
    if (bitmap && drawingView)
        bitmap->RemoveChild(drawingView.get());
    BRect bounds(0, 0, static_cast<float>(width - 1), static_cast<float>(height - 1));
    bitmap = std::make_unique<BBitmap>(bounds, B_RGBA32, true, false);
    if (!bitmap->IsValid())
        return;
    // Drawing covers the whole bitmap only through a view as large as the bitmap.
    replaceDrawingView(bitmap->Bounds());
    bitmap->AddChild(drawingView.get());
}

void fBeBufferContext::attachToWindow(fWindow* window) {
    trace("fBeBufferContext::attachToWindow()\n");
    if (visibleView && platformWindow != nullptr && !platformWindow->RemoveChild(visibleView.get()))
        visibleView.release(); // the old window's now, which deletes it
    fDrawingContext::attachToWindow(window);
    fprintf(stderr, "fBeBufferContext::attachToWindow() fParentWindow: %p\n",
            static_cast<void*>(fParentWindow));
    platformWindow = window != nullptr ? window->getWindow() : nullptr;
    if (platformWindow == nullptr || !platformWindow->Lock())
        return;
    BRect bounds = coveringFrame(platformWindow);
    visibleView = std::make_unique<fBeView>(bounds, this);
    // The bitmap gets its size before the view joins the window, so it is ready when the first
    // update request comes. A surface 800 pixels wide gives a frame width of 799 and a call with
    // 800.
    viewResized(static_cast<double>(bounds.Width()) + 1, static_cast<double>(bounds.Height()) + 1);
    platformWindow->AddChild(visibleView.get());
    platformWindow->Unlock();
}

bool fBeBufferContext::beginDrawing(const fRegion& region) {
    trace("fBeBufferContext::beginDrawing()\n");
    if (platformWindow == nullptr || !platformWindow->Lock()) {
        trace("fBeBufferContext::beginDrawing() Error locking BWindow\n");
        return false;
    }
    fprintf(stderr, "fBeBufferContext::beginDrawing() Lock count: %d\n",
            static_cast<int>(platformWindow->CountLocks()));
    if (platformWindow->IsHidden()) {
        trace("fBeBufferContext::beginDrawing() BWindow is hidden\n");
        platformWindow->Unlock();
        return false;
    }
    // Locks are taken window first, then bitmap, and endDrawing gives them back in reverse. A
    // failure here must release the window, because a caller told false does not call endDrawing.
    if (!bitmap || !bitmap->Lock()) {
        trace("fBeBufferContext::beginDrawing() Error locking BBitmap\n");
        platformWindow->Unlock();
        return false;
    }
    atomic_add(&depth, 1);
    // The state is saved before the region is set, so that popState removes the clipping along
    // with everything else the pass changed.
    pushState();
    region.printToStream("fBeBufferContext::beginDrawing() Region:\n");
    BRegion platformRegion = region.getBeRegion();
    drawingView->ConstrainClippingRegion(&platformRegion);
    trace("fBeBufferContext::beginDrawing() Drawing starts\n");
    return true;
}

void fBeBufferContext::endDrawing() {
    trace("fBeBufferContext::endDrawing()\n");
    assert(platformWindow != nullptr && bitmap && "endDrawing without a pass");
    // atomic_add answers the value before the change. With two nested passes the inner end gets 2
    // and copies nothing; the outer end gets 1 and copies the bitmap, while both locks are still
    // held.
    if (atomic_add(&depth, -1) == 1) {
        trace("fBeBufferContext::endDrawing() Drawing stops, blit bitmap\n");
        visibleView->DrawBitmap(bitmap.get(), BPoint(0, 0));
    }
    popState();
    bitmap->Unlock();
    platformWindow->Unlock();
}

void fBeBufferContext::forceRedraw(const fRectangle& rectangle) {
    invalidate(platformWindow, visibleView.get(), rectangle);
}

void fBeBufferContext::rectangleInvalidated(fRectangle rectangle) {
    trace("fBeBufferContext::rectangleInvalidated()\n");
    rectangle.printToStream("fBeBufferContext::rectangleInvalidated() ");
    fprintf(stderr, "fBeBufferContext::rectangleInvalidated() fParentWindow: %p\n",
            static_cast<void*>(fParentWindow));
    drawWindowIn(rectangle);
}
