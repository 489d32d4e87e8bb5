// Host names and IPv4 numbers, descriptor sets of sockets, and the host access list.
#include "sSocketSupport.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "BList.h"
#include "sSocket.h"
#include "sSocketAccess.h"
#include "sString.h"

namespace {

// gethostname's buffer; the last byte is always forced to NUL.
constexpr size_t hostNameSize = 160;
// "255.255.255.255" and its NUL.
constexpr size_t dottedTextSize = 16;
constexpr int addressParts = 4;
constexpr int mostPartDigits = 3;
constexpr uint32 largestPart = 255;
constexpr int bitsPerPart = 8;

// name must have room for hostNameSize bytes. A failed call yields an empty string, and the last
// byte is forced to NUL because a truncated name may come back without one.
void localHostName(char* name) {
    if (gethostname(name, hostNameSize) != 0)
        name[0] = '\0';
    name[hostNameSize - 1] = '\0';
}

} // namespace

sSocketSupport::~sSocketSupport() = default;

char* sSocketSupport::translateToIPAddress(uint32 ipNumber) {
    char* text = new char[dottedTextSize];
    snprintf(text, dottedTextSize, "%u.%u.%u.%u", (ipNumber >> (3 * bitsPerPart)) & largestPart,
             (ipNumber >> (2 * bitsPerPart)) & largestPart, (ipNumber >> bitsPerPart) & largestPart,
             ipNumber & largestPart);
    return text;
}

// Strict: four parts of 1 to 3 decimal digits, each at most 255, and nothing else. A looser
// reading would turn texts such as "1.2.3." or "1..2.3" into numbers nobody meant.
bool sSocketSupport::translateToIPNumber(const char* text, uint32* ipNumber) {
    if (text == nullptr)
        return false;
    uint32 number = 0;
    const char* next = text;
    for (int part = 0; part < addressParts; part++) {
        if (part > 0) {
            if (*next != '.')
                return false;
            next++;
        }
        uint32 value = 0;
        int digits = 0;
        // One digit more than a part may have is read, so that it is refused.
        while (*next >= '0' && *next <= '9' && digits <= mostPartDigits) {
            value = value * 10 + static_cast<uint32>(*next - '0');
            next++;
            digits++;
        }
        // At most four digits were read, so value is at most 9999 and cannot overflow before this
        // check. Leading zeros stay decimal: "010" is 10.
        if (digits == 0 || digits > mostPartDigits || value > largestPart)
            return false;
        number = (number << bitsPerPart) | value;
    }
    if (*next != '\0')
        return false;
    // Written only after the whole text is accepted, so a refused text leaves the caller's number
    // as it was. A null ipNumber just tests the syntax.
    if (ipNumber != nullptr)
        *ipNumber = number;
    return true;
}

bool sSocketSupport::lookupIPNumber(const char* host, uint32* ipNumber) {
    if (host == nullptr || *host == '\0')
        return false;
    addrinfo hints;
    memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* answer = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &answer) != 0 || answer == nullptr)
        return false;
    bool found = false;
    for (addrinfo* entry = answer; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET && entry->ai_addr != nullptr) {
            const sockaddr_in* address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
            // The first IPv4 entry wins. It is turned into host byte order, the form
            // translateToIPAddress and lookupDomainName expect; a null ipNumber only asks whether
            // the name resolves.
            if (ipNumber != nullptr)
                *ipNumber = ntohl(address->sin_addr.s_addr);
            found = true;
            break;
        }
    }
    freeaddrinfo(answer);
    return found;
}

char* sSocketSupport::lookupDomainName(uint32 ipNumber) {
    sockaddr_in address;
    memset(&address, 0, sizeof(address));
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(ipNumber);
    char name[NI_MAXHOST];
    // NI_NAMEREQD makes the call fail when the address has no name. Without it the dotted text
    // would come back as if it were a name, and callers could not tell the two apart.
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&address), sizeof(address), name,
                    sizeof(name), nullptr, 0, NI_NAMEREQD) != 0)
        return nullptr;
    return sString::duplicateString(name);
}

char* sSocketSupport::lookupAddress(uint32 ipNumber) {
    char* name = lookupDomainName(ipNumber);
    // Both branches give a new array, so the caller frees the result the same way whichever was
    // used.
    return name != nullptr ? name : translateToIPAddress(ipNumber);
}

char* sSocketSupport::getLocalDomainName() {
    char name[hostNameSize];
    localHostName(name);
    addrinfo hints;
    memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* answer = nullptr;
    char* result = nullptr;
    if (name[0] != '\0' && getaddrinfo(name, nullptr, &hints, &answer) == 0 && answer != nullptr) {
        // With AI_CANONNAME the resolver puts the canonical name in the first entry, so the rest
        // of the list is not searched. It is copied before freeaddrinfo releases it.
        if (answer->ai_canonname != nullptr && answer->ai_canonname[0] != '\0')
            result = sString::duplicateString(answer->ai_canonname);
        freeaddrinfo(answer);
    }
    // Without a canonical name the plain host name is returned, so a resolver failure alone does
    // not lose the name.
    return result != nullptr ? result : sString::duplicateString(name);
}

bool sSocketSupport::getLocalIPNumber(uint32* ipNumber) {
    char name[hostNameSize];
    localHostName(name);
    return lookupIPNumber(name, ipNumber);
}

char* sSocketSupport::getLocalIPAddress() {
    uint32 number;
    if (!getLocalIPNumber(&number))
        return nullptr;
    return translateToIPAddress(number);
}

char* sSocketSupport::getLocalAddress() {
    char* name = getLocalDomainName();
    return name != nullptr ? name : getLocalIPAddress();
}

uint16 sSocketSupport::fillFDSet(fd_set* set, BList* list) {
    FD_ZERO(set);
    // Starting at -1 makes the result 0 when no socket was added. Otherwise it is the highest
    // descriptor plus one, the count select expects as its first argument: descriptors 4 and 9
    // give 10.
    int highest = -1;
    int32 count = list != nullptr ? list->CountItems() : 0;
    for (int32 index = 0; index < count; index++) {
        sSocket* socket = static_cast<sSocket*>(list->ItemAt(index));
        if (socket == nullptr || !socket->isConnected())
            continue;
        // Read once into a local, so that the range check and FD_SET use the same number even if
        // another thread drops the connection in between.
        int descriptor = socket->getSocket();
        // FD_SET beyond the set's size would write past it.
        if (descriptor < 0 || descriptor >= FD_SETSIZE)
            continue;
        FD_SET(descriptor, set);
        if (descriptor > highest)
            highest = descriptor;
    }
    return static_cast<uint16>(highest + 1);
}

bool sSocketSupport::isConnectionAllowed(uint32 ipNumber, bool lookup) const {
    // Shared by every rule, so the resolver is asked once per call at most.
    sSocketAccess::PeerTexts peer(ipNumber);
    bool allowed = true;
    for (uint32 index = 0;; index++) {
        const sSocketAccess* rule = getSocketAccess(index);
        // The first null ends the list, so rules must be numbered from 0 without gaps.
        if (rule == nullptr)
            break;
        bool ruleAllows = rule->connectionAllowed(peer, lookup);
        // checkAccess(true) tells an allow rule from the others.
        if (rule->checkAccess(true)) {
            // An allow rule that does not match leaves the decision so far unchanged; it never
            // refuses a peer by itself.
            if (ruleAllows)
                allowed = true;
        } else if (!ruleAllows) {
            // Reached by a deny rule that matched, and by a rule of neither type, which refuses
            // whatever the peer is.
            allowed = false;
        }
    }
    return allowed;
}

// With this implementation the list is empty, and isConnectionAllowed returns true for every peer.
sSocketAccess* sSocketSupport::getSocketAccess(uint32) const {
    return nullptr;
}
