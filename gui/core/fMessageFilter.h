// A filter that edits an event route's message on its way to the target: the route applies
// its filters in the order they were added, after it has set the code and its own fields.
#pragma once

#include "fClassInfo.h"

class BMessage;

class fMessageFilter : public fClassInfo {
public:
    fMessageFilter() = default;
    explicit fMessageFilter(fClassInfoDummy2 tag) : fClassInfo(tag) {}
    ~fMessageFilter() override;

    VORN_ABSTRACT_CLASS_INFO(fMessageFilter, fClassInfo)

    // Whether the filter changed message; a null message is left alone (false).
    virtual bool filterMessage(BMessage* message) = 0;
};
