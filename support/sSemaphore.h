// One counted kernel semaphore whose waits and releases are retried when a signal interrupts
// them, so callers never see an interruption; the suite uses it as a lock.
#pragma once

#include "OS.h"
#include "SupportDefs.h"

class sSemaphore {
public:
    // Named "sSemaphore" in the kernel; no name kept.
    explicit sSemaphore(uint32 count);
    // A NULL name behaves like the constructor above.
    sSemaphore(const char* name, uint32 count);
    virtual ~sSemaphore();

    sSemaphore(const sSemaphore&) = delete;
    sSemaphore& operator=(const sSemaphore&) = delete;

    status_t obtain();
    // A relative time-out in microseconds; 0 is a single try that gives B_WOULD_BLOCK when the
    // units are not free. Each retry after an interruption starts the time-out anew.
    status_t obtainEtc(uint32 count, int64 timeout);
    status_t release();
    status_t releaseEtc(uint32 count, uint32 flags);
    // True when the kernel gave the count (negative: units that waiting threads still need).
    bool getCount(int32* count) const;
    // The kept copy of the name, or NULL when none was given.
    const char* getName() const;

protected:
    sem_id semaphore;    // negative when creation failed
    char* semaphoreName; // owned; NULL when no name was given
};
