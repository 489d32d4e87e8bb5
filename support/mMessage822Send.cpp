// Sends a message on a connected socket as the SMTP DATA, NNTP POST and POP3 RETR/TOP exchanges
// want it: header, empty line, dot-stuffed body and a closing ".".
#include <string>

#include "mMessage822.h"
#include "mMessage822Lines.h"
#include "sSocket.h"

namespace {

// Gathers lines and hands them to the socket in large sends. The bytes are exactly those that
// one writeLine per line would send, so a peer sees no difference but fewer segments.
class LineSender {
public:
    explicit LineSender(sSocket* socket) : socket(socket) {}

    // Appends text and CR LF, with one more "." in front of a text that starts with ".".
    bool add(const char* text) {
        if (text[0] == '.')
            pending += '.';
        pending += text;
        pending += "\r\n";
        return pending.size() < sendSize || flush();
    }
    bool add(const std::string& text) { return add(text.c_str()); }
    // The closing "." and a flush.
    bool finish() {
        pending += ".\r\n";
        return flush();
    }

    bool flush() {
        if (pending.empty())
            return true;
        const bool sent = socket->sendData(pending.data(), static_cast<int32>(pending.size()), 0) ==
                          static_cast<int32>(pending.size());
        pending.clear();
        return sent;
    }

private:
    // Big enough that a typical message goes out in one send, small enough to stay cheap.
    static constexpr size_t sendSize = 64 * 1024;

    sSocket* socket;
    std::string pending;
};

} // namespace

// Progress counts header entries, the separator and body lines. The limit counts every header
// line sent (continuations included) and every body line, or body lines only. Whatever is
// gathered goes out before each progress report, so the callback sees the lines as sent.
bool mMessage822::sendLines(sSocket* socket, uint32 maxLines, bool limitCountsBodyOnly,
                            Callback* callback) const {
    if (socket == nullptr)
        return false;
    LineSender sender(socket);
    const uint32 total = GetLineCount();
    uint32 done = 0;
    uint32 counted = 0;
    auto limitReached = [&] { return maxLines != 0 && counted >= maxLines; };
    auto report = [&] {
        if (callback == nullptr)
            return true;
        if (!sender.flush())
            return false;
        callback->SendingInProgress(this, done, total);
        return true;
    };
    if (!report())
        return false;

    std::string line;
    const uint32 headerCount = GetHeaderLineCount();
    for (uint32 i = 0; i < headerCount; i++) {
        const HeaderEntry* entry = GetHeaderEntry(i);
        done++;
        for (uint32 index = 0; headerEntryLine(*entry, index, &line); index++) {
            if (!sender.add(line))
                return false;
            if (!limitCountsBodyOnly) {
                counted++;
                if (limitReached())
                    return sender.finish();
            }
            // Within the header, progress is reported at continuation lines.
            if (index > 0 && !report())
                return false;
        }
    }

    if (!sender.add(""))
        return false;
    done++;
    if (limitCountsBodyOnly && maxLines == 0)
        return sender.finish();

    const uint32 bodyCount = GetBodyLineCount();
    for (uint32 k = 1; k <= bodyCount; k++) {
        done++;
        const char* body = GetBodyLine(k - 1);
        if (!sender.add(body != nullptr ? body : ""))
            return false;
        counted++;
        if (limitReached())
            return sender.finish();
        if (k % 11 == 0 && !report())
            return false;
    }

    if (!sender.finish())
        return false;
    return report();
}

bool mMessage822::SendMessage(sSocket* socket, uint32 maxLines, Callback* callback) const {
    return sendLines(socket, maxLines, false, callback);
}

bool mMessage822::SendMessageTop(sSocket* socket, uint32 bodyLines) const {
    return sendLines(socket, bodyLines, true, nullptr);
}
