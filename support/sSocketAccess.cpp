// One host access rule: allow or deny by "*" pattern or numeric IPv4 mask.
#include "sSocketAccess.h"

#include "sSocketSupport.h"
#include "sString.h"

sSocketAccess::sSocketAccess()
    : type(static_cast<AccessType>(0)), hostMask(nullptr), numeric(false), maskNumber(0) {}

sSocketAccess::sSocketAccess(AccessType type, const char* mask, bool numeric)
    : type(type), hostMask(nullptr), numeric(numeric), maskNumber(0) {
    if (numeric) {
        if (!sSocketSupport::translateToIPNumber(mask, &maskNumber))
            maskNumber = 0;
    } else {
        hostMask = sString::duplicateString(mask);
    }
}

sSocketAccess::~sSocketAccess() {
    delete[] hostMask;
}

bool sSocketAccess::matchesHostMask(uint32 ipNumber, bool lookup) const {
    if (hostMask == nullptr)
        return type != Allow;
    char* text = lookup ? sSocketSupport::lookupDomainName(ipNumber)
                        : sSocketSupport::translateToIPAddress(ipNumber);
    if (text == nullptr)
        return type != Allow;
    bool match = sString::matchPattern(hostMask, text);
    delete[] text;
    return match;
}

bool sSocketAccess::connectionAllowed(uint32 ipNumber, bool lookup) const {
    bool match;
    if (numeric) {
        match = (ipNumber & ~maskNumber) == 0;
    } else {
        match = matchesHostMask(ipNumber, false);
        if (lookup && !match)
            match = matchesHostMask(ipNumber, true);
    }
    if (type == Allow)
        return match;
    if (type == Deny)
        return !match;
    return false;
}

bool sSocketAccess::checkAccess(bool match) const {
    return match ? type == Allow : type == Deny;
}
