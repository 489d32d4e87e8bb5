// The numbers of the client settings files, read strictly: what goes on the wire or counts
// pulses is never a wrapped or half-read value.
#pragma once

#include "SupportDefs.h"

class SettingsValues {
public:
    SettingsValues() = delete;

    // Decimal digits only, 1 to 65535; false (port untouched) otherwise.
    static bool readPort(const char* text, uint16* port);
    // Decimal digits only, within 32 bits; false (value untouched) otherwise.
    static bool readInterval(const char* text, uint32* value);
    // A target a live query can name as it stands: not empty, no blank or control character,
    // none the query language reads specially, and not the router's own inbox "Orvane" (any
    // case).
    static bool isUsableTarget(const char* name);
    // For an entry with a password in a file its group or others can read: prints "Settings
    // file \"%s\" can be read by group or others, its entries with a password are refused.\n"
    // on standard error unless *printed (once per read), and sets *printed.
    static void refusePasswordEntry(const char* path, bool* printed);
    // Whether text holds a control character (below 32, or 127).
    static bool hasControlCharacter(const char* text);
};
