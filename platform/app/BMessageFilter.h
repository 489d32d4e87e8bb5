// A filter a looper runs on each message before dispatching it: it may drop the message or
// send it to another handler of the same looper.
#pragma once

#include "SupportDefs.h"

class BHandler;
class BLooper;
class BMessage;
class BMessageFilter;

enum filter_result {
    B_SKIP_MESSAGE,
    B_DISPATCH_MESSAGE,
};

// Dropped messages are those with WasDropped() true; programmed ones are all the others.
enum message_delivery {
    B_ANY_DELIVERY,
    B_DROPPED_DELIVERY,
    B_PROGRAMMED_DELIVERY,
};

// Remote messages came from another process; local ones were posted in this one.
enum message_source {
    B_ANY_SOURCE,
    B_REMOTE_SOURCE,
    B_LOCAL_SOURCE,
};

typedef filter_result (*filter_hook)(BMessage* message, BHandler** target, BMessageFilter* filter);

class BMessageFilter {
public:
    // These two filter every command.
    explicit BMessageFilter(message_delivery delivery = B_ANY_DELIVERY,
                            message_source source = B_ANY_SOURCE, filter_hook hook = NULL);
    // These two see only messages whose `what` is the given command.
    explicit BMessageFilter(uint32 what, filter_hook hook = NULL);
    BMessageFilter(message_delivery delivery, message_source source, uint32 what,
                   filter_hook hook = NULL);
    // A looper deletes its filters with the looper still locked by the deleting thread, so a
    // destructor may Lock() Looper() and will succeed.
    virtual ~BMessageFilter();

    // A copy would claim its original's looper.
    BMessageFilter(const BMessageFilter&) = delete;
    BMessageFilter& operator=(const BMessageFilter&) = delete;

    // Runs in the looper's thread with the looper locked, only for messages that match the
    // delivery, source and command. May change *target to another handler of the same
    // looper; any other target, NULL included, drops the message. The base calls the hook if
    // there is one and otherwise dispatches.
    virtual filter_result Filter(BMessage* message, BHandler** target);

    message_delivery MessageDelivery() const;
    message_source MessageSource() const;
    bool FiltersAnyCommand() const;
    // Meaningful only when FiltersAnyCommand() is false.
    uint32 Command() const;
    // The looper the filter was added to, or NULL.
    BLooper* Looper() const;

private:
    friend class BLooper;

    // True when the filter is to see a message with these properties.
    bool applies(const BMessage* message, bool remote) const;

    const message_delivery delivery;
    const message_source source;
    const bool anyCommand;
    const uint32 command;
    const filter_hook hook;
    BLooper* looper; // guarded by that looper's lock
};
