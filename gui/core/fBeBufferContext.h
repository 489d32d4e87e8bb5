// A drawing context that draws into an offscreen bitmap and copies the bitmap to a visible view
// over the whole window when the outermost pass ends, so a pass appears at once. Description
// files and the factory know it as "BufferContext" (style "fBe").
//
// The bitmap covers the visible view: it is made anew whenever the view's frame changes (and
// when the context is attached), with the view's pixel size, and the drawing view that receives
// every drawing call is made to the bitmap's bounds each time. Until the first such size the
// bitmap is invalid and beginDrawing answers false. A pass locks the platform window and the
// bitmap, saves the drawing view's state and confines it to the region; no view transaction is
// used. The depth changes with atomic_add under the window lock.
//
// Trace lines go to standard error at the entry of attachToWindow, beginDrawing, endDrawing,
// rectangleInvalidated, viewResized and the visible view's Draw and FrameResized
// ("fBeBufferContext::beginDrawing()\n", "fBeView::FrameResized()\n"), with the window's lock
// count, the new size, the update rectangle and region, the parent window's address and the
// outcome of a pass (the platform's dumps of rectangles and regions go to standard output).
#pragma once

#include <memory>

#include "BView.h"
#include "fBeViewContext.h"

class BBitmap;
class BWindow;

class fBeBufferContext : public fBeViewContext {
public:
    // The visible view: it receives the platform's update requests and frame changes.
    class fBeView : public BView {
    public:
        fBeView(BRect frame, fBeBufferContext* context);
        void AttachedToWindow() override;
        void Draw(BRect updateRect) override;
        // Frame sizes, one less than the pixel counts the bitmap is made with.
        void FrameResized(float width, float height) override;

    private:
        fBeBufferContext* context;
    };

    fBeBufferContext();
    explicit fBeBufferContext(fClassInfoDummy1);
    explicit fBeBufferContext(fClassInfoDummy2 tag);
    ~fBeBufferContext() override;

    VORN_CLASS_INFO(fBeBufferContext, fDrawingContext)

    // As the direct context's, with the visible view; the bitmap then covers it.
    void attachToWindow(fWindow* window) override;
    bool beginDrawing(const fRegion& region) override;
    // The outermost end copies the whole bitmap to the visible view at (0, 0).
    void endDrawing() override;
    // Invalidates the rectangle of the visible view under the window lock.
    void forceRedraw(const fRectangle& rectangle) override;
    // Draws the attached window's tree in the rectangle, into the bitmap.
    virtual void rectangleInvalidated(fRectangle rectangle);
    // A new bitmap with bounds (0, 0, width − 1, height − 1), 32-bit RGBA, accepting views, with
    // the drawing view in it at its bounds; (0, 1) makes an invalid one.
    void viewResized(double width, double height);

    int32 getDepth() const { return depth; }
    BBitmap* getBitmap() const { return bitmap.get(); }
    BView* getVisibleView() const { return visibleView.get(); }
    BView* getDrawingView() const { return drawingView.get(); }

private:
    void replaceDrawingView(BRect frame);

    std::unique_ptr<fBeView> visibleView;
    std::unique_ptr<BView> drawingView;
    BWindow* platformWindow = nullptr;
    std::unique_ptr<BBitmap> bitmap;
    int32 depth = 0; // changed with atomic_add under the window lock
};
