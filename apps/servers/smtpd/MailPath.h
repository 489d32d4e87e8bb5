// The address of a MAIL FROM or RCPT TO argument, taken so that the relay filter sees exactly
// the address that is stored.
#pragma once

#include <string>

class MailPath {
public:
    MailPath() = delete;

    // argument is the text after the command: the keyword ("From:" or "To:", ignoring case),
    // any text without "<" or ">", the path between the only "<" and the only ">", then
    // nothing, or a blank and parameters, which are ignored. The path must not hold ",", "(",
    // ")", '"', "\", a blank, a control byte or DEL, nor be longer than 256 octets; it may be
    // empty only when allowEmpty. False (path untouched) when any of that fails.
    static bool parse(const char* argument, const char* keyword, bool allowEmpty,
                      std::string* path);
};
