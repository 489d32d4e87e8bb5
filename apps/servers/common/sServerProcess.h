// What a server process sets up before its application starts, and the read time-out that
// tests may shorten.
#pragma once

#include "SupportDefs.h"

class sServerProcess {
public:
    sServerProcess() = delete;

    // Ignores SIGPIPE (a peer that went away) and SIGXFSZ (a file size limit makes the write
    // fail instead of ending the process), and raises the soft descriptor limit to the hard
    // one, so every allowed connection can have its socket.
    static void prepare();
    // A server's main: prepare, then the application made, run until it quits, and deleted.
    template <class Application> static int run() {
        prepare();
        Application* application = new Application();
        application->Run();
        delete application;
        return 0;
    }
    // The environment's KESSALY_SERVER_TIMEOUT in seconds, a positive whole number, for tests;
    // otherwise seconds.
    static uint32 readTimeOut(uint32 seconds);
};
