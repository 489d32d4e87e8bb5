// A text that may be unset: how the library's classes keep copies of the names they are
// given, where null means "no name".
#pragma once

#include <optional>
#include <string>

using OptionalText = std::optional<std::string>;

inline OptionalText copyOfText(const char* text) {
    if (text == nullptr)
        return std::nullopt;
    return std::string(text);
}

// Null when unset.
inline const char* textOf(const OptionalText& text) {
    return text ? text->c_str() : nullptr;
}
