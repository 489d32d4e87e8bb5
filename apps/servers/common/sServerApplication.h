// The application of a server: owns its settings, logger and listener, made by the server's
// ReadyToRun, and ends them in that order's reverse. One instance per boot volume: a second
// one exits with status 1. It quits when its status window closes (the library's application
// quits with its last window); SIGTERM and SIGINT ask the window to close.
#pragma once

#include "fApplication.h"

class sListener;
class sLogger;
class sSettings;

class sServerApplication : public fApplication {
public:
    explicit sServerApplication(const char* signature);
    // endServing.
    ~sServerApplication() override;

protected:
    // Takes over the three, made in this order.
    void serve(sSettings* settings, sLogger* logger, sListener* listener);
    // Deletes the listener (which stops listening and cuts every session off), then quits the
    // logger and the settings if they can be locked. Once only; a server whose acceptors use
    // more of its objects calls it before those go.
    void endServing();

private:
    sSettings* settings = nullptr;
    sLogger* logger = nullptr;
    sListener* listener = nullptr;
};
