// sConnection: numbering and ownership of an accepted socket.
#include "sConnection.h"

#include "sSocket.h"

std::atomic<uint32> sConnection::totalConnections{0};

namespace {

// A null pointer must not reach the std::string member, so it is replaced here.
const char* knownHost(const char* host) {
    return host != nullptr && host[0] != '\0' ? host : "unknown";
}

} // namespace

// The counter is read and raised in one atomic step, so connections made at the same time get
// different numbers.
sConnection::sConnection(sSocket* socket, uint16 port, const char* host)
    : id(totalConnections.fetch_add(1)), port(port), socket(socket), host(knownHost(host)) {}

sConnection::~sConnection() {
    delete socket;
}
