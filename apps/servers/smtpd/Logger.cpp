// smtpd's logger events.
#include "Logger.h"

#include "BMessage.h"
#include "MainWindow.h"
#include "fApplication.h"

Logger::Logger(const char* logFile)
    : Logger(logFile, fApplication::getApplication() != nullptr ? new MainWindow : nullptr) {}

Logger::Logger(const char* logFile, MainWindow* window) : sLogger(logFile) {
    setStatusWindow(window);
}

void Logger::mailReceiveStarted(uint64 id) {
    BMessage event = makeEvent(mailReceiveStartedCode, id);
    post(&event);
}

void Logger::mailReceiveStopped(uint64 id) {
    BMessage event = makeEvent(mailReceiveStoppedCode, id);
    post(&event);
}

bool Logger::isEventCode(uint32 code) const {
    // The shared codes lie below 4, so one upper bound covers them and both codes added here.
    return code <= mailReceiveStoppedCode;
}
