// smtpd's logger: the shared connection events and the two of a DATA transfer.
#pragma once

#include "sLogger.h"

class MainWindow;

// Events beyond the shared ones (sLogger.h), neither with a line:
//   4 a DATA transfer begins (after the answer 354)
//   5 it is over, whatever its outcome
class Logger : public sLogger {
public:
    enum {
        mailReceiveStartedCode = 4,
        mailReceiveStoppedCode = 5,
    };

    // Logs to logFile; while a library application runs (fApplication), builds and shows the
    // status window and forwards the events to it. Without one (tests of the sessions), only
    // the lines are written.
    explicit Logger(const char* logFile);
    // Logs to logFile and forwards the events to window (null: none), which stays the
    // platform's: it goes when it is closed.
    Logger(const char* logFile, MainWindow* window);

    void mailReceiveStarted(uint64 id);
    void mailReceiveStopped(uint64 id);

protected:
    bool isEventCode(uint32 code) const override;
};
