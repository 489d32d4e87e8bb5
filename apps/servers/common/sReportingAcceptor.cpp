// sReportingAcceptor: connection events to the logger.
#include "sReportingAcceptor.h"

#include "sConnection.h"
#include "sLogger.h"

// Passes each connection hook straight on to the logger, which queues it as a message, so a
// session does not wait for the log file. The logger is borrowed, never deleted here, and must
// outlive every acceptor that reports to it.
sReportingAcceptor::sReportingAcceptor(sLogger* logger) : logger(logger) {}

void sReportingAcceptor::connectionIncoming(sConnection* connection) {
    logger->connectionIncoming(connection->getID());
}

void sReportingAcceptor::connectionAccepted(sConnection* connection) {
    logger->connectionAccepted(connection->getID(), connection->getHost());
}

void sReportingAcceptor::connectionDenied(sConnection* connection, uint64 error) {
    logger->connectionDenied(connection->getID(), connection->getHost(), error);
}

void sReportingAcceptor::connectionEnd(sConnection* connection) {
    logger->connectionEnd(connection->getID());
}
