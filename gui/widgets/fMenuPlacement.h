// Where a submenu opens on the screen, as pure functions of the starting point, the submenu's
// size, the screen's frame and the edge of the window the item lies in (its platform window's
// frame, which a move sets at once). br below is start + size, computed once and tested
// unchanged.
#pragma once

#include "fPoint.h"
#include "fRectangle.h"

namespace fMenuPlacement {

// Below an item (menu bar and menu field items). Past the screen's right edge the menu moves
// left by the overflow less 2, so its right end lies at screen.right + 2; then it is kept right
// of screen.left. Past the bottom, it moves up by the overflow when that leaves its top below
// windowTop − size.y, and otherwise goes above the window (top windowTop − size.y + 1, at least
// screen.top); the first branch is not kept below screen.top.
fPoint below(fPoint start, const fPoint& size, const fRectangle& screen, double windowTop);

// Beside an item (items of a pop-up menu). Past the bottom the menu moves up by the overflow,
// and in every case its top is kept at screen.top or below. Past the right edge it moves left by
// the overflow when that leaves its left edge right of windowLeft − size.x, and otherwise opens
// left of the window, overlapping its left edge by 2 (at least screen.left).
fPoint beside(fPoint start, const fPoint& size, const fRectangle& screen, double windowLeft);

} // namespace fMenuPlacement
