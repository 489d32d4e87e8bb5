// An address for messages: a handler in a looper of this process, or a running application
// found by its signature, in this process or another.
#pragma once

#include <memory>

#include "OS.h"
#include "SupportDefs.h"

class BHandler;
class BLooper;
class BMessage;

// Replies are not carried: replyTo is accepted and ignored everywhere.
//
// A message to another process travels flattened; its pointer fields arrive as bits that the
// receiver must never dereference. A remote messenger names one running instance: once that
// process is gone, a new one of the same signature is not its target.
//
// Copies of a remote messenger share one connection, used by one call at a time. A remote call
// is bounded as a whole by its time-out: waiting for the connection while another call (of any
// copy, in any thread) uses it counts against it, so a call returns within its time-out
// whatever the others do.
class BMessenger {
public:
    // Invalid.
    BMessenger();
    // A handler in its looper, or (handler NULL) the looper itself. *result: B_OK,
    // B_BAD_VALUE when both are NULL, B_BAD_HANDLER for a handler not in a looper,
    // B_MISMATCHED_VALUES for a handler of another looper than the one given.
    BMessenger(const BHandler* handler, const BLooper* looper = NULL, status_t* result = NULL);
    // The running application of that signature (team -1: whichever). The application
    // object of this process is reached directly. *result: B_OK, B_BAD_VALUE for an invalid
    // signature, B_BAD_PORT_ID when none runs, B_MISMATCHED_VALUES when it runs as another
    // team, or the transport's error.
    BMessenger(const char* signature, team_id team = -1, status_t* result = NULL);
    BMessenger(const BMessenger& other) = default;
    BMessenger& operator=(const BMessenger& other) = default;
    ~BMessenger() = default;

    // Local: the looper has not quit. Remote: the process still answers (asked over the
    // socket, waiting at most a couple of seconds, the wait for the shared connection included;
    // false when they run out).
    bool IsValid() const;

    // B_OK once the message is queued at the target. Local targets never block; a handler
    // other than a looper must still exist (a handler removed from its looper gives
    // B_MISMATCHED_VALUES). Errors: B_BAD_PORT_ID for an invalid messenger or a target that is
    // gone, B_TIMED_OUT (also when the wait for the shared connection ran out), B_BAD_VALUE for
    // a NULL message or one too large to travel, or the receiving looper's PostMessage error.
    status_t SendMessage(uint32 what, BHandler* replyTo = NULL) const;
    status_t SendMessage(BMessage* message, BHandler* replyTo = NULL,
                         bigtime_t timeout = B_INFINITE_TIMEOUT) const;

    // The local target (the looper itself when it is the target) and its looper; NULL for
    // both when the target is remote or the messenger invalid.
    BHandler* Target(BLooper** looper) const;
    bool IsTargetLocal() const;
    // The target's process id, or B_BAD_TEAM_ID for an invalid messenger.
    team_id Team() const;
    // Locks a local target's looper; false for a remote or dead one.
    bool LockTarget() const;

private:
    struct RemoteTarget;

    BLooper* looper;   // local target's looper; NULL for remote and invalid messengers
    BHandler* handler; // local target; NULL for the looper itself
    team_id team;
    std::shared_ptr<RemoteTarget> remote; // shared by copies; set for remote messengers
};
