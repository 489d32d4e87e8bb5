// Calling an object's script methods as a description file does: every argument a text (or an
// object first), converted by the method.
#pragma once

#include <initializer_list>
#include <memory>
#include <vector>

#include "BList.h"
#include "fArgument.h"
#include "fClassInfo.h"

namespace gui_testing {

// Whether the call was valid. object, when given, is the first argument (owned by the method
// after a valid call, as script methods own their object arguments).
inline bool callMethod(fClassInfo& target, const char* method,
                       std::initializer_list<const char*> texts, fClassInfo* object = nullptr) {
    std::vector<std::unique_ptr<fArgument>> owned;
    BList arguments;
    if (object != nullptr) {
        owned.push_back(std::make_unique<fArgument>(object));
        arguments.AddItem(owned.back().get());
    }
    for (const char* text : texts) {
        owned.push_back(std::make_unique<fArgument>(text));
        arguments.AddItem(owned.back().get());
    }
    return target.doMethod(method, arguments).getValid();
}

} // namespace gui_testing
