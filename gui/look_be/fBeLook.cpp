// Steps every look class shares.
#include "fBeLook.h"

#include <cassert>

#include "fDrawingContext.h"
#include "fFont.h"

namespace fBeLook {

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
        object.fObject::setFocus(focus);
        object.redraw(object.getObjectFrame());
    }
    return true;
}

int greyLevel(const fColor& color) {
    return (color.red + color.green + color.blue) / 3;
}

fColor grey(double value) {
    assert(value >= 0 && value < 256);
    const auto level = static_cast<uint8>(value);
    return fColor{level, level, level, 255};
}

void redrawLeadingSquare(fObject& object) {
    const fPoint position = object.getPosition();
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

void drawCutCornerOutline(fDrawingContext& context, const fRectangle& r) {
    constexpr uint64 solid = fDrawingContext::FrontPattern;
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
    context.setFrontColor(fColor::White);
    context.drawLine(fPoint(origin.x, origin.y + descent + 1),
                     fPoint(origin.x + width, origin.y + descent + 1), solid);
}

} // namespace fBeLook
