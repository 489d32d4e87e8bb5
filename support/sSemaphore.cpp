// One counted kernel semaphore whose waits and releases are retried when a signal interrupts
// them, so callers never see an interruption; the suite uses it as a lock.
#include "sSemaphore.h"

#include "sString.h"

// Counts above INT32_MAX turn negative on the way to the kernel, which refuses them.
sSemaphore::sSemaphore(uint32 count)
    : semaphore(create_sem(static_cast<int32>(count), "sSemaphore")), semaphoreName(nullptr) {}

sSemaphore::sSemaphore(const char* name, uint32 count)
    : semaphore(create_sem(static_cast<int32>(count), name != nullptr ? name : "sSemaphore")),
      semaphoreName(sString::duplicateString(name)) {}

sSemaphore::~sSemaphore() {
    if (semaphore >= 0)
        delete_sem(semaphore);
    delete[] semaphoreName;
}

status_t sSemaphore::obtain() {
    status_t result;
    do {
        result = acquire_sem(semaphore);
    } while (result == B_INTERRUPTED);
    return result;
}

status_t sSemaphore::obtainEtc(uint32 count, int64 timeout) {
    status_t result;
    do {
        result = acquire_sem_etc(semaphore, static_cast<int32>(count), B_RELATIVE_TIMEOUT, timeout);
    } while (result == B_INTERRUPTED);
    return result;
}

status_t sSemaphore::release() {
    status_t result;
    do {
        result = release_sem(semaphore);
    } while (result == B_INTERRUPTED);
    return result;
}

status_t sSemaphore::releaseEtc(uint32 count, uint32 flags) {
    status_t result;
    do {
        result = release_sem_etc(semaphore, static_cast<int32>(count), flags);
    } while (result == B_INTERRUPTED);
    return result;
}

bool sSemaphore::getCount(int32* count) const {
    return get_sem_count(semaphore, count) == B_OK;
}

const char* sSemaphore::getName() const {
    return semaphoreName;
}
