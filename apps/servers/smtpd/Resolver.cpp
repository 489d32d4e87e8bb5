// Resolver on getnameinfo and getaddrinfo.
#include "Resolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "sSocketSupport.h"

Resolver::~Resolver() = default;

std::optional<std::string> Resolver::reverseName(uint32 ipNumber) {
    char* name = sSocketSupport::lookupDomainName(ipNumber);
    if (name == nullptr)
        return std::nullopt;
    std::string found(name);
    // The name is an array owned by the caller, so it is copied into a string and then freed with
    // delete[].
    delete[] name;
    return found;
}

bool Resolver::forwardIncludes(const std::string& name, uint32 ipNumber) {
    addrinfo hints{};
    // Only IPv4 results are asked for, since the number to compare is IPv4; one socket type avoids
    // the same address being listed once per type.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* results = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &results) != 0)
        return false;
    bool found = false;
    for (addrinfo* result = results; result != nullptr && !found; result = result->ai_next) {
        const auto* address = reinterpret_cast<const sockaddr_in*>(result->ai_addr);
        // The family is checked before the address is read as IPv4. ntohl brings it into host byte
        // order, the order of ipNumber.
        found = result->ai_family == AF_INET && ntohl(address->sin_addr.s_addr) == ipNumber;
    }
    freeaddrinfo(results);
    return found;
}

std::optional<std::string> Resolver::confirmedName(uint32 ipNumber) {
    std::optional<std::string> name = reverseName(ipNumber);
    // A failed forward lookup counts like a mismatch: the name is dropped and the peer is known by
    // its address only.
    if (name && !forwardIncludes(*name, ipNumber))
        name.reset();
    return name;
}
