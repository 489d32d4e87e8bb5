// pop3d's listener: the listening settings of pop3d, and pop3d's acceptors.
#pragma once

#include "sServerListener.h"

class Logger;
class Settings;

class Listener : public sServerListener {
public:
    // Starts listening at once.
    Listener(Settings* settings, Logger* logger);
    ~Listener() override;

    sAcceptor* createAcceptor() const override;

private:
    Settings* const settings;
    Logger* const logger;
};
