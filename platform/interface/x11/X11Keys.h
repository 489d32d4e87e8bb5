// What a key of the display types in the platform's key messages: the character of a keysym as
// UTF-8, the platform's codes for keys that type none, and the modifier bits.
#pragma once

#include <string>

#include "SupportDefs.h"

namespace x11_keys {

// The keysym's character: Latin-1 keysyms are their code point, keysyms from 0x01000000 carry
// theirs, the editing and cursor keys (also those of the keypad) give the platform's codes
// (InterfaceDefs.h), keypad digits and operators their ASCII character. False for keys that
// type nothing (modifiers, function keys, dead keys).
bool keyCharacter(unsigned long keysym, std::string* utf8);

// Shift gives B_SHIFT_KEY, Control B_COMMAND_KEY; other modifiers are not reported.
uint32 keyModifiers(unsigned int state);

// Pointer buttons held in an event's state, after a press or release of button (0 for
// neither): X button 1 is the primary, 3 the secondary, 2 the tertiary one.
uint32 pointerButtons(unsigned int state, unsigned int button, bool pressed);

} // namespace x11_keys
