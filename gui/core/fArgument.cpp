// One untyped script argument and its conversions.
#include "fArgument.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <strings.h>

namespace {

// Holds one script argument as a tagged value and converts it on request. Constructors and
// assignments store a private copy of a text or a borrowed object and set the kind; a conversion
// then reads them and records in one shared flag whether its result counts. Since a failed
// conversion can return an ordinary zero, false or null, callers read isValid after it and before
// the next conversion, which overwrites the flag.
constexpr int kDecimal = 10;
constexpr int kHexadecimal = 16;
constexpr int kCodeLength = 4;
constexpr int kBitsPerCharacter = 8;

// Numbers in description files are written the same under every locale.
locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return locale;
}

// The unnamed last parameter only selects the overload, so convertInteger serves both integer
// types with one body.
long parseNumber(const char* text, char** end, int base, long*) {
    return strtol_l(text, end, base, cLocale());
}

unsigned long parseNumber(const char* text, char** end, int base, unsigned long*) {
    return strtoul_l(text, end, base, cLocale());
}

char* copyOf(const char* text) {
    if (text == nullptr)
        return nullptr;
    size_t length = strlen(text) + 1;
    char* copy = new char[length];
    memcpy(copy, text, length);
    return copy;
}

} // namespace

fArgument::fArgument() : text(nullptr), object(nullptr), kind(NoKind), valid(false) {}

fArgument::fArgument(const char* newText)
    : text(copyOf(newText)), object(nullptr), kind(StringKind), valid(false) {}

fArgument::fArgument(fClassInfo* newObject)
    : text(nullptr), object(newObject), kind(ObjectKind), valid(false) {}

fArgument::~fArgument() {
    clearArgument();
}

void fArgument::clearArgument() {
    delete[] text;
    text = nullptr;
    object = nullptr;
    kind = NoKind;
    valid = false;
}

fArgument& fArgument::operator=(const char* newText) {
    // Copied before the old text goes, so assigning the argument's own text is safe.
    char* copy = copyOf(newText);
    clearArgument();
    text = copy;
    kind = StringKind;
    return *this;
}

fArgument& fArgument::operator=(fClassInfo* newObject) {
    clearArgument();
    object = newObject;
    kind = ObjectKind;
    return *this;
}

fArgument::operator bool() {
    valid = false;
    if (kind != StringKind || text == nullptr)
        return false;
    if (strcasecmp(text, "true") == 0) {
        valid = true;
        return true;
    }
    valid = strcasecmp(text, "false") == 0;
    return false;
}

template <class Number> Number fArgument::convertInteger() {
    valid = false;
    if (kind != StringKind || text == nullptr)
        return 0;

    if (text[0] == '\'') {
        Number packed = 0;
        int count = 0;
        // Stopping at the terminator keeps a short text in bounds. 'fACT' gives 0x66414354; 'ab'
        // takes its closing quote as the third character, ends with count 3 and is invalid.
        while (count < kCodeLength && text[1 + count] != '\0') {
            packed = (packed << kBitsPerCharacter) | static_cast<unsigned char>(text[1 + count]);
            count++;
        }
        valid = count == kCodeLength && text[1 + count] == '\'';
        return packed;
    }

    char* end = nullptr;
    Number value = parseNumber(text, &end, kDecimal, static_cast<Number*>(nullptr));
    // The text 12px gives 12 and is valid; 0px stops at the p with zero and fails below.
    if (value != 0 || *end == '\0') {
        valid = true;
        return value;
    }
    if (*end != 'x')
        return 0;
    // The whole text is read again, as base 16 accepts the 0x prefix itself: 0x1F gives 31, while
    // a bare 0x stops at the x with zero and is invalid.
    value = parseNumber(text, &end, kHexadecimal, static_cast<Number*>(nullptr));
    if (value == 0 && *end != '\0')
        return 0;
    valid = true;
    return value;
}

fArgument::operator long() {
    return convertInteger<long>();
}

fArgument::operator unsigned long() {
    return convertInteger<unsigned long>();
}

fArgument::operator double() {
    valid = false;
    if (kind != StringKind || text == nullptr)
        return 0;
    char* end = nullptr;
    double value = strtod_l(text, &end, cLocale());
    if (value == 0 && *end != '\0')
        return 0;
    valid = true;
    return value;
}

fArgument::operator float() {
    return static_cast<float>(operator double());
}

fArgument::operator const char*() {
    valid = kind == StringKind && text != nullptr;
    return valid ? text : nullptr;
}

fArgument::operator fClassInfo*() {
    // A null object is valid here, so a null result alone does not mean failure.
    valid = kind == ObjectKind;
    return valid ? object : nullptr;
}
