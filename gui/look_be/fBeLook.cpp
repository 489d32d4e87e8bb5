// Steps every look class shares.
#include "fBeLook.h"

#include <cassert>

#include "OS.h"
#include "fDrawingContext.h"
#include "fFont.h"

namespace fBeLook {

namespace {

// Holds the steps that look classes combine into a drawing pass. beginDrawing opens the pass and
// returns the inset frame, the fill and stroke helpers then draw into the object's context, and
// the caller closes with postDrawObject. No state is kept here: it lives in the object, in the
// caller's flag and in the context, whose front colour the helpers change and leave changed.
constexpr bigtime_t kPushedTime = 100000;
constexpr StateColor kDarkShade{{144, 144, 144, 255}, {200, 200, 200, 255}};
constexpr StateColor kMiddleShade{{184, 184, 184, 255}, {208, 208, 208, 255}};
constexpr fColor kHighlight{244, 244, 244, 255};

} // namespace

bool beginDrawing(fObject& object, const fRegion& region, bool clip, fRectangle& frame) {
    frame = object.getObjectFrame();
    frame.insetBy(object.getHorizontalBorder(), object.getVerticalBorder());
    if (!frame.isValid() || !object.preDrawObject(region, clip))
        return false;
    fDrawingContext* context = object.getDrawingContext();
    assert(context != nullptr); // preDrawObject refuses without one
    if (context->getBackgroundColor() != object.getBackgroundColor())
        context->setBackgroundColor(object.getBackgroundColor());
    return true;
}

void fillBackground(fObject& object, const fRectangle& area, bool clip) {
    const fObject* parent = object.getParent();
    // An object without a parent is filled whatever clip says, and a false clip fills even over a
    // parent of the same colour.
    if (clip && parent != nullptr && parent->getBackgroundColor() == object.getBackgroundColor())
        return;
    object.getDrawingContext()->fillRectangle(area, fDrawingContext::BackPattern);
}

void setSizeLimits(fObject& object, const fPoint& size) {
    static constexpr fPoint maximumSize{4000, 4000};
    object.setMinimumSize(size);
    object.setPreferredSize(size);
    object.setMaximumSize(maximumSize);
}

bool setFocus(fObject& object, bool focus) {
    if (focus != object.getFocus()) {
        // Calling the fObject version by name avoids virtual dispatch; an override that forwards
        // to this function would otherwise call itself without end.
        object.fObject::setFocus(focus);
        object.redraw(object.getObjectFrame());
    }
    return true;
}

int greyLevel(const fColor& color) {
    // Dividing the whole sum loses only one remainder: (200, 100, 51) gives 351 / 3 = 117, while
    // dividing each channel first would give 116.
    return (color.red + color.green + color.blue) / 3;
}

fColor grey(double value) {
    // Converting a double outside the range of uint8 is undefined, so callers must keep within it,
    // also in builds where assert is disabled. 255.9 still passes and becomes 255.
    assert(value >= 0 && value < 256);
    const auto level = static_cast<uint8>(value);
    return fColor{level, level, level, 255};
}

void redrawLeadingSquare(fObject& object) {
    const fPoint position = object.getPosition();
    // One less than the height because both edges are drawn: a height of 16 gives a side of 15,
    // which covers 16 pixels.
    const double side = object.getSize().y - 1;
    object.redraw(fRectangle(position.x, position.y, position.x + side, position.y + side));
}

void drawToggleCaption(fObject& object, const char* text, const fPoint& origin) {
    static constexpr fColor disabledCaption{120, 120, 120, 255};
    fFont* font = object.getFont();
    if (font == nullptr)
        return;
    fDrawingContext& context = *object.getDrawingContext();
    context.setFrontColor(object.getEnabled() ? object.getTextColor() : disabledCaption);
    context.setFont(font);
    context.drawText(text, origin);
}

void showPushed(fObject& object, bool& pressed) {
    // pressed has to be the very flag the object's drawObject reads, as the redraw learns of the
    // pushed state only through it.
    pressed = true;
    object.redraw(object.getObjectFrame());
    // Without the sync the drawing could still be waiting in the context while the thread sleeps,
    // and the pushed look might never be seen.
    if (fDrawingContext* context = object.getDrawingContext())
        context->syncContext();
    snooze(kPushedTime);
    pressed = false;
}

void drawButtonShading(fDrawingContext& context, const fRectangle& f, bool enabled) {
    constexpr uint64 solid = fDrawingContext::FrontPattern;
    // A line drawn on to a point starts where the last one ended.
    context.setFrontColor(kDarkShade.of(enabled));
    context.drawLine(fPoint(f.left + 2, f.bottom - 1), fPoint(f.right - 1, f.bottom - 1), solid);
    context.drawLine(fPoint(f.right - 1, f.top + 2), solid);
    context.setFrontColor(kMiddleShade.of(enabled));
    context.drawLine(fPoint(f.left + 3, f.bottom - 2), fPoint(f.right - 2, f.bottom - 2), solid);
    context.drawLine(fPoint(f.right - 2, f.top + 2), solid);
    // The highlight comes after the middle shade because both reach the point (right - 2, top +
    // 2), which is to end up light.
    context.setFrontColor(kHighlight);
    context.drawLine(fPoint(f.left + 2, f.bottom - 2), fPoint(f.left + 2, f.top + 2), solid);
    context.drawLine(fPoint(f.right - 2, f.top + 2), solid);
    context.drawLine(fPoint(f.left + 3, f.bottom - 3), fPoint(f.left + 3, f.top + 3), solid);
    context.drawLine(fPoint(f.right - 3, f.top + 3), solid);
}

void drawCutCornerOutline(fDrawingContext& context, const fRectangle& r) {
    constexpr uint64 solid = fDrawingContext::FrontPattern;
    // Each line stops one pixel short of the corners: for a rectangle from (0, 0) to (10, 10) the
    // bottom row covers x = 1 to 9.
    context.drawLine(fPoint(r.left + 1, r.bottom), fPoint(r.right - 1, r.bottom), solid);
    context.drawLine(fPoint(r.right, r.bottom - 1), fPoint(r.right, r.top + 1), solid);
    context.drawLine(fPoint(r.right - 1, r.top), fPoint(r.left + 1, r.top), solid);
    context.drawLine(fPoint(r.left, r.top + 1), fPoint(r.left, r.bottom - 1), solid);
}

void drawFocusUnderline(fDrawingContext& context, const fPoint& origin, double descent,
                        double width) {
    constexpr uint64 solid = fDrawingContext::FrontPattern;
    context.setFrontColor(fColor::KeyboardNavigation);
    context.drawLine(fPoint(origin.x, origin.y + descent),
                     fPoint(origin.x + width, origin.y + descent), solid);
    // White remains the front colour afterwards, so a caller that draws on must set its own.
    context.setFrontColor(fColor::White);
    context.drawLine(fPoint(origin.x, origin.y + descent + 1),
                     fPoint(origin.x + width, origin.y + descent + 1), solid);
}

} // namespace fBeLook
