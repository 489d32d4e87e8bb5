// Sends one route message to every member of a group of objects except the sender: each member
// gets its own message, with "fTargetPointer" that member and "fSourcePointer" the sender.
// Description files make it as "GroupDispatcher". The members are not owned.
//
// A dispatcher deletes itself when the last of its members is removed in code
// (removeFromGroup). Through "RemoveObject" (an object), which is invalid for an object that is
// not a member, it stays alive even when it empties, since whoever called the script method
// (a description file being built) still holds it. "Child" (an object) adds a member.
#pragma once

#include <vector>

#include "fClassInfo.h"

class BMessage;
class fObject;

class fGroupDispatcher : public fClassInfo {
public:
    fGroupDispatcher();
    explicit fGroupDispatcher(fClassInfoDummy1);
    explicit fGroupDispatcher(fClassInfoDummy2 tag);
    ~fGroupDispatcher() override;

    VORN_CLASS_INFO(fGroupDispatcher, fClassInfo)
    fReturnValue doMethod(const char* name, const BList& arguments) override;

    // Appends, without looking for duplicates.
    virtual void addToGroup(fObject* member);
    // Removes the first entry equal to member; when that leaves none, deletes the dispatcher.
    virtual void removeFromGroup(fObject* member);
    // For each member but source, in order: a route with event, action and source sends message
    // to that member, in the window of source (none without a source).
    virtual void sendMessage(long event, long action, const BMessage* message,
                             const fObject* source) const;

    // Removes the first entry equal to member, without deleting the dispatcher when that
    // leaves none; false when it is not a member.
    bool removeMember(const fObject* member);
    size_t getMemberCount() const { return members.size(); }

private:
    std::vector<fObject*> members; // not owned
};
