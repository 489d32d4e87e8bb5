// One host access rule: allow or deny by "*" pattern or numeric IPv4 mask.
#include "sSocketAccess.h"

#include "sSocketSupport.h"
#include "sString.h"

sSocketAccess::sSocketAccess()
    : type(static_cast<AccessType>(0)), hostMask(nullptr), numeric(false), maskNumber(0) {}

sSocketAccess::sSocketAccess(AccessType type, const char* mask, bool numeric)
    : type(type), hostMask(nullptr), numeric(numeric), maskNumber(0) {
    // A numeric rule keeps no pattern text, so matchesHostMask on it takes the branch for a
    // missing pattern.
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

sSocketAccess::PeerTexts::PeerTexts(uint32 ipNumber) : ipNumber(ipNumber) {}

const char* sSocketAccess::PeerTexts::dotted() {
    if (dottedText == nullptr)
        dottedText.reset(sSocketSupport::translateToIPAddress(ipNumber));
    return dottedText.get();
}

const char* sSocketAccess::PeerTexts::name() {
    // A separate flag is needed because a failed lookup also leaves hostName null; testing the
    // pointer would ask the resolver again for each rule.
    if (!lookedUp) {
        hostName.reset(sSocketSupport::lookupDomainName(ipNumber));
        lookedUp = true;
    }
    return hostName.get();
}

bool sSocketAccess::matchesHostMask(uint32 ipNumber, bool lookup) const {
    PeerTexts peer(ipNumber);
    return matchesHostMask(peer, lookup);
}

bool sSocketAccess::matchesHostMask(PeerTexts& peer, bool lookup) const {
    if (hostMask == nullptr)
        return type != Allow;
    const char* text = lookup ? peer.name() : peer.dotted();
    if (text == nullptr)
        return type != Allow;
    return sString::matchPattern(hostMask, text);
}

bool sSocketAccess::connectionAllowed(uint32 ipNumber, bool lookup) const {
    PeerTexts peer(ipNumber);
    return connectionAllowed(peer, lookup);
}

bool sSocketAccess::connectionAllowed(PeerTexts& peer, bool lookup) const {
    bool match;
    if (numeric) {
        match = (peer.number() & ~maskNumber) == 0;
    } else {
        // The dotted text is tried first, so the resolver is asked only when that did not match.
        match = matchesHostMask(peer, false);
        if (lookup && !match)
            match = matchesHostMask(peer, true);
    }
    if (type == Allow)
        return match;
    // For a deny rule true means only that it does not object to the peer.
    if (type == Deny)
        return !match;
    return false;
}

bool sSocketAccess::checkAccess(bool match) const {
    return match ? type == Allow : type == Deny;
}
