// The base of the rename filters.
#include "fRenameFilter.h"

#include "fScriptMethod.h"

namespace {

// Holds the two field names that moveFirstValue reads in the derived filters, and lets scripts set
// them through this table. An entry runs only after its one argument has converted to a string, so
// values[0] is filled.
constexpr fScriptMethod<fRenameFilter> renameMethods[] = {
    {"From",
     {ScriptString},
     [](fRenameFilter& filter, const fScriptValues& values, fReturnValue&) {
         filter.setFromName(values[0].text);
     }},
    {"To",
     {ScriptString},
     [](fRenameFilter& filter, const fScriptValues& values, fReturnValue&) {
         filter.setToName(values[0].text);
     }},
};

} // namespace

fRenameFilter::fRenameFilter(const char* from, const char* to)
    : fromName(copyOfText(from)), toName(copyOfText(to)) {}

fRenameFilter::~fRenameFilter() = default;

fReturnValue fRenameFilter::doMethod(const char* name, const BList& arguments) {
    // Other names, and "From" or "To" with an argument count other than one, go to the base
    // filter.
    return dispatchScriptMethod(renameMethods, *this, name, arguments,
                                [&] { return fMessageFilter::doMethod(name, arguments); });
}

void fRenameFilter::setFromName(const char* name) {
    fromName = copyOfText(name);
}

void fRenameFilter::setToName(const char* name) {
    toName = copyOfText(name);
}
