// State and drawing operations on one platform view.
#include "fBeViewContext.h"

#include <climits>

#include "BBitmap.h"
#include "BView.h"
#include "BWindow.h"
#include "fImage.h"
#include "fWindow.h"

namespace {

// Passes drawing calls to whichever view the derived context has set as target, converting points,
// numbers, patterns and regions on the way. With no target, setters and drawing calls leave the
// platform alone and getters answer fixed defaults. Font and clipping also go to the base class,
// which keeps its own record of them. The view belongs to the derived context, which must change
// the target whenever it replaces the view.
constexpr int kPatternRows = 8;
constexpr int kBitsPerRow = 8;
constexpr uint64 kRowMask = 0xff;

// Row 0 is shifted by (8 - 1 - 0) * 8 = 56 bits and row 7 by 0, so 0xff00000000000000 gives a
// first row of 0xff and seven rows of 0. Taking bytes by shifting makes the result independent of
// the machine's byte order.
pattern platformPattern(uint64 bits) {
    pattern result;
    for (int row = 0; row < kPatternRows; row++)
        result.data[row] =
            static_cast<uint8>((bits >> ((kPatternRows - 1 - row) * kBitsPerRow)) & kRowMask);
    return result;
}

// A float holds whole numbers exactly up to 16777216, so 16777217 comes out as 16777216; fractions
// are rounded too.
float narrow(double value) {
    return static_cast<float>(value);
}

// Byte counts a platform call can take.
int32 byteCount(long count) {
    // The range is clamped rather than cut off by the cast: -5 becomes 0, and where long has 64
    // bits, 3000000000 becomes 2147483647 instead of a negative count.
    if (count < 0)
        return 0;
    return count > INT32_MAX ? INT32_MAX : static_cast<int32>(count);
}

// Folds a null image and an image without a bitmap into one null, so the drawImage methods need a
// single test.
const BBitmap* bitmapOf(const fImage* image) {
    return image != nullptr ? image->getBitmap() : nullptr;
}

} // namespace

fBeViewContext::fBeViewContext() = default;

fBeViewContext::fBeViewContext(fClassInfoDummy2 tag) : fDrawingContext(tag) {}

fBeViewContext::~fBeViewContext() = default;

// Platform rectangles include their last pixel, hence the minus one: a surface of 800 by 600 gives
// (0, 0, 799, 599). The surface is read without a null test, so the window must have one.
BRect fBeViewContext::coveringFrame(BWindow* platformWindow) {
    DrawingSurface* surface = platformWindow->ownerSurface();
    return BRect(0, 0, static_cast<float>(surface->width() - 1),
                 static_cast<float>(surface->height() - 1));
}

void fBeViewContext::invalidate(BWindow* platformWindow, BView* view, const fRectangle& rectangle) {
    if (platformWindow == nullptr || view == nullptr || !platformWindow->Lock())
        return;
    // Invalidate only marks the area; the drawing comes later through the view's Draw, so this can
    // be called outside a pass.
    view->Invalidate(rectangle);
    platformWindow->Unlock();
}

void fBeViewContext::drawWindowIn(const fRectangle& rectangle) {
    if (fParentWindow != nullptr)
        fParentWindow->drawObject(fRegion(rectangle), false);
}

// --- State ---

void fBeViewContext::pushState() {
    // Each push needs its pop on the same view, so the target should not change between the two.
    if (targetView != nullptr)
        targetView->PushState();
}

void fBeViewContext::popState() {
    if (targetView != nullptr)
        targetView->PopState();
}

void fBeViewContext::setDrawingMode(DrawingMode mode) {
    // The cast carries the number over unchanged, so DrawingMode must keep the same values as the
    // platform's drawing_mode. The blending enums below depend on the same match.
    if (targetView != nullptr)
        targetView->SetDrawingMode(static_cast<drawing_mode>(mode));
}

fDrawingContext::DrawingMode fBeViewContext::getDrawingMode() const {
    return targetView != nullptr ? static_cast<DrawingMode>(targetView->DrawingMode()) : CopyMode;
}

void fBeViewContext::setBlendingMode(BlendingMode mode, AlphaFunction function) {
    if (targetView != nullptr)
        targetView->SetBlendingMode(static_cast<source_alpha>(mode),
                                    static_cast<alpha_function>(function));
}

void fBeViewContext::setBlendingMode(BlendingMode mode) {
    // The alpha function comes from the recorded state, not from the view, so one set earlier on
    // the view is overwritten by this call.
    setBlendingMode(mode, getState().alphaFunction);
}

fDrawingContext::BlendingMode fBeViewContext::getBlendingMode() const {
    // The platform call always fills in both values, so both need a variable although one is
    // returned. The starting values are the answer when there is no target.
    source_alpha mode = B_CONSTANT_ALPHA;
    alpha_function function = B_ALPHA_OVERLAY;
    if (targetView != nullptr)
        targetView->GetBlendingMode(&mode, &function);
    return static_cast<BlendingMode>(mode);
}

void fBeViewContext::setAlphaFunction(AlphaFunction function) {
    // The mirror case of the single-argument setBlendingMode: here the recorded blending mode
    // replaces the one the view has.
    setBlendingMode(getState().blendingMode, function);
}

fDrawingContext::AlphaFunction fBeViewContext::getAlphaFunction() const {
    source_alpha mode = B_CONSTANT_ALPHA;
    alpha_function function = B_ALPHA_OVERLAY;
    if (targetView != nullptr)
        targetView->GetBlendingMode(&mode, &function);
    return static_cast<AlphaFunction>(function);
}

fColor fBeViewContext::getBackgroundColor() const {
    // The background is the view's low colour, which the platform uses for the 0 bits of a
    // pattern; the front colour is the high colour, used for the 1 bits.
    return targetView != nullptr ? fColor(targetView->LowColor()) : fColor::White;
}

void fBeViewContext::setBackgroundColor(fColor color) {
    if (targetView != nullptr)
        targetView->SetLowColor(color);
}

fColor fBeViewContext::getFrontColor() const {
    return targetView != nullptr ? fColor(targetView->HighColor()) : fColor::White;
}

void fBeViewContext::setFrontColor(fColor color) {
    if (targetView != nullptr)
        targetView->SetHighColor(color);
}

const fPoint& fBeViewContext::getPenPosition(const fPoint&) {
    // The view answers by value, so the point is stored in a member to have something a reference
    // can name. Copy the result if it must outlast the next call; without a target the last stored
    // point is returned.
    if (targetView != nullptr)
        penPosition = targetView->PenLocation();
    return penPosition;
}

void fBeViewContext::movePenTo(const fPoint& point) {
    if (targetView != nullptr)
        targetView->MovePenTo(point);
}

double fBeViewContext::getPenSize() const {
    return targetView != nullptr ? targetView->PenSize() : 1.0;
}

void fBeViewContext::setPenSize(double size) {
    if (targetView != nullptr)
        targetView->SetPenSize(narrow(size));
}

void fBeViewContext::setFont(const fFont* font) {
    // A null font changes neither the record nor the view.
    if (font == nullptr)
        return;
    fDrawingContext::setFont(font);
    if (targetView != nullptr)
        targetView->SetFont(&font->getBeFont(), B_FONT_ALL);
}

void fBeViewContext::setClippingRegion(const fRegion& region) {
    // The record is updated even without a target, so getClippingRegion does not depend on a view
    // being there.
    fDrawingContext::setClippingRegion(region);
    if (targetView == nullptr)
        return;
    // The platform call takes a pointer to a region that is not const, so it gets a local copy.
    BRegion platformRegion = region.getBeRegion();
    targetView->ConstrainClippingRegion(&platformRegion);
}

void fBeViewContext::setClippingRegion(const fRegion* region) {
    // A region goes through the overload above and reaches both record and view; null goes
    // straight to the base class and never touches the view.
    if (region != nullptr)
        setClippingRegion(*region);
    else
        fDrawingContext::setClippingRegion(region);
}

// --- Drawing ---

void fBeViewContext::dragMessage(BMessage* message, const fRectangle& rectangle) {
    if (targetView != nullptr)
        targetView->DragMessage(message, BRect(rectangle));
}

void fBeViewContext::dragMessage(BMessage* message, fImage* image, const fPoint& offset) {
    // Without an image no drag starts, and the message is not passed on.
    if (image == nullptr)
        return;
    // The platform's drag takes ownership of the bitmap, so on either branch the image's pointer
    // must not be used or deleted afterwards.
    if (targetView != nullptr)
        targetView->DragMessage(message, image->getBitmap(), BPoint(offset));
    else
        delete image->getBitmap(); // taken as a drag takes it; the caller lets go of it
}

void fBeViewContext::dragMessage(BMessage* message, fImage* image, DrawingMode mode,
                                 const fPoint& offset) {
    if (image == nullptr)
        return;
    // Ownership passes as in the overload above; the mode affects how the dragged bitmap is drawn,
    // not the view's own drawing mode.
    if (targetView != nullptr)
        targetView->DragMessage(message, image->getBitmap(), static_cast<drawing_mode>(mode),
                                BPoint(offset));
    else
        delete image->getBitmap(); // taken as a drag takes it; the caller lets go of it
}

void fBeViewContext::drawLine(const fPoint& from, const fPoint& to, uint64 bits) {
    if (targetView != nullptr)
        targetView->StrokeLine(from, to, platformPattern(bits));
}

// The line starts at the view's pen position and leaves the pen at its end, so repeated calls draw
// a connected path.
void fBeViewContext::drawLine(const fPoint& to, uint64 bits) {
    if (targetView != nullptr)
        targetView->StrokeLine(to, platformPattern(bits));
}

// The second angle is the extent of the arc, not its end: start 90 with arc 45 ends at 135
// degrees.
void fBeViewContext::drawArc(const fRectangle& rectangle, double start, double arc, uint64 bits) {
    if (targetView != nullptr)
        targetView->StrokeArc(rectangle, narrow(start), narrow(arc), platformPattern(bits));
}

void fBeViewContext::drawArc(const fPoint& center, double xRadius, double yRadius, double start,
                             double arc, uint64 bits) {
    if (targetView != nullptr)
        targetView->StrokeArc(center, narrow(xRadius), narrow(yRadius), narrow(start), narrow(arc),
                              platformPattern(bits));
}

void fBeViewContext::fillArc(const fRectangle& rectangle, double start, double arc, uint64 bits) {
    if (targetView != nullptr)
        targetView->FillArc(rectangle, narrow(start), narrow(arc), platformPattern(bits));
}

// The radii reach from the centre to the edge, so a full arc with radii 10 and 5 spans about 20 by
// 10, unlike the rectangle form, which is given the outer bounds.
void fBeViewContext::fillArc(const fPoint& center, double xRadius, double yRadius, double start,
                             double arc, uint64 bits) {
    if (targetView != nullptr)
        targetView->FillArc(center, narrow(xRadius), narrow(yRadius), narrow(start), narrow(arc),
                            platformPattern(bits));
}

void fBeViewContext::drawEllipse(const fRectangle& rectangle, uint64 bits) {
    if (targetView != nullptr)
        targetView->StrokeEllipse(rectangle, platformPattern(bits));
}

void fBeViewContext::drawEllipse(const fPoint& center, double xRadius, double yRadius,
                                 uint64 bits) {
    if (targetView != nullptr)
        targetView->StrokeEllipse(center, narrow(xRadius), narrow(yRadius), platformPattern(bits));
}

void fBeViewContext::fillEllipse(const fRectangle& rectangle, uint64 bits) {
    if (targetView != nullptr)
        targetView->FillEllipse(rectangle, platformPattern(bits));
}

void fBeViewContext::fillEllipse(const fPoint& center, double xRadius, double yRadius,
                                 uint64 bits) {
    if (targetView != nullptr)
        targetView->FillEllipse(center, narrow(xRadius), narrow(yRadius), platformPattern(bits));
}

void fBeViewContext::drawRectangle(const fRectangle& rectangle, uint64 bits) {
    if (targetView != nullptr)
        targetView->StrokeRect(rectangle, platformPattern(bits));
}

void fBeViewContext::fillRectangle(const fRectangle& rectangle, uint64 bits) {
    if (targetView != nullptr)
        targetView->FillRect(rectangle, platformPattern(bits));
}

// Inverting takes no pattern, and doing it twice over the same pixels restores them, which suits
// marks that come and go.
void fBeViewContext::invertRectangle(const fRectangle& rectangle) {
    if (targetView != nullptr)
        targetView->InvertRect(rectangle);
}

void fBeViewContext::fillRegion(const fRegion& region, uint64 bits) {
    if (targetView == nullptr)
        return;
    // As with clipping, the platform wants a pointer it may write through, hence the local copy of
    // the const region.
    BRegion platformRegion = region.getBeRegion();
    targetView->FillRegion(&platformRegion, platformPattern(bits));
}

void fBeViewContext::drawImage(const fImage* image, bool asynchronous) {
    const BBitmap* bitmap = bitmapOf(image);
    if (targetView == nullptr || bitmap == nullptr)
        return;
    // The asynchronous call can return before the bitmap has been read, so the caller must keep
    // the image unchanged until syncContext has returned. Without a point the bitmap is placed at
    // the pen position.
    if (asynchronous)
        targetView->DrawBitmapAsync(bitmap);
    else
        targetView->DrawBitmap(bitmap);
}

void fBeViewContext::drawImage(const fImage* image, const fPoint& point, bool asynchronous) {
    const BBitmap* bitmap = bitmapOf(image);
    if (targetView == nullptr || bitmap == nullptr)
        return;
    if (asynchronous)
        targetView->DrawBitmapAsync(bitmap, point);
    else
        targetView->DrawBitmap(bitmap, point);
}

void fBeViewContext::drawText(const char* text) {
    if (targetView != nullptr && text != nullptr)
        targetView->DrawString(text);
}

void fBeViewContext::drawText(const char* text, long count) {
    // The count is in bytes, not characters: in UTF-8 a letter such as é takes two, and a count
    // that ends between them cuts it apart. It must not exceed the text's length.
    if (targetView != nullptr && text != nullptr)
        targetView->DrawString(text, byteCount(count));
}

void fBeViewContext::drawText(const char* text, const fPoint& point) {
    if (targetView != nullptr && text != nullptr)
        targetView->DrawString(text, point);
}

void fBeViewContext::drawText(const char* text, long count, const fPoint& point) {
    if (targetView != nullptr && text != nullptr)
        targetView->DrawString(text, byteCount(count), point);
}

void fBeViewContext::drawCharacter(char character) {
    // One char is one byte, so only single-byte characters can be drawn this way; longer UTF-8
    // sequences have to go through drawText.
    if (targetView != nullptr)
        targetView->DrawChar(character);
}

void fBeViewContext::drawCharacter(char character, const fPoint& point) {
    if (targetView != nullptr)
        targetView->DrawChar(character, point);
}

void fBeViewContext::syncContext() {
    // Blocks until the platform has carried out the view's queued drawing, so it costs a round
    // trip and is best kept for the end of a pass or after asynchronous images.
    if (targetView != nullptr)
        targetView->Sync();
}
