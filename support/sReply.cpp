// Whole reply lines and unsigned reply numbers.
#include "sReply.h"

#include "sSocket.h"

sReply::Line sReply::readWholeLine(sSocket* socket) {
    Line line(socket->readLine());
    if (line && socket->getError() != 0)
        line.reset();
    return line;
}

bool sReply::readNumber(const char* token, uint64* value) {
    if (token == NULL || *token == '\0')
        return false;
    uint64 result = 0;
    for (const char* digit = token; *digit != '\0'; digit++) {
        if (*digit < '0' || *digit > '9')
            return false;
        // Past the bound the digits still have to be digits, but no longer count.
        if (result <= largestNumber)
            result = result * 10 + static_cast<uint64>(*digit - '0');
    }
    *value = result > largestNumber ? largestNumber : result;
    return true;
}
