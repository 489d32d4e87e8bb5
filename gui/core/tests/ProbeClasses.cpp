// Scriptable classes for the tests.
#include "ProbeClasses.h"

#include "fFactory.h"
#include "fScriptMethod.h"

namespace {

// Notes that an operation ran and what the result said at that moment.
void noteOperation(fProbeBase& probe, const fReturnValue& result) {
    probe.operations++;
    // Each operation calls this before it touches the result, so the flag shows the state the
    // operation was handed. "Answer" would otherwise see its own 42. A later operation overwrites
    // the flag, while the count adds up.
    probe.resultValidInOperation = result.getValid();
}

constexpr fScriptMethod<fProbePart> partMethods[] = {
    {"Label",
     {ScriptString},
     [](fProbePart& part, const fScriptValues& values, fReturnValue&) {
         part.label = values[0].text;
     }},
    {"Part",
     {ScriptObject<fProbePart>},
     [](fProbePart& part, const fScriptValues& values, fReturnValue&) {
         // The part takes ownership of the argument and deletes it with itself, so a script must
         // pass a heap object that nothing else owns. The cast relies on the argument type
         // declared above.
         part.parts.emplace_back(static_cast<fProbePart*>(values[0].object));
     }},
};

constexpr fScriptMethod<fProbeBase> baseMethods[] = {
    {"Value",
     {ScriptLong},
     [](fProbeBase& probe, const fScriptValues& values, fReturnValue& result) {
         noteOperation(probe, result);
         probe.value = values[0].integer;
     }},
    {"Code",
     {ScriptUnsignedLong},
     [](fProbeBase& probe, const fScriptValues& values, fReturnValue& result) {
         noteOperation(probe, result);
         probe.code = values[0].natural;
     }},
    {"Pair",
     {ScriptDouble, ScriptDouble},
     [](fProbeBase& probe, const fScriptValues& values, fReturnValue& result) {
         noteOperation(probe, result);
         probe.first = values[0].number;
         probe.second = values[1].number;
     }},
    {"Flag",
     {ScriptBool},
     [](fProbeBase& probe, const fScriptValues& values, fReturnValue& result) {
         noteOperation(probe, result);
         probe.flag = values[0].flag;
     }},
    {"Text",
     {ScriptString},
     [](fProbeBase& probe, const fScriptValues& values, fReturnValue& result) {
         noteOperation(probe, result);
         probe.text = values[0].text;
     }},
    {"Part",
     {ScriptObject<fProbePart>},
     [](fProbeBase& probe, const fScriptValues& values, fReturnValue& result) {
         noteOperation(probe, result);
         // Storing a second part deletes the first, which lowers fProbePart::live if that one was
         // counted.
         probe.part.reset(static_cast<fProbePart*>(values[0].object));
     }},
    {"Answer",
     {},
     [](fProbeBase& probe, const fScriptValues&, fReturnValue& result) {
         noteOperation(probe, result);
         // The one operation here that gives a result; the others leave it as they found it.
         result = 42L;
     }},
};

constexpr fScriptMethod<fProbeDerived> derivedMethods[] = {
    // Known to the base with one argument.
    {"Value",
     {ScriptLong, ScriptLong},
     [](fProbeDerived& probe, const fScriptValues& values, fReturnValue& result) {
         noteOperation(probe, result);
         // Both arguments stay readable in one number: 2 and 5 give 2005, which neither argument
         // alone would leave in value.
         probe.value = values[0].integer * 1000 + values[1].integer;
     }},
    {"Keep",
     {ScriptAnyObject},
     [](fProbeDerived& probe, const fScriptValues& values, fReturnValue& result) {
         noteOperation(probe, result);
         probe.kept.emplace_back(values[0].object);
     }},
};

} // namespace

int fProbePart::live = 0;

// Delegating to the tag constructor leaves counted false, so the registered prototype never shows
// in live.
fProbePart::fProbePart(fClassInfoDummy1) : fProbePart(fClassInfoDummy2()) {
    fFactory::getFactory()->registerClass(this, "f");
}

fProbePart::~fProbePart() {
    // An instance made through a tag constructor did not raise live, so lowering it here would
    // take the count below the number of real parts.
    if (counted)
        live--;
}

fReturnValue fProbePart::doMethod(const char* name, const BList& arguments) {
    return dispatchScriptMethod(partMethods, *this, name, arguments,
                                [&] { return fClassInfo::doMethod(name, arguments); });
}

fProbeBase::~fProbeBase() = default;

fReturnValue fProbeBase::doMethod(const char* name, const BList& arguments) {
    return dispatchScriptMethod(baseMethods, *this, name, arguments,
                                [&] { return fClassInfo::doMethod(name, arguments); });
}

fProbeDerived::fProbeDerived(fClassInfoDummy1) : fProbeDerived(fClassInfoDummy2()) {
    fFactory::getFactory()->registerClass(this, "f");
}

fProbeDerived::~fProbeDerived() = default;

fReturnValue fProbeDerived::doMethod(const char* name, const BList& arguments) {
    // The fallback goes to the base's doMethod, whose own fallback is fClassInfo's. A name or
    // argument list missing from this table can thus still be found further up, such as "Value"
    // with one argument.
    return dispatchScriptMethod(derivedMethods, *this, name, arguments,
                                [&] { return fProbeBase::doMethod(name, arguments); });
}

namespace {

// The array is never read; it exists so that its initialisers run with the static constructors and
// make the prototypes.
[[maybe_unused]] fClassInfo* const probePrototypes[] = {makePrototype<fProbeDerived>(),
                                                        makePrototype<fProbePart>()};

} // namespace
