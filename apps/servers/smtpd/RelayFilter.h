// One relay rule of smtpd: patterns for the sender, the recipient, the peer's address and the
// peer's confirmed host name.
#pragma once

#include <optional>
#include <string>

#include "Settings.h"

class Settings::RelayFilter {
public:
    RelayFilter() = default;

    // True when every pattern that is set matches its value: the value must be given and
    // match with sString::matchPattern ("*" any run of characters, letters ignoring case). A
    // pattern that is not set matches anything, a missing value included.
    bool isAllowed(const char* sender, const char* recipient, const char* ipAddress,
                   const char* domainName) const;

    void setSender(const char* pattern) { sender = pattern; }
    void setRecipient(const char* pattern) { recipient = pattern; }
    void setIPAddress(const char* pattern) { ipAddress = pattern; }
    void setDomainName(const char* pattern) { domainName = pattern; }

private:
    std::optional<std::string> sender;
    std::optional<std::string> recipient;
    std::optional<std::string> ipAddress;
    std::optional<std::string> domainName;
};
