// A recursive lock: one thread holds it at a time and may take it again; every Lock is matched
// by an Unlock.
#include "BLocker.h"

#include <algorithm>
#include <cassert>
#include <chrono>

BLocker::BLocker() : owner(B_ERROR), lockCount(0) {}

// The name only helps a reader of the code; nothing looks it up.
BLocker::BLocker(const char* name) : BLocker() {
    (void)name;
}

BLocker::~BLocker() = default;

bool BLocker::Lock() {
    return LockWithTimeout(B_INFINITE_TIMEOUT) == B_OK;
}

status_t BLocker::LockWithTimeout(bigtime_t timeout) {
    thread_id caller = find_thread(nullptr);
    std::unique_lock<std::mutex> lock(mutex);
    if (owner == caller) {
        assert(lockCount > 0);
        lockCount++;
        return B_OK;
    }
    bigtime_t now = system_time();
    timeout = std::max<bigtime_t>(timeout, 0);
    if (timeout >= B_INFINITE_TIMEOUT - now) {
        released.wait(lock, [this] { return owner == B_ERROR; });
    } else {
        bigtime_t deadline = now + timeout;
        while (owner != B_ERROR) {
            bigtime_t left = deadline - system_time();
            if (left <= 0)
                return B_TIMED_OUT;
            released.wait_for(lock, std::chrono::microseconds(left));
        }
    }
    // A free lock has no levels left.
    assert(owner == B_ERROR && lockCount == 0);
    owner = caller;
    lockCount = 1;
    return B_OK;
}

void BLocker::Unlock() {
    thread_id caller = find_thread(nullptr);
    std::lock_guard<std::mutex> lock(mutex);
    if (owner != caller)
        return;
    assert(lockCount > 0);
    if (--lockCount == 0) {
        owner = B_ERROR;
        released.notify_one();
    }
}

bool BLocker::IsLocked() const {
    thread_id caller = find_thread(nullptr);
    std::lock_guard<std::mutex> lock(mutex);
    return owner == caller;
}

thread_id BLocker::LockingThread() const {
    std::lock_guard<std::mutex> lock(mutex);
    return owner;
}

int32 BLocker::CountLocks() const {
    std::lock_guard<std::mutex> lock(mutex);
    return lockCount;
}
