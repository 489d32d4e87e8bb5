// Argument conversion for the script method tables.
#include "fScriptMethod.h"

namespace {

// Converts argument as parameter says into value; the argument's valid flag is the outcome.
bool convert(fArgument& argument, const fScriptParameter& parameter, fScriptValue& value) {
    // In each case the conversion must come before isValid(), because it is the conversion that
    // settles the flag.
    switch (parameter.type) {
    case fScriptType::Bool:
        value.flag = static_cast<bool>(argument);
        return argument.isValid();
    case fScriptType::Long:
        value.integer = static_cast<long>(argument);
        return argument.isValid();
    case fScriptType::UnsignedLong:
        value.natural = static_cast<unsigned long>(argument);
        return argument.isValid();
    case fScriptType::Double:
        value.number = static_cast<double>(argument);
        return argument.isValid();
    case fScriptType::String:
        value.text = static_cast<const char*>(argument);
        return argument.isValid();
    case fScriptType::Object:
        value.object = static_cast<fClassInfo*>(argument);
        // The class test runs only on an object that converted; with ScriptObject a null pointer
        // fails it.
        return argument.isValid() &&
               (parameter.accepts == nullptr || parameter.accepts(value.object));
    }
    // Where assertions are compiled out, an unknown type makes the argument invalid instead.
    assert(!"unknown script parameter type");
    return false;
}

} // namespace

bool convertScriptArguments(const fScriptParameter* parameters, size_t count,
                            const BList& arguments, fScriptValues& values) {
    // The array has eight slots, and the loop writes one for each parameter.
    assert(count <= values.size());
    for (size_t index = 0; index < count; index++) {
        auto* argument = static_cast<fArgument*>(arguments.ItemAt(static_cast<int32>(index)));
        // Slots before the failing one are already filled, so after false the caller must not use
        // values; dispatchScriptMethod then skips the operation.
        if (argument == nullptr || !convert(*argument, parameters[index], values[index]))
            return false;
    }
    return true;
}
