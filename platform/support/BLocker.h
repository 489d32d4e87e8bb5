// A recursive lock: one thread holds it at a time and may take it again; every Lock is matched
// by an Unlock.
#pragma once

#include <condition_variable>
#include <mutex>

#include "OS.h"
#include "SupportDefs.h"

class BLocker {
public:
    BLocker();
    explicit BLocker(const char* name);
    virtual ~BLocker();

    BLocker(const BLocker&) = delete;
    BLocker& operator=(const BLocker&) = delete;

    // Waits as long as it takes; true once the calling thread holds the lock.
    bool Lock();
    // B_OK once held, B_TIMED_OUT when another thread kept it for timeout microseconds
    // (0: one try).
    status_t LockWithTimeout(bigtime_t timeout);
    // Ignored unless the calling thread holds the lock.
    void Unlock();

    // True when the calling thread holds the lock.
    bool IsLocked() const;
    // The holder, or B_ERROR when nobody holds it.
    thread_id LockingThread() const;
    int32 CountLocks() const;

private:
    mutable std::mutex mutex;
    std::condition_variable released; // signalled with mutex when the last Unlock frees it
    thread_id owner;                  // guarded by mutex; B_ERROR when free
    int32 lockCount;                  // guarded by mutex
};
