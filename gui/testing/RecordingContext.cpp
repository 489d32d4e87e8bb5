// The recording drawing context of the GUI tests.
#include "RecordingContext.h"

#include <algorithm>
#include <cstring>

#include "BBitmap.h"
#include "fImage.h"

namespace gui_testing {

namespace {

// The calls that change no pixel.
bool drawsNothing(const std::string& kind) {
    // allDrawnInside skips these kinds, so the strings must match those passed to record exactly.
    return kind == "setClippingRegion" || kind == "forceRedraw" || kind == "syncContext";
}

// Only the bounding box is kept: a region of two distant parts is recorded as one rectangle
// spanning both.
fRectangle frameOf(const fRegion& region) {
    return fRectangle(region.getBeRegion().Frame());
}

} // namespace

// Copies the current drawing state together with the geometry. The returned reference points into
// calls and lets a caller fill in text or image; use it at once, because the next record can
// reallocate the vector.
RecordingContext::Call& RecordingContext::record(const std::string& kind,
                                                 const fRectangle& rectangle, uint64 pattern) {
    Call call;
    call.kind = kind;
    call.rectangle = rectangle;
    // The corners serve as default ends, which suits lines and single points. The positioned
    // drawImage overwrites them.
    call.from = rectangle.getLeftTop();
    call.to = rectangle.getRightBottom();
    call.front = getFrontColor();
    call.back = getBackgroundColor();
    call.pattern = pattern;
    call.mode = getDrawingMode();
    call.blending = getBlendingMode();
    call.alpha = getAlphaFunction();
    // Without a font the call keeps its defaults: an empty family and zero figures.
    if (const fFont* font = getFont()) {
        font_family name = {};
        font->getBeFont().GetFamilyAndStyle(&name, nullptr);
        call.fontFamily = name;
        call.fontSize = font->getSize();
        call.fontRotation = font->getRotation();
        call.fontShear = font->getShear();
    }
    if (const fRegion* clipping = getClippingRegion())
        call.clip = frameOf(*clipping);
    call.depth = depth;
    calls.push_back(call);
    return calls.back();
}

RecordingContext::Call& RecordingContext::recordAt(const std::string& kind, const fPoint& point,
                                                   uint64 pattern) {
    return record(kind, fRectangle(point, point), pattern);
}

// Centre (10, 10) with radii 4 and 3 becomes (6, 7)-(14, 13). Arcs use this too, so the whole
// ellipse counts, not just the part between the angles.
RecordingContext::Call& RecordingContext::recordAround(const std::string& kind,
                                                       const fPoint& center, double xRadius,
                                                       double yRadius, uint64 pattern) {
    return record(
        kind,
        fRectangle(center.x - xRadius, center.y - yRadius, center.x + xRadius, center.y + yRadius),
        pattern);
}

void RecordingContext::dragMessage(BMessage*, const fRectangle& rectangle) {
    record("dragMessage", rectangle);
}

void RecordingContext::dragMessage(BMessage*, fImage* image, const fPoint& offset) {
    recordAt("dragMessage", offset).image = image;
    // The new unique_ptr owns the bitmap from here on and deletes it with the context. An image
    // without a bitmap is still recorded as a drag.
    if (image != nullptr && image->getBitmap() != nullptr)
        draggedBitmaps.emplace_back(image->getBitmap());
}

void RecordingContext::dragMessage(BMessage*, fImage* image, DrawingMode, const fPoint& offset) {
    recordAt("dragMessage", offset).image = image;
    if (image != nullptr && image->getBitmap() != nullptr)
        draggedBitmaps.emplace_back(image->getBitmap());
}

void RecordingContext::drawLine(const fPoint& from, const fPoint& to, uint64 pattern) {
    record("drawLine", fRectangle(from, to), pattern);
    // Moves the pen to the line's end so that a following pen-form call starts there: after (0, 0)
    // to (10, 0), drawLine to (10, 5) is recorded from (10, 0).
    movePenTo(to);
}

void RecordingContext::drawLine(const fPoint& to, uint64 pattern) {
    fPoint from = getPenPosition();
    record("drawLine", fRectangle(from, to), pattern);
    movePenTo(to);
}

void RecordingContext::drawArc(const fRectangle& rectangle, double, double, uint64 pattern) {
    record("drawArc", rectangle, pattern);
}

void RecordingContext::drawArc(const fPoint& center, double xRadius, double yRadius, double, double,
                               uint64 pattern) {
    recordAround("drawArc", center, xRadius, yRadius, pattern);
}

void RecordingContext::fillArc(const fRectangle& rectangle, double, double, uint64 pattern) {
    record("fillArc", rectangle, pattern);
}

void RecordingContext::fillArc(const fPoint& center, double xRadius, double yRadius, double, double,
                               uint64 pattern) {
    recordAround("fillArc", center, xRadius, yRadius, pattern);
}

void RecordingContext::drawEllipse(const fRectangle& rectangle, uint64 pattern) {
    record("drawEllipse", rectangle, pattern);
}

void RecordingContext::drawEllipse(const fPoint& center, double xRadius, double yRadius,
                                   uint64 pattern) {
    recordAround("drawEllipse", center, xRadius, yRadius, pattern);
}

void RecordingContext::fillEllipse(const fRectangle& rectangle, uint64 pattern) {
    record("fillEllipse", rectangle, pattern);
}

void RecordingContext::fillEllipse(const fPoint& center, double xRadius, double yRadius,
                                   uint64 pattern) {
    recordAround("fillEllipse", center, xRadius, yRadius, pattern);
}

void RecordingContext::drawRectangle(const fRectangle& rectangle, uint64 pattern) {
    record("drawRectangle", rectangle, pattern);
}

void RecordingContext::fillRectangle(const fRectangle& rectangle, uint64 pattern) {
    record("fillRectangle", rectangle, pattern);
}

void RecordingContext::invertRectangle(const fRectangle& rectangle) {
    record("invertRectangle", rectangle);
}

void RecordingContext::fillRegion(const fRegion& region, uint64 pattern) {
    record("fillRegion", frameOf(region), pattern);
}

// The pen form records only the pen position, not the area the image would cover.
void RecordingContext::drawImage(const fImage* image, bool) {
    recordAt("drawImage", getPenPosition()).image = image;
}

void RecordingContext::drawImage(const fImage* image, const fPoint& point, bool) {
    fPoint size = image != nullptr ? image->getSize() : fPoint::Origin;
    // Edges are inclusive, hence the (1, 1): a 16 by 16 image at (5, 5) covers (5, 5)-(20, 20).
    Call& call = record("drawImage", fRectangle(point, point + size - fPoint(1, 1)));
    // Replaces the far corner that record stored in to, so both points give the position passed
    // in.
    call.from = call.to = point;
    call.image = image;
}

// Null text is recorded as an empty string. Recording text does not move the pen.
void RecordingContext::drawText(const char* text) {
    recordAt("drawText", getPenPosition()).text = text != nullptr ? text : "";
}

void RecordingContext::drawText(const char* text, long count) {
    // A negative count is clamped to 0 before the cast, which would otherwise make it huge.
    // strnlen also stops at the terminator: "abc" gives "ab" for 2 and "abc" for 10.
    size_t length = text != nullptr ? strnlen(text, static_cast<size_t>(std::max(count, 0L))) : 0;
    recordAt("drawText", getPenPosition()).text = std::string(text != nullptr ? text : "", length);
}

void RecordingContext::drawText(const char* text, const fPoint& point) {
    recordAt("drawText", point).text = text != nullptr ? text : "";
}

void RecordingContext::drawText(const char* text, long count, const fPoint& point) {
    size_t length = text != nullptr ? strnlen(text, static_cast<size_t>(std::max(count, 0L))) : 0;
    recordAt("drawText", point).text = std::string(text != nullptr ? text : "", length);
}

void RecordingContext::drawCharacter(char character) {
    recordAt("drawCharacter", getPenPosition()).text = std::string(1, character);
}

void RecordingContext::drawCharacter(char character, const fPoint& point) {
    recordAt("drawCharacter", point).text = std::string(1, character);
}

void RecordingContext::setClippingRegion(const fRegion& region) {
    // The base call goes first, so the clip that record reads back is already the new region.
    fDrawingContext::setClippingRegion(region);
    record("setClippingRegion", frameOf(region));
}

bool RecordingContext::beginDrawing(const fRegion& region) {
    // The region is noted even when the answer is false, so refused passes can be checked too.
    passRegions.push_back(frameOf(region));
    if (!answer)
        return false;
    depth++;
    passes++;
    return true;
}

// Call it only after a beginDrawing that returned true; then depth returns to its earlier value
// and ends catches up with passes.
void RecordingContext::endDrawing() {
    depth--;
    ends++;
}

void RecordingContext::forceRedraw(const fRectangle& rectangle) {
    record("forceRedraw", rectangle);
}

void RecordingContext::syncContext() {
    // There is no geometry to record, so a default rectangle stands in, and allDrawnInside ignores
    // it.
    record("syncContext", fRectangle());
}

// Returns copies, which stay valid when more calls are recorded.
std::vector<RecordingContext::Call> RecordingContext::callsOf(const std::string& kind) const {
    std::vector<Call> found;
    for (const Call& call : calls) {
        if (call.kind == kind)
            found.push_back(call);
    }
    return found;
}

// Checks corners and end points only and takes no account of clipping. Inside (0, 0)-(20, 20), a
// 16 by 16 image at (5, 5) passes, while one at (6, 6) ends at 21 and fails. With no drawing calls
// the result is true.
bool RecordingContext::allDrawnInside(const fRectangle& rectangle) const {
    return std::all_of(calls.begin(), calls.end(), [&](const Call& call) {
        if (drawsNothing(call.kind))
            return true;
        return rectangle.contains(call.rectangle.getLeftTop()) &&
               rectangle.contains(call.rectangle.getRightBottom()) &&
               rectangle.contains(call.from) && rectangle.contains(call.to);
    });
}

} // namespace gui_testing
