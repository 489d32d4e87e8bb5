// Strict reading of ports, intervals and targets.
#include "SettingsValues.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// Turns setting texts into numbers and checks names, rejecting a doubtful text as a whole instead
// of using part of it. Both number readers go through readDecimal, which applies the caller's
// upper limit and writes the result only on success; readPort adds its own ban on zero. The name
// check builds on the control character test, and the password notice keeps its once-only state in
// a flag owned by the caller.
constexpr uint64 kLargestPort = 65535;
constexpr uint64 kLargestInterval = 4294967295ULL;
const char* const kQuerySpecial = "*?[]()\"\\&|=<>!";
constexpr unsigned char kDelete = 0x7f;

// Decimal digits only, not above largest.
bool readDecimal(const char* text, uint64 largest, uint64* value) {
    if (text == NULL || *text == '\0')
        return false;
    uint64 result = 0;
    for (const char* digit = text; *digit != '\0'; digit++) {
        if (*digit < '0' || *digit > '9')
            return false;
        result = result * 10 + static_cast<uint64>(*digit - '0');
        // Checking after each digit also rules out overflow: result is at most 4294967295 before
        // the next step, and ten times that plus 9 fits easily in 64 bits. For a port, "65536"
        // passes as 6553 and fails on its last digit. Leading zeros are accepted, so "0025" gives
        // 25.
        if (result > largest)
            return false;
    }
    *value = result;
    return true;
}

} // namespace

bool SettingsValues::readPort(const char* text, uint16* port) {
    uint64 value = 0;
    if (!readDecimal(text, kLargestPort, &value) || value == 0)
        return false;
    *port = static_cast<uint16>(value);
    return true;
}

bool SettingsValues::readInterval(const char* text, uint32* interval) {
    uint64 value = 0;
    // Unlike a port, an interval may be 0.
    if (!readDecimal(text, kLargestInterval, &value))
        return false;
    *interval = static_cast<uint32>(value);
    return true;
}

bool SettingsValues::hasControlCharacter(const char* text) {
    // Read as unsigned, so bytes from 128 up, as in UTF-8 names, do not look negative and pass.
    // The text must not be NULL.
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c != 0; c++) {
        if (*c < ' ' || *c == kDelete)
            return true;
    }
    return false;
}

bool SettingsValues::isUsableTarget(const char* name) {
    // The NULL test has to stay first, since every later test reads the string.
    return name != NULL && name[0] != '\0' && !hasControlCharacter(name) &&
           strchr(name, ' ') == NULL && strpbrk(name, kQuerySpecial) == NULL &&
           strcasecmp(name, "Orvane") != 0;
}

void SettingsValues::refusePasswordEntry(const char* path, bool* printed) {
    if (!*printed)
        fprintf(stderr,
                "Settings file \"%s\" can be read by group or others, its entries with a "
                "password are refused.\n",
                path);
    *printed = true;
}
