// Host names and IPv4 numbers (dotted text, resolver lookups, the local host), descriptor
// sets of sockets, and an ordered host access list supplied by a subclass.
#pragma once

#include <sys/select.h>

#include "SupportDefs.h"

class BList;
class sSocketAccess;

// IP numbers are in host byte order. Every returned text is a new array the caller frees
// with delete[].
class sSocketSupport {
public:
    sSocketSupport() = default;
    virtual ~sSocketSupport();

    // "%u.%u.%u.%u", most significant byte first, in a 16-byte array.
    static char* translateToIPAddress(uint32 ipNumber);
    // A dotted quad of four decimal parts 0..255; false (number untouched) otherwise.
    static bool translateToIPNumber(const char* text, uint32* ipNumber);
    // The first IPv4 address of host.
    static bool lookupIPNumber(const char* host, uint32* ipNumber);
    // The host name registered for ipNumber, or NULL.
    static char* lookupDomainName(uint32 ipNumber);
    // lookupDomainName, or the dotted text when there is no name.
    static char* lookupAddress(uint32 ipNumber);
    // This host's canonical name, or its plain host name when the lookup fails; never NULL.
    static char* getLocalDomainName();
    static bool getLocalIPNumber(uint32* ipNumber);
    // The dotted text of getLocalIPNumber, or NULL.
    static char* getLocalIPAddress();
    // getLocalDomainName, or getLocalIPAddress when that is NULL.
    static char* getLocalAddress();
    // Clears set and adds the descriptor of every connected or listening sSocket in list;
    // returns the highest descriptor + 1, 0 when none. Descriptors an fd_set cannot hold
    // (FD_SETSIZE and above) are left out.
    static uint16 fillFDSet(fd_set* set, BList* list);

    // The rules getSocketAccess(0), (1), ... in order until NULL: an allow rule that allows
    // lets the peer in, any other rule that does not allow shuts it out, so the last rule
    // that speaks decides; a peer no rule speaks about is allowed.
    bool isConnectionAllowed(uint32 ipNumber, bool lookup) const;
    // The rule at index, or NULL after the last one; this class has none. Owned by the
    // subclass.
    virtual sSocketAccess* getSocketAccess(uint32 index) const;
};
