// Taking over the new[] texts that the code under test hands back, so a test compares values
// and nothing leaks.
#pragma once

#include <optional>
#include <string>

namespace testing_support {

// Frees text; nullopt stands for NULL.
inline std::optional<std::string> take(char* text) {
    if (text == nullptr)
        return std::nullopt;
    std::string copy(text);
    delete[] text;
    return copy;
}

// The same with a stand-in for NULL, for tables that give every expected result as a text.
inline std::string take(char* text, const char* whenNull) {
    return take(text).value_or(whenNull);
}

} // namespace testing_support
