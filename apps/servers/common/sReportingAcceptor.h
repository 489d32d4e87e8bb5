// An acceptor that reports the life of each of its connections to the server's logger.
#pragma once

#include "sAcceptor.h"

class sLogger;

// The four connection hooks post the logger's events 0 to 3 with the connection's ID; the
// accepted and denied events carry the peer's address as accept gave it.
class sReportingAcceptor : public sAcceptor {
public:
    explicit sReportingAcceptor(sLogger* logger);

    void connectionIncoming(sConnection* connection) override;
    void connectionAccepted(sConnection* connection) override;
    void connectionDenied(sConnection* connection, uint64 error) override;
    void connectionEnd(sConnection* connection) override;

private:
    sLogger* const logger;
};
