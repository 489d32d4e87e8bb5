// A message filter that removes one field.
#include "fDeleteNameFilter.h"

#include "BMessage.h"
#include "Errors.h"
#include "fFactory.h"
#include "fScriptMethod.h"

namespace {

// Removes one named field from a message. The name arrives through a constructor or the script
// method, both by way of setName, and stays in use for later messages until it is set again.
constexpr fScriptMethod<fDeleteNameFilter> deleteNameMethods[] = {
    {"Name",
     {ScriptString},
     [](fDeleteNameFilter& filter, const fScriptValues& values, fReturnValue&) {
         filter.setName(values[0].text);
     }},
};

} // namespace

fDeleteNameFilter::fDeleteNameFilter() = default;

fDeleteNameFilter::fDeleteNameFilter(const char* fieldName) {
    setName(fieldName);
}

// The delegated constructor finishes first, so the factory receives a built object; this one has
// no name yet.
fDeleteNameFilter::fDeleteNameFilter(fClassInfoDummy1) : fDeleteNameFilter(fClassInfoDummy2()) {
    fFactory::getFactory()->registerClass(this, "f");
}

fDeleteNameFilter::fDeleteNameFilter(fClassInfoDummy2 tag) : fMessageFilter(tag) {}

fDeleteNameFilter::~fDeleteNameFilter() = default;

fReturnValue fDeleteNameFilter::doMethod(const char* method, const BList& arguments) {
    return dispatchScriptMethod(deleteNameMethods, *this, method, arguments,
                                [&] { return fMessageFilter::doMethod(method, arguments); });
}

void fDeleteNameFilter::setName(const char* fieldName) {
    name = copyOfText(fieldName);
}

bool fDeleteNameFilter::filterMessage(BMessage* message) {
    // Must come before the next line, which dereferences both.
    if (message == nullptr || !name)
        return false;
    // RemoveName reports an error when the message has no such field, so that case answers false
    // too.
    return message->RemoveName(name->c_str()) == B_OK;
}
