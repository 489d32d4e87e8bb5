// The event codes of the toggle controls (check box and radio button), written once beside the
// widget set's (fWidgetCodes.h). A check box raises and takes the first three; a radio button
// raises the last two and takes the core's 'fACT' and 'fDAC'.
#pragma once

#include "SupportDefs.h"

namespace fEvents {

// The check box became checked; as a command: check it.
inline constexpr uint32 CheckBoxChecked = 'fCBC';
// The check box became unchecked; as a command: uncheck it.
inline constexpr uint32 CheckBoxUnchecked = 'fCBU';
// As a command only: toggle the check box.
inline constexpr uint32 CheckBoxToggle = 'fCBT';
// A radio button asks to be activated; its default route turns it into 'fACT' for its set.
inline constexpr uint32 RadioButtonActivated = 'fRBA';
// A radio button became inactive.
inline constexpr uint32 RadioButtonDeactivated = 'fRBD';

} // namespace fEvents
