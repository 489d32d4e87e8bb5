// Steps the widgets that draw themselves share.
#pragma once

#include "fObject.h"

class fDrawingContext;

namespace fWidgetDrawing {

// The object's frame inset by its borders.
fRectangle innerFrame(const fObject& object);
// Whether a widget with the fill rule paints its background: always, except in a tree drawn
// after a layout (remember) when it has a parent of the same background colour, which has
// painted it already.
bool fillsBackground(const fObject& object, bool remember);
// The context takes the object's background colour, when it differs.
void useBackgroundColor(fDrawingContext& context, const fObject& object);

// Opens the object's pass and paints its background by the fill rule: false, drawing nothing,
// when the frame inset by the borders is invalid or preDrawObject refuses; otherwise the
// context takes the object's background colour, the frame is filled unless fillsBackground
// says no, and the caller draws on and ends with postDrawObject.
bool beginWithBackground(fObject& object, const fRegion& region, bool remember);

} // namespace fWidgetDrawing
