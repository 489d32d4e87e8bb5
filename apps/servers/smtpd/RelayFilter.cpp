// smtpd's relay rule.
#include "RelayFilter.h"

#include "sString.h"

namespace {

// An unset pattern holds before the value is looked at; a set one fails on null, so a peer without
// a confirmed name never satisfies a domain-name pattern, not even "*".
bool patternHolds(const std::optional<std::string>& pattern, const char* value) {
    return !pattern || (value != nullptr && sString::matchPattern(pattern->c_str(), value));
}

} // namespace

bool Settings::RelayFilter::isAllowed(const char* senderValue, const char* recipientValue,
                                      const char* ipAddressValue,
                                      const char* domainNameValue) const {
    return patternHolds(sender, senderValue) && patternHolds(recipient, recipientValue) &&
           patternHolds(ipAddress, ipAddressValue) && patternHolds(domainName, domainNameValue);
}
