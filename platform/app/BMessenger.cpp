// Messengers: local ones post to a looper through its registry-checked calls; remote ones keep
// one connection to the target process, shared by their copies, and wait for it no longer than
// the call's time-out.
#include "BMessenger.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <unistd.h>

#include "ApplicationPort.h"
#include "BHandler.h"
#include "BLooper.h"
#include "BMessage.h"
#include "TimeUnits.h"

using application_port::ApplicationConnection;

namespace {

// A local target's looper may be gone: these calls consult the looper registry first, and
// the type check of the undefined-behaviour sanitizer must not read the dead object (nor
// may they be inlined into checked code).
__attribute__((no_sanitize("vptr"), noinline)) status_t lockLooper(BLooper* looper,
                                                                   bigtime_t timeout) {
    return looper->LockWithTimeout(timeout);
}

__attribute__((no_sanitize("vptr"), noinline)) void unlockLooper(BLooper* looper) {
    looper->Unlock();
}

__attribute__((no_sanitize("vptr"), noinline)) status_t
postToLooper(BLooper* looper, BMessage* message, BHandler* handler) {
    return looper->PostMessage(message, handler);
}

} // namespace

// The connection copies share. A call holds it for its whole exchange; the mutex only guards
// who holds it, so no call waits on the mutex behind another call's input or output.
struct BMessenger::RemoteTarget {
    std::string signature; // set once

    std::mutex mutex;
    std::condition_variable released; // notified when a call gives the connection back
    bool inUse = false;               // guarded by mutex: a call holds the connection

    // Touched only by the call that holds the connection: NULL until needed or after it broke.
    std::unique_ptr<ApplicationConnection> connection;

    // Holds the connection for the caller once no other call does: B_OK, or B_TIMED_OUT when
    // deadline passed first.
    status_t take(bigtime_t deadline) {
        std::unique_lock<std::mutex> lock(mutex);
        while (inUse) {
            if (deadline == B_INFINITE_TIMEOUT) {
                released.wait(lock);
                continue;
            }
            bigtime_t left = deadline - system_time();
            if (left <= 0)
                return B_TIMED_OUT;
            // In steps, so a far deadline never overflows the condition variable's clock.
            released.wait_for(
                lock, std::chrono::microseconds(std::min(left, time_units::kLongestFiniteWait)));
        }
        inUse = true;
        return B_OK;
    }

    void giveBack() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            assert(inUse);
            inUse = false;
        }
        released.notify_one();
    }

    // A usable connection to the same process, or the reason there is none; *kept tells
    // whether it is the one from before. Called by the holder of the connection.
    status_t connect(team_id team, bigtime_t deadline, bool* kept = NULL) {
        bool usable = connection != nullptr && !connection->isBroken();
        if (kept != NULL)
            *kept = usable;
        if (usable)
            return B_OK;
        connection.reset();
        std::unique_ptr<ApplicationConnection> fresh;
        status_t status = ApplicationConnection::open(signature.c_str(), deadline, &fresh);
        if (status != B_OK)
            return status;
        if (fresh->team() != team)
            return B_BAD_PORT_ID;
        connection = std::move(fresh);
        return B_OK;
    }

    // Holds the connection for one call, given back on every way out.
    class Use {
    public:
        Use(RemoteTarget& target, bigtime_t deadline)
            : target(target), result(target.take(deadline)) {}
        ~Use() {
            if (result == B_OK)
                target.giveBack();
        }
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

        // B_OK while the connection is held, B_TIMED_OUT when the wait for it ran out.
        status_t status() const { return result; }

    private:
        RemoteTarget& target;
        const status_t result;
    };
};

BMessenger::BMessenger() : looper(NULL), handler(NULL), team(B_BAD_TEAM_ID) {}

BMessenger::BMessenger(const BHandler* target, const BLooper* targetLooper, status_t* result)
    : BMessenger() {
    status_t status = B_OK;
    if (target == NULL && targetLooper == NULL) {
        status = B_BAD_VALUE;
    } else if (target != NULL) {
        BLooper* owner = target->Looper();
        if (owner == NULL)
            status = B_BAD_HANDLER;
        else if (targetLooper != NULL && targetLooper != owner)
            status = B_MISMATCHED_VALUES;
        else {
            looper = owner;
            handler = owner == target ? NULL : const_cast<BHandler*>(target);
        }
    } else {
        looper = const_cast<BLooper*>(targetLooper);
    }
    if (looper != NULL)
        team = static_cast<team_id>(getpid());
    if (result != NULL)
        *result = status;
}

BMessenger::BMessenger(const char* signature, team_id wantedTeam, status_t* result) : BMessenger() {
    status_t status = B_OK;
    BLooper* local = NULL;
    team_id ourTeam = static_cast<team_id>(getpid());
    if (!application_port::isValidSignature(signature)) {
        status = B_BAD_VALUE;
    } else if (application_port::findLocalApplication(signature, &local, NULL)) {
        if (wantedTeam >= 0 && wantedTeam != ourTeam) {
            status = B_MISMATCHED_VALUES;
        } else {
            looper = local;
            team = ourTeam;
        }
    } else {
        auto target = std::make_shared<RemoteTarget>();
        target->signature = signature;
        status = ApplicationConnection::open(
            signature, application_port::deadlineAfter(application_port::kQueryTimeout),
            &target->connection);
        if (status == B_OK && wantedTeam >= 0 && wantedTeam != target->connection->team())
            status = B_MISMATCHED_VALUES;
        if (status == B_OK) {
            team = target->connection->team();
            remote = std::move(target);
        }
    }
    if (result != NULL)
        *result = status;
}

bool BMessenger::IsValid() const {
    if (looper != NULL) {
        // Busy is alive; B_BAD_VALUE means quit or gone. Never waits.
        status_t status = lockLooper(looper, 0);
        if (status == B_OK)
            unlockLooper(looper);
        return status != B_BAD_VALUE;
    }
    if (remote == nullptr)
        return false;
    bigtime_t deadline = application_port::deadlineAfter(application_port::kQueryTimeout);
    RemoteTarget::Use use(*remote, deadline);
    return use.status() == B_OK && remote->connect(team, deadline) == B_OK;
}

status_t BMessenger::SendMessage(uint32 what, BHandler* replyTo) const {
    BMessage message(what);
    return SendMessage(&message, replyTo);
}

status_t BMessenger::SendMessage(BMessage* message, BHandler* replyTo, bigtime_t timeout) const {
    (void)replyTo;
    if (message == NULL)
        return B_BAD_VALUE;
    if (looper != NULL) {
        status_t status = postToLooper(looper, message, handler);
        // The looper answers B_ERROR once it quit or is gone.
        return status == B_ERROR ? B_BAD_PORT_ID : status;
    }
    if (remote == nullptr)
        return B_BAD_PORT_ID;
    bigtime_t deadline = application_port::deadlineAfter(timeout);
    RemoteTarget::Use use(*remote, deadline);
    if (use.status() != B_OK)
        return use.status();
    bool reused = false;
    status_t status = remote->connect(team, deadline, &reused);
    if (status != B_OK)
        return status;
    status = remote->connection->deliver(*message, deadline);
    if (status == B_BAD_PORT_ID && reused && remote->connection->isBroken()) {
        // The listener closed the kept connection as idle; the message was not read.
        remote->connection.reset();
        status = remote->connect(team, deadline);
        if (status != B_OK)
            return status;
        status = remote->connection->deliver(*message, deadline);
    }
    if (remote->connection->isBroken())
        remote->connection.reset();
    // The receiving application has quit but not yet gone away.
    return status == B_ERROR ? B_BAD_PORT_ID : status;
}

BHandler* BMessenger::Target(BLooper** targetLooper) const {
    if (targetLooper != NULL)
        *targetLooper = looper;
    if (looper == NULL)
        return NULL;
    return handler != NULL ? handler : looper;
}

bool BMessenger::IsTargetLocal() const {
    return looper != NULL;
}

team_id BMessenger::Team() const {
    return team;
}

bool BMessenger::LockTarget() const {
    return looper != NULL && lockLooper(looper, B_INFINITE_TIMEOUT) == B_OK;
}
