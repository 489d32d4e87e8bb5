// The "Target" lines of "smtp_settings".
#include "SMTPSettings.h"

#include <cstring>
#include <memory>
#include <strings.h>

#include "SMTPClient.h"
#include "sString.h"

namespace {

constexpr const char* kQuerySpecial = "*?[]()\"\\&|=<>!";

// Bytes are compared as unsigned, so those from 0x80 up pass; as signed chars they would be
// negative and count as controls.
bool hasBlankOrControl(const char* text) {
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c != 0; c++) {
        if (*c <= ' ' || *c == 0x7f)
            return true;
    }
    return false;
}

// The first two tests reject an empty name and one with blanks; strpbrk then looks for the
// remaining characters of the query language.
bool isUsableTarget(const char* name) {
    return name[0] != '\0' && !hasBlankOrControl(name) && strpbrk(name, kQuerySpecial) == nullptr &&
           strcasecmp(name, "Orvane") != 0;
}

// Decimal digits only, at most max.
bool parseDecimal(const char* text, uint64 max, uint64* value) {
    if (text[0] == '\0')
        return false;
    uint64 number = 0;
    for (const char* c = text; *c != '\0'; c++) {
        if (*c < '0' || *c > '9')
            return false;
        // This cannot overflow: number is at most max before the step, and the callers pass no
        // more than UINT32_MAX. With max 65535, "65536" goes from 6553 to 65536 and is refused,
        // while "0025" gives 25.
        number = number * 10 + static_cast<uint64>(*c - '0');
        if (number > max)
            return false;
    }
    *value = number;
    return true;
}

// Deleting a null field is harmless, so the first value and a repeated key take the same path.
void replace(char** field, const char* value) {
    delete[] * field;
    *field = sString::duplicateString(value);
}

} // namespace

Settings* SMTPSettings::make() {
    return new SMTPSettings();
}

// True covers both a line taken and a line ignored; false means a rejected "Target" line. The
// tokens end with a null pointer.
bool SMTPSettings::decodeProgramLine(const char** tokens) {
    if (tokens[0] == nullptr || strcasecmp(tokens[0], "Target") != 0 || tokens[1] == nullptr ||
        tokens[2] == nullptr)
        return true;
    if (!isUsableTarget(tokens[1]))
        return false;
    // Until addConfiguration takes it, the unique_ptr owns the record, so each early return below
    // frees it with the strings already set.
    auto configuration = std::make_unique<SMTPClient::Configuration>();
    configuration->target = sString::duplicateString(tokens[1]);
    // Stepping by two cannot jump over the closing null, because a key whose value is null returns
    // before the step.
    for (const char** pair = tokens + 2; pair[0] != nullptr; pair += 2) {
        const char* key = pair[0];
        const char* value = pair[1];
        if (value == nullptr)
            return false;
        uint64 number = 0;
        if (strcasecmp(key, "Address") == 0 || strcasecmp(key, "DomainName") == 0) {
            if (value[0] == '\0' || hasBlankOrControl(value))
                return false;
            replace(strcasecmp(key, "Address") == 0 ? &configuration->address
                                                    : &configuration->domainName,
                    value);
        } else if (strcasecmp(key, "Port") == 0) {
            // Port 0 passes parseDecimal and needs its own test; the intervals below accept 0.
            if (!parseDecimal(value, 65535, &number) || number == 0)
                return false;
            configuration->port = static_cast<uint16>(number);
        } else if (strcasecmp(key, "RescanIntervall") == 0 ||
                   strcasecmp(key, "ExchangeIntervall") == 0) {
            if (!parseDecimal(value, UINT32_MAX, &number))
                return false;
            (strcasecmp(key, "RescanIntervall") == 0 ? configuration->rescanInterval
                                                     : configuration->exchangeInterval) =
                static_cast<uint32>(number);
        } else {
            return false;
        }
    }
    // Address has no default, so it is checked once all pairs are read and may stand anywhere
    // among them.
    if (configuration->address == nullptr)
        return false;
    addConfiguration(std::move(configuration));
    return true;
}
