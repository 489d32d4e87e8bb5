// Messengers: local ones post to a looper through its registry-checked calls; remote ones keep
// one connection to the target process, shared by their copies.
#include "BMessenger.h"

#include <mutex>
#include <string>
#include <unistd.h>

#include "ApplicationPort.h"
#include "BHandler.h"
#include "BLooper.h"
#include "BMessage.h"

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

struct BMessenger::RemoteTarget {
    std::string signature;
    std::mutex mutex;
    // Guarded by mutex: one exchange at a time; NULL until needed or after it broke.
    std::unique_ptr<ApplicationConnection> connection;

    // A usable connection to the same process, or the reason there is none; *kept tells
    // whether it is the one from before. Called with mutex held.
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
    std::lock_guard<std::mutex> lock(remote->mutex);
    return remote->connect(
               team, application_port::deadlineAfter(application_port::kQueryTimeout)) == B_OK;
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
    std::lock_guard<std::mutex> lock(remote->mutex);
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
