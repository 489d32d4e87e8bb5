// Host names of smtpd's peers, through the system's resolver; tests put their own in its place.
#pragma once

#include <optional>
#include <string>

#include "SupportDefs.h"

class Resolver {
public:
    virtual ~Resolver();

    // The host name registered for the IPv4 number (host byte order), or nullopt.
    virtual std::optional<std::string> reverseName(uint32 ipNumber);
    // Whether looking name up gives ipNumber among its IPv4 addresses.
    virtual bool forwardIncludes(const std::string& name, uint32 ipNumber);

    // The reverse name, but only when its forward lookup leads back to the number: a name a
    // peer's own reverse zone claims proves nothing until then.
    std::optional<std::string> confirmedName(uint32 ipNumber);
};
