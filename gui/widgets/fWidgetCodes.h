// The event codes of the widget set and the fields they carry, each written once beside the
// core's (fEventCodes.h). On an object they are neither keyboard nor mouse codes, so they reach
// its messageReceived (or its own dispatchMessage) and are handled there.
#pragma once

#include "SupportDefs.h"

namespace fEvents {

// A button was triggered: a primary-button click or the release of Enter or Space. Raised
// without a message, so only the button's routes carry it on.
inline constexpr uint32 ButtonPressed = 'fBUT';
// Set the value of a display ('fVST'): a double or a string "fValue".
inline constexpr uint32 SetValue = 'fVST';

} // namespace fEvents

namespace fFields {

inline constexpr const char* Value = "fValue";

} // namespace fFields
