// A rectangular area of a window or bitmap that draws itself: its drawing state (colours,
// modes, pen, font, clipping, saved with PushState) and the drawing calls.
#pragma once

#include <memory>
#include <vector>

#include "BFont.h"
#include "BHandler.h"
#include "BPoint.h"
#include "BRect.h"
#include "BRegion.h"
#include "InterfaceDefs.h"
#include "SupportDefs.h"

class BBitmap;
class BMessage;
class BWindow;
class DrawingSurface;
class ViewOwner;
struct PaintSettings;

// Coordinates are floats; each one becomes a pixel by floor(v + 0.5) once it is in the
// owner's coordinates, and the view's origin is rounded the same way, so a view's pixel grid
// is always whole. Views are clipped to their frame within every parent, and neither a view
// nor its parent draws over the view's children or later (higher) siblings.
//
// Drawing happens with the owner (window or bitmap) locked; a view in no owner draws nothing.
class BView : public BHandler {
public:
    BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags);
    // Takes itself out of its parent or owner and deletes its children.
    virtual ~BView();

    // Called when the view (or an ancestor) is added to a window or a bitmap, parents first.
    virtual void AttachedToWindow();
    virtual void Draw(BRect updateRect);
    virtual void FrameResized(float newWidth, float newHeight);
    virtual void MessageReceived(BMessage* message);

    // The window the view is in (for a bitmap, its offscreen window); NULL when not attached.
    BWindow* Window() const;
    // In the parent's coordinates (the owner's for a view at the top).
    BRect Frame() const;
    // In the view's own coordinates: (0, 0, width, height).
    BRect Bounds() const;
    uint32 ResizingMode() const { return resizingMode; }
    uint32 Flags() const { return flags; }

    // The child goes on top of its siblings, or below `before`. Ignored when the child
    // already has a parent or an owner.
    void AddChild(BView* child, BView* before = NULL);
    // False when the view is not a child of this one. The caller owns the child again.
    bool RemoveChild(BView* child);
    // Takes the view out of its parent or owner; false when it is in neither.
    bool RemoveSelf();
    int32 CountChildren() const;
    BView* ChildAt(int32 index) const;
    BView* Parent() const { return parent; }
    // Searches the children and their descendants, depth first.
    BView* FindView(const char* name) const;

    BPoint ConvertToParent(BPoint point) const;
    BPoint ConvertFromParent(BPoint point) const;
    BRect ConvertToParent(BRect rect) const;
    BRect ConvertFromParent(BRect rect) const;
    // Through the window's position; a bitmap's views take its top-left as the screen origin.
    BPoint ConvertToScreen(BPoint point) const;
    BPoint ConvertFromScreen(BPoint point) const;

    // The pointer in view coordinates and the buttons held. The pointer is the process's
    // (see InputDevices.h). With checkMessageQueue, the call is a poll that misses no click:
    // a button pressed since the previous such call is reported held once, even when it was
    // released meanwhile (input_devices::samplePointer); without it the plain state is read.
    void GetMouse(BPoint* location, uint32* buttons, bool checkMessageQueue = true);

    // Starts dragging a copy of the message while a pointer button is held (otherwise nothing
    // happens); see input_devices::startDrag. The rectangle (view coordinates) is what is
    // dragged; the bitmap forms take over the bitmap and hold it at offset. replyTo is not
    // used: no replies are carried.
    void DragMessage(BMessage* message, BRect dragRect, BHandler* replyTo = NULL);
    void DragMessage(BMessage* message, BBitmap* bitmap, BPoint offset, BHandler* replyTo = NULL);
    void DragMessage(BMessage* message, BBitmap* bitmap, drawing_mode dragMode, BPoint offset,
                     BHandler* replyTo = NULL);

    // Used by the window to erase the view before Draw; B_TRANSPARENT_32_BIT means never.
    void SetViewColor(rgb_color color);
    void SetViewColor(uint8 red, uint8 green, uint8 blue, uint8 alpha = 255);
    rgb_color ViewColor() const;

    // A pushed state starts as a copy of the current one, with no clipping constraint of its
    // own; PopState brings back the modes, colours, pen, font and clipping saved by the
    // matching PushState. PopState without a pushed state does nothing.
    void PushState();
    void PopState();

    void SetDrawingMode(drawing_mode mode);
    drawing_mode DrawingMode() const;
    void SetBlendingMode(source_alpha sourceAlpha, alpha_function alphaFunction);
    void GetBlendingMode(source_alpha* sourceAlpha, alpha_function* alphaFunction) const;
    void SetHighColor(rgb_color color);
    void SetHighColor(uint8 red, uint8 green, uint8 blue, uint8 alpha = 255);
    rgb_color HighColor() const;
    void SetLowColor(rgb_color color);
    void SetLowColor(uint8 red, uint8 green, uint8 blue, uint8 alpha = 255);
    rgb_color LowColor() const;
    void MovePenTo(BPoint point);
    void MovePenTo(float x, float y);
    void MovePenBy(float dx, float dy);
    BPoint PenLocation() const;
    void SetPenSize(float size);
    float PenSize() const;
    // A null font changes nothing. The mask selects the properties taken over: family and
    // style, size, shear, rotation (the font has no others).
    void SetFont(const BFont* font, uint32 mask = B_FONT_ALL);
    void GetFont(BFont* font) const;

    // Replaces the constraint of the current state level with a copy of the region (view
    // coordinates); NULL removes it. Drawing is always confined to the constraints of every
    // level pushed before as well, so a pushed state can narrow the clip but never widen it.
    void ConstrainClippingRegion(BRegion* region);

    // Every shape takes a pattern: set bits paint the high colour, clear bits the low one,
    // aligned to the view's origin. Invalid rectangles draw nothing.
    void StrokeLine(BPoint to, pattern fill = B_SOLID_HIGH);
    // Both end points are inked; the pen moves to `to`.
    void StrokeLine(BPoint from, BPoint to, pattern fill = B_SOLID_HIGH);
    void StrokeRect(BRect rect, pattern fill = B_SOLID_HIGH);
    void FillRect(BRect rect, pattern fill = B_SOLID_HIGH);
    // 255 − c on red, green and blue, whatever the drawing mode.
    void InvertRect(BRect rect);
    void FillRegion(BRegion* region, pattern fill = B_SOLID_HIGH);
    // Angles in degrees, counter-clockwise on screen from three o'clock; the ellipse is
    // inscribed in the rectangle, or has the centre and radii (the rectangle from
    // centre − radii to centre + radii). FillArc fills the pie wedge.
    void StrokeArc(BRect rect, float startAngle, float arcAngle, pattern fill = B_SOLID_HIGH);
    void StrokeArc(BPoint center, float xRadius, float yRadius, float startAngle, float arcAngle,
                   pattern fill = B_SOLID_HIGH);
    void FillArc(BRect rect, float startAngle, float arcAngle, pattern fill = B_SOLID_HIGH);
    void FillArc(BPoint center, float xRadius, float yRadius, float startAngle, float arcAngle,
                 pattern fill = B_SOLID_HIGH);
    void StrokeEllipse(BRect rect, pattern fill = B_SOLID_HIGH);
    void StrokeEllipse(BPoint center, float xRadius, float yRadius, pattern fill = B_SOLID_HIGH);
    void FillEllipse(BRect rect, pattern fill = B_SOLID_HIGH);
    void FillEllipse(BPoint center, float xRadius, float yRadius, pattern fill = B_SOLID_HIGH);

    // The bitmap's top-left pixel at the pen location, or at the point; the source rectangle
    // scaled to the destination rectangle by the nearest pixel. Copy mode ignores the
    // bitmap's alpha; B_OP_ALPHA uses it (B_PIXEL_ALPHA) or the high colour's
    // (B_CONSTANT_ALPHA); the other modes leave out pixels of alpha 0.
    void DrawBitmap(const BBitmap* bitmap);
    void DrawBitmap(const BBitmap* bitmap, BPoint where);
    void DrawBitmap(const BBitmap* bitmap, BRect source, BRect destination);
    // Drawing never waits for anything, so these are DrawBitmap.
    void DrawBitmapAsync(const BBitmap* bitmap);
    void DrawBitmapAsync(const BBitmap* bitmap, BPoint where);
    void DrawBitmapAsync(const BBitmap* bitmap, BRect source, BRect destination);

    // The baseline's left end at the point (or the pen), in the high colour and the current
    // font; the pen moves on by the width of the text. A length stops early at a NUL.
    void DrawString(const char* text);
    void DrawString(const char* text, int32 length);
    void DrawString(const char* text, BPoint where);
    void DrawString(const char* text, int32 length, BPoint where);
    void DrawChar(char character);
    void DrawChar(char character, BPoint where);

    // Everything drawn is in the surface when they return; a window presents it.
    void Sync() const;
    void Flush() const;

    // Asks the owner to have the area (view coordinates) drawn again.
    void Invalidate();
    void Invalidate(BRect rect);

private:
    struct State;
    friend class ViewOwner;

    void attachTo(ViewOwner* newOwner);
    // The parent grew by dx, dy: moves the edges as the resizing mode says and, when the size
    // changed, the children follow; views with B_FRAME_EVENTS whose size changed are added to
    // resized, parents first.
    void followParent(float dx, float dy, std::vector<BView*>* resized);
    void detachFromOwner();
    State& current();
    const State& current() const;
    // The view's origin in owner pixels.
    void originInOwner(int32* x, int32* y) const;
    // The owner pixels the view may draw in now; NULL when it cannot draw at all.
    const BRegion* drawingClip(DrawingSurface** surface);
    // Takes from clip the siblings drawn after view (a view of the chain to this one), whose
    // parent's origin lies at parentLeft, parentTop in owner pixels.
    void excludeLaterSiblings(const BView* view, int32 parentLeft, int32 parentTop);
    void clipChanged() { clipValid = false; }
    void paintSettings(const pattern& fill, PaintSettings* settings) const;
    bool toOwnerPoint(BPoint point, int32* x, int32* y) const;
    bool toOwnerRect(BRect rect, clipping_rect* pixels) const;
    void drawBitmapAt(const BBitmap* bitmap, BRect source, BRect destination, bool scale);
    void drawText(const char* text, int32 length, BPoint where);

    BRect frame;
    uint32 resizingMode;
    uint32 flags;
    rgb_color viewColor;
    BView* parent;
    std::vector<BView*> children;
    ViewOwner* owner;
    std::vector<State> states; // the last is current; never empty

    // The clip in owner pixels, valid while clipValid and generation match the owner's.
    BRegion clip;
    bool clipValid;
    uint32 clipGeneration;
};
