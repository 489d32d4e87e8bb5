// The abstract lamp.
#include "fLED.h"

#include "fScriptMethod.h"

namespace {

// Content sizes, handed to the size setters by the colour constructor.
constexpr fPoint kMinimumContent{4, 4};
constexpr fPoint kPreferredContent{12, 12};
constexpr fPoint kMaximumContent{4000, 4000};

constexpr fScriptMethod<fLED> lampMethods[] = {
    {"Color",
     {ScriptLong},
     [](fLED& lamp, const fScriptValues& values, fReturnValue&) {
         lamp.setColor(static_cast<fLED::Color>(static_cast<int32>(values[0].integer)));
     }},
    {"Activate", {}, [](fLED& lamp, const fScriptValues&, fReturnValue&) { lamp.activate(); }},
    {"Deactivate", {}, [](fLED& lamp, const fScriptValues&, fReturnValue&) { lamp.deActivate(); }},
};

} // namespace

fLED::fLED(Color initial) : color(initial) {
    setMinimumSize(kMinimumContent);
    setPreferredSize(kPreferredContent);
    setMaximumSize(kMaximumContent);
}

fLED::fLED(fClassInfoDummy2 tag) : fObject(tag) {}

fLED::~fLED() = default;

fReturnValue fLED::doMethod(const char* name, const BList& arguments) {
    // The lambda passes the same call on to fObject, for names the table does not hold.
    return dispatchScriptMethod(lampMethods, *this, name, arguments,
                                [&] { return fObject::doMethod(name, arguments); });
}

void fLED::setColor(Color newColor) {
    color = newColor;
}

void fLED::activate() {
    // Stopping here avoids signed overflow. Activations beyond the limit are not remembered, so
    // later deactivations count down from INT32_MAX.
    if (activationCount < INT32_MAX)
        activationCount++;
    redraw(getObjectFrame());
}

void fLED::deActivate() {
    // A surplus deactivation is dropped. A count of -1 would read as lit, since isLit tests for
    // nonzero, and would swallow the next activation. Two activations and one deactivation leave
    // 1, still lit.
    if (activationCount > 0)
        activationCount--;
    redraw(getObjectFrame());
}

bool fLED::setFocus(bool) {
    return false;
}
