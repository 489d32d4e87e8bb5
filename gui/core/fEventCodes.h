// The event codes of the GUI core, each written once: four characters in an unsigned 32-bit
// value, the first character in the most significant byte ('fMBD' is 0x664d4244). Widgets
// define their own codes beside their classes.
#pragma once

#include "SupportDefs.h"

namespace fEvents {

// Families are told apart by masks, not by characters: a code holding every bit of "fK" in
// its first two bytes is a keyboard code (so a code beginning "fO" or "fk" is one too);
// otherwise one holding every bit of "fM" is a mouse code.
inline constexpr uint32 KeyboardFamily = 0x664b0000;
inline constexpr uint32 MouseFamily = 0x664d0000;

inline bool isKeyboardCode(uint32 code) {
    return (code & KeyboardFamily) == KeyboardFamily;
}
inline bool isMouseCode(uint32 code) {
    return !isKeyboardCode(code) && (code & MouseFamily) == MouseFamily;
}

// Keyboard.
inline constexpr uint32 KeyDown = 'fKDN';
inline constexpr uint32 KeyUp = 'fKUP';
inline constexpr uint32 KeyboardFocusGained = 'fKGF';
inline constexpr uint32 KeyboardFocusLost = 'fKLF';

// Mouse, and the values of "fTransit" that go with MouseMoved.
inline constexpr uint32 MouseButtonDown = 'fMBD';
inline constexpr uint32 MouseButtonUp = 'fMBU';
inline constexpr uint32 MouseMoved = 'fMMV';
inline constexpr uint32 MouseEntered = 'fMEN';
inline constexpr uint32 MouseWithin = 'fMIN';
inline constexpr uint32 MouseExited = 'fMEX';

// Objects.
inline constexpr uint32 MessageDropped = 'fDRP';
inline constexpr uint32 Disable = 'fDSB';
inline constexpr uint32 Enable = 'fENB';
inline constexpr uint32 FocusNext = 'fTFN';
inline constexpr uint32 FocusPrevious = 'fTFP';
inline constexpr uint32 Copy = 'fCPY';
inline constexpr uint32 Paste = 'fPST';
inline constexpr uint32 Cut = 'fCUT';
inline constexpr uint32 Activate = 'fACT';
inline constexpr uint32 Deactivate = 'fDAC';

// Windows.
inline constexpr uint32 RequestFocus = 'fRGF';
inline constexpr uint32 ReleaseFocus = 'fRLF';
inline constexpr uint32 CloseMenu = 'fCME';
inline constexpr uint32 HideWindow = 'fHWN';
inline constexpr uint32 ShowWindow = 'fSWN';
inline constexpr uint32 WindowClosed = 'fWCL';

// Message codes (the `what` of a BMessage).
inline constexpr uint32 RouteMessage = 'Vorn';
inline constexpr uint32 MouseSample = 'fTHR';
inline constexpr uint32 RegisterWithTracker = 'fMAA';
inline constexpr uint32 UnregisterFromTracker = 'fMRA';
// Private: an alarm's thread telling the window (or the application) that a message is due.
inline constexpr uint32 AlarmTick = 'fATK';

// No code: a route's default event and action.
inline constexpr uint32 None = 'fNOP';

} // namespace fEvents

// Field names of route messages and of the events the window delivers.
namespace fFields {

inline constexpr const char* Event = "fEvent";
inline constexpr const char* Action = "fAction";
inline constexpr const char* TimeStamp = "fTimeStamp";
inline constexpr const char* TargetName = "fTargetName";
inline constexpr const char* TargetPointer = "fTargetPointer";
inline constexpr const char* TargetSignature = "fTargetSignature";
inline constexpr const char* SourceName = "fSourceName";
inline constexpr const char* SourcePointer = "fSourcePointer";
inline constexpr const char* Location = "fLocation";
inline constexpr const char* MouseButton = "fMouseButton";
inline constexpr const char* Clicks = "fClicks";
inline constexpr const char* Transit = "fTransit";
inline constexpr const char* Workspace = "fWorkspace";
inline constexpr const char* Bytes = "bytes";
inline constexpr const char* Modifiers = "modifiers";

} // namespace fFields
