// What the two button bases (fButton and fCycleButton, which share no base of their own) do
// alike with their tracking and pressed flags: the press of the primary mouse button, the
// pointer leaving and returning while it is held, and the key-down of Enter or Space. Each step
// redraws the control's whole frame when a flag changes, as the bases' headers say.
#pragma once

class fObject;
class fPoint;

namespace fPressTracking {

inline constexpr long kPrimaryButton = 1;

// An enabled control pressed with button 1: both flags set, redrawn, true. Otherwise false.
bool mouseDown(fObject& control, bool& tracking, bool& pressed, long button);
// While tracking, pressed becomes inside and the control is redrawn.
void pointerCrossed(fObject& control, bool tracking, bool& pressed, bool inside);
// Whether bytes of length are one Enter or Space.
bool isTriggerKey(const char* bytes, long length);
// A disabled control takes every key; an enabled one Enter and Space, shown pressed (redrawn
// only when it was not yet).
bool keyDown(fObject& control, bool& pressed, const char* bytes, long length);

} // namespace fPressTracking
