// MailPath: the bracketed path of MAIL and RCPT.
#include "MailPath.h"

#include <cstring>
#include <strings.h>

namespace {

constexpr size_t longestPath = 256;
constexpr unsigned char deleteCharacter = 0x7F;

bool allowedInPath(unsigned char c) {
    // The comparison with the blank comes first and rules out NUL, which strchr would find as the
    // end of its list. Bytes from 0x80 up are allowed.
    return c > ' ' && c != deleteCharacter && strchr(",()\"\\", c) == nullptr;
}

} // namespace

bool MailPath::parse(const char* argument, const char* keyword, bool allowEmpty,
                     std::string* path) {
    if (argument == nullptr)
        return false;
    const size_t keywordLength = strlen(keyword);
    if (strncasecmp(argument, keyword, keywordLength) != 0)
        return false;
    const std::string rest(argument + keywordLength);
    // In "From:<a@b> SIZE=9" the rest begins at "<", so open is 0, close is 4 and the path has 4 -
    // 0 - 1 = 3 characters. A second bracket anywhere, even in the parameters, fails the whole
    // argument.
    const size_t open = rest.find('<');
    const size_t close = rest.find('>');
    if (open == std::string::npos || close == std::string::npos || close < open ||
        rest.find('<', open + 1) != std::string::npos ||
        rest.find('>', close + 1) != std::string::npos)
        return false;
    // After the path: nothing, or a blank and the parameters.
    if (close + 1 < rest.size() && rest[close + 1] != ' ')
        return false;
    const std::string found = rest.substr(open + 1, close - open - 1);
    if (found.size() > longestPath || (found.empty() && !allowEmpty))
        return false;
    for (char c : found) {
        if (!allowedInPath(static_cast<unsigned char>(c)))
            return false;
    }
    *path = found;
    return true;
}
