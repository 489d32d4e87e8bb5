// pop3d's listener.
#include "Listener.h"

#include "Acceptor.h"
#include "Settings.h"

// Listens from the end of construction until destruction begins; each createAcceptor call
// allocates a new session sharing this listener's settings and logger.
Listener::Listener(Settings* settings, Logger* logger)
    : sServerListener("pop3d", settings->getServerSettings()), settings(settings), logger(logger) {
    startListener();
}

Listener::~Listener() {
    stopListener();
}

sAcceptor* Listener::createAcceptor() const {
    return new Acceptor(settings, logger);
}
