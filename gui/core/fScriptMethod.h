// Script methods as tables: each class lists its methods at the top of its source, one entry
// per method with its name, the types of its arguments and what it does, and its doMethod
// hands the table to dispatchScriptMethod together with its base's doMethod.
//
//     constexpr fScriptMethod<fFont> fontMethods[] = {
//         {"Size", {ScriptDouble}, [](fFont& font, const fScriptValues& values, fReturnValue&) {
//              font.setSize(values[0].number);
//          }},
//     };
//
//     fReturnValue fFont::doMethod(const char* name, const BList& arguments) {
//         return dispatchScriptMethod(fontMethods, *this, name, arguments,
//                                     [&] { return fClassInfo::doMethod(name, arguments); });
//     }
//
// The calling convention: a null name is invalid at once, without asking the base. An entry
// matches when its name equals the method name (case-sensitive) and its argument count equals
// the number of arguments exactly; the first matching entry is the method, and a name known
// only with another count goes to the base. The arguments are converted in order with the
// entry's types, and the first invalid one ends the call: the result stays invalid and the
// operation does not run. Otherwise the result is marked valid and then the operation runs; it
// may store a value in the result, and its own outcome does not make the call invalid. A valid
// call gives the operation every object argument: it keeps each one or deletes it; after an
// invalid call the caller deletes them.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "BList.h"
#include "fArgument.h"
#include "fReturnValue.h"

class fClassInfo;

enum class fScriptType { Bool, Long, UnsignedLong, Double, String, Object };

struct fScriptParameter {
    fScriptType type;
    // For Object: the run-time class test the object must pass, or null for any object
    // (then null counts as an object too).
    bool (*accepts)(const fClassInfo* object);
};

inline constexpr fScriptParameter ScriptBool{fScriptType::Bool, nullptr};
inline constexpr fScriptParameter ScriptLong{fScriptType::Long, nullptr};
inline constexpr fScriptParameter ScriptUnsignedLong{fScriptType::UnsignedLong, nullptr};
inline constexpr fScriptParameter ScriptDouble{fScriptType::Double, nullptr};
inline constexpr fScriptParameter ScriptString{fScriptType::String, nullptr};
inline constexpr fScriptParameter ScriptAnyObject{fScriptType::Object, nullptr};

// Objects of class T or a class derived from it; null and other objects fail.
template <class T> bool isObjectOf(const fClassInfo* object) {
    return dynamic_cast<const T*>(object) != nullptr;
}
template <class T>
inline constexpr fScriptParameter ScriptObject{fScriptType::Object, &isObjectOf<T>};

// One converted argument, in the field its parameter type names.
struct fScriptValue {
    bool flag = false;
    long integer = 0;
    unsigned long natural = 0;
    double number = 0;
    const char* text = nullptr;
    fClassInfo* object = nullptr;
};

inline constexpr size_t kMaxScriptArguments = 8;
using fScriptValues = std::array<fScriptValue, kMaxScriptArguments>;

template <class Target> struct fScriptMethod {
    using Operation = void (*)(Target& target, const fScriptValues& values, fReturnValue& result);

    constexpr fScriptMethod(const char* methodName, std::initializer_list<fScriptParameter> types,
                            Operation methodOperation)
        : name(methodName), parameters{}, count(types.size()), operation(methodOperation) {
        assert(types.size() <= kMaxScriptArguments);
        size_t index = 0;
        for (const fScriptParameter& type : types)
            parameters[index++] = type;
    }

    const char* name;
    std::array<fScriptParameter, kMaxScriptArguments> parameters;
    size_t count;
    Operation operation;
};

// Converts arguments (fArgument pointers) with the first count parameters into values, in
// order, stopping at the first invalid one (a null entry is invalid); true when all converted.
bool convertScriptArguments(const fScriptParameter* parameters, size_t count,
                            const BList& arguments, fScriptValues& values);

// The convention above over table; base is called (and its result returned) when no entry
// matches.
template <class Target, size_t N, class Base>
fReturnValue dispatchScriptMethod(const fScriptMethod<Target> (&table)[N], Target& target,
                                  const char* name, const BList& arguments, Base base) {
    fReturnValue result;
    if (name == nullptr)
        return result;
    size_t argumentCount = static_cast<size_t>(arguments.CountItems());
    for (const fScriptMethod<Target>& method : table) {
        if (method.count != argumentCount || strcmp(method.name, name) != 0)
            continue;
        fScriptValues values;
        if (convertScriptArguments(method.parameters.data(), method.count, arguments, values)) {
            result.setValid(true);
            method.operation(target, values, result);
        }
        return result;
    }
    return base();
}
