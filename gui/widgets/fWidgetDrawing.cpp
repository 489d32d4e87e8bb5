// Drawing steps of the widgets.
#include "fWidgetDrawing.h"

#include "fDrawingContext.h"

namespace fWidgetDrawing {

fRectangle innerFrame(const fObject& object) {
    fRectangle frame = object.getObjectFrame();
    // Works on a local copy, so the object's own frame is unchanged.
    frame.insetBy(object.getHorizontalBorder(), object.getVerticalBorder());
    return frame;
}

bool fillsBackground(const fObject& object, bool remember) {
    const fObject* parent = object.getParent();
    // The null test must precede the colour comparison, which reads the parent. Without remember
    // the answer is true even over a parent of the same colour.
    return !remember || parent == nullptr ||
           parent->getBackgroundColor() != object.getBackgroundColor();
}

void useBackgroundColor(fDrawingContext& context, const fObject& object) {
    if (context.getBackgroundColor() != object.getBackgroundColor())
        context.setBackgroundColor(object.getBackgroundColor());
}

bool beginWithBackground(fObject& object, const fRegion& region, bool remember) {
    fRectangle frame = innerFrame(object);
    if (!frame.isValid() || !object.preDrawObject(region, remember))
        return false;
    fDrawingContext* context = object.getDrawingContext();
    // Set before the fill, which paints with the back pattern, and also when the fill is skipped,
    // so that the caller's drawing finds the right background.
    useBackgroundColor(*context, object);
    if (fillsBackground(object, remember))
        context->fillRectangle(frame, fDrawingContext::BackPattern);
    return true;
}

} // namespace fWidgetDrawing
