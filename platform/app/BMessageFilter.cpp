// Message filters: which messages a filter sees, and the hook it calls by default.
#include "BMessageFilter.h"

#include "BMessage.h"

// Decides whether a message matches a filter's criteria and, separately, what verdict the filter
// gives on it. The constructors fix criteria and hook for the object's lifetime, while looper
// starts NULL. Filter() doesn't recheck the criteria, so applies() has to be asked first.
BMessageFilter::BMessageFilter(message_delivery delivery, message_source source, filter_hook hook)
    : delivery(delivery), source(source), anyCommand(true), command(0), hook(hook), looper(NULL) {}

BMessageFilter::BMessageFilter(uint32 what, filter_hook hook)
    : delivery(B_ANY_DELIVERY), source(B_ANY_SOURCE), anyCommand(false), command(what), hook(hook),
      looper(NULL) {}

BMessageFilter::BMessageFilter(message_delivery delivery, message_source source, uint32 what,
                               filter_hook hook)
    : delivery(delivery), source(source), anyCommand(false), command(what), hook(hook),
      looper(NULL) {}

BMessageFilter::~BMessageFilter() {}

filter_result BMessageFilter::Filter(BMessage* message, BHandler** target) {
    // The hook receives this filter too, so one function can serve several filters and tell them
    // apart.
    if (hook != NULL)
        return hook(message, target, this);
    return B_DISPATCH_MESSAGE;
}

message_delivery BMessageFilter::MessageDelivery() const {
    return delivery;
}

message_source BMessageFilter::MessageSource() const {
    return source;
}

bool BMessageFilter::FiltersAnyCommand() const {
    return anyCommand;
}

// Returns 0 for a filter of any command, but 0 can also be a command given explicitly.
uint32 BMessageFilter::Command() const {
    return command;
}

BLooper* BMessageFilter::Looper() const {
    return looper;
}

// All three criteria must hold: with B_DROPPED_DELIVERY and B_LOCAL_SOURCE, a dropped message is
// still refused when remote is true.
bool BMessageFilter::applies(const BMessage* message, bool remote) const {
    if (!anyCommand && message->what != command)
        return false;
    switch (delivery) {
    case B_ANY_DELIVERY:
        break;
    case B_DROPPED_DELIVERY:
        if (!message->WasDropped())
            return false;
        break;
    case B_PROGRAMMED_DELIVERY:
        if (message->WasDropped())
            return false;
        break;
    }
    switch (source) {
    case B_ANY_SOURCE:
        return true;
    case B_REMOTE_SOURCE:
        return remote;
    case B_LOCAL_SOURCE:
        return !remote;
    }
    // Reached only if source holds none of the enumerators; it then counts as any source.
    return true;
}
