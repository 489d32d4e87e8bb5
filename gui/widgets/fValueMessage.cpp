// The value of a set-value message.
#include "fValueMessage.h"

#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

#include "BMessage.h"
#include "fWidgetCodes.h"

namespace fValueMessage {

namespace {

// Room for every long in decimal, with its sign and the NUL.
constexpr size_t kValueTextSize = 30;

locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return locale;
}

} // namespace

std::string valueText(long value) {
    char text[kValueTextSize];
    snprintf(text, sizeof text, "%ld", value);
    return text;
}

long truncatedInto(double number, long lowest, long highest) {
    assert(std::isfinite(number));
    // Both ends are exact doubles for 32- and 64-bit ranges (2^63 for the highest long), so
    // every number strictly inside truncates to a value in range.
    if (number <= static_cast<double>(lowest))
        return lowest;
    if (number >= static_cast<double>(highest))
        return highest;
    return static_cast<long>(number);
}

std::optional<long> integerValue(const BMessage* message, long lowest, long highest) {
    double number = 0;
    if (message == nullptr || message->FindDouble(fFields::Value, &number) != B_OK ||
        !std::isfinite(number))
        return std::nullopt;
    return truncatedInto(number, lowest, highest);
}

const char* textValue(const BMessage* message) {
    const char* text = nullptr;
    if (message == nullptr || message->FindString(fFields::Value, &text) != B_OK)
        return nullptr;
    return text;
}

std::optional<double> numberFromText(const char* text) {
    if (text == nullptr)
        return std::nullopt;
    char* end = nullptr;
    double number = strtod_l(text, &end, cLocale());
    if (*end != '\0' || !std::isfinite(number))
        return std::nullopt;
    return number;
}

} // namespace fValueMessage
