// One untyped argument of a script method: an owned text or a borrowed object, converted on
// demand to the type the method needs, with the outcome of the last conversion.
#pragma once

#include "SupportDefs.h"

class fClassInfo;

class fArgument {
public:
    enum Kind : int32 { NoKind = 0, StringKind = 1, ObjectKind = 2 };

    // None kind, invalid.
    fArgument();
    // String kind holding a copy of text. A null text gives a string argument whose every
    // conversion is invalid.
    explicit fArgument(const char* text);
    // Object kind; the object (null allowed) is not owned.
    explicit fArgument(fClassInfo* object);
    ~fArgument();

    fArgument(const fArgument&) = delete;
    fArgument& operator=(const fArgument&) = delete;

    // Frees the text of a string argument (never the object) and resets to none, invalid.
    void clearArgument();
    // clearArgument, then as the matching constructor.
    fArgument& operator=(const char* text);
    fArgument& operator=(fClassInfo* object);

    Kind getKind() const { return kind; }
    // The outcome of the last conversion; false after construction and assignment.
    bool isValid() const { return valid; }

    // Conversions; each first marks the argument invalid and never crosses kinds (a text never
    // yields an object, an object never a text or a number).
    // "true" and "false" in any case; anything else is false, invalid.
    operator bool();
    // 'abcd' packs four characters, the first in the most significant byte; it is valid only
    // when a single quote follows the fourth, and the packed value is returned either way.
    // Otherwise a decimal number: any non-zero value is valid whatever follows it; zero is
    // valid when it is the whole text (so the empty text is 0), and zero followed by a lower-case
    // "x" is read again in base 16. Numbers are read in the C locale.
    operator long();
    operator unsigned long();
    // Valid when non-zero or when the whole text was read; C locale.
    operator double();
    operator float();
    // The argument's own text, living as long as the argument.
    operator const char*();
    operator fClassInfo*();

private:
    template <class Number> Number convertInteger();

    char* text;         // owned; string kind only
    fClassInfo* object; // not owned; object kind only
    Kind kind;
    bool valid;
};
