// pop3d's application: reads the settings, opens the log and starts listening (see
// sServerApplication.h for its end).
#pragma once

#include "sServerApplication.h"

class Main : public sServerApplication {
public:
    Main();

    // Creates the settings, the logger and the listener, in that order.
    void ReadyToRun() override;
};
