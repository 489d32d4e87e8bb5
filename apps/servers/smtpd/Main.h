// smtpd's application: reads the settings, opens the log and starts listening (see
// sServerApplication.h for its end).
#pragma once

#include <memory>

#include "sServerApplication.h"

class Resolver;

class Main : public sServerApplication {
public:
    Main();
    // Ends serving before the resolver the sessions use goes.
    ~Main() override;

    // Creates the settings, the logger and the listener, in that order.
    void ReadyToRun() override;

private:
    std::unique_ptr<Resolver> resolver;
};
