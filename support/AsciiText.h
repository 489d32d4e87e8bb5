// Character classes and case folding of the support library's own, internal to it: the POSIX
// sets whatever the process locale, and never undefined for a negative char.
#pragma once

namespace ascii {

// Space, \t, \n, \v, \f and \r.
inline bool isWhite(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline char lowerCase(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Equal ignoring ASCII case, as header names compare; false when either is NULL.
inline bool sameName(const char* a, const char* b) {
    if (a == nullptr || b == nullptr)
        return false;
    for (; *a != '\0' && *b != '\0'; a++, b++) {
        if (lowerCase(*a) != lowerCase(*b))
            return false;
    }
    return *a == *b;
}

} // namespace ascii
