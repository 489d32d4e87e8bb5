// The list header's shared steps.
#include "fBeListViewHeaderMetrics.h"

#include "fDrawingContext.h"
#include "fFont.h"
#include "fWidgetDrawing.h"

namespace fBeListViewHeaderMetrics {

namespace {
constexpr double kHeaderFontSize = 9;
} // namespace

bool headerTextHeight(fObject& object, double& height) {
    fFont* font = object.getFont();
    if (font == nullptr)
        return false;
    // Changes the object's font itself, before the metrics are read, so callers also measure their
    // text widths at this size.
    font->setSize(kHeaderFontSize);
    const fFont::fFontHeight* metrics = font->getFontHeight();
    height = metrics->ascent + metrics->descent + metrics->leading;
    return true;
}

bool beginHeaderDrawing(fObject& object, const fRegion& region, bool remember, bool inside) {
    fRectangle inner = fWidgetDrawing::innerFrame(object);
    // The frame is tested first, so preDrawObject is not called for an invalid one. After false
    // the caller must not call postDrawObject; after true it must.
    if (!inner.isValid() || !object.preDrawObject(region, remember))
        return false;
    fDrawingContext* context = object.getDrawingContext();
    fColor background = inside ? kInsideBackground : object.getBackgroundColor();
    // Has to precede the fill, because BackPattern paints with the context's background colour.
    if (context->getBackgroundColor() != background)
        context->setBackgroundColor(background);
    if (fWidgetDrawing::fillsBackground(object, remember))
        context->fillRectangle(inner, fDrawingContext::BackPattern);
    return true;
}

} // namespace fBeListViewHeaderMetrics
