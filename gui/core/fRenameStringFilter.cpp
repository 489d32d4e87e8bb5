// A message filter that moves one string value.
#include "fRenameStringFilter.h"

#include <string>

#include "fFactory.h"

namespace {

// Adapts the message's string calls to the std::string value that moveFirstValue carries, so the
// text is owned by the filter between the find and the add.
status_t findString(const BMessage* message, const char* name, int32 index, std::string* value) {
    const char* found = nullptr;
    status_t status = message->FindString(name, index, &found);
    // The value is assigned only on success; found may still be null otherwise, and a std::string
    // must not be assigned from null.
    if (status == B_OK)
        *value = found;
    return status;
}

status_t addString(BMessage* message, const char* name, const std::string& value) {
    return message->AddString(name, value.c_str());
}

} // namespace

fRenameStringFilter::fRenameStringFilter() = default;

fRenameStringFilter::fRenameStringFilter(const char* from, const char* to)
    : fRenameFilter(from, to) {}

fRenameStringFilter::fRenameStringFilter(fClassInfoDummy1)
    : fRenameStringFilter(fClassInfoDummy2()) {
    // Runs after the delegated constructor, so the factory receives a completed object.
    fFactory::getFactory()->registerClass(this, "f");
}

fRenameStringFilter::fRenameStringFilter(fClassInfoDummy2 tag) : fRenameFilter(tag) {}

fRenameStringFilter::~fRenameStringFilter() = default;

bool fRenameStringFilter::filterMessage(BMessage* message) {
    return moveFirstValue<std::string>(message, findString, addString);
}
