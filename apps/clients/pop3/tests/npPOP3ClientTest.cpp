// The POP3 layer against scripted loopback servers: exact bytes written, results, status
// descriptions, hooks, and what a hostile server costs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScriptedPeer.h"
#include "TestFiles.h"
#include "mMessage822.h"
#include "npPOP3Client.h"
#include "sSocket.h"
#include "sString.h"

using testing_support::ScriptedPeer;

namespace {

// The tests drive the POP3 client over a loopback socket against a scripted server, then compare
// result codes, reply text, recorded hooks and the bytes the server received. Pop3Fixture ties
// server, configuration, client and socket together, and withLogin puts the greeting and login in
// front of a script, so a test spells out only the exchange it is about. A script is played in
// order, so its reads and sends have to follow the client's own order of commands. The socket is
// dropped before the server's record is compared.
constexpr uint32 kTimeOut = 2;

// Records the hooks in call order.
class RecordingClient : public npPOP3Client {
public:
    std::vector<std::string> calls;

    void logConnecting() override { calls.push_back("connecting"); }
    void logConnectingDone(bool ok) override { calls.push_back(done("connected", ok)); }
    void logOpeningSession() override { calls.push_back("opening"); }
    void logOpeningSessionDone(bool ok) override { calls.push_back(done("opened", ok)); }
    void logReceivingMessage(const mMessage822*) override { calls.push_back("receiving"); }
    void logReceivingMessageDone(const mMessage822*, bool ok) override {
        calls.push_back(done("received", ok));
    }
    // Only the running byte count is recorded; the last argument is left out of the entry, so
    // tests cannot check it here.
    void logReceivingMessageInProgress(const mMessage822*, uint32 received, uint32) override {
        calls.push_back("bytes " + std::to_string(received));
    }
    void logDeletingMessage() override { calls.push_back("deleting"); }
    void logDeletingMessageDone(bool ok) override { calls.push_back(done("deleted", ok)); }
    void logClosingSessionDone(bool ok) override { calls.push_back(done("closed", ok)); }

private:
    // Joins step and outcome into one entry, so done("opened", false) gives "opened failed" and a
    // test can compare plain strings.
    static std::string done(const char* name, bool ok) {
        return std::string(name) + (ok ? " ok" : " failed");
    }
};

// Members are destroyed in reverse order: the socket and the client go before the configuration
// whose address the client was given, and the peer goes last. Keep the configuration declared
// ahead of the client.
struct Pop3Fixture {
    explicit Pop3Fixture(std::vector<ScriptedPeer::Script> scripts) : peer(std::move(scripts)) {
        configuration.serverAddress = sString::duplicateString("127.0.0.1");
        // These values reappear in the expectations: user and password in kLoginBytes, the domain
        // name in the trace header of a retrieved message. Change them together.
        configuration.userName = sString::duplicateString("u");
        configuration.password = sString::duplicateString("p");
        configuration.domainName = sString::duplicateString("here.example");
        configuration.port = peer.port();
        client.SetConfiguration(&configuration);
        // Bounds the wait for a peer that says nothing. Tests with a silent server lower it to 1
        // after construction, because they have to run into it.
        socket.setTimeOut(kTimeOut);
    }
    // Ends the connection first, so the record is taken after the client's last byte. Call it only
    // when the test is done with the socket.
    std::string written() {
        socket.dropConnection();
        return peer.received();
    }

    ScriptedPeer peer;
    npPOP3Client::Configuration configuration;
    RecordingClient client;
    // The configured address is numeric, so the tests need no name lookup.
    sSocket socket{sSocket::NoNameLookup};
};

// The login every session script starts with.
ScriptedPeer::Script withLogin(const ScriptedPeer::Script& rest) {
    // The greeting comes before the first read because the client waits for it before sending
    // USER. The last reply, "+OK in", is the one whose text later shows up as the status
    // description.
    ScriptedPeer::Script script = {ScriptedPeer::send("+OK hello"), ScriptedPeer::read(),
                                   ScriptedPeer::send("+OK user"), ScriptedPeer::read(),
                                   ScriptedPeer::send("+OK in")};
    script.insert(script.end(), rest.begin(), rest.end());
    return script;
}

// What the client writes to log in with the fixture's user "u" and password "p"; the expected
// bytes of later commands are appended to it.
const char kLoginBytes[] = "USER u\r\nPASS p\r\n";

// An expected count or size of 99 means "left untouched", since the test presets both variables to
// 99.
struct StatusCase {
    const char* name;
    const char* reply;
    int result;
    uint64 count;
    uint64 size;
    const char* description;
};

TEST(Pop3LayerTest, MailboxStatusReadsOnlyUnsignedNumbers) {
    // A count that is missing, negative or followed by other characters ("3x") fails with 1008 and
    // writes neither output. The size is treated more leniently: missing or negative, it reads as
    // 0 and the call succeeds. Too large a count is clamped: 2147483648 comes back as 2147483647.
    const StatusCase cases[] = {
        {"count and size", "+OK 3 120", 0, 3, 120, "OK in"},
        {"count alone", "+OK 3", 0, 3, 0, "OK in"},
        {"no number", "+OK", 1008, 99, 99, "OK in"},
        {"negative reply", "-ERR x", 1008, 99, 99, "OK in"},
        {"negative count", "+OK -1", 1008, 99, 99, "OK in"},
        {"not decimal", "+OK 3x 5", 1008, 99, 99, "OK in"},
        {"beyond 32 bits", "+OK 2147483648 1", 0, 2147483647, 1, "OK in"},
        {"negative size", "+OK 2 -5", 0, 2, 0, "OK in"},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own server and session, so one bad reply cannot affect the next case.
        Pop3Fixture fixture({withLogin({ScriptedPeer::read(), ScriptedPeer::send(c.reply)})});
        uint64 count = 99;
        uint64 size = 99;
        EXPECT_EQ(fixture.client.GetMailboxStatus(&fixture.socket, &count, &size), c.result);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(size, c.size);
        // The STAT reply does not replace the description: it still holds the text of the last
        // login reply, even after "-ERR x".
        EXPECT_STREQ(fixture.client.GetProtocolStatusDescription(), c.description);
        fixture.socket.dropConnection();
        EXPECT_EQ(fixture.peer.received(), std::string(kLoginBytes) + "STAT\r\n");
    }
}

// The counts are taken after the extra dot is removed and include two bytes of line end: "a" gives
// 3, "bc" makes 7, ".." becomes "." and makes 10, ".x" becomes "x" and makes 13. The closing "."
// is neither counted nor stored. The listed size of 8 differs from these 13 bytes, and the
// retrieval still succeeds.
TEST(Pop3LayerTest, RetrievalUndoesDotStuffingAndCountsBytes) {
    Pop3Fixture fixture({withLogin({
        ScriptedPeer::read(),
        ScriptedPeer::send("+OK 1 8"),
        ScriptedPeer::read(),
        ScriptedPeer::send("+OK follows"),
        ScriptedPeer::send("a"),
        ScriptedPeer::send("bc"),
        ScriptedPeer::send(".."),
        ScriptedPeer::send(".x"),
        ScriptedPeer::send("."),
    })});
    mMessage822 message;
    // One call does everything: it connects, logs in, asks for the size with LIST and then fetches
    // with RETR.
    ASSERT_EQ(fixture.client.ReceiveMessage(&fixture.socket, 1, &message), 0);
    fixture.socket.dropConnection();
    EXPECT_EQ(fixture.peer.received(), std::string(kLoginBytes) + "LIST 1\r\nRETR 1\r\n");
    // The lines made the body (no header line came first); the trace header went on top.
    ASSERT_EQ(message.GetBodyLineCount(), 4u);
    EXPECT_STREQ(message.GetBodyLine(0), "a");
    EXPECT_STREQ(message.GetBodyLine(1), "bc");
    EXPECT_STREQ(message.GetBodyLine(2), ".");
    EXPECT_STREQ(message.GetBodyLine(3), "x");
    // The server sent no such header, so finding one shows that the client added it, with the
    // configured domain name in it.
    ASSERT_NE(message.GetHeaderContent("Received", 0), nullptr);
    EXPECT_NE(std::string(message.GetHeaderLine(0u)).find("here.example"), std::string::npos);
    const std::vector<std::string> expected = {"connecting", "connected ok", "opening", "opened ok",
                                               "receiving",  "bytes 3",      "bytes 7", "bytes 10",
                                               "bytes 13",   "received ok"};
    EXPECT_EQ(fixture.client.calls, expected);
}

// The reply holds only the message number. Starting from 99 shows that the size is really set to 0
// and not just left alone.
TEST(Pop3LayerTest, ListingWithoutSizeReadsZero) {
    Pop3Fixture fixture({withLogin({ScriptedPeer::read(), ScriptedPeer::send("+OK 4")})});
    uint64 size = 99;
    EXPECT_EQ(fixture.client.GetMessageListing(&fixture.socket, 4, &size), 0);
    EXPECT_EQ(size, 0u);
}

// The server closes after text without a line end. The call reports 1008, but the complete lines
// received before the drop stay in the message, so a caller must go by the result and not by the
// message having content.
TEST(Pop3LayerTest, DropInsideMessageFailsAndKeepsLines) {
    Pop3Fixture fixture(
        {withLogin({ScriptedPeer::read(), ScriptedPeer::send("+OK 1 80"), ScriptedPeer::read(),
                    ScriptedPeer::send("+OK follows"), ScriptedPeer::send("Subject: half"),
                    ScriptedPeer::sendRaw("partial line"), ScriptedPeer::close()})});
    mMessage822 message;
    EXPECT_EQ(fixture.client.ReceiveMessage(&fixture.socket, 1, &message), 1008);
    EXPECT_EQ(fixture.client.calls.back(), "received failed");
    // The partial last line counts as no line.
    EXPECT_STREQ(message.GetHeaderContent("Subject", 0), "half");
    EXPECT_EQ(message.GetBodyLineCount(), 0u);
}

TEST(Pop3LayerTest, SessionSteps) {
    struct SessionCase {
        const char* name;
        ScriptedPeer::Script script;
        int result;
        const char* description;
        const char* written;
    };
    // The description is the reply without its leading sign, and is empty when no reply came. The
    // written bytes show where the client stopped: nothing is sent after a refused greeting, while
    // a refused password comes after both commands.
    const SessionCase cases[] = {
        {"negative greeting", {ScriptedPeer::send("-ERR busy now")}, 1007, "ERR busy now", ""},
        {"refused password",
         {ScriptedPeer::send("+OK hi"), ScriptedPeer::read(), ScriptedPeer::send("+OK"),
          ScriptedPeer::read(), ScriptedPeer::send("-ERR denied")},
         1007,
         "ERR denied",
         kLoginBytes},
        {"silent server", {}, 1007, "", ""},
    };
    for (const SessionCase& c : cases) {
        SCOPED_TRACE(c.name);
        Pop3Fixture fixture({c.script});
        fixture.socket.setTimeOut(1);
        EXPECT_EQ(fixture.client.OpenSession(&fixture.socket), c.result);
        EXPECT_STREQ(fixture.client.GetProtocolStatusDescription(), c.description);
        // The TCP connection itself succeeded in these cases, so the failure is reported for
        // opening the session and not for connecting.
        EXPECT_EQ(fixture.client.calls.back(), "opened failed");
        fixture.socket.dropConnection();
        EXPECT_EQ(fixture.peer.received(), c.written);
    }
}

// Opening an already open session succeeds at once. The script ends after the login, and the login
// bytes appear only once in the record.
TEST(Pop3LayerTest, SecondOpenSessionSendsNothing) {
    Pop3Fixture fixture({withLogin({})});
    ASSERT_EQ(fixture.client.OpenSession(&fixture.socket), 0);
    EXPECT_EQ(fixture.client.OpenSession(&fixture.socket), 0);
    fixture.socket.dropConnection();
    EXPECT_EQ(fixture.peer.received(), kLoginBytes);
}

// A configuration without a server address gives 1006 and a client without any configuration gives
// 1004. Both are found before the first hook, so not even "connecting" is recorded.
TEST(Pop3LayerTest, NoAddressFailsEveryOperationWithoutHooks) {
    RecordingClient client;
    npPOP3Client::Configuration configuration;
    client.SetConfiguration(&configuration);
    sSocket socket(0);
    uint64 count = 0;
    uint64 size = 0;
    mMessage822 message;
    EXPECT_EQ(client.OpenSession(&socket), 1006);
    EXPECT_EQ(client.GetMailboxStatus(&socket, &count, &size), 1006);
    EXPECT_EQ(client.ReceiveMessage(&socket, 1, &message), 1006);
    EXPECT_EQ(client.DeleteMessage(&socket, 1), 1006);
    EXPECT_TRUE(client.calls.empty());
    npPOP3Client bare;
    EXPECT_EQ(bare.OpenSession(&socket), 1004);
}

TEST(Pop3LayerTest, QuitReplyIsRead) {
    const struct {
        const char* reply;
        bool result;
        const char* hook;
    } cases[] = {{"+OK bye", true, "closed ok"}, {"-ERR not committed", false, "closed failed"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        Pop3Fixture fixture({withLogin({ScriptedPeer::read(), ScriptedPeer::send(c.reply)})});
        ASSERT_EQ(fixture.client.OpenSession(&fixture.socket), 0);
        // The result follows the server's answer to the closing command, so a refusal makes it
        // false although the session is ending.
        EXPECT_EQ(fixture.client.CloseSession(&fixture.socket), c.result);
        EXPECT_EQ(fixture.client.calls.back(), c.hook);
        // Adding 1 to the pointer skips the sign: "+OK bye" is expected as "OK bye".
        EXPECT_STREQ(fixture.client.GetProtocolStatusDescription(), c.reply + 1);
    }
}

TEST(Pop3LayerTest, DeleteReportsTheReply) {
    Pop3Fixture fixture({withLogin({ScriptedPeer::read(), ScriptedPeer::send("+OK gone"),
                                    ScriptedPeer::read(), ScriptedPeer::send("-ERR no such")})});
    // The first deletion opens the session and the second reuses it, which is why the login bytes
    // appear once. The refused second deletion gives 1007.
    EXPECT_EQ(fixture.client.DeleteMessage(&fixture.socket, 1), 0);
    EXPECT_EQ(fixture.client.DeleteMessage(&fixture.socket, 2), 1007);
    fixture.socket.dropConnection();
    EXPECT_EQ(fixture.peer.received(), std::string(kLoginBytes) + "DELE 1\r\nDELE 2\r\n");
}

// A message that does not end is cut off at the size bound, with the connection.
TEST(Pop3LayerTest, EndlessMessageEndsAtTheSizeBound) {
    std::string lines;
    const std::string line = std::string(1022, 'x') + "\r\n";
    // Each line is 1022 characters plus two for the line end, 1024 bytes in all. The loop stops
    // with the first line that takes the total over the bound, and no closing "." is ever sent.
    while (lines.size() <= npPOP3Client::maxMessageSize)
        lines += line;
    // The listing claims 100 bytes, so a check of the listed size lets the message through and the
    // bound has to take effect while the data arrives.
    Pop3Fixture fixture(
        {withLogin({ScriptedPeer::read(), ScriptedPeer::send("+OK 1 100"), ScriptedPeer::read(),
                    ScriptedPeer::send("+OK follows"), ScriptedPeer::sendRaw(lines)})});
    mMessage822 message;
    EXPECT_EQ(fixture.client.ReceiveMessage(&fixture.socket, 1, &message), 1008);
    // The flag marks a message refused for its listed size, which tells this case from the next
    // test, where the result is 1008 as well.
    EXPECT_FALSE(fixture.client.lastMessageTooBig());
    // The rest of the message may still be in the stream, where it would be taken for the reply to
    // the next command, so the connection cannot be kept.
    EXPECT_FALSE(fixture.socket.isConnected());
    EXPECT_EQ(fixture.client.calls.back(), "received failed");
}

// The size from LIST is enough to refuse the message: RETR is never written, the flag is set and
// the listed size stays available to the caller.
TEST(Pop3LayerTest, MessageListedOverTheBoundIsNotRetrieved) {
    Pop3Fixture fixture({withLogin({ScriptedPeer::read(), ScriptedPeer::send("+OK 1 70000000")})});
    mMessage822 message;
    EXPECT_EQ(fixture.client.ReceiveMessage(&fixture.socket, 1, &message), 1008);
    EXPECT_TRUE(fixture.client.lastMessageTooBig());
    EXPECT_EQ(fixture.client.lastListedSize(), 70000000u);
    EXPECT_EQ(fixture.written(), std::string(kLoginBytes) + "LIST 1\r\n");
}

// Hostile servers cost one failure each, within the time-out.
TEST(Pop3LayerTest, HostileServersFailPromptly) {
    // Two mebibytes without a line end, so the client never sees a complete greeting.
    const std::string longLine(2 * 1024 * 1024, 'x');
    // The garbage string is built with an explicit length of 4 because it starts with a null byte,
    // which would otherwise end it at once.
    const struct {
        const char* name;
        ScriptedPeer::Script script;
    } cases[] = {
        {"long line", {ScriptedPeer::sendRaw(longLine)}},
        {"garbage", {ScriptedPeer::sendRaw(std::string("\0\xff\x01\r", 4) + "junk")}},
        {"silence", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pop3Fixture fixture({c.script});
        fixture.socket.setTimeOut(1);
        uint64 count = 0;
        uint64 size = 0;
        // Any code from 1000 up passes: the test asks only that the call fails, not which failure
        // each server causes.
        EXPECT_GT(fixture.client.GetMailboxStatus(&fixture.socket, &count, &size), 999);
    }
}

} // namespace
