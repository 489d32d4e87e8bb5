// Filling a message with lines and reading its lines back, for the message tests.
#pragma once

#include <string>
#include <vector>

#include "mMessage822.h"

namespace message_testing {

typedef std::vector<std::string> Lines;

// Each line as AddLine takes it.
inline void feed(mMessage822& message, const Lines& lines) {
    for (const std::string& line : lines)
        message.AddLine(line.c_str());
}

inline Lines headerLines(const mMessage822& message) {
    Lines lines;
    for (uint32 i = 0; i < message.GetHeaderLineCount(); i++)
        lines.push_back(message.GetHeaderLine(i));
    return lines;
}

inline Lines bodyLines(const mMessage822& message) {
    Lines lines;
    for (uint32 i = 0; i < message.GetBodyLineCount(); i++)
        lines.push_back(message.GetBodyLine(i));
    return lines;
}

inline Lines recipients(const mMessage822& message) {
    Lines addresses;
    for (uint32 i = 0; message.GetRecipient(i) != nullptr; i++)
        addresses.push_back(message.GetRecipient(i));
    return addresses;
}

} // namespace message_testing
