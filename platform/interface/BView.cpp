// Views: the tree, the drawing state stack, and drawing calls turned into rasteriser calls in
// the owner's pixels.
#include "BView.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "BBitmap.h"
#include "BWindow.h"
#include "InputDevices.h"
#include "PixelGrid.h"
#include "Rasterizer.h"
#include "ViewOwner.h"

// Maintains a tree of views and turns drawing calls in view coordinates into Rasterizer calls on
// the owner's surface. A drawing call gets its clip from drawingClip, converts its geometry with
// toOwnerPoint or toOwnerRect, fills PaintSettings from the top of the state stack and runs a
// Rasterizer made for that one call. The clip is cached and reused while clipValid is set and the
// owner reports the same layout generation, so whatever affects it has to change one of the two.
// Views work without an owner too: state and pen still change, but nothing is painted. A view
// deletes its remaining children when it is destroyed.
struct BView::State {
    drawing_mode mode = B_OP_COPY;
    source_alpha sourceAlpha = B_PIXEL_ALPHA;
    alpha_function alphaFunction = B_ALPHA_OVERLAY;
    rgb_color high = {0, 0, 0, 255};
    rgb_color low = {255, 255, 255, 255};
    BPoint pen;
    float penSize = 1;
    BFont font;
    // Kept apart from the region because an empty constraint is meaningful: it blocks all drawing,
    // while false means no limit.
    bool constrained = false;
    BRegion constraint; // view pixels
};

namespace {

// Adds in 64 bits and clamps each edge, so large offsets cannot overflow.
clipping_rect offsetRect(clipping_rect rect, int32 dx, int32 dy) {
    using pixel_grid::clampCoordinate;
    return clipping_rect{clampCoordinate(static_cast<int64>(rect.left) + dx),
                         clampCoordinate(static_cast<int64>(rect.top) + dy),
                         clampCoordinate(static_cast<int64>(rect.right) + dx),
                         clampCoordinate(static_cast<int64>(rect.bottom) + dy)};
}

// The coverage of a text's glyphs within limit, summed into one mask: glyphs may overlap, and
// every pixel must be painted once.
struct GlyphMask {
    // Starts inverted, so that the first plot sets all four edges through min and max.
    clipping_rect box = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    int32 width = 0;
    int32 height = 0;
    std::vector<uint8> values; // rows of width, top-down
};

// False when no glyph pixel falls within limit.
bool glyphMask(const BFont& font, const char* text, int32 length, float x, float y,
               clipping_rect limit, GlyphMask* mask) {
    struct Plot {
        int32 x, y;
        uint8 value;
    };
    // Plots are collected first because the size of the mask is known only after the last glyph.
    std::vector<Plot> plots;
    clipping_rect& box = mask->box;
    renderString(font, text, length, x, y, [&](int32 plotX, int32 plotY, uint8 coverage) {
        // Dropping pixels outside limit here also bounds the size of the mask.
        if (plotX < limit.left || plotX > limit.right || plotY < limit.top || plotY > limit.bottom)
            return;
        plots.push_back(Plot{plotX, plotY, coverage});
        box.left = std::min(box.left, plotX);
        box.right = std::max(box.right, plotX);
        box.top = std::min(box.top, plotY);
        box.bottom = std::max(box.bottom, plotY);
    });
    if (plots.empty())
        return false;
    mask->width = box.right - box.left + 1;
    mask->height = box.bottom - box.top + 1;
    // Pixels between glyphs keep coverage 0.
    mask->values.assign(static_cast<size_t>(mask->width) * mask->height, 0);
    for (const Plot& plot : plots) {
        uint8& value =
            mask->values[static_cast<size_t>(plot.y - box.top) * mask->width + (plot.x - box.left)];
        // Overlapping coverage adds up but stops at 255: 100 and 80 give 180, while 200 and 100
        // give 255 instead of wrapping around.
        value = static_cast<uint8>(std::min(255, value + plot.value));
    }
    return true;
}

// How far a view's edge moves when its parent grows by delta, for one nibble of its resizing
// mode: 3 (4) follows the parent's right (bottom) edge, 5 its centre, any other value stays
// with its left (top) edge.
float edgeShift(uint32 nibble, float delta) {
    switch (nibble) {
    case 3:
    case 4:
        return delta;
    case 5:
        return delta / 2;
    default:
        return 0;
    }
}

} // namespace

// The state stack starts with one default state, which current relies on. There is no owner until
// the view is attached.
BView::BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
    : BHandler(name), frame(frame), resizingMode(resizingMode),
      flags(flags), viewColor{255, 255, 255, 255}, parent(NULL), owner(NULL), states(1),
      clipValid(false), clipGeneration(0) {}

BView::~BView() {
    // Unlinks the view first, so that neither its parent nor its owner keeps a pointer to it.
    RemoveSelf();
    while (!children.empty()) {
        BView* child = children.back();
        // The child is taken off the list and loses its parent and owner before it is deleted. Its
        // own destructor calls RemoveSelf, which then finds nothing to do and leaves this list
        // alone.
        children.pop_back();
        child->parent = NULL;
        child->detachFromOwner();
        delete child;
    }
}

// An empty hook for subclasses, called by attachTo for each view that gains an owner.
void BView::AttachedToWindow() {}

void BView::Draw(BRect) {}

void BView::FrameResized(float, float) {}

void BView::MessageReceived(BMessage* message) {
    BHandler::MessageReceived(message);
}

// The owner need not be a window, so it is asked for one; the result can be NULL.
BWindow* BView::Window() const {
    return owner != NULL ? owner->ownerWindow() : NULL;
}

BRect BView::Frame() const {
    return frame;
}

// View coordinates always start at (0, 0): a frame with left 10 and right 19 has bounds 0 to 9.
BRect BView::Bounds() const {
    return BRect(0, 0, frame.Width(), frame.Height());
}

void BView::attachTo(ViewOwner* newOwner) {
    // The whole subtree gets the owner before any hook runs, so a hook may draw; then the
    // hooks run parents first.
    std::vector<BView*> subtree{this};
    // Goes by index because push_back may reallocate the vector during the loop. Appending
    // children at the end puts every parent before its children.
    for (size_t i = 0; i < subtree.size(); i++) {
        subtree[i]->owner = newOwner;
        subtree[i]->clipValid = false;
        for (BView* child : subtree[i]->children)
            subtree.push_back(child);
    }
    // A hook may have detached a view further down the list, which the owner test then skips. A
    // child added by a hook is not in this list and gets its own attachTo from AddChild.
    for (BView* view : subtree)
        if (view->owner == newOwner)
            view->AttachedToWindow();
}

// Adapts the frame after the parent grew by dx and dy, then does the same for the children. The
// four low nibbles of resizingMode steer the left, top, right and bottom edges, from high to low.
// With dx = 10, a left nibble of 2 and a right nibble of 4 widen the view by 10; 4 in both moves
// it by 10 at the same width. Hooks are not called here: resized collects the views to be told,
// parents first.
void BView::followParent(float dx, float dy, std::vector<BView*>* resized) {
    float oldWidth = frame.Width(), oldHeight = frame.Height();
    frame.left += edgeShift((resizingMode >> 12) & 0xf, dx);
    frame.top += edgeShift((resizingMode >> 8) & 0xf, dy);
    frame.right += edgeShift((resizingMode >> 4) & 0xf, dx);
    frame.bottom += edgeShift(resizingMode & 0xf, dy);
    float grownWidth = frame.Width() - oldWidth, grownHeight = frame.Height() - oldHeight;
    // A view that only moved has the same size, so its children, placed relative to it, stay as
    // they are.
    if (grownWidth == 0 && grownHeight == 0)
        return;
    if (flags & B_FRAME_EVENTS)
        resized->push_back(this);
    // Children get this view's own growth, which can differ from dx and dy.
    for (BView* child : children)
        child->followParent(grownWidth, grownHeight, resized);
}

// Clears the whole subtree. The cached clip goes as well, because it was computed for the old
// owner's surface and its generation means nothing to another owner.
void BView::detachFromOwner() {
    owner = NULL;
    clipValid = false;
    for (BView* child : children)
        child->detachFromOwner();
}

// Silently refuses NULL, the view itself and a child that already belongs to a parent or an owner;
// such a child has to be removed first.
void BView::AddChild(BView* child, BView* before) {
    if (child == NULL || child == this || child->parent != NULL || child->owner != NULL)
        return;
    // The topmost ancestor has no parent and may have no owner, so the test above can let it
    // through. Adding it would close a loop in the tree.
    for (BView* ancestor = parent; ancestor != NULL; ancestor = ancestor->parent)
        if (ancestor == child)
            return;
    // If before is NULL or not a child of this view, find returns the end and the child is
    // appended, which puts it in front of its siblings.
    auto position = std::find(children.begin(), children.end(), before);
    children.insert(position, child);
    child->parent = this;
    if (owner != NULL) {
        // The owner is told before attachTo, whose hooks may already draw.
        owner->layoutChanged();
        child->attachTo(owner);
    }
}

// Only unlinks the child; it is not deleted, so the caller has to take care of it from then on.
bool BView::RemoveChild(BView* child) {
    auto found = std::find(children.begin(), children.end(), child);
    if (child == NULL || found == children.end())
        return false;
    children.erase(found);
    child->parent = NULL;
    if (owner != NULL) {
        owner->layoutChanged();
        child->detachFromOwner();
    }
    return true;
}

// A top-level view has no parent and is listed by its owner instead. Returns false when the view
// is in neither place.
bool BView::RemoveSelf() {
    if (parent != NULL)
        return parent->RemoveChild(this);
    if (owner != NULL)
        return owner->removeView(this);
    return false;
}

int32 BView::CountChildren() const {
    return static_cast<int32>(children.size());
}

BView* BView::ChildAt(int32 index) const {
    if (index < 0 || index >= CountChildren())
        return NULL;
    return children[index];
}

// Searches the descendants, not the view itself, depth first: a child's whole subtree comes before
// its next sibling. Of several equal names the first one found wins.
BView* BView::FindView(const char* name) const {
    if (name == NULL)
        return NULL;
    for (BView* child : children) {
        if (child->Name() != NULL && strcmp(child->Name(), name) == 0)
            return child;
        if (BView* found = child->FindView(name))
            return found;
    }
    return NULL;
}

// Adds the frame's origin without rounding, whereas drawing uses the snapped origin from
// originInOwner.
BPoint BView::ConvertToParent(BPoint point) const {
    return BPoint(point.x + frame.left, point.y + frame.top);
}

BPoint BView::ConvertFromParent(BPoint point) const {
    return BPoint(point.x - frame.left, point.y - frame.top);
}

BRect BView::ConvertToParent(BRect rect) const {
    rect.OffsetBy(frame.left, frame.top);
    return rect;
}

BRect BView::ConvertFromParent(BRect rect) const {
    rect.OffsetBy(-frame.left, -frame.top);
    return rect;
}

// Climbing to the topmost view gives coordinates in the owner. The step to the screen follows only
// if the owner is the window itself; otherwise the result stays in the owner's coordinates.
BPoint BView::ConvertToScreen(BPoint point) const {
    for (const BView* view = this; view != NULL; view = view->parent)
        point = view->ConvertToParent(point);
    BWindow* window = Window();
    return window != NULL && owner == window ? window->ConvertToScreen(point) : point;
}

// The conversion is a plain shift, so the screen position of the view's origin is all that is
// needed to undo it.
BPoint BView::ConvertFromScreen(BPoint point) const {
    BPoint origin = ConvertToScreen(BPoint(0, 0));
    return BPoint(point.x - origin.x, point.y - origin.y);
}

// Either source delivers a screen position, which is converted to view coordinates. location may
// be NULL if only the buttons matter.
void BView::GetMouse(BPoint* location, uint32* buttons, bool checkMessageQueue) {
    BPoint where;
    if (checkMessageQueue)
        input_devices::samplePointer(&where, buttons);
    else
        input_devices::getPointer(&where, buttons);
    if (location != NULL)
        *location = ConvertFromScreen(where);
}

void BView::DragMessage(BMessage* message, BRect dragRect, BHandler*) {
    BPoint where;
    // A read of the plain state: a drag leaves the pollers' clicks to them.
    GetMouse(&where, NULL, false);
    // The offset is the pointer's place within dragRect: pointer (30, 20) and left-top (25, 10)
    // give (5, 10).
    input_devices::startDrag(message, NULL,
                             BPoint(where.x - dragRect.left, where.y - dragRect.top));
}

void BView::DragMessage(BMessage* message, BBitmap* bitmap, BPoint offset, BHandler*) {
    input_devices::startDrag(message, bitmap, offset);
}

void BView::DragMessage(BMessage* message, BBitmap* bitmap, drawing_mode, BPoint offset,
                        BHandler*) {
    input_devices::startDrag(message, bitmap, offset);
}

void BView::SetViewColor(rgb_color color) {
    viewColor = color;
}

void BView::SetViewColor(uint8 red, uint8 green, uint8 blue, uint8 alpha) {
    viewColor = rgb_color{red, green, blue, alpha};
}

rgb_color BView::ViewColor() const {
    return viewColor;
}

// The stack is never empty, as the constructor creates one state and PopState keeps the last.
BView::State& BView::current() {
    return states.back();
}

const BView::State& BView::current() const {
    return states.back();
}

// The new state inherits everything except the constraint. Constraints of the states below still
// apply, because drawingClip intersects those of the whole stack, so the cached clip remains
// right.
void BView::PushState() {
    // A separate copy is needed: current returns a reference into the vector that push_back may
    // reallocate.
    State copy = current();
    copy.constrained = false;
    copy.constraint.MakeEmpty();
    states.push_back(std::move(copy));
}

void BView::PopState() {
    // The bottom state stays, so surplus calls do nothing.
    if (states.size() <= 1)
        return;
    // Read before the pop, while the state still exists. Only a state with a constraint of its own
    // can alter the clip when it goes.
    bool hadConstraint = current().constrained;
    states.pop_back();
    if (hadConstraint)
        clipChanged();
}

void BView::SetDrawingMode(drawing_mode mode) {
    current().mode = mode;
}

drawing_mode BView::DrawingMode() const {
    return current().mode;
}

void BView::SetBlendingMode(source_alpha sourceAlpha, alpha_function alphaFunction) {
    current().sourceAlpha = sourceAlpha;
    current().alphaFunction = alphaFunction;
}

// Either pointer may be NULL if that value is not wanted.
void BView::GetBlendingMode(source_alpha* sourceAlpha, alpha_function* alphaFunction) const {
    if (sourceAlpha != NULL)
        *sourceAlpha = current().sourceAlpha;
    if (alphaFunction != NULL)
        *alphaFunction = current().alphaFunction;
}

void BView::SetHighColor(rgb_color color) {
    current().high = color;
}

void BView::SetHighColor(uint8 red, uint8 green, uint8 blue, uint8 alpha) {
    current().high = rgb_color{red, green, blue, alpha};
}

rgb_color BView::HighColor() const {
    return current().high;
}

void BView::SetLowColor(rgb_color color) {
    current().low = color;
}

void BView::SetLowColor(uint8 red, uint8 green, uint8 blue, uint8 alpha) {
    current().low = rgb_color{red, green, blue, alpha};
}

rgb_color BView::LowColor() const {
    return current().low;
}

void BView::MovePenTo(BPoint point) {
    current().pen = point;
}

void BView::MovePenTo(float x, float y) {
    current().pen = BPoint(x, y);
}

void BView::MovePenBy(float dx, float dy) {
    current().pen += BPoint(dx, dy);
}

BPoint BView::PenLocation() const {
    return current().pen;
}

void BView::SetPenSize(float size) {
    current().penSize = size;
}

float BView::PenSize() const {
    return current().penSize;
}

// Copies only the attributes named in mask and leaves the others as they are. A NULL font changes
// nothing.
void BView::SetFont(const BFont* font, uint32 mask) {
    if (font == NULL)
        return;
    BFont& own = current().font;
    // With all bits set the font is copied as a whole, not attribute by attribute.
    if ((mask & B_FONT_ALL) == B_FONT_ALL) {
        own = *font;
        return;
    }
    if (mask & B_FONT_FAMILY_AND_STYLE)
        own.SetFamilyAndStyle(font->FamilyAndStyle());
    if (mask & B_FONT_SIZE)
        own.SetSize(font->Size());
    if (mask & B_FONT_SHEAR)
        own.SetShear(font->Shear());
    if (mask & B_FONT_ROTATION)
        own.SetRotation(font->Rotation());
}

void BView::GetFont(BFont* font) const {
    if (font != NULL)
        *font = current().font;
}

// Replaces the constraint of the current state only; NULL lifts it, while an empty region stops
// all drawing. The region is copied, so the caller keeps its own and later changes to it have no
// effect here.
void BView::ConstrainClippingRegion(BRegion* region) {
    State& state = current();
    if (region == NULL) {
        state.constrained = false;
        state.constraint.MakeEmpty();
    } else {
        state.constrained = true;
        state.constraint = *region;
    }
    clipChanged();
}

// Adds up the snapped origins from the topmost view down to this one. Rounding happens at each
// level, as in drawingClip, so that shapes and clip line up. A coordinate that cannot be snapped
// counts as 0.
void BView::originInOwner(int32* x, int32* y) const {
    int32 left = 0, top = 0;
    if (parent != NULL)
        parent->originInOwner(&left, &top);
    int32 ownLeft, ownTop;
    if (!pixel_grid::snap(frame.left, &ownLeft))
        ownLeft = 0;
    if (!pixel_grid::snap(frame.top, &ownTop))
        ownTop = 0;
    *x = pixel_grid::clampCoordinate(static_cast<int64>(left) + ownLeft);
    *y = pixel_grid::clampCoordinate(static_cast<int64>(top) + ownTop);
}

// Returns the region the view may paint, in owner pixels, or NULL when there is no owner or no
// valid surface. surface is set only if the result is not NULL, so callers must test that first.
// An empty region is a normal result and lets nothing through. The pointer refers to the view's
// own clip, which the next recalculation overwrites.
const BRegion* BView::drawingClip(DrawingSurface** surface) {
    if (owner == NULL)
        return NULL;
    DrawingSurface* target = owner->ownerSurface();
    if (target == NULL || !target->isValid())
        return NULL;
    *surface = target;
    // The surface is looked up anew on every call; only the region comes from the cache.
    if (clipValid && clipGeneration == owner->layoutGeneration())
        return &clip;

    // The frame inside every ancestor's frame, less the later siblings of the view and of
    // every ancestor; this leaves the view's origin in owner pixels.
    std::vector<const BView*> chain;
    // Collected from the view upwards but walked in reverse, since each frame is relative to its
    // parent's origin.
    for (const BView* view = this; view != NULL; view = view->parent)
        chain.push_back(view);
    clip.Set(target->bounds());
    int32 parentLeft = 0, parentTop = 0;
    for (auto level = chain.rbegin(); level != chain.rend(); ++level) {
        const BView* view = *level;
        clipping_rect pixels;
        if (!pixel_grid::snapRect(view->frame, &pixels)) {
            // A frame without pixels hides everything below it, so the remaining levels cannot
            // matter.
            clip.MakeEmpty();
            break;
        }
        // Every frame is rounded by itself and then shifted: nested left edges of 10.4 and 10.4
        // land on 10 + 10 = 20, not on the rounded sum 21.
        pixels = offsetRect(pixels, parentLeft, parentTop);
        BRegion frameArea;
        frameArea.Set(pixels);
        clip.IntersectWith(&frameArea);
        // Siblings are placed in the same parent, so this has to run before parentLeft and
        // parentTop move on to the view's own origin.
        excludeLaterSiblings(view, parentLeft, parentTop);
        parentLeft = pixels.left;
        parentTop = pixels.top;
    }
    // Less the view's own children, within the constraints of its states and the owner's
    // confinement.
    for (const BView* child : children) {
        // From here on parentLeft and parentTop hold this view's origin, which its children's
        // frames are relative to.
        clipping_rect childPixels;
        if (pixel_grid::snapRect(child->frame, &childPixels))
            clip.Exclude(offsetRect(childPixels, parentLeft, parentTop));
    }
    for (const State& state : states) {
        if (!state.constrained)
            continue;
        // Shifts a copy, because the stored constraint must stay in view pixels for the next
        // calculation.
        BRegion constraint = state.constraint;
        constraint.OffsetBy(parentLeft, parentTop);
        clip.IntersectWith(&constraint);
    }
    // NULL means that the owner sets no further limit.
    if (const BRegion* confinement = owner->drawingConfinement())
        clip.IntersectWith(confinement);
    clipValid = true;
    clipGeneration = owner->layoutGeneration();
    return &clip;
}

// Subtracts from clip the siblings that come after view in drawing order. Needs a non-NULL owner,
// which drawingClip has checked.
void BView::excludeLaterSiblings(const BView* view, int32 parentLeft, int32 parentTop) {
    // Siblings drawn after the view cover it.
    bool later = false;
    auto exclude = [&](const BView* sibling) {
        // Siblings up to and including the view lie beneath it and are left alone: among A, B and
        // C, only C is cut out of B.
        if (sibling == view) {
            later = true;
            return;
        }
        clipping_rect siblingPixels;
        if (later && pixel_grid::snapRect(sibling->frame, &siblingPixels))
            clip.Exclude(offsetRect(siblingPixels, parentLeft, parentTop));
    };
    if (view->parent != NULL) {
        for (const BView* sibling : view->parent->children)
            exclude(sibling);
    } else {
        // Top-level views have no parent, so the owner's list supplies their siblings.
        for (int32 i = 0; i < owner->countViews(); i++)
            exclude(owner->viewAt(i));
    }
}

void BView::paintSettings(const pattern& fill, PaintSettings* settings) const {
    const State& state = current();
    settings->mode = state.mode;
    settings->sourceAlpha = state.sourceAlpha;
    settings->alphaFunction = state.alphaFunction;
    settings->high = state.high;
    settings->low = state.low;
    settings->stipple = fill;
    // Anchors the pattern at the view's origin, so that it moves along with the view instead of
    // staying fixed to the surface.
    originInOwner(&settings->patternX, &settings->patternY);
}

// Snaps in view coordinates before adding the origin, so a point lands on the same pixel of the
// view wherever the view is placed. Returns false, with x and y untouched, if a coordinate cannot
// be snapped.
bool BView::toOwnerPoint(BPoint point, int32* x, int32* y) const {
    int32 left, top, originX, originY;
    if (!pixel_grid::snap(point.x, &left) || !pixel_grid::snap(point.y, &top))
        return false;
    originInOwner(&originX, &originY);
    *x = pixel_grid::clampCoordinate(static_cast<int64>(left) + originX);
    *y = pixel_grid::clampCoordinate(static_cast<int64>(top) + originY);
    return true;
}

// Returns false for a rectangle that covers no pixels; the shape methods then draw nothing.
bool BView::toOwnerRect(BRect rect, clipping_rect* pixels) const {
    if (!pixel_grid::snapRect(rect, pixels))
        return false;
    int32 originX, originY;
    originInOwner(&originX, &originY);
    *pixels = offsetRect(*pixels, originX, originY);
    return true;
}

void BView::StrokeLine(BPoint to, pattern fill) {
    StrokeLine(PenLocation(), to, fill);
}

void BView::StrokeLine(BPoint from, BPoint to, pattern fill) {
    // The pen moves to the end of the line even if nothing can be drawn. from is a copy, so the
    // overload that starts at the pen is not affected.
    current().pen = to;
    DrawingSurface* surface;
    const BRegion* region = drawingClip(&surface);
    int32 x0, y0, x1, y1;
    // The region is tested first, because surface is unset when it is NULL.
    if (region == NULL || !toOwnerPoint(from, &x0, &y0) || !toOwnerPoint(to, &x1, &y1))
        return;
    PaintSettings settings;
    paintSettings(fill, &settings);
    Rasterizer(*surface, *region, settings).strokeLine(x0, y0, x1, y1, current().penSize);
}

// The other rectangle-based shapes follow the same steps: clip, conversion, settings, then one
// Rasterizer call. Unlike StrokeLine it leaves the pen where it is.
void BView::StrokeRect(BRect rect, pattern fill) {
    DrawingSurface* surface;
    const BRegion* region = drawingClip(&surface);
    clipping_rect pixels;
    if (region == NULL || !toOwnerRect(rect, &pixels))
        return;
    PaintSettings settings;
    paintSettings(fill, &settings);
    Rasterizer(*surface, *region, settings).strokeRect(pixels, current().penSize);
}

void BView::FillRect(BRect rect, pattern fill) {
    DrawingSurface* surface;
    const BRegion* region = drawingClip(&surface);
    clipping_rect pixels;
    if (region == NULL || !toOwnerRect(rect, &pixels))
        return;
    PaintSettings settings;
    paintSettings(fill, &settings);
    Rasterizer(*surface, *region, settings).fillRect(pixels);
}

void BView::InvertRect(BRect rect) {
    DrawingSurface* surface;
    const BRegion* region = drawingClip(&surface);
    clipping_rect pixels;
    if (region == NULL || !toOwnerRect(rect, &pixels))
        return;
    PaintSettings settings;
    // There is no pattern parameter here, so the settings get the solid one.
    paintSettings(B_SOLID_HIGH, &settings);
    Rasterizer(*surface, *region, settings).invertRect(pixels);
}

void BView::FillRegion(BRegion* area, pattern fill) {
    DrawingSurface* surface;
    const BRegion* region = drawingClip(&surface);
    if (region == NULL || area == NULL)
        return;
    int32 originX, originY;
    originInOwner(&originX, &originY);
    // A copy is shifted from view to owner pixels, so the caller's region stays unchanged.
    BRegion pixels = *area;
    pixels.OffsetBy(originX, originY);
    PaintSettings settings;
    paintSettings(fill, &settings);
    Rasterizer(*surface, *region, settings).fillRegion(pixels);
}

namespace {

// The bounding box of an ellipse: center (10, 10) with radii 4 and 2 gives (6, 8, 14, 12), which
// is 9 by 5 pixels as the edges count. A negative radius gives an invalid rectangle, for which
// nothing is drawn.
BRect ellipseRect(BPoint center, float xRadius, float yRadius) {
    return BRect(center.x - xRadius, center.y - yRadius, center.x + xRadius, center.y + yRadius);
}

} // namespace

void BView::StrokeArc(BRect rect, float startAngle, float arcAngle, pattern fill) {
    DrawingSurface* surface;
    const BRegion* region = drawingClip(&surface);
    clipping_rect pixels;
    if (region == NULL || !toOwnerRect(rect, &pixels))
        return;
    PaintSettings settings;
    paintSettings(fill, &settings);
    Rasterizer(*surface, *region, settings)
        .strokeArc(pixels, startAngle, arcAngle, current().penSize);
}

// Goes through the bounding rectangle, so both forms of the call share one path.
void BView::StrokeArc(BPoint center, float xRadius, float yRadius, float startAngle, float arcAngle,
                      pattern fill) {
    StrokeArc(ellipseRect(center, xRadius, yRadius), startAngle, arcAngle, fill);
}

void BView::FillArc(BRect rect, float startAngle, float arcAngle, pattern fill) {
    DrawingSurface* surface;
    const BRegion* region = drawingClip(&surface);
    clipping_rect pixels;
    if (region == NULL || !toOwnerRect(rect, &pixels))
        return;
    PaintSettings settings;
    paintSettings(fill, &settings);
    Rasterizer(*surface, *region, settings).fillArc(pixels, startAngle, arcAngle);
}

void BView::FillArc(BPoint center, float xRadius, float yRadius, float startAngle, float arcAngle,
                    pattern fill) {
    FillArc(ellipseRect(center, xRadius, yRadius), startAngle, arcAngle, fill);
}

void BView::StrokeEllipse(BRect rect, pattern fill) {
    DrawingSurface* surface;
    const BRegion* region = drawingClip(&surface);
    clipping_rect pixels;
    if (region == NULL || !toOwnerRect(rect, &pixels))
        return;
    PaintSettings settings;
    paintSettings(fill, &settings);
    Rasterizer(*surface, *region, settings).strokeEllipse(pixels, current().penSize);
}

void BView::StrokeEllipse(BPoint center, float xRadius, float yRadius, pattern fill) {
    StrokeEllipse(ellipseRect(center, xRadius, yRadius), fill);
}

void BView::FillEllipse(BRect rect, pattern fill) {
    DrawingSurface* surface;
    const BRegion* region = drawingClip(&surface);
    clipping_rect pixels;
    if (region == NULL || !toOwnerRect(rect, &pixels))
        return;
    PaintSettings settings;
    paintSettings(fill, &settings);
    Rasterizer(*surface, *region, settings).fillEllipse(pixels);
}

void BView::FillEllipse(BPoint center, float xRadius, float yRadius, pattern fill) {
    FillEllipse(ellipseRect(center, xRadius, yRadius), fill);
}

// With scale set, the source part of the bitmap is fitted to destination. Otherwise source is
// ignored and the whole bitmap is placed at its own size with its corner at destination's
// left-top.
void BView::drawBitmapAt(const BBitmap* bitmap, BRect source, BRect destination, bool scale) {
    if (bitmap == NULL || !bitmap->IsValid())
        return;
    DrawingSurface* surface;
    const BRegion* region = drawingClip(&surface);
    if (region == NULL)
        return;
    PixelSource pixels = bitmap->pixelSource();
    clipping_rect from, to;
    if (scale) {
        // source is in the bitmap's own pixels and only gets snapped; destination is in view
        // coordinates and also needs the origin added.
        if (!pixel_grid::snapRect(source, &from) || !toOwnerRect(destination, &to))
            return;
    } else {
        int32 x, y;
        if (!toOwnerPoint(destination.LeftTop(), &x, &y))
            return;
        from = clipping_rect{0, 0, pixels.width - 1, pixels.height - 1};
        // Edges are inclusive, hence the - 1: a bitmap 16 pixels wide at x = 5 covers columns 5 to
        // 20.
        to = clipping_rect{x, y,
                           pixel_grid::clampCoordinate(static_cast<int64>(x) + pixels.width - 1),
                           pixel_grid::clampCoordinate(static_cast<int64>(y) + pixels.height - 1)};
    }
    PaintSettings settings;
    paintSettings(B_SOLID_HIGH, &settings);
    Rasterizer(*surface, *region, settings).drawPixels(pixels, from, to);
}

void BView::DrawBitmap(const BBitmap* bitmap) {
    DrawBitmap(bitmap, PenLocation());
}

// The empty source rectangle is never read, because scale is false.
void BView::DrawBitmap(const BBitmap* bitmap, BPoint where) {
    drawBitmapAt(bitmap, BRect(), BRect(where, where), false);
}

void BView::DrawBitmap(const BBitmap* bitmap, BRect source, BRect destination) {
    drawBitmapAt(bitmap, source, destination, true);
}

// The Async variants take the same path as DrawBitmap.
void BView::DrawBitmapAsync(const BBitmap* bitmap) {
    DrawBitmap(bitmap);
}

void BView::DrawBitmapAsync(const BBitmap* bitmap, BPoint where) {
    DrawBitmap(bitmap, where);
}

void BView::DrawBitmapAsync(const BBitmap* bitmap, BRect source, BRect destination) {
    DrawBitmap(bitmap, source, destination);
}

// A negative length stands for the whole zero-terminated text, which is why the public overloads
// raise a negative count to 0.
void BView::drawText(const char* text, int32 length, BPoint where) {
    if (text == NULL)
        return;
    // The pen moves to the end of the text, along the rotation, whether or not it draws.
    const BFont& font = current().font;
    float width = length < 0 ? font.StringWidth(text) : font.StringWidth(text, length);
    double radians = font.Rotation() * 3.14159265358979323846 / 180.0;
    // y grows downwards, so the sine is subtracted: text 30 wide at (10, 50), rotated by 90
    // degrees, leaves the pen at about (10, 20).
    current().pen = BPoint(where.x + static_cast<float>(width * std::cos(radians)),
                           where.y - static_cast<float>(width * std::sin(radians)));

    DrawingSurface* surface;
    const BRegion* region = drawingClip(&surface);
    if (region == NULL)
        return;
    int32 originX, originY;
    originInOwner(&originX, &originY);
    // The frame of the clip is only a coarse limit that keeps the mask small; the Rasterizer still
    // gets the exact region. An empty clip has an invalid frame and ends the call here.
    clipping_rect limit = pixel_grid::intersection(region->FrameInt(), surface->bounds());
    if (!pixel_grid::isValid(limit))
        return;
    GlyphMask mask;
    // Only the origin is in whole pixels; where keeps its fraction, unlike the points of shapes.
    if (!glyphMask(font, text, length, where.x + originX, where.y + originY, limit, &mask))
        return;
    PaintSettings settings;
    paintSettings(B_SOLID_HIGH, &settings);
    Rasterizer(*surface, *region, settings)
        .paintCoverage(mask.box.left, mask.box.top, mask.width, mask.height, mask.values.data(),
                       mask.width);
}

void BView::DrawString(const char* text) {
    drawText(text, -1, PenLocation());
}

void BView::DrawString(const char* text, int32 length) {
    // Without the lower bound of 0 a negative count would draw the whole text.
    drawText(text, std::max<int32>(length, 0), PenLocation());
}

void BView::DrawString(const char* text, BPoint where) {
    drawText(text, -1, where);
}

void BView::DrawString(const char* text, int32 length, BPoint where) {
    drawText(text, std::max<int32>(length, 0), where);
}

void BView::DrawChar(char character) {
    DrawChar(character, PenLocation());
}

void BView::DrawChar(char character, BPoint where) {
    // Zero-terminated, though the length of 1 is passed as well.
    char text[2] = {character, 0};
    drawText(text, 1, where);
}

// Without an owner there is nothing to wait for, and the call does nothing.
void BView::Sync() const {
    if (owner != NULL)
        owner->syncDrawing();
}

void BView::Flush() const {
    if (owner != NULL)
        owner->flushDrawing();
}

void BView::Invalidate() {
    Invalidate(Bounds());
}

// Paints nothing itself but reports the area to the owner in owner pixels. Siblings in front and
// clipping constraints are not subtracted, in contrast to drawingClip.
void BView::Invalidate(BRect rect) {
    clipping_rect pixels;
    if (owner == NULL || !toOwnerRect(rect, &pixels))
        return;
    // Limited to the view's frame within its ancestors; children inside it are included, the
    // owner redraws them with it.
    BRegion area;
    area.Set(pixels);
    int32 parentLeft = 0, parentTop = 0;
    std::vector<const BView*> chain;
    for (const BView* view = this; view != NULL; view = view->parent)
        chain.push_back(view);
    // Walks from the topmost view down, as each frame needs the origin of its parent. A frame
    // without pixels ends the call, since nothing of the view can show.
    for (auto level = chain.rbegin(); level != chain.rend(); ++level) {
        clipping_rect framePixels;
        if (!pixel_grid::snapRect((*level)->frame, &framePixels))
            return;
        framePixels = offsetRect(framePixels, parentLeft, parentTop);
        BRegion frameArea;
        frameArea.Set(framePixels);
        area.IntersectWith(&frameArea);
        parentLeft = framePixels.left;
        parentTop = framePixels.top;
    }
    // A rectangle entirely outside the visible frames leaves no pixels, and the owner is not
    // bothered.
    if (area.CountRects() > 0)
        owner->areaInvalidated(area);
}
