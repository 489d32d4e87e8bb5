// What the list header's button and resizer share: their text height in the header font and
// the opening of their drawing pass.
#pragma once

#include "fColor.h"
#include "fObject.h"

namespace fBeListViewHeaderMetrics {

// The background of a button or resizer drawn pressed.
inline constexpr fColor kInsideBackground{176, 176, 176, 255};
// Limits of a header object without a font.
inline constexpr fPoint kFontlessSize{10, 10};
inline constexpr fPoint kFontlessMaximum{4000, 4000};
// Above and below the text of a header button.
inline constexpr double kTextPadding = 4;

// Sets the object's own font to the header size and answers ascent + descent + leading; false
// without a font.
bool headerTextHeight(fObject& object, double& height);
// Opens the pass of a header object: false, drawing nothing, when its inner frame is invalid or
// preDrawObject declines. Otherwise the context takes the background (kInsideBackground while
// inside) and the inner frame is filled with it by the widgets' fill rule.
bool beginHeaderDrawing(fObject& object, const fRegion& region, bool remember, bool inside);

} // namespace fBeListViewHeaderMetrics
