// The button bases' common press handling.
#include "fPressTracking.h"

#include "InterfaceDefs.h"
#include "fObject.h"

namespace fPressTracking {

namespace {

// Changes the tracking and pressed flags that the caller owns, then redraws the control's whole
// frame. mouseDown starts the tracking that pointerCrossed depends on; nothing here ends it, so
// the release is left to the control.
void redrawWhole(fObject& control) {
    control.redraw(control.getObjectFrame());
}

} // namespace

bool mouseDown(fObject& control, bool& tracking, bool& pressed, long button) {
    if (!control.getEnabled() || button != kPrimaryButton)
        return false;
    tracking = pressed = true;
    redrawWhole(control);
    return true;
}

void pointerCrossed(fObject& control, bool tracking, bool& pressed, bool inside) {
    if (!tracking)
        return;
    pressed = inside;
    redrawWhole(control);
}

bool isTriggerKey(const char* bytes, long length) {
    return length == 1 && (bytes[0] == B_ENTER || bytes[0] == B_SPACE);
}

bool keyDown(fObject& control, bool& pressed, const char* bytes, long length) {
    if (!control.getEnabled())
        return true;
    if (!isTriggerKey(bytes, length))
        return false;
    // Repeated key-downs of a held key find pressed set and cause no further redraw.
    if (!pressed) {
        pressed = true;
        redrawWhole(control);
    }
    return true;
}

} // namespace fPressTracking
