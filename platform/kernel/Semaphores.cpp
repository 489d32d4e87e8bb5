// In-process counted semaphores that serve their waiters in arrival order. A waiting thread
// sleeps on its own eventfd, so a signal handler can interrupt the wait.
#include "OS.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <unordered_map>

#include "TimeUnits.h"

namespace {

enum class WaitState { Waiting, Granted, Deleted };

struct Waiter {
    int32 needed;
    int wakeFd;
    WaitState state; // guarded by the semaphore's mutex
};

struct Semaphore {
    std::mutex mutex;
    int32 available;             // guarded by mutex
    int64 unitsWaitedFor = 0;    // guarded by mutex; sum of needed over waiters
    std::deque<Waiter*> waiters; // guarded by mutex; oldest first
    bool deleted = false;        // guarded by mutex
    char name[B_OS_NAME_LENGTH]; // fixed at creation
};

struct SemaphoreTable {
    std::mutex mutex;
    std::unordered_map<sem_id, std::shared_ptr<Semaphore>> semaphores; // guarded by mutex
    sem_id nextId = 1;                                                 // guarded by mutex
};

// Never destroyed, so threads still running while the process exits find it intact.
SemaphoreTable& table() {
    static SemaphoreTable* instance = new SemaphoreTable;
    return *instance;
}

std::shared_ptr<Semaphore> lookup(sem_id id) {
    SemaphoreTable& semaphores = table();
    std::lock_guard<std::mutex> lock(semaphores.mutex);
    auto found = semaphores.semaphores.find(id);
    if (found == semaphores.semaphores.end())
        return nullptr;
    return found->second;
}

void copyName(char* destination, const char* name) {
    size_t length = name == nullptr ? 0 : strnlen(name, B_OS_NAME_LENGTH - 1);
    if (length > 0)
        memcpy(destination, name, length);
    destination[length] = '\0';
}

// The thread's own wake-up channel. Each finished wait leaves its counter at zero: the one
// write a waiter can receive happens under the semaphore's mutex before the waiter sees its
// new state, and the waiter drains it then.
class WakeChannel {
public:
    ~WakeChannel() {
        if (fd >= 0)
            close(fd);
    }

    int get() {
        if (fd < 0)
            fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        return fd;
    }

private:
    int fd = -1;
};

thread_local WakeChannel wakeChannel;

void wake(int fd) {
    uint64_t one = 1;
    while (write(fd, &one, sizeof(one)) < 0 && errno == EINTR) {
    }
}

void drain(int fd) {
    uint64_t value;
    while (read(fd, &value, sizeof(value)) < 0 && errno == EINTR) {
    }
}

// Called with the semaphore's mutex held: counts are never negative, every queued waiter
// needs at least one unit, and a deleted semaphore has nobody waiting.
void assertConsistent([[maybe_unused]] const Semaphore& semaphore) {
    assert(semaphore.available >= 0);
    assert(semaphore.unitsWaitedFor >= 0);
    assert(semaphore.waiters.empty() == (semaphore.unitsWaitedFor == 0));
    assert(!semaphore.deleted || semaphore.waiters.empty());
}

// Serves waiters from the head while units suffice; a big request at the head holds back
// every later one.
void serveWaiters(Semaphore& semaphore) {
    while (!semaphore.waiters.empty() && semaphore.waiters.front()->needed <= semaphore.available) {
        Waiter* waiter = semaphore.waiters.front();
        assert(waiter->state == WaitState::Waiting);
        semaphore.waiters.pop_front();
        semaphore.available -= waiter->needed;
        semaphore.unitsWaitedFor -= waiter->needed;
        waiter->state = WaitState::Granted;
        wake(waiter->wakeFd);
    }
    assertConsistent(semaphore);
}

void withdraw(Semaphore& semaphore, Waiter& waiter) {
    auto position = std::find(semaphore.waiters.begin(), semaphore.waiters.end(), &waiter);
    if (position == semaphore.waiters.end())
        return;
    semaphore.waiters.erase(position);
    semaphore.unitsWaitedFor -= waiter.needed;
    // Leaving the head may let the requests behind it through.
    serveWaiters(semaphore);
}

// The answer that needs no waiting, or nothing when the caller has to queue. Called with the
// semaphore's mutex held.
std::optional<status_t> answerWithoutWaiting(Semaphore& semaphore, int32 count, bool mayWait,
                                             bigtime_t deadline) {
    assertConsistent(semaphore);
    if (semaphore.deleted)
        return B_BAD_SEM_ID;
    if (semaphore.waiters.empty() && semaphore.available >= count) {
        semaphore.available -= count;
        return B_OK;
    }
    if (!mayWait)
        return B_WOULD_BLOCK;
    if (deadline != B_INFINITE_TIMEOUT && deadline <= system_time())
        return B_TIMED_OUT;
    return std::nullopt;
}

status_t sleepUntilServed(Semaphore& semaphore, Waiter& waiter, bigtime_t deadline,
                          const sigset_t& callerMask) {
    for (;;) {
        timespec remaining;
        timespec* timeout = nullptr;
        if (deadline != B_INFINITE_TIMEOUT) {
            remaining = time_units::timespecOf(std::max<bigtime_t>(deadline - system_time(), 0));
            timeout = &remaining;
        }
        pollfd wakeUp = {waiter.wakeFd, POLLIN, 0};
        // Signals stay blocked from before queuing until ppoll opens the caller's mask, so a
        // signal sent to a queued waiter always ends its wait.
        int ready = ppoll(&wakeUp, 1, timeout, &callerMask);
        int error = errno;

        std::lock_guard<std::mutex> lock(semaphore.mutex);
        if (waiter.state != WaitState::Waiting) {
            drain(waiter.wakeFd);
            return waiter.state == WaitState::Granted ? B_OK : B_BAD_SEM_ID;
        }
        if (ready > 0) {
            drain(waiter.wakeFd);
            continue;
        }
        if (ready == 0) {
            // Only a finite wait can time out.
            assert(deadline != B_INFINITE_TIMEOUT);
            if (system_time() < deadline)
                continue;
            withdraw(semaphore, waiter);
            return B_TIMED_OUT;
        }
        withdraw(semaphore, waiter);
        return error == EINTR ? B_INTERRUPTED : B_ERROR;
    }
}

} // namespace

sem_id create_sem(int32 count, const char* name) {
    if (count < 0)
        return B_BAD_VALUE;
    auto semaphore = std::make_shared<Semaphore>();
    semaphore->available = count;
    copyName(semaphore->name, name);

    SemaphoreTable& semaphores = table();
    std::lock_guard<std::mutex> lock(semaphores.mutex);
    // Ids only grow (wrapping after 2^31), so a stale id does not reach a newer semaphore.
    sem_id id = semaphores.nextId;
    while (semaphores.semaphores.count(id) != 0)
        id = id == INT32_MAX ? 1 : id + 1;
    semaphores.nextId = id == INT32_MAX ? 1 : id + 1;
    semaphores.semaphores.emplace(id, std::move(semaphore));
    return id;
}

status_t delete_sem(sem_id id) {
    std::shared_ptr<Semaphore> semaphore;
    {
        SemaphoreTable& semaphores = table();
        std::lock_guard<std::mutex> lock(semaphores.mutex);
        auto found = semaphores.semaphores.find(id);
        if (found == semaphores.semaphores.end())
            return B_BAD_SEM_ID;
        semaphore = std::move(found->second);
        semaphores.semaphores.erase(found);
    }
    std::lock_guard<std::mutex> lock(semaphore->mutex);
    semaphore->deleted = true;
    for (Waiter* waiter : semaphore->waiters) {
        waiter->state = WaitState::Deleted;
        wake(waiter->wakeFd);
    }
    semaphore->waiters.clear();
    semaphore->unitsWaitedFor = 0;
    return B_OK;
}

status_t acquire_sem(sem_id id) {
    return acquire_sem_etc(id, 1, 0, 0);
}

status_t acquire_sem_etc(sem_id id, int32 count, uint32 flags, bigtime_t timeout) {
    if (count < 1)
        return B_BAD_VALUE;
    std::shared_ptr<Semaphore> semaphore = lookup(id);
    if (semaphore == nullptr)
        return B_BAD_SEM_ID;

    // The deadline the flags give; a relative time-out of zero or less never waits.
    bool mayWait = true;
    bigtime_t deadline = B_INFINITE_TIMEOUT;
    if ((flags & B_ABSOLUTE_TIMEOUT) != 0) {
        deadline = timeout;
    } else if ((flags & B_RELATIVE_TIMEOUT) != 0) {
        bigtime_t now = system_time();
        if (timeout <= 0)
            mayWait = false;
        else if (timeout < B_INFINITE_TIMEOUT - now)
            deadline = now + timeout;
    }

    // Served, refused or timed out at once: no wake-up channel is needed.
    std::unique_lock<std::mutex> lock(semaphore->mutex);
    if (std::optional<status_t> answer = answerWithoutWaiting(*semaphore, count, mayWait, deadline))
        return *answer;
    lock.unlock();

    // The thread's wake-up channel; signals stay blocked from before queuing until the sleep
    // opens the caller's mask.
    int wakeFd = wakeChannel.get();
    if (wakeFd < 0)
        return B_NO_MEMORY;
    sigset_t allSignals;
    sigset_t callerMask;
    sigfillset(&allSignals);
    pthread_sigmask(SIG_BLOCK, &allSignals, &callerMask);

    // Asked again under the lock, since units may have come while it was open; else queued.
    Waiter waiter = {count, wakeFd, WaitState::Waiting};
    lock.lock();
    std::optional<status_t> answer = answerWithoutWaiting(*semaphore, count, mayWait, deadline);
    if (!answer) {
        semaphore->waiters.push_back(&waiter);
        semaphore->unitsWaitedFor += count;
    }
    lock.unlock();

    status_t result = answer ? *answer : sleepUntilServed(*semaphore, waiter, deadline, callerMask);
    pthread_sigmask(SIG_SETMASK, &callerMask, nullptr);
    return result;
}

status_t release_sem(sem_id id) {
    return release_sem_etc(id, 1, 0);
}

status_t release_sem_etc(sem_id id, int32 count, uint32 flags) {
    (void)flags; // rescheduling is left to the host
    if (count < 1)
        return B_BAD_VALUE;
    std::shared_ptr<Semaphore> semaphore = lookup(id);
    if (semaphore == nullptr)
        return B_BAD_SEM_ID;
    std::lock_guard<std::mutex> lock(semaphore->mutex);
    if (semaphore->deleted)
        return B_BAD_SEM_ID;
    if (count > INT32_MAX - semaphore->available)
        return B_BAD_VALUE;
    semaphore->available += count;
    serveWaiters(*semaphore);
    return B_OK;
}

status_t get_sem_count(sem_id id, int32* threadCount) {
    if (threadCount == nullptr)
        return B_BAD_VALUE;
    std::shared_ptr<Semaphore> semaphore = lookup(id);
    if (semaphore == nullptr)
        return B_BAD_SEM_ID;
    std::lock_guard<std::mutex> lock(semaphore->mutex);
    if (semaphore->deleted)
        return B_BAD_SEM_ID;
    int64 count = semaphore->available - semaphore->unitsWaitedFor;
    *threadCount = static_cast<int32>(std::max<int64>(count, INT32_MIN));
    return B_OK;
}

status_t get_sem_name(sem_id id, char* name) {
    if (name == nullptr)
        return B_BAD_VALUE;
    std::shared_ptr<Semaphore> semaphore = lookup(id);
    if (semaphore == nullptr)
        return B_BAD_SEM_ID;
    // The name never changes, so it needs no lock.
    memcpy(name, semaphore->name, B_OS_NAME_LENGTH);
    return B_OK;
}
