// The group interface and its script methods.
#include "fGroup.h"

#include "fScriptMethod.h"

namespace {

// A script call owns its object arguments: a reference that did not turn out to be a child (as
// a description file's never is) is done with.
void releaseReference(fGroup& group, fClassInfo* reference) {
    // A negative index means the reference is not among the children, so no entry in the group
    // points at it and it can go. Deleting one that is a child would leave the group with a
    // dangling pointer.
    if (group.getObjectIndex(static_cast<fObject*>(reference)) < 0)
        delete reference;
}

constexpr fScriptMethod<fGroup> groupMethods[] = {
    {"Child",
     {ScriptObject<fObject>},
     [](fGroup& group, const fScriptValues& values, fReturnValue&) {
         group.addObject(static_cast<fObject*>(values[0].object));
     }},
    {"InsertObject",
     {ScriptObject<fObject>, ScriptLong},
     [](fGroup& group, const fScriptValues& values, fReturnValue& result) {
         // With three children, indexes 0 to 3 are accepted and 3 appends; -1 or 4 marks the call
         // invalid, and the child is not deleted here.
         if (!group.insertObject(static_cast<fObject*>(values[0].object), values[1].integer))
             result.setValid(false);
     }},
    {"InsertObjectAfter",
     {ScriptObject<fObject>, ScriptObject<fObject>},
     [](fGroup& group, const fScriptValues& values, fReturnValue&) {
         group.insertObjectAfter(static_cast<fObject*>(values[0].object),
                                 static_cast<fObject*>(values[1].object));
         // Has to follow the insertion, which still needs the reference to find the place.
         releaseReference(group, values[1].object);
     }},
    {"InsertObjectBefore",
     {ScriptObject<fObject>, ScriptObject<fObject>},
     [](fGroup& group, const fScriptValues& values, fReturnValue&) {
         group.insertObjectBefore(static_cast<fObject*>(values[0].object),
                                  static_cast<fObject*>(values[1].object));
         releaseReference(group, values[1].object);
     }},
    {"RemoveObject",
     {ScriptObject<fObject>},
     [](fGroup& group, const fScriptValues& values, fReturnValue& result) {
         auto* child = static_cast<fObject*>(values[0].object);
         // The child leaves the group before it is deleted, so the group never lists a dead
         // object. An object that is not a child is left alone.
         if (group.removeObject(child))
             delete child; // given back to the call, which owns it
         else
             result.setValid(false);
     }},
    {"Spacing",
     {ScriptDouble},
     [](fGroup& group, const fScriptValues& values, fReturnValue&) {
         group.setSpacing(values[0].number);
     }},
};

} // namespace

fGroup::fGroup() = default;

fGroup::fGroup(const char* name) : fObject(name) {}

fGroup::fGroup(fClassInfoDummy2 tag) : fObject(tag) {}

fGroup::~fGroup() = default;

fReturnValue fGroup::doMethod(const char* name, const BList& arguments) {
    // The table is tried first, so a name also known to fObject would be answered here.
    return dispatchScriptMethod(groupMethods, *this, name, arguments,
                                [&] { return fObject::doMethod(name, arguments); });
}

void fGroup::enableUpdates(bool enabled) {
    // Changes made while the flag was false are not caught up on here; they wait for the next
    // layout.
    updatesEnabled = enabled;
}

void fGroup::disableUpdates() {
    // Sets the flag directly, not through enableUpdates, so a subclass that overrides one must
    // look at the other. The flag is no counter: a single enableUpdates(true) undoes several calls
    // of this.
    updatesEnabled = false;
}
