// What the two platform-bound drawing contexts share: every state and drawing operation made on
// one platform view, the target, with the library's values narrowed to the platform's types.
// Not a class of its own for description files or class tests: the contexts name
// fDrawingContext as their base.
//
// State getters read the view (so what a nested pass set shows until its end restores the
// view), while the font and the clipping region are read from the recorded state. The setters
// do not update the recorded blending mode and alpha function, so the single-argument blending
// setters combine the new value with the recorded defaults (constant alpha, overlay). A null
// clipping region empties the recorded one and leaves the view's clipping as it is. The pen
// position is a point of each context, valid until its next getPenPosition. A pattern's first
// row is its most significant byte.
#pragma once

#include "BRect.h"
#include "fDrawingContext.h"

class BView;
class BWindow;

class fBeViewContext : public fDrawingContext {
public:
    fBeViewContext();
    explicit fBeViewContext(fClassInfoDummy2 tag);
    ~fBeViewContext() override;

    void pushState() override;
    void popState() override;
    void setDrawingMode(DrawingMode mode) override;
    DrawingMode getDrawingMode() const override;
    void setBlendingMode(BlendingMode mode, AlphaFunction function) override;
    void setBlendingMode(BlendingMode mode) override;
    BlendingMode getBlendingMode() const override;
    void setAlphaFunction(AlphaFunction function) override;
    AlphaFunction getAlphaFunction() const override;
    fColor getBackgroundColor() const override;
    void setBackgroundColor(fColor color) override;
    fColor getFrontColor() const override;
    void setFrontColor(fColor color) override;
    const fPoint& getPenPosition(const fPoint& unused = fPoint::Origin) override;
    void movePenTo(const fPoint& point) override;
    double getPenSize() const override;
    void setPenSize(double size) override;
    void setFont(const fFont* font) override;
    using fDrawingContext::getClippingRegion;
    void setClippingRegion(const fRegion& region) override;
    void setClippingRegion(const fRegion* region) override;

    void dragMessage(BMessage* message, const fRectangle& rectangle) override;
    void dragMessage(BMessage* message, fImage* image, const fPoint& offset) override;
    void dragMessage(BMessage* message, fImage* image, DrawingMode mode,
                     const fPoint& offset) override;
    void drawLine(const fPoint& from, const fPoint& to, uint64 pattern) override;
    void drawLine(const fPoint& to, uint64 pattern) override;
    void drawArc(const fRectangle& rectangle, double start, double arc, uint64 pattern) override;
    void drawArc(const fPoint& center, double xRadius, double yRadius, double start, double arc,
                 uint64 pattern) override;
    void fillArc(const fRectangle& rectangle, double start, double arc, uint64 pattern) override;
    void fillArc(const fPoint& center, double xRadius, double yRadius, double start, double arc,
                 uint64 pattern) override;
    void drawEllipse(const fRectangle& rectangle, uint64 pattern) override;
    void drawEllipse(const fPoint& center, double xRadius, double yRadius, uint64 pattern) override;
    void fillEllipse(const fRectangle& rectangle, uint64 pattern) override;
    void fillEllipse(const fPoint& center, double xRadius, double yRadius, uint64 pattern) override;
    void drawRectangle(const fRectangle& rectangle, uint64 pattern) override;
    void fillRectangle(const fRectangle& rectangle, uint64 pattern) override;
    void invertRectangle(const fRectangle& rectangle) override;
    void fillRegion(const fRegion& region, uint64 pattern) override;
    void drawImage(const fImage* image, bool asynchronous) override;
    void drawImage(const fImage* image, const fPoint& point, bool asynchronous) override;
    void drawText(const char* text) override;
    void drawText(const char* text, long count) override;
    void drawText(const char* text, const fPoint& point) override;
    void drawText(const char* text, long count, const fPoint& point) override;
    void drawCharacter(char character) override;
    void drawCharacter(char character, const fPoint& point) override;
    // Sync of the target.
    void syncContext() override;

protected:
    // The frame that covers platformWindow's views now: its surface's pixels, which follow the
    // window's frame only once the window's thread has handled a resize (views follow that
    // change, so one sized to the frame before it would end short). With the window locked.
    static BRect coveringFrame(BWindow* platformWindow);
    // forceRedraw's work: the rectangle of view invalidated under the window's lock, so the
    // platform asks for it to be drawn later; nothing without a window or its lock.
    static void invalidate(BWindow* platformWindow, BView* view, const fRectangle& rectangle);
    // rectangleInvalidated's work: the attached window's tree drawn in the rectangle, the
    // objects' own clipping regions left as they are.
    void drawWindowIn(const fRectangle& rectangle);

    // The view every call above goes to; null draws nothing (a prototype).
    BView* getTargetView() const { return targetView; }
    void setTargetView(BView* view) { targetView = view; }

private:
    BView* targetView = nullptr;
    fPoint penPosition;
};
