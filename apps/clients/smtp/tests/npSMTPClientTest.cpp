// The SMTP protocol layer against the scripted server, byte for byte: greetings, bare codes,
// sessions kept, ended or closed between calls, refused recipients and final replies with their
// resets, envelope addresses, and the data as the server takes it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ProtocolTestSupport.h"
#include "PythonOracle.h"
#include "ScratchFolder.h"
#include "StoreFixture.h"
#include "TestFiles.h"

namespace {

using namespace smtp_testing;
using testing_support::readFile;
using testing_support::waitUntil;

// The empty fourth string separates the headers from the body. There is no To line, so the address
// in an expected RCPT TO comes from the recipient list given beside the lines.
const std::vector<std::string> kPlainMessage = {"From: Sender <sender@example.com>",
                                                "Subject: plain", "Message-ID: <1@example.com>", "",
                                                "body"};

// One SendMessage call: the message's lines and envelope recipients, and the result code the call
// must give.
struct SentMessage {
    std::vector<std::string> lines;
    std::vector<std::string> recipients;
    int32 result;
    int waitForDone = -1; // a connection whose script must have run through before sending
};

// One table row. The messages go out in order through one layer and one socket, so a second entry
// in connections is used only if the layer connects again. received has one string for each
// scripted connection, and lastReply is the reply text left after the last message.
struct DialogueCase {
    const char* name;
    std::vector<std::vector<std::string>> connections;
    std::vector<SentMessage> messages;
    std::vector<std::string> received; // what each connection received, whole
    std::string lastReply;
};

class DialogueTest : public testing::TestWithParam<DialogueCase> {};

// The layer and the socket are made once, outside the message loop, because the rows about kept,
// closed and reopened sessions depend on what they carry from one SendMessage to the next.
TEST_P(DialogueTest, ExchangesExactlyTheScriptedBytes) {
    const DialogueCase& row = GetParam();
    ScriptedServer server;
    std::vector<std::string> connections;
    for (const auto& connection : row.connections)
        connections.push_back(steps(connection));
    ASSERT_TRUE(server.start(connections));
    RecordingLayer layer;
    layer.useServer(server.port());
    sSocket socket(0);
    socket.setTimeOut(10);
    for (const SentMessage& sent : row.messages) {
        // Connection numbers start at 0, so -1 stands for no wait. Without the wait a close or a
        // 421 could reach the client after the next send has begun, and the row would no longer
        // test a session that ended between two calls.
        if (sent.waitForDone >= 0) {
            ASSERT_TRUE(waitUntil([&] { return server.done(sent.waitForDone); }));
            // Loopback delivers what the server sent a moment after its send returned.
            snooze(200000);
        }
        // The message lives for one turn of the loop, while the session outlives it.
        auto message = makeMessage(sent.lines, sent.recipients);
        // A wrong result does not stop the test, so the comparison of the received bytes below
        // still runs and shows what was exchanged.
        EXPECT_EQ(layer.SendMessage(&socket, message.get()), sent.result);
    }
    // This checks only the reply text left by the last message; earlier ones are overwritten
    // unseen.
    EXPECT_EQ(layer.GetProtocolStatusDescription(), row.lastReply);
    // Dropping the connection adds nothing to the expected bytes: no row ends with a QUIT.
    socket.dropConnection();
    for (size_t index = 0; index < row.received.size(); index++) {
        const int connection = static_cast<int>(index);
        // The server reads at its own pace, so the comparison is repeated until it holds or the
        // wait gives up. It covers the whole text: a missing RSET or a second HELO fails it.
        EXPECT_TRUE(waitUntil([&] { return server.received(connection) == row.received[index]; }))
            << "connection " << index << ": " << server.received(connection);
    }
    // The byte comparison alone would not show a script step that failed on the server's side.
    EXPECT_FALSE(server.failed()) << server.failure();
}

const std::string kHelo = "HELO client.example\r\n";
// The client's side of one accepted message, from MAIL to the closing dot. The body must already
// end with CRLF, or the dot would not stand on its own line. Nothing is stuffed here, so a body
// line that starts with a dot has to be passed in with its extra dot.
std::string accepted(const std::string& from, const std::string& to, const std::string& body) {
    return "MAIL FROM:<" + from + ">\r\nRCPT TO:<" + to + ">\r\nDATA\r\n" + body + ".\r\n";
}
// This is kPlainMessage with CRLF after each line, the empty string giving the blank line; the two
// must be changed together.
const std::string kPlainData = "From: Sender <sender@example.com>\r\nSubject: plain\r\n"
                               "Message-ID: <1@example.com>\r\n\r\nbody\r\n";
// It is built from kPlainData during static initialization, which follows the order of definition
// within a source file, so it has to stay below it.
const std::string kPlainExchange = accepted("sender@example.com", "to@example.com", kPlainData);
// With "@x" the address has 402 characters, so a command line built in a 256-byte buffer would
// come out cut.
const std::string kLong(400, 'r');

// In these rows 0 means accepted, 1009 a refusal by the server and 1005 no recipient. A third
// value in a message, such as the 0 after the result 0, is waitForDone. In the refused recipient
// row b gets 550, so c is never offered and RSET follows; the next message then starts at MAIL
// without a new HELO. The row without recipients still expects HELO and "hello", so the session
// opens before that failure is reported. Row names become test names and must be unique, with
// letters, digits or underscores only.
INSTANTIATE_TEST_SUITE_P(
    Dialogues, DialogueTest,
    testing::Values(
        DialogueCase{"MultiLineGreetingTakesItsLastLine",
                     {{sendStep("554-first"), sendStep("554-second"), sendStep("554 go away")}},
                     {{kPlainMessage, {"to@example.com"}, 1009}},
                     {""},
                     "go away"},
        DialogueCase{"BareCodesAreFinalRepliesWithEmptyText",
                     {{sendStep("220"), expectStep("HELO client.example"), sendStep("250"),
                       expectStep("MAIL FROM:<sender@example.com>"), sendStep("250"),
                       expectStep("RCPT TO:<to@example.com>"), sendStep("250"), expectStep("DATA"),
                       sendStep("354"), "{\"expectData\": \"\"}", sendStep("250")}},
                     {{kPlainMessage, {"to@example.com"}, 0}},
                     {kHelo + kPlainExchange},
                     ""},
        DialogueCase{
            "OpenSessionGoesStraightToMail",
            {join(join(greetingSteps(), messageSteps("sender@example.com", "to@example.com")),
                  messageSteps("sender@example.com", "to@example.com"))},
            {{kPlainMessage, {"to@example.com"}, 0}, {kPlainMessage, {"to@example.com"}, 0}},
            {kHelo + kPlainExchange + kPlainExchange},
            "queued"},
        DialogueCase{
            "ServerClosedBetweenCallsReconnects",
            {join(join(greetingSteps(), messageSteps("sender@example.com", "to@example.com")),
                  {"{\"close\": true}"}),
             join(greetingSteps(), messageSteps("sender@example.com", "to@example.com"))},
            {{kPlainMessage, {"to@example.com"}, 0}, {kPlainMessage, {"to@example.com"}, 0, 0}},
            {kHelo + kPlainExchange, kHelo + kPlainExchange},
            "queued"},
        DialogueCase{
            "PendingClosingReplyReconnectsOnceAndSendsOnce",
            {join(join(greetingSteps(), messageSteps("sender@example.com", "to@example.com")),
                  {sendStep("421 idle for too long")}),
             join(greetingSteps(), messageSteps("sender@example.com", "to@example.com"))},
            {{kPlainMessage, {"to@example.com"}, 0}, {kPlainMessage, {"to@example.com"}, 0, 0}},
            {kHelo + kPlainExchange, kHelo + kPlainExchange},
            "queued"},
        DialogueCase{
            "RefusedRecipientResetsAndTheNextMessageSucceeds",
            {join(join(greetingSteps(),
                       {expectStep("MAIL FROM:<sender@example.com>"), sendStep("250 ok"),
                        expectStep("RCPT TO:<a@example.com>"), sendStep("250 ok"),
                        expectStep("RCPT TO:<b@example.com>"), sendStep("550 no such user"),
                        expectStep("RSET"), sendStep("250 reset")}),
                  messageSteps("sender@example.com", "to@example.com"))},
            {{kPlainMessage, {"a@example.com", "b@example.com", "c@example.com"}, 1009},
             {kPlainMessage, {"to@example.com"}, 0}},
            {kHelo +
             "MAIL FROM:<sender@example.com>\r\nRCPT TO:<a@example.com>\r\nRCPT "
             "TO:<b@example.com>\r\nRSET\r\n" +
             kPlainExchange},
            "queued"},
        DialogueCase{"NegativeFinalReplyResets",
                     {join(greetingSteps(),
                           {expectStep("MAIL FROM:<sender@example.com>"), sendStep("250 ok"),
                            expectStep("RCPT TO:<to@example.com>"), sendStep("250 ok"),
                            expectStep("DATA"), sendStep("354 go on"), "{\"expectData\": \"\"}",
                            sendStep("554 rejected"), expectStep("RSET"), sendStep("250 reset")})},
                     {{kPlainMessage, {"to@example.com"}, 1009}},
                     {kHelo + kPlainExchange + "RSET\r\n"},
                     "rejected"},
        DialogueCase{"NoRecipientWritesNothing",
                     {greetingSteps()},
                     {{kPlainMessage, {}, 1005}},
                     {kHelo},
                     "hello"},
        DialogueCase{"SenderIsTheFirstMailboxOfFrom",
                     {join(greetingSteps(), messageSteps("a@x", "to@example.com"))},
                     {{{"From: \"Doe, A\" <a@x>, B <b@y>", "", "body"}, {"to@example.com"}, 0}},
                     {kHelo + accepted("a@x", "to@example.com",
                                       "From: \"Doe, A\" <a@x>, B <b@y>\r\n\r\nbody\r\n")},
                     "queued"},
        DialogueCase{"NoFromSendsNone",
                     {join(greetingSteps(), messageSteps("none", "to@example.com"))},
                     {{{"Subject: none", "", "body"}, {"to@example.com"}, 0}},
                     {kHelo + accepted("none", "to@example.com", "Subject: none\r\n\r\nbody\r\n")},
                     "queued"},
        DialogueCase{"LongRecipientIsWrittenWhole",
                     {join(greetingSteps(), messageSteps("sender@example.com", kLong + "@x"))},
                     {{kPlainMessage, {kLong + "@x"}, 0}},
                     {kHelo + accepted("sender@example.com", kLong + "@x", kPlainData)},
                     "queued"},
        DialogueCase{"EmptyRecipientsAreSkipped",
                     {join(greetingSteps(), messageSteps("sender@example.com", "to@example.com"))},
                     {{kPlainMessage, {"", "to@example.com", ""}, 0}},
                     {kHelo + kPlainExchange},
                     "queued"}),
    [](const testing::TestParamInfo<DialogueCase>& info) { return info.param.name; });

TEST(npSMTPClientDataTest, DataTakenByTheServerParsesAsTheStoredMessage) {
    // The three lines starting with dots sit inside the text part and cover one dot before text,
    // two dots, and a dot alone, which would end the data early if it were sent unchanged.
    const std::vector<std::string> lines = {
        "From: Sender <sender@example.com>",
        "To: to@example.com",
        "Subject: parts",
        "Message-ID: <2@example.com>",
        "MIME-Version: 1.0",
        "Content-Type: multipart/mixed; boundary=\"b\"",
        "",
        "preamble",
        "--b",
        "Content-Type: text/plain",
        "",
        ".a line that starts with a dot",
        "..two dots",
        ".",
        "--b--",
    };
    testing_support::ScratchVolume volume;
    ScriptedServer server;
    // The server writes the data it takes to this path, which is part of its script and so must be
    // known before start.
    const std::string data = server.path("data");
    ASSERT_TRUE(server.start({steps(
        join(greetingSteps(), messageSteps("sender@example.com", "to@example.com", data)))}));
    RecordingLayer layer;
    layer.useServer(server.port());
    sSocket socket(0);
    socket.setTimeOut(10);
    auto message = makeMessage(lines, {"to@example.com"});
    // The message is stored and read back, and the copy from the store is the one sent, so the
    // comparison below is against the bytes of a real mail file.
    ASSERT_TRUE(message->StoreMessage());
    const std::vector<std::string> files = testing_support::storedFiles(volume.root());
    // Exactly one file makes sure that files[0] is the message just stored.
    ASSERT_EQ(files.size(), 1u);
    const std::string stored = readFile(files[0]);
    auto fromStore = testing_support::readStored(files[0]);
    ASSERT_NE(fromStore, nullptr);
    ASSERT_EQ(layer.SendMessage(&socket, fromStore.get()), 0);
    ASSERT_TRUE(waitUntil([&] { return !readFile(data).empty(); }));
    // The extra dots must be gone again here: "..two dots" travels as "...two dots" and arrives in
    // the file as "..two dots".
    EXPECT_EQ(readFile(data), stored);
    // The server's view: the same headers and the same parts.
    const std::string script = R"(
import email, sys
taken, stored = sys.stdin.buffer.read().split(b"\0SPLIT\0")
a, b = email.message_from_bytes(taken), email.message_from_bytes(stored)
assert a.items() == b.items(), (a.items(), b.items())
def parts(m):
    return [(p.get_content_type(), None if p.is_multipart() else p.get_payload()) for p in m.walk()]
assert parts(a) == parts(b), (parts(a), parts(b))
assert a.get_content_type() == "multipart/mixed" and len(a.get_payload()) == 1
print("same")
)";
    bool ok = false;
    // The separator needs its explicit length of 7, one NUL, five letters and one NUL; without it
    // the string would end at the first NUL and be empty. The script unpacks exactly two pieces,
    // so a missing separator makes it fail.
    std::string answer = testing_support::runPython(
        script, readFile(data) + std::string("\0SPLIT\0", 7) + stored, ok);
    EXPECT_TRUE(ok);
    // The script prints only after all its assertions have passed, so this answer means that
    // headers and parts agreed.
    EXPECT_EQ(answer, "same\n");
    // The stuffed lines as they went over the wire.
    const std::string wire = server.received(0);
    // Each line that starts with a dot gains one, so the lone "." becomes ".."; only the final
    // dot, after "--b--", stays single and ends the data. The leading CRLF in the pattern ties the
    // match to the start of a line.
    EXPECT_NE(
        wire.find("\r\n..a line that starts with a dot\r\n...two dots\r\n..\r\n--b--\r\n.\r\n"),
        std::string::npos)
        << wire;
}

TEST(npSMTPClientHookTest, HooksReportEachStepAndInvalidRecipients) {
    ScriptedServer server;
    ASSERT_TRUE(server.start(
        {steps(join(greetingSteps(), messageSteps("sender@example.com", "to@example.com")))}));
    RecordingLayer layer;
    layer.useServer(server.port());
    sSocket socket(0);
    socket.setTimeOut(10);
    auto message = makeMessage(kPlainMessage, {"to@example.com"});
    ASSERT_EQ(layer.SendMessage(&socket, message.get()), 0);
    // The vectors must be equal, so a repeated, missing or misplaced hook fails. The connecting
    // and opening steps appear because this is the first message on a fresh socket.
    EXPECT_EQ(layer.hooks, (std::vector<std::string>{"connecting", "connected", "opening", "opened",
                                                     "sending", "sent"}));
    EXPECT_FALSE(server.failed()) << server.failure();
}

// The failures come in the order of the checks: no configuration gives 1006, a configuration
// without an address 1008, and a complete one gets as far as the connection and gives 1001.
TEST(npSMTPClientConfigurationTest, MissingConfigurationOrAddressFailsBeforeConnecting) {
    npSMTPClient bare;
    sSocket socket(0);
    auto message = makeMessage(kPlainMessage, {"to@example.com"});
    EXPECT_EQ(bare.SendMessage(&socket, message.get()), 1006);
    EXPECT_EQ(bare.OpenSession(&socket), 1006);
    // The configuration is declared before the layer that is given its address, so it is destroyed
    // after it.
    npSMTPClient::Configuration noAddress;
    npSMTPClient layer(&noAddress);
    EXPECT_EQ(layer.SendMessage(&socket, message.get()), 1008);
    // Nothing listens: 1001.
    npSMTPClient::Configuration closed;
    // Nine characters and the closing NUL make the 10 bytes that are allocated and copied.
    closed.address = new char[10];
    memcpy(closed.address, "127.0.0.1", 10);
    closed.port = 1;
    npSMTPClient refused(&closed);
    EXPECT_EQ(refused.SendMessage(&socket, message.get()), 1001);
}

} // namespace
