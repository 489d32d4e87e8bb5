// Display names and bare addresses out of address header values such as
// "Jane Doe <jane@example.org> (work)".
#pragma once

// Each result is a new array the caller frees with delete[]; NULL for a NULL text.
class mMessage822Support {
public:
    mMessage822Support() = delete;

    // The text before the first ",", comments "(...)" removed: the display part before a
    // well-formed "<...>" (trimmed, one pair of enclosing double quotes dropped), or the bracketed
    // address when there is no display part.
    static char* extractName(const char* text);
    // Comments removed, the text inside well-formed brackets, trimmed; a blank result is
    // returned as it is.
    static char* extractAddress(const char* text);
};
