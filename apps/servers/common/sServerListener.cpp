// sServerListener: the listening settings of a server.
#include "sServerListener.h"

#include "sServerSettings.h"

// Answers the listen loop's questions from the settings object on every call and caches nothing.
sServerListener::sServerListener(const char* serverName, const sServerSettings* settings)
    : sListener(serverName), settings(settings) {}

uint16 sServerListener::getPortNumber(uint32 index) const {
    return settings->getPortNumber(index);
}

uint32 sServerListener::getMaxConnections() const {
    // A limit of -1 becomes 4294967295, which the acceptor count does not reach in practice; 0
    // stays 0 and admits nobody.
    return static_cast<uint32>(settings->getMaxConnections());
}

bool sServerListener::getResolveHostNames() const {
    return settings->getResolveHostNames();
}

uint32 sServerListener::getListenAddress() const {
    return settings->getListenAddress();
}
