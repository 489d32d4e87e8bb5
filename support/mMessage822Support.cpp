// Display name and bare address extraction for address header values.
#include "mMessage822Support.h"

#include <string>

#include "AsciiText.h"
#include "sString.h"

namespace {

using ascii::isWhite;

// Empty text counts as blank too, so a value that opens with "<" has no display part for
// extractName.
bool isBlank(const std::string& text) {
    for (char c : text) {
        if (!isWhite(c))
            return false;
    }
    return true;
}

std::string trimmed(const std::string& text) {
    size_t start = 0;
    size_t end = text.size();
    while (start < end && isWhite(text[start]))
        start++;
    // The bound at start matters for all-white text: start has already reached end, and the result
    // is empty.
    while (end > start && isWhite(text[end - 1]))
        end--;
    return text.substr(start, end - start);
}

// Removes each "(" with the first ")" behind it and everything between; an unclosed "(" cuts
// the text. Comments do not nest: the first ")" closes.
void removeComments(std::string& text) {
    size_t from = 0;
    for (;;) {
        size_t open = text.find('(', from);
        if (open == std::string::npos)
            return;
        size_t close = text.find(')', open + 1);
        if (close == std::string::npos) {
            text.erase(open);
            return;
        }
        text.erase(open, close - open + 1);
        // The text behind the comment has moved down to open, so the search resumes there:
        // "a(b)c(d)" becomes "ac(d)" with from at 1, then "ac".
        from = open;
    }
}

// Well formed: one "<", standing before the last ">".
bool splitAtBrackets(const std::string& text, std::string* before, std::string* inside) {
    size_t open = text.find('<');
    size_t close = text.rfind('>');
    // On false neither output is written; extractAddress relies on this only in that it keeps its
    // whole copy.
    if (open == std::string::npos || close == std::string::npos || open > close ||
        text.find('<', open + 1) != std::string::npos)
        return false;
    *before = text.substr(0, open);
    *inside = text.substr(open + 1, close - open - 1);
    return true;
}

} // namespace

char* mMessage822Support::extractName(const char* text) {
    if (text == nullptr)
        return nullptr;
    std::string copy(text);
    // Cutting before the bracket split keeps a list usable: "Jane <j@x>, Bob <b@x>" holds two "<"
    // and would not split.
    size_t comma = copy.find(',');
    if (comma != std::string::npos)
        copy.erase(comma);
    removeComments(copy);

    std::string display;
    std::string fallback;
    if (!splitAtBrackets(copy, &display, &fallback)) {
        // With no usable brackets the whole text serves as both parts, so a bare address becomes
        // its own name.
        display = copy;
        fallback = copy;
    }
    if (isBlank(display))
        return sString::duplicateString(fallback.data(), fallback.size());

    std::string name = trimmed(display);
    // Trimming first puts the quotes at the edges. A lone quote leaves name empty after the erase,
    // hence the second empty check before back().
    if (!name.empty() && name.front() == '"') {
        name.erase(0, 1);
        if (!name.empty() && name.back() == '"')
            name.pop_back();
    }
    return sString::duplicateString(name.data(), name.size());
}

char* mMessage822Support::extractAddress(const char* text) {
    if (text == nullptr)
        return nullptr;
    std::string copy(text);
    removeComments(copy);
    std::string before;
    std::string inside;
    if (splitAtBrackets(copy, &before, &inside))
        copy = inside;
    if (isBlank(copy))
        return sString::duplicateString(copy.data(), copy.size());
    std::string address = trimmed(copy);
    return sString::duplicateString(address.data(), address.size());
}
