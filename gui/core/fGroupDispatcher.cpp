// The group dispatcher.
#include "fGroupDispatcher.h"

#include <algorithm>

#include "fEventRoute.h"
#include "fFactory.h"
#include "fObject.h"
#include "fScriptMethod.h"

namespace {

constexpr fScriptMethod<fGroupDispatcher> dispatcherMethods[] = {
    {"Child",
     {ScriptObject<fObject>},
     [](fGroupDispatcher& dispatcher, const fScriptValues& values, fReturnValue&) {
         dispatcher.addToGroup(static_cast<fObject*>(values[0].object));
     }},
    {"RemoveObject",
     {ScriptObject<fObject>},
     [](fGroupDispatcher& dispatcher, const fScriptValues& values, fReturnValue& result) {
         // Only the list entry goes; the object itself is not deleted.
         if (!dispatcher.removeMember(static_cast<fObject*>(values[0].object)))
             result.setValid(false);
     }},
};

} // namespace

fGroupDispatcher::fGroupDispatcher() = default;

fGroupDispatcher::fGroupDispatcher(fClassInfoDummy1) : fGroupDispatcher(fClassInfoDummy2()) {
    fFactory::getFactory()->registerClass(this, "f");
}

fGroupDispatcher::fGroupDispatcher(fClassInfoDummy2 tag) : fClassInfo(tag) {}

fGroupDispatcher::~fGroupDispatcher() = default;

fReturnValue fGroupDispatcher::doMethod(const char* name, const BList& arguments) {
    return dispatchScriptMethod(dispatcherMethods, *this, name, arguments,
                                [&] { return fClassInfo::doMethod(name, arguments); });
}

void fGroupDispatcher::addToGroup(fObject* member) {
    members.push_back(member);
}

bool fGroupDispatcher::removeMember(const fObject* member) {
    // With members A, B, A, removing A leaves B, A, so an object added twice needs two removals.
    auto found = std::find(members.begin(), members.end(), member);
    if (found == members.end())
        return false;
    members.erase(found);
    return true;
}

void fGroupDispatcher::removeFromGroup(fObject* member) {
    // Both conditions matter: asking an already empty dispatcher to remove a stranger does not
    // delete it. The dispatcher must have been made with new, and the caller must not touch it
    // after this call unless it knows that members remain.
    if (removeMember(member) && members.empty())
        delete this;
}

void fGroupDispatcher::sendMessage(long event, long action, const BMessage* message,
                                   const fObject* source) const {
    // One route serves the whole round; event, action and source stay fixed and only the target is
    // changed before each send.
    fEventRoute route(static_cast<unsigned long>(event));
    route.setAction(static_cast<unsigned long>(action));
    route.setSourcePointer(source);
    const fWindow* window = source != nullptr ? source->getWindow() : nullptr;
    // The list must not change during the loop, since adding or erasing an entry can invalidate
    // its iterator. An object listed twice is sent the message twice.
    for (fObject* member : members) {
        // Compared by address, so every entry of the sender is skipped.
        if (member == source)
            continue;
        route.setTargetPointer(member);
        route.sendMessage(message, window);
    }
}
