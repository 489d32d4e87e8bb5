// pop3d's logger events.
#include "Logger.h"

#include <cinttypes>
#include <cstdio>

#include "BMessage.h"
#include "MainWindow.h"
#include "fApplication.h"

// Turns the steps of a POP3 session into BMessage events, each made with an event code and the
// connection's ID, plus a size or count where one applies, and hands them to post. logLine
// supplies the wording for events that have a log line and leaves unknown codes to sLogger. A
// window is made only when an application object exists, so the application must be constructed
// before a logger that is to have one.
Logger::Logger(const char* logFile)
    : Logger(logFile, fApplication::getApplication() != nullptr ? new MainWindow : nullptr) {}

Logger::Logger(const char* logFile, MainWindow* window) : sLogger(logFile) {
    setStatusWindow(window);
}

void Logger::sessionStarted(uint64 id, uint64 mails, uint64 size) {
    BMessage event = makeEvent(sessionStartedCode, id);
    event.AddInt64("Mails", static_cast<int64>(mails));
    event.AddInt64("Size", static_cast<int64>(size));
    post(&event);
}

void Logger::sessionStopped(uint64 id) {
    BMessage event = makeEvent(sessionStoppedCode, id);
    post(&event);
}

void Logger::mailSendStarted(uint64 id, uint64 size) {
    BMessage event = makeEvent(mailSendStartedCode, id);
    event.AddInt64("Size", static_cast<int64>(size));
    post(&event);
}

void Logger::mailSendPending(uint64 id, uint64 sent) {
    BMessage event = makeEvent(mailSendPendingCode, id);
    event.AddInt64("Sent", static_cast<int64>(sent));
    post(&event);
}

void Logger::mailSendStopped(uint64 id) {
    BMessage event = makeEvent(mailSendStoppedCode, id);
    post(&event);
}

void Logger::loginFailed(uint64 id) {
    BMessage event = makeEvent(loginFailedCode, id);
    post(&event);
}

// The range starts at 0, so the shared codes below 4 are accepted too. An event numbered above
// loginFailedCode needs this bound raised.
bool Logger::isEventCode(uint32 code) const {
    return code <= loginFailedCode;
}

bool Logger::logLine(const BMessage* event, std::string* text) const {
    switch (event->what) {
    case sessionStartedCode: {
        int64 mails = 0;
        event->FindInt64("Mails", &mails);
        char line[64];
        // The longest int64 takes 20 characters and the fixed text 16, so 37 bytes with the
        // terminator fit in the 64.
        snprintf(line, sizeof line, "%" PRId64 " queued mails...", mails);
        *text = line;
        return true;
    }
    case sessionStoppedCode:
        *text = "sent.";
        return true;
    case loginFailedCode:
        *text = "Login failed.";
        return true;
    // Answered here so that these codes never reach sLogger's wording; text stays untouched.
    case mailSendStartedCode:
    case mailSendPendingCode:
    case mailSendStoppedCode:
        return false;
    default:
        return sLogger::logLine(event, text);
    }
}
