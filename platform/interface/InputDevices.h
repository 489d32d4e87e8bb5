// The headless pointer and keyboard: the pointer state views read with GetMouse, the drag
// that ends when its button is released, and the key messages a keyboard sends a window.
// Tests drive them directly; a display presenter feeds them what its input devices report.
#pragma once

#include "BPoint.h"
#include "SupportDefs.h"

class BBitmap;
class BMessage;
class BWindow;

namespace input_devices {

// Where the pointer is (screen coordinates) and which buttons are held; (0, 0) and none at
// first. Releasing every button while a drag is under way drops its message on the window
// under the pointer (see startDrag).
void setPointer(BPoint where, uint32 buttons);
void getPointer(BPoint* where, uint32* buttons);
// getPointer for a sampler that polls (GetMouse with checkMessageQueue set): a button pressed
// since the previous sample is reported held even when it was released meanwhile, so a click
// between two polls still shows as a press and, at the next poll, its release. Buttons
// pressed together between two polls come in one sample.
void samplePointer(BPoint* where, uint32* buttons);

// Starts a drag of a copy of the message, held at offset inside the dragged image. A drag
// needs a button held; without one nothing is dragged. The bitmap (may be NULL) is taken
// over and deleted. A new drag replaces one under way. When the buttons are released, the
// topmost shown window whose frame holds the pointer gets the message as a dropped one
// (WasDropped, DropPoint in screen coordinates); over no window it is dropped nowhere.
void startDrag(const BMessage* message, BBitmap* bitmap, BPoint offset);
bool dragInProgress();

// A B_KEY_DOWN or B_KEY_UP message: "bytes" one character (UTF-8; the key codes of
// InterfaceDefs.h for keys that type none), "raw_char" its first byte, "key" the key's
// number, "modifiers" the modifier bits and "when" the time. Callers give the key's plain
// character also with B_COMMAND_KEY held ("c", never a control byte), as the keyboard does.
void makeKeyMessage(BMessage* message, uint32 what, const char* character, uint32 modifiers = 0,
                    int32 key = 0);
// Posts the key down and its release to the window.
status_t pressKey(BWindow* window, const char* character, uint32 modifiers = 0, int32 key = 0);
// pressKey for each UTF-8 character of the text in turn; a byte that starts no valid
// character goes alone.
status_t typeText(BWindow* window, const char* text, uint32 modifiers = 0);

// Back to no drag, the pointer at (0, 0), no buttons held and none pressed since a sample.
void reset();

} // namespace input_devices
