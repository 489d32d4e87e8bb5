// smtpd's logger events.
#include "Logger.h"

#include "BMessage.h"

Logger::Logger(const char* logFile) : sLogger(logFile) {}

void Logger::mailReceiveStarted(uint64 id) {
    BMessage event = makeEvent(mailReceiveStartedCode, id);
    post(&event);
}

void Logger::mailReceiveStopped(uint64 id) {
    BMessage event = makeEvent(mailReceiveStoppedCode, id);
    post(&event);
}

bool Logger::isEventCode(uint32 code) const {
    return code <= mailReceiveStoppedCode;
}
