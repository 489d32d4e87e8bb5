// The NNTP layer against scripted loopback servers: exact bytes written, results, reply codes
// and texts, hooks, stale sessions and hostile servers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScriptedPeer.h"
#include "TestFiles.h"
#include "mMessage822.h"
#include "npNNTPClient.h"
#include "sSocket.h"
#include "sString.h"

using testing_support::ScriptedPeer;

namespace {

// Drives npNNTPClient over a loopback connection to a peer that plays a fixed script of replies,
// reads and closes, one script for each connection. NntpFixture joins peer, configuration, client
// and socket; the client connects and opens the session by itself when a command needs it. Tests
// compare result codes, the status text, the hook calls noted by RecordingClient and the exact
// bytes the peer got. Those bytes are asked for last, since written() drops the connection.
constexpr uint32 kTimeOut = 2;

// Turns the client's hook calls into short texts in the order they come, so a test can compare a
// whole run or look at the last one. The message pointers are ignored; the article number and the
// byte count are kept.
class RecordingClient : public npNNTPClient {
public:
    std::vector<std::string> calls;

    void logConnectingDone(bool ok) override { calls.push_back(done("connected", ok)); }
    void logOpeningSessionDone(bool ok) override { calls.push_back(done("opened", ok)); }
    void logSendingMessageDone(const mMessage822*, bool ok) override {
        calls.push_back(done("sent", ok));
    }
    void logReceivingMessage(const mMessage822*, uint32 number) override {
        calls.push_back("receiving " + std::to_string(number));
    }
    void logReceivingMessageDone(const mMessage822*, bool ok) override {
        calls.push_back(done("received", ok));
    }
    void logReceivingMessageInProgress(const mMessage822*, uint32 bytes) override {
        calls.push_back("bytes " + std::to_string(bytes));
    }

private:
    static std::string done(const char* name, bool ok) {
        return std::string(name) + (ok ? " ok" : " failed");
    }
};

// A null user means no login: the session is then open after MODE READER. The peer is made first
// because the configuration needs its port.
struct NntpFixture {
    explicit NntpFixture(std::vector<ScriptedPeer::Script> scripts, const char* user = nullptr,
                         const char* password = nullptr)
        : peer(std::move(scripts)) {
        configuration.host = sString::duplicateString("127.0.0.1");
        configuration.userName = sString::duplicateString(user);
        configuration.password = sString::duplicateString(password);
        configuration.port = peer.port();
        client.SetConfiguration(&configuration);
        // Bounds the wait for a peer that says nothing, so such a test ends with a failed result
        // and does not hang.
        socket.setTimeOut(kTimeOut);
    }
    // Ends the session, so call it after the last client command; a later command would need
    // another connection and script.
    std::string written() {
        socket.dropConnection();
        return peer.received();
    }

    ScriptedPeer peer;
    npNNTPClient::Configuration configuration;
    RecordingClient client;
    sSocket socket{sSocket::NoNameLookup};
};

// Greeting and reader mode, then the rest.
ScriptedPeer::Script connected(const ScriptedPeer::Script& rest, const char* greeting = "200 hi") {
    // The read between the two replies takes the client's MODE READER line. The greeting can be
    // replaced to test other codes.
    ScriptedPeer::Script script = {ScriptedPeer::send(greeting), ScriptedPeer::read(),
                                   ScriptedPeer::send("200 reader")};
    script.insert(script.end(), rest.begin(), rest.end());
    return script;
}

// Expected once for each connection, before any other command.
const char kMode[] = "MODE READER\r\n";

// The password goes out only when the reply to the user name asks for it: 281 at once leaves out
// AUTHINFO PASS, and 381 brings it. With a user but no password the client gives 1006 before it
// writes any AUTHINFO line.
TEST(NntpLayerTest, AuthenticationDialogues) {
    const struct {
        const char* name;
        const char* password;
        ScriptedPeer::Script script;
        int result;
        std::string written;
    } cases[] = {
        {"user then password", "p",
         connected({ScriptedPeer::read(), ScriptedPeer::send("381 more"), ScriptedPeer::read(),
                    ScriptedPeer::send("281 welcome")}),
         0, std::string(kMode) + "AUTHINFO USER u\r\nAUTHINFO PASS p\r\n"},
        {"user accepted at once", "p",
         connected({ScriptedPeer::read(), ScriptedPeer::send("281 welcome")}), 0,
         std::string(kMode) + "AUTHINFO USER u\r\n"},
        {"password refused", "p",
         connected({ScriptedPeer::read(), ScriptedPeer::send("381 more"), ScriptedPeer::read(),
                    ScriptedPeer::send("481 no")}),
         1007, std::string(kMode) + "AUTHINFO USER u\r\nAUTHINFO PASS p\r\n"},
        {"user without password", nullptr, connected({}), 1006, kMode},
        {"no reply to user", "p", connected({ScriptedPeer::read(), ScriptedPeer::close()}), 1008,
         std::string(kMode) + "AUTHINFO USER u\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NntpFixture fixture({c.script}, "u", c.password);
        EXPECT_EQ(fixture.client.OpenSession(&fixture.socket), c.result);
        // The opening hook must be the last call, and it must agree with the result, also when the
        // connection is lost halfway.
        EXPECT_EQ(fixture.client.calls.back(), c.result == 0 ? "opened ok" : "opened failed");
        EXPECT_EQ(fixture.written(), c.written);
    }
}

// Opening succeeds even with a 502 greeting; the refusal shows at the first command. The two 502
// texts differ, so "go away" proves that the status comes from the reply to NEXT and not from the
// greeting.
TEST(NntpLayerTest, GreetingCodeIsNotExamined) {
    NntpFixture fixture({connected({ScriptedPeer::read(), ScriptedPeer::send("502 go away")},
                                   "502 no reading here")});
    ASSERT_EQ(fixture.client.OpenSession(&fixture.socket), 0);
    uint64 number = 0;
    EXPECT_EQ(fixture.client.GetNextMessageNumber(&fixture.socket, &number), 1007);
    EXPECT_EQ(fixture.client.GetProtocolStatus(), 502);
    EXPECT_STREQ(fixture.client.GetProtocolStatusDescription(), "go away");
}

// The 77s show that first and last stay untouched when the call fails. A last article of
// 2147483648 is cut to 2147483647 while the status text keeps what the server sent. A reply with
// too few or negative numbers gives 1008 and the client's own text, but a refusal keeps the
// server's.
TEST(NntpLayerTest, GroupRepliesAreReadAsUnsignedNumbers) {
    const struct {
        const char* reply;
        int result;
        uint64 first;
        uint64 last;
        const char* text;
    } cases[] = {
        {"211 5 3 9 misc.test", 0, 3, 9, "5 3 9 misc.test"},
        {"411 no such group", 1007, 77, 77, "no such group"},
        {"211 5", 1008, 77, 77, "Invalid answer"},
        {"211 5 -3 9", 1008, 77, 77, "Invalid answer"},
        {"211 5 1 2147483648", 0, 1, 2147483647, "5 1 2147483648"},
        {"21x 5 1 2", 1007, 77, 77, "5 1 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        NntpFixture fixture({connected({ScriptedPeer::read(), ScriptedPeer::send(c.reply)})});
        uint64 count = 77;
        uint64 first = 77;
        uint64 last = 77;
        EXPECT_EQ(fixture.client.ChangeGroup(&fixture.socket, "misc.test", &count, &first, &last),
                  c.result);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(last, c.last);
        EXPECT_STREQ(fixture.client.GetProtocolStatusDescription(), c.text);
        EXPECT_EQ(fixture.written(), std::string(kMode) + "GROUP misc.test\r\n");
    }
}

// A refused name costs no GROUP command, though the session has been opened by then, so MODE
// READER is all the peer sees.
TEST(NntpLayerTest, UnusableGroupNamesAreNeverWritten) {
    NntpFixture fixture({connected({})});
    uint64 count = 0;
    uint64 first = 0;
    uint64 last = 0;
    const std::string tooLong(505, 'g');
    const std::string longest(504, 'g');
    EXPECT_EQ(fixture.client.ChangeGroup(&fixture.socket, tooLong.c_str(), &count, &first, &last),
              1008);
    // A carriage return is part of the line end in NNTP, so a name with one inside could break up
    // the command.
    EXPECT_EQ(fixture.client.ChangeGroup(&fixture.socket, "a\rb", &count, &first, &last), 1008);
    EXPECT_EQ(fixture.written(), kMode);
    // "GROUP " and CR LF around 504 bytes make 512.
    NntpFixture fits({connected({ScriptedPeer::read(), ScriptedPeer::send("211 0 1 0 g")})});
    EXPECT_EQ(fits.client.ChangeGroup(&fits.socket, longest.c_str(), &count, &first, &last), 0);
}

// The stuffed line ".." arrives as ".", and the single dot ends the article without becoming a
// body line. The failed second request uses the same connection, so MODE READER is written only
// once.
TEST(NntpLayerTest, ArticleUndoesDotStuffingAndReportsMissingOnes) {
    NntpFixture fixture({connected({
        ScriptedPeer::read(),
        ScriptedPeer::send("220 4 <a@b> follows"),
        ScriptedPeer::send("Subject: s"),
        ScriptedPeer::send(""),
        ScriptedPeer::send(".."),
        ScriptedPeer::send("body"),
        ScriptedPeer::send("."),
        ScriptedPeer::read(),
        ScriptedPeer::send("423 no such article"),
    })});
    mMessage822 message;
    ASSERT_EQ(fixture.client.ReceiveMessage(&fixture.socket, 4, &message), 0);
    EXPECT_STREQ(message.GetHeaderContent("Subject", 0), "s");
    ASSERT_EQ(message.GetBodyLineCount(), 2u);
    EXPECT_STREQ(message.GetBodyLine(0), ".");
    EXPECT_STREQ(message.GetBodyLine(1), "body");
    mMessage822 missing;
    EXPECT_EQ(fixture.client.ReceiveMessage(&fixture.socket, 5, &missing), 1007);
    EXPECT_EQ(fixture.client.GetProtocolStatus(), 423);
    EXPECT_EQ(fixture.written(), std::string(kMode) + "ARTICLE 4\r\nARTICLE 5\r\n");
    const std::vector<std::string> expected = {
        "connected ok", "opened ok", "receiving 4", "bytes 12",    "bytes 14",
        "bytes 17",     "bytes 23",  "received ok", "receiving 5", "received failed"};
    EXPECT_EQ(fixture.client.calls, expected);
}

// The five reads after 340 take the header, the empty line, "..hidden", "text" and the closing
// dot.
TEST(NntpLayerTest, PostSendsTheStuffedArticle) {
    NntpFixture fixture(
        {connected({ScriptedPeer::read(), ScriptedPeer::send("340 go ahead"), ScriptedPeer::read(),
                    ScriptedPeer::read(), ScriptedPeer::read(), ScriptedPeer::read(),
                    ScriptedPeer::read(), ScriptedPeer::send("240 posted"), ScriptedPeer::read(),
                    ScriptedPeer::send("441 posting failed")})});
    mMessage822 article;
    article.AddLine("Newsgroups: misc.test");
    article.AddLine("");
    article.AddLine(".hidden");
    article.AddLine("text");
    ASSERT_EQ(fixture.client.SendMessage(&fixture.socket, &article), 0);
    // Refused with 441 in answer to POST itself, so no article line may follow; the written bytes
    // end with the second POST.
    EXPECT_EQ(fixture.client.SendMessage(&fixture.socket, &article), 1007);
    EXPECT_STREQ(fixture.client.GetProtocolStatusDescription(), "posting failed");
    EXPECT_EQ(fixture.written(), std::string(kMode) +
                                     "POST\r\nNewsgroups: misc.test\r\n\r\n..hidden\r\ntext\r\n."
                                     "\r\nPOST\r\n");
    EXPECT_EQ(fixture.client.calls.back(), "sent failed");
}

// The server's unasked 400 lies unread when NEXT is due. The client must notice it, connect again
// and send NEXT on the new connection, not take the 400 as the answer. GROUP is not repeated
// there, as the expected bytes show.
TEST(NntpLayerTest, StaleSessionIsReopened) {
    NntpFixture fixture(
        {connected({ScriptedPeer::read(), ScriptedPeer::send("211 1 1 1 g"),
                    ScriptedPeer::send("400 idle for too long"), ScriptedPeer::read()}),
         connected({ScriptedPeer::read(), ScriptedPeer::send("223 1 <a@b>")})});
    uint64 count = 0;
    uint64 first = 0;
    uint64 last = 0;
    ASSERT_EQ(fixture.client.ChangeGroup(&fixture.socket, "g", &count, &first, &last), 0);
    // Let the idle reply arrive before the next step looks.
    snooze(200000);
    uint64 number = 0;
    EXPECT_EQ(fixture.client.GetNextMessageNumber(&fixture.socket, &number), 0);
    EXPECT_EQ(number, 1u);
    EXPECT_EQ(fixture.peer.connections(), 2);
    EXPECT_EQ(fixture.written(),
              std::string(kMode) + "GROUP g\r\n" + std::string(kMode) + "NEXT\r\n");
}

// An article that does not end is cut off at the size bound, with the connection.
TEST(NntpLayerTest, EndlessArticleEndsAtTheSizeBound) {
    std::string lines;
    const std::string line = std::string(1022, 'x') + "\r\n";
    // Adds lines of 1024 bytes until the total is past the bound, so the limit is reached within
    // the data and no closing dot ever comes.
    while (lines.size() <= npNNTPClient::maxArticleSize)
        lines += line;
    // Ignoring an article reads it from the connection too, so the same bound must hold there.
    for (bool ignored : {false, true}) {
        SCOPED_TRACE(ignored ? "ignored" : "received");
        NntpFixture fixture({connected({ScriptedPeer::read(), ScriptedPeer::send("220 1 <a@b>"),
                                        ScriptedPeer::sendRaw(lines)})});
        mMessage822 message;
        EXPECT_EQ(ignored ? fixture.client.IgnoreMessage(&fixture.socket, 1)
                          : fixture.client.ReceiveMessage(&fixture.socket, 1, &message),
                  1008);
        // Tells this 1008 apart from the other causes of the same result.
        EXPECT_TRUE(fixture.client.lastArticleTooBig());
        // The rest of the article would otherwise be read as the reply to the next command, so the
        // connection cannot be kept.
        EXPECT_FALSE(fixture.socket.isConnected());
    }
}

// The first and third peers fail while the session is being opened, the other two in the reply to
// GROUP; the caller sees 1007 each time. The long line is 2 MiB without a line end, and "22" is a
// reply that never gets finished.
TEST(NntpLayerTest, HostileServersFailPromptly) {
    const std::string longLine(2 * 1024 * 1024, 'x');
    const struct {
        const char* name;
        ScriptedPeer::Script script;
        int result;
    } cases[] = {
        {"long line", {ScriptedPeer::sendRaw(longLine)}, 1007},
        {"garbage", connected({ScriptedPeer::read(), ScriptedPeer::sendRaw("\x01\x02\r\n")}), 1007},
        {"silence", {}, 1007},
        {"trickle then stop", connected({ScriptedPeer::read(), ScriptedPeer::sendRaw("22")}), 1007},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NntpFixture fixture({c.script});
        // Shorter than the fixture's own value, since the silent and the unfinished peers are only
        // given up when the time runs out.
        fixture.socket.setTimeOut(1);
        uint64 count = 0;
        uint64 first = 0;
        uint64 last = 0;
        EXPECT_EQ(fixture.client.ChangeGroup(&fixture.socket, "g", &count, &first, &last),
                  c.result);
    }
}

} // namespace
