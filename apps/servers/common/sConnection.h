// One accepted connection of a server: its number, the local port it came in on, the peer's
// address as accept gave it, and its socket.
#pragma once

#include <atomic>
#include <string>

#include "SupportDefs.h"

class sSocket;

class sConnection {
public:
    // Takes the value of the class-wide counter as the ID, then counts one more, so the first
    // connection of a run has ID 0. Owns socket from here on. host is the peer's dotted
    // address; NULL or "" is kept as "unknown".
    sConnection(sSocket* socket, uint16 port, const char* host);
    // Deletes the socket, which closes it.
    virtual ~sConnection();

    sConnection(const sConnection&) = delete;
    sConnection& operator=(const sConnection&) = delete;

    uint64 getID() const { return id; }
    uint16 getPort() const { return port; }
    sSocket* getSocket() const { return socket; }
    // Never NULL: the copy taken at construction, valid as long as the connection.
    const char* getHost() const { return host.c_str(); }

    // Connections made in this run; wraps after 2^32.
    static std::atomic<uint32> totalConnections;

private:
    const uint64 id;
    const uint16 port;
    sSocket* const socket;
    const std::string host;
};
