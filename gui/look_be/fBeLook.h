// What every class of the look add-on shares: its prototype constructors and class information,
// the frame its drawing runs in, the focus rule, and the strokes several looks draw.
//
// A look class X derived from the library's Base has three kinds of constructor:
// X(fClassInfoDummy1) builds the base part and registers the object with the factory as the
// prototype of the style "fBe" (so the factory name is X's name without "fBe"); X(fClassInfoDummy2)
// builds the base part only, for a class derived from X; the public constructors run Base's, then
// X's own defaults, then X::recalculateSizeLimits called directly. A prototype carries no defaults.
//
// The drawing frame: F is the object frame inset by the borders; when F is invalid or
// preDrawObject refuses, nothing is drawn and postDrawObject is not called. Otherwise the
// context takes the object's background colour, the class's background area is filled by the
// common rule (fillBackground), the class draws, and postDrawObject ends the pass.
#pragma once

#include "fClassInfo.h"
#include "fFactory.h"
#include "fObject.h"

class fDrawingContext;

namespace fBeLook {

// The style every look class registers under.
inline constexpr const char* kStyle = "fBe";

// The class information and the two prototype constructors of Class, written in its
// declaration (what follows is public). createInstance makes an object with the default
// constructor, whose text, for the classes that take one, is null.
#define VORN_LOOK_CLASS(Class, Base)                                                               \
    VORN_CLASS_INFO(Class, Base)                                                                   \
    explicit Class(fClassInfoDummy1) : Base(fClassInfoDummy2()) {                                  \
        fFactory::getFactory()->registerClass(this, fBeLook::kStyle);                              \
    }                                                                                              \
    explicit Class(fClassInfoDummy2 tag) : Base(tag) {}

// Steps 1 to 3 of the drawing frame: F in frame, false when nothing may be drawn; otherwise
// the pass is open and the context has the object's background colour.
bool beginDrawing(fObject& object, const fRegion& region, bool clip, fRectangle& frame);
// The common fill rule: area in the object's background colour (BackPattern), unless clip is
// set and the object has a parent of the same background colour.
void fillBackground(fObject& object, const fRectangle& area, bool clip);

// The size limits of a look whose minimum and preferred size are the same: size for both,
// (4000, 4000) as the maximum (the setters add the borders and snap).
void setSizeLimits(fObject& object, const fPoint& size);

// The focus rule of the looks that take the focus: a change is stored and the whole frame
// redrawn; true in every case.
bool setFocus(fObject& object, bool focus);

// One colour per state of a look: enabled, disabled.
struct StateColor {
    fColor enabled;
    fColor disabled;
    constexpr fColor of(bool isEnabled) const { return isEnabled ? enabled : disabled; }
};

// rectangle moved in by inset on every side.
inline fRectangle insetCopy(fRectangle rectangle, double inset) {
    rectangle.insetBy(inset, inset);
    return rectangle;
}

// The grey level of a colour, (red + green + blue) / 3 truncated, from which the toggle
// looks derive their shades.
int greyLevel(const fColor& color);
// The opaque grey of value, truncated to a whole level.
fColor grey(double value);

// Redraws the square at the object's position as wide as the object is high: the box or circle
// of a toggle, without its caption.
void redrawLeadingSquare(fObject& object);
// The caption of a toggle (check box, radio button) with its base line at origin, in the
// object's font: the text colour when enabled, (120, 120, 120) when disabled. Nothing without
// a font.
void drawToggleCaption(fObject& object, const char* text, const fPoint& origin);

// The keyboard trigger's pushed look: pressed set, the whole frame drawn at once and the
// context synced so it reaches the screen, 100 ms asleep in the window thread (the window stays
// locked), pressed cleared. The caller draws the released look.
void showPushed(fObject& object, bool& pressed);
// The push button body's shading inside its cut-corner outline f: the dark and middle shades
// along the bottom and right, the highlights along the left and top, in the state's colours.
void drawButtonShading(fDrawingContext& context, const fRectangle& f, bool enabled);
// Four lines leaving the corner pixels of rectangle out, in the front colour: the bottom row,
// the right column, the top row, the left column.
void drawCutCornerOutline(fDrawingContext& context, const fRectangle& rectangle);
// The focus mark under a caption whose base line starts at origin: a line of width at
// origin.y + descent in the keyboard-navigation colour, one pixel below it in white.
void drawFocusUnderline(fDrawingContext& context, const fPoint& origin, double descent,
                        double width);

} // namespace fBeLook
