// smtpd's listener.
#include "Listener.h"

#include "Acceptor.h"
#include "Settings.h"

Listener::Listener(Settings* settings, Logger* logger, Resolver* resolver)
    : sServerListener("smtpd", settings->getServerSettings()), settings(settings), logger(logger),
      resolver(resolver) {
    // Comes last: a connection may call createAcceptor at once, which needs the members set.
    startListener();
}

Listener::~Listener() {
    // Stops while the createAcceptor override and its members still exist.
    stopListener();
}

sAcceptor* Listener::createAcceptor() const {
    return new Acceptor(settings, logger, resolver);
}
