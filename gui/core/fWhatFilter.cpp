// A message filter that replaces the code.
#include "fWhatFilter.h"

#include "BMessage.h"
#include "fFactory.h"
#include "fScriptMethod.h"

namespace {

// Overwrites the code of a message with a stored one, set at construction or by the script method
// "What", both through setWhat. The stored code starts at 0, which means that nothing is replaced.
constexpr fScriptMethod<fWhatFilter> whatMethods[] = {
    {"What",
     {ScriptUnsignedLong},
     [](fWhatFilter& filter, const fScriptValues& values, fReturnValue&) {
         filter.setWhat(values[0].natural);
     }},
};

} // namespace

fWhatFilter::fWhatFilter() : what(0) {}

fWhatFilter::fWhatFilter(unsigned long code) : what(0) {
    setWhat(code);
}

fWhatFilter::fWhatFilter(fClassInfoDummy1) : fWhatFilter(fClassInfoDummy2()) {
    fFactory::getFactory()->registerClass(this, "f");
}

fWhatFilter::fWhatFilter(fClassInfoDummy2 tag) : fMessageFilter(tag), what(0) {}

fWhatFilter::~fWhatFilter() = default;

fReturnValue fWhatFilter::doMethod(const char* name, const BList& arguments) {
    return dispatchScriptMethod(whatMethods, *this, name, arguments,
                                [&] { return fMessageFilter::doMethod(name, arguments); });
}

void fWhatFilter::setWhat(unsigned long code) {
    // The cut comes before filterMessage's test for 0, so 0x100000000 is stored as 0 and switches
    // the replacement off.
    what = static_cast<uint32>(code);
}

bool fWhatFilter::filterMessage(BMessage* message) {
    if (message == nullptr || what == 0)
        return false;
    message->what = what;
    return true;
}
