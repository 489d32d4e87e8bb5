// Sends a message on a connected socket as the SMTP DATA, NNTP POST and POP3 RETR/TOP exchanges
// want it: header, empty line, dot-stuffed body and a closing ".".
#include <string>

#include "mMessage822.h"
#include "mMessage822Lines.h"
#include "sSocket.h"

// Each line goes out in one writeLine, so a peer never sees a line cut between two sends.
// Progress counts header entries, the separator and body lines; the limit counts every header
// line sent (continuations included) and every body line.
bool mMessage822::SendMessage(sSocket* socket, uint32 maxLines, Callback* callback) const {
    if (socket == nullptr)
        return false;
    const uint32 total = GetLineCount();
    uint32 done = 0;
    uint32 sent = 0;
    auto limitReached = [&] { return maxLines != 0 && sent >= maxLines; };
    if (callback != nullptr)
        callback->SendingInProgress(this, 0, total);

    std::string line;
    const uint32 headerCount = GetHeaderLineCount();
    for (uint32 i = 0; i < headerCount; i++) {
        const HeaderEntry* entry = GetHeaderEntry(i);
        done++;
        for (uint32 index = 0; headerEntryLine(*entry, index, &line); index++) {
            if (!socket->writeLine(line.c_str()))
                return false;
            sent++;
            if (limitReached())
                return socket->writeLine(".");
            // Within the header, progress is reported at continuation lines.
            if (index > 0 && callback != nullptr)
                callback->SendingInProgress(this, done, total);
        }
    }

    if (!socket->writeLine(""))
        return false;
    done++;

    const uint32 bodyCount = GetBodyLineCount();
    for (uint32 k = 1; k <= bodyCount; k++) {
        done++;
        const char* body = GetBodyLine(k - 1);
        if (body == nullptr)
            body = "";
        bool sentLine;
        if (body[0] == '.') {
            line = ".";
            line += body;
            sentLine = socket->writeLine(line.c_str());
        } else {
            sentLine = socket->writeLine(body);
        }
        if (!sentLine)
            return false;
        sent++;
        if (limitReached())
            return socket->writeLine(".");
        if (callback != nullptr && k % 11 == 0)
            callback->SendingInProgress(this, done, total);
    }

    if (!socket->writeLine("."))
        return false;
    if (callback != nullptr)
        callback->SendingInProgress(this, done, total);
    return true;
}
