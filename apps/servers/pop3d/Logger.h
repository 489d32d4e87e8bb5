// pop3d's logger: the shared connection events and those of a POP3 session.
#pragma once

#include "sLogger.h"

class MainWindow;

// Events beyond the shared ones (sLogger.h), with their fields and lines:
//   4 logged in, "Mails", "Size"   "[<ID>] <Mails> queued mails..."
//   5 session over                 "[<ID>] sent."
//   6 message send begins, "Size"  (no line)
//   7 bytes sent so far, "Sent"    (no line; nothing posts it)
//   8 message sent                 (no line)
//   9 a PASS failed                "[<ID>] Login failed." (neither name nor password)
class Logger : public sLogger {
public:
    enum {
        sessionStartedCode = 4,
        sessionStoppedCode = 5,
        mailSendStartedCode = 6,
        mailSendPendingCode = 7,
        mailSendStoppedCode = 8,
        loginFailedCode = 9,
    };

    // Logs to logFile; while a library application runs (fApplication), builds and shows the
    // status window and forwards the events to it. Without one (tests of the sessions), only
    // the lines are written.
    explicit Logger(const char* logFile);
    // Logs to logFile and forwards the events to window (null: none), which stays the
    // platform's: it goes when it is closed.
    Logger(const char* logFile, MainWindow* window);

    void sessionStarted(uint64 id, uint64 mails, uint64 size);
    void sessionStopped(uint64 id);
    void mailSendStarted(uint64 id, uint64 size);
    void mailSendPending(uint64 id, uint64 sent);
    void mailSendStopped(uint64 id);
    void loginFailed(uint64 id);

protected:
    bool isEventCode(uint32 code) const override;
    bool logLine(const BMessage* event, std::string* text) const override;
};
