// Tests of sending a message over a socket: the bytes on the wire, the line limit,
// dot-stuffing, progress reports and failing connections.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "MessageTestSupport.h"
#include "mMessage822.h"
#include "sSocket.h"

namespace {

using namespace message_testing;

// A connected sSocket whose peer end the test reads.
class Wire {
public:
    // The two ends are connected in memory, so no port or network is needed. The first end goes to
    // the sSocket with a zeroed address, and the second stays a plain descriptor for the test.
    Wire() {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0)
            ADD_FAILURE() << "socketpair failed";
        sockaddr_in nowhere{};
        socket = std::make_unique<sSocket>(ends[0], nowhere, 0);
        peer = ends[1];
    }
    ~Wire() { closePeer(); }

    // Setting peer to -1 makes a second call harmless, which the destructor relies on after a test
    // has closed the peer itself.
    void closePeer() {
        if (peer >= 0)
            close(peer);
        peer = -1;
    }

    // Everything sent, once the sending side is closed.
    std::string received() {
        // The sending end has to go first: read returns 0 only once that end is closed, and
        // otherwise the loop below would wait for ever. After this call there is no socket left to
        // send on.
        socket.reset();
        std::string bytes;
        char buffer[4096];
        ssize_t got;
        while ((got = read(peer, buffer, sizeof buffer)) > 0)
            bytes.append(buffer, static_cast<size_t>(got));
        return bytes;
    }

    std::unique_ptr<sSocket> socket;
    int peer = -1;
};

// Records every report before running onCall, so a hook can take calls.size() as the number of the
// report it is in, counted from 1.
struct Progress : mMessage822::Callback {
    std::vector<std::pair<uint32, uint32>> calls;
    std::function<void(uint32 done)> onCall;
    void SendingInProgress(const mMessage822* message, uint32 done, uint32 total) override {
        EXPECT_NE(message, nullptr);
        calls.emplace_back(done, total);
        if (onCall)
            onCall(done);
    }
};

// Four header lines (Received takes two), four body lines.
void fillSample(mMessage822& message) {
    // The semicolon splits Received into two parts, which go out as two lines. The body has "."
    // and ".hidden" for dot-stuffing and "a.b" as a line that must stay as it is.
    feed(message, {"Received: from a by b; 1 Jan 2000", "Subject: Hi", "X-Empty:", "", "line1", ".",
                   ".hidden", "a.b"});
}

// The limit counts header lines as sent and body lines, but not the empty separator. 0 means no
// limit. With 1 the Received header is cut after its first part, with 4 the separator is left out
// too, and with 4 + 2 the separator and two body lines follow. The closing dot is sent in every
// row.
TEST(mMessage822Send, SendsTheLinesAllowedByMaxLines) {
    const std::string header = "Received: from a by b;\r\n\t1 Jan 2000\r\nSubject: Hi\r\n"
                               "X-Empty: \r\n";
    struct LimitCase {
        uint32 maxLines;
        std::string bytes;
    };
    const LimitCase cases[] = {
        {0, header + "\r\nline1\r\n..\r\n..hidden\r\na.b\r\n.\r\n"},
        {1, "Received: from a by b;\r\n.\r\n"},
        {2, "Received: from a by b;\r\n\t1 Jan 2000\r\n.\r\n"},
        {4, header + ".\r\n"},
        {4 + 2, header + "\r\nline1\r\n..\r\n.\r\n"},
        {4 + 4, header + "\r\nline1\r\n..\r\n..hidden\r\na.b\r\n.\r\n"},
        {100, header + "\r\nline1\r\n..\r\n..hidden\r\na.b\r\n.\r\n"},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE("maxLines " + std::to_string(c.maxLines));
        mMessage822 message;
        fillSample(message);
        Wire wire;
        EXPECT_TRUE(message.SendMessage(wire.socket.get(), c.maxLines, nullptr));
        EXPECT_EQ(wire.received(), c.bytes);
    }
}

// Only a dot in the first column gets a second one: ".." becomes "...", while "x." and " ." stay.
// The first line has no colon, so all lines are body and the output starts with the empty
// separator.
TEST(mMessage822Send, DoublesLeadingDotsOnly) {
    mMessage822 message;
    feed(message, {"no header", ".", "..", ".x", "x.", "a.b.c", " ."});
    Wire wire;
    EXPECT_TRUE(message.SendMessage(wire.socket.get(), 0, nullptr));
    EXPECT_EQ(wire.received(), "\r\nno header\r\n..\r\n...\r\n..x\r\nx.\r\na.b.c\r\n .\r\n.\r\n");
}

// Even a message with no lines at all sends the separator and the closing dot.
TEST(mMessage822Send, MessageWithoutHeadersStartsWithTheEmptyLine) {
    mMessage822 message;
    Wire wire;
    EXPECT_TRUE(message.SendMessage(wire.socket.get(), 0, nullptr));
    EXPECT_EQ(wire.received(), "\r\n.\r\n");
}

TEST(mMessage822Send, ReportsProgressAtContinuationsEveryEleventhBodyLineAndTheEnd) {
    mMessage822 message;
    feed(message, {"X-Parts: a; b; c", "Subject: s", ""});
    for (int i = 1; i <= 25; i++)
        message.AddLine(("body " + std::to_string(i)).c_str());
    const uint32 total = message.GetLineCount();
    ASSERT_EQ(total, 28u);

    Progress progress;
    Wire wire;
    EXPECT_TRUE(message.SendMessage(wire.socket.get(), 0, &progress));
    const std::vector<std::pair<uint32, uint32>> expected = {
        {0, total}, {1, total}, {1, total}, {14, total}, {25, total}, {total, total}};
    EXPECT_EQ(progress.calls, expected);
}

// The limit of 2 is used up by "X-Parts: a;" and "\tb;". Neither that continuation nor the end is
// reported, so the report at the start stays alone, yet the result is true.
TEST(mMessage822Send, LimitReachedEndsWithoutFurtherProgress) {
    mMessage822 message;
    feed(message, {"X-Parts: a; b; c", "", "x"});
    Progress progress;
    Wire wire;
    EXPECT_TRUE(message.SendMessage(wire.socket.get(), 2, &progress));
    EXPECT_EQ(wire.received(), "X-Parts: a;\r\n\tb;\r\n.\r\n");
    const std::vector<std::pair<uint32, uint32>> expected = {{0, 3}};
    EXPECT_EQ(progress.calls, expected);
}

// The connection ends inside a progress report; the send that follows is the first to fail.
TEST(mMessage822Send, FirstFailedSendOfAnyKindGivesFalseAndSendsNothingMore) {
    // dropAtCall is the number of the report, from 1, in which the connection is dropped. bytes is
    // what the peer must have received by then, so lines sent before a report have to be on the
    // wire when it is made.
    struct FailureCase {
        const char* what;
        std::vector<std::string> headers;
        uint32 dropAtCall;
        std::string bytes;
    };
    // With both headers the calls come at the start, after "\tb;", after "\tc" and after body
    // line 11; with X-Parts alone the one after "\tc" precedes the empty line.
    const std::vector<std::string> both = {"X-Parts: a; b; c", "Subject: s"};
    const std::string header = "X-Parts: a;\r\n\tb;\r\n\tc\r\n";
    std::string body;
    for (int i = 1; i <= 11; i++)
        body += "b" + std::to_string(i) + "\r\n";
    const FailureCase cases[] = {
        {"first header line", both, 1, ""},
        {"continuation line", both, 2, "X-Parts: a;\r\n\tb;\r\n"},
        {"header line after a continuation", both, 3, header},
        {"empty separator line", {"X-Parts: a; b; c"}, 3, header},
        {"final dot", both, 4, header + "Subject: s\r\n\r\n" + body},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        mMessage822 message;
        feed(message, c.headers);
        message.AddLine("");
        for (int i = 1; i <= 11; i++)
            message.AddLine(("b" + std::to_string(i)).c_str());
        Wire wire;
        Progress progress;
        // The hook acts on one report only. SendMessage learns of the loss from its next send and
        // must then stop: the checks below find no further report and no further bytes.
        progress.onCall = [&](uint32) {
            if (progress.calls.size() == c.dropAtCall)
                wire.socket->dropConnection();
        };
        EXPECT_FALSE(message.SendMessage(wire.socket.get(), 0, &progress));
        EXPECT_EQ(progress.calls.size(), c.dropAtCall);
        EXPECT_EQ(wire.received(), c.bytes);
    }
}

// With the peer gone before the start, the first report is still made and the first send then
// fails. The failure has to come back as false and not end the process with SIGPIPE.
TEST(mMessage822Send, PeerThatClosedGivesFalse) {
    mMessage822 message;
    fillSample(message);

    Wire before;
    before.closePeer();
    Progress progress;
    EXPECT_FALSE(message.SendMessage(before.socket.get(), 0, &progress));
    EXPECT_EQ(progress.calls.size(), 1u);

    // Closing while the body goes out: no "." and no final report.
    mMessage822 longer;
    feed(longer, {"Subject: s", ""});
    for (int i = 1; i <= 30; i++)
        longer.AddLine("text");
    Wire during;
    Progress closing;
    closing.onCall = [&](uint32 done) {
        if (done > 0)
            during.closePeer();
    };
    EXPECT_FALSE(longer.SendMessage(during.socket.get(), 0, &closing));
    EXPECT_EQ(closing.calls.size(), 2u);
}

// TOP counts body lines only: header lines, however many, are always sent whole.
TEST(mMessage822Send, TopSendsTheWholeHeaderAndTheFirstBodyLines) {
    // Here the separator belongs to what is sent whole, and 0 asks for no body line, whereas
    // SendMessage takes 0 as no limit.
    const std::string header = "Received: from a by b;\r\n\t1 Jan 2000\r\nSubject: Hi\r\n"
                               "X-Empty: \r\n\r\n";
    struct TopCase {
        uint32 bodyLines;
        std::string bytes;
    };
    const TopCase cases[] = {
        {0, header + ".\r\n"},
        {1, header + "line1\r\n.\r\n"},
        {3, header + "line1\r\n..\r\n..hidden\r\n.\r\n"},
        {4, header + "line1\r\n..\r\n..hidden\r\na.b\r\n.\r\n"},
        {100, header + "line1\r\n..\r\n..hidden\r\na.b\r\n.\r\n"},
    };
    for (const TopCase& c : cases) {
        SCOPED_TRACE("bodyLines " + std::to_string(c.bodyLines));
        mMessage822 message;
        fillSample(message);
        Wire wire;
        EXPECT_TRUE(message.SendMessageTop(wire.socket.get(), c.bodyLines));
        EXPECT_EQ(wire.received(), c.bytes);
    }
}

// A header line the peer would take for the end of the data, or lose a dot of, is stuffed
// like a body line.
TEST(mMessage822Send, HeaderLinesStartingWithADotAreStuffed) {
    // Both ways of sending are checked, since each has to double the dot of the header line.
    mMessage822 message;
    feed(message, {".Hidden: x", "Subject: s", "", "b"});
    Wire wire;
    EXPECT_TRUE(message.SendMessage(wire.socket.get(), 0, nullptr));
    EXPECT_EQ(wire.received(), "..Hidden: x\r\nSubject: s\r\n\r\nb\r\n.\r\n");
    Wire top;
    EXPECT_TRUE(message.SendMessageTop(top.socket.get(), 0));
    EXPECT_EQ(top.received(), "..Hidden: x\r\nSubject: s\r\n\r\n.\r\n");
}

// A long message goes out whole, in order, over more than one send.
TEST(mMessage822Send, LongMessageArrivesWhole) {
    mMessage822 message;
    feed(message, {"Subject: long", ""});
    std::string expected = "Subject: long\r\n\r\n";
    for (int i = 0; i < 20000; i++) {
        std::string line = "line " + std::to_string(i);
        message.AddLine(line.c_str());
        expected += line + "\r\n";
    }
    expected += ".\r\n";
    Wire wire;
    std::string received;
    // A stream socket buffers only so much, and SendMessage waits once it is full. A second thread
    // has to read meanwhile, or a message of this size could block the test.
    std::thread reader([&] {
        char buffer[4096];
        ssize_t got;
        while ((got = read(wire.peer, buffer, sizeof buffer)) > 0)
            received.append(buffer, static_cast<size_t>(got));
    });
    EXPECT_TRUE(message.SendMessage(wire.socket.get(), 0, nullptr));
    // The reader ends only when the sending end is closed, so the socket is reset before the join.
    // The received text is compared after the join, when no other thread writes it.
    wire.socket.reset();
    reader.join();
    EXPECT_EQ(received, expected);
}

} // namespace
