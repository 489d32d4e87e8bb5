// Reading the value a set-value message ('fVST') carries in its "fValue" field, so that no
// number from outside reaches an undefined conversion.
#pragma once

#include <optional>
#include <string>

class BMessage;

namespace fValueMessage {

// The double "fValue" truncated toward zero, a value beyond [lowest, highest] clamped to the
// nearer end first; none without a message, without a double "fValue", or for NaN and the
// infinities.
std::optional<long> integerValue(const BMessage* message, long lowest, long highest);
// The string "fValue" (owned by the message), or null.
const char* textValue(const BMessage* message);
// text read whole as a decimal number in the C locale, whatever the process's locale says;
// none for a null text, one not read to its end, or NaN and the infinities.
std::optional<double> numberFromText(const char* text);
// The value as "%ld" writes it.
std::string valueText(long value);
// A finite number truncated toward zero and clamped to [lowest, highest] as above.
long truncatedInto(double number, long lowest, long highest);

} // namespace fValueMessage
