// smtpd's logger: the shared connection events and the two of a DATA transfer.
#pragma once

#include "sLogger.h"

// Events beyond the shared ones (sLogger.h), neither with a line:
//   4 a DATA transfer begins (after the answer 354)
//   5 it is over, whatever its outcome
class Logger : public sLogger {
public:
    enum {
        mailReceiveStartedCode = 4,
        mailReceiveStoppedCode = 5,
    };

    explicit Logger(const char* logFile);

    void mailReceiveStarted(uint64 id);
    void mailReceiveStopped(uint64 id);

protected:
    bool isEventCode(uint32 code) const override;
};
