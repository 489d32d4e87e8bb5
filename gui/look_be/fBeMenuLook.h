// What the seven menu looks share: the menu colour rule, the menu font, the text drawing of
// items, the close request an item sends, and where submenus open on the screen.
//
// Colour rule. When the menu settings can be read, the object's background becomes their
// background colour c (setBackgroundColor redraws only on a change, possibly from inside a
// drawing) and the kept shades become, per channel truncated: shadow c × 0.7, light
// c + (255 − c) × 0.65, dark c × 0.85, their alpha untouched. When they cannot, nothing changes.
//
// Screen positions come from the item's platform window's frame, which a move sets at once, not
// from the library window's position, which follows only when the window's own thread has
// handled the move.
#pragma once

#include "fColor.h"
#include "fPoint.h"
#include "fRectangle.h"

class fMenuItem;
class fObject;

namespace fBeMenuLook {

// The look codes of the menu items.
inline constexpr uint32 AlarmEvent = 'fALM';
inline constexpr uint32 BlinkMenuItem = 'fBMI';
inline constexpr uint32 ActivateMenuItem = 'fAMI';
inline constexpr uint32 SelectMenuItem = 'fSMI';
inline constexpr const char* CheckedField = "fChecked";

// The colour rule; each shade pointer may be null when the class does not keep it.
void calculateColors(fObject& object, fColor* shadow, fColor* light, fColor* dark);
// The menu settings' family, style and size as the object's font, when they can be read.
void useMenuFont(fObject& object);
// text at origin in the object's font and text colour (alpha 102 when disabled), drawing mode
// 10 and blending mode (1, 0), which stay set.
void drawItemText(fObject& object, const char* text, const fPoint& origin);
// The close request: 'fCME' from item to the root menu's window, which closes its active menu.
// False, sending nothing, without a root menu.
bool sendCloseRequest(const fMenuItem& item);

// The limits of an item outside any menu, or without a font: (5, 5) as minimum and preferred,
// and without a parent menu (4000, 4000) as maximum. False when the item has both, so it
// measures itself.
bool placeholderLimits(fMenuItem& item);
// After the colour rule: the context's background becomes the object's (the fill colour when
// one is given), and frame is filled with it.
void fillMenuBackground(fObject& object, const fRectangle& frame, const fColor* fill = nullptr);

// The screen's frame and the left-top corner of the item's platform window frame (the origin
// without a window).
fRectangle screenOf(const fObject& object);
fPoint windowCornerOf(const fObject& object);
// The item's submenu opened below the item (bar and field items), or beside it (pop-up items).
void openBelow(fMenuItem& item);
void openBeside(fMenuItem& item);

} // namespace fBeMenuLook
