// One host access rule: allow or deny peers whose dotted address or host name matches a
// "*" pattern, or whose IPv4 number lies inside a numeric mask.
#pragma once

#include <memory>

#include "SupportDefs.h"

class sSocketAccess {
public:
    enum AccessType { Deny = 1, Allow = 2 };

    // A rule of neither type, without a mask.
    sSocketAccess();
    // numeric: mask is a dotted quad (mask number 0 when it does not parse) and no text is
    // kept; otherwise mask is a "*" pattern, copied.
    sSocketAccess(AccessType type, const char* mask, bool numeric);
    ~sSocketAccess();

    sSocketAccess(const sSocketAccess&) = delete;
    sSocketAccess& operator=(const sSocketAccess&) = delete;

    // The pattern against the host name (lookup) or the dotted text of ipNumber. Without a
    // text to compare (no pattern, or a failed reverse lookup) a rule matches unless it is an
    // allow rule, so a failure never lets a peer in.
    bool matchesHostMask(uint32 ipNumber, bool lookup) const;
    // True when this rule lets the peer in: an allow rule on a match, a deny rule on no match,
    // a rule of neither type never. A pattern rule asked to look up matches when the pattern
    // matches the host name (as matchesHostMask with lookup) or the dotted text.
    bool connectionAllowed(uint32 ipNumber, bool lookup) const;
    // match ? type is Allow : type is Deny.
    bool checkAccess(bool match) const;

private:
    friend class sSocketSupport;

    // The peer's dotted text and host name, each made at most once, and only when a rule asks
    // for it: a list of rules then waits for a slow resolver once, not once per rule.
    class PeerTexts {
    public:
        explicit PeerTexts(uint32 ipNumber);

        uint32 number() const { return ipNumber; }
        const char* dotted();
        // NULL when the reverse lookup fails.
        const char* name();

    private:
        const uint32 ipNumber;
        std::unique_ptr<char[]> dottedText;
        std::unique_ptr<char[]> hostName;
        bool lookedUp = false;
    };

    bool matchesHostMask(PeerTexts& peer, bool lookup) const;
    bool connectionAllowed(PeerTexts& peer, bool lookup) const;

    AccessType type;
    char* hostMask;
    bool numeric;
    uint32 maskNumber;
};
