// The drawing context every window uses: it draws straight into one platform view that covers
// the whole window. Description files and the factory know it as "DrawingContext" (style
// "fBe"), the name a window asks for.
//
// A pass: beginDrawing answers false, holding nothing, when the context is not attached, the
// platform window cannot be locked or is hidden. Otherwise it keeps the window locked until the
// matching endDrawing, saves the view's state and confines the view to the region; the first
// pass of a nesting opens a view transaction, and its end closes it and syncs. The nesting
// depth changes with atomic_add under the window lock. Any thread may draw.
//
// The platform asks the view to draw an area through rectangleInvalidated, which draws the
// window's tree there (the objects' own clipping regions stay as they are).
#pragma once

#include <memory>

#include "BView.h"
#include "fBeViewContext.h"

class BWindow;

class fBeDrawingContext : public fBeViewContext {
public:
    // A view that covers the window, through which the platform's update requests reach the
    // context. It never erases itself (its view colour is transparent).
    class fBeView : public BView {
    public:
        fBeView(BRect frame, fBeDrawingContext* context);
        void AttachedToWindow() override;
        void Draw(BRect updateRect) override;

    private:
        fBeDrawingContext* context;
    };

    // Unattached, depth 0.
    fBeDrawingContext();
    explicit fBeDrawingContext(fClassInfoDummy1);
    explicit fBeDrawingContext(fClassInfoDummy2 tag);
    // Takes the view out of the platform window and deletes it; a view that cannot be taken
    // out is left to the window, which deletes it.
    ~fBeDrawingContext() override;

    VORN_CLASS_INFO(fBeDrawingContext, fDrawingContext)

    // Takes the view out of the previous platform window, records window and, with one, adds
    // a view covering its platform window (a following view follows only from then on).
    void attachToWindow(fWindow* window) override;
    bool beginDrawing(const fRegion& region) override;
    void endDrawing() override;
    // Invalidates the rectangle of the view under the window lock, so the platform asks for it
    // to be drawn later; nothing when unattached or when the lock cannot be had.
    void forceRedraw(const fRectangle& rectangle) override;
    // Draws the attached window's tree in the rectangle.
    virtual void rectangleInvalidated(fRectangle rectangle);

    // The nesting depth of passes, for tests.
    int32 getDepth() const { return depth; }
    BView* getView() const { return view.get(); }

private:
    std::unique_ptr<fBeView> view;
    BWindow* platformWindow = nullptr;
    int32 depth = 0; // changed with atomic_add under the window lock
};
