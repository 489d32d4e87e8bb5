// What the clients' protocol layers read from a server the same way: whole reply lines and the
// unsigned numbers inside them.
#pragma once

#include <memory>

#include "SupportDefs.h"

class sSocket;

class sReply {
public:
    sReply() = delete;

    struct LineDeleter {
        void operator()(char* line) const { delete[] line; }
    };
    using Line = std::unique_ptr<char[], LineDeleter>;

    // Numbers above this read as this (the 32-bit signed range the peers count in).
    static constexpr uint64 largestNumber = 2147483647;

    // The socket's next line, or none: a line that stopped short of its line end (time-out,
    // drop, closed peer) is dropped, so no truncated line is ever taken for a reply.
    static Line readWholeLine(sSocket* socket);
    // A token of decimal digits only, clamped at largestNumber; false (value untouched) for
    // NULL, an empty token, a sign or any other character.
    static bool readNumber(const char* token, uint64* value);
};
