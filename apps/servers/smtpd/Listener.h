// smtpd's listener: the listening settings of smtpd, and smtpd's acceptors.
#pragma once

#include "sServerListener.h"

class Logger;
class Resolver;
class Settings;

class Listener : public sServerListener {
public:
    // Starts listening at once. resolver must outlive the listener.
    Listener(Settings* settings, Logger* logger, Resolver* resolver);
    ~Listener() override;

    sAcceptor* createAcceptor() const override;

private:
    Settings* const settings;
    Logger* const logger;
    Resolver* const resolver;
};
