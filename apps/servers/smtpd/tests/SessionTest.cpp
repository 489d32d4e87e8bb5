// Tests of smtpd's sessions over real loopback connections on a scratch volume: what is
// stored, the dialogue, relaying, the data's line ends and the bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <vector>

#include "PythonOracle.h"
#include "SmtpTestSupport.h"
#include "StoreFixture.h"
#include "TestFiles.h"

namespace {

using smtp_testing::SmtpClient;
using smtp_testing::SmtpServer;
using testing_support::readFile;
using testing_support::readStored;
using testing_support::storedFiles;
using testing_support::waitUntil;

constexpr uint32 loopback = 0x7f000001;

// Walks the indexes until GetRecipient gives null, which marks the end of the list, and keeps the
// stored order so that tests can compare it.
std::vector<std::string> recipientsOf(const mMessage822& message) {
    std::vector<std::string> found;
    for (uint32 index = 0; message.GetRecipient(index) != nullptr; index++)
        found.push_back(message.GetRecipient(index));
    return found;
}

// Goes by the line count, so empty body lines are kept as empty strings and count in comparisons.
std::vector<std::string> bodyOf(const mMessage822& message) {
    std::vector<std::string> lines;
    for (uint32 index = 0; index < message.GetBodyLineCount(); index++)
        lines.push_back(message.GetBodyLine(index));
    return lines;
}

// Holds one server per test, which does not run until start() is called. As a member it outlives
// the clients made in a test body, so their connections close before the server is stopped.
class SmtpSessionTest : public ::testing::Test {
protected:
    // The settings file and the resolver's names are put in place before the server starts,
    // because Settings is built inside server.start(). Setting both directions makes "localhost" a
    // confirmed name for the loopback peer.
    void start(const std::string& settings) {
        server.writeSettings(settings);
        server.resolver.setReverse(loopback, "localhost");
        server.resolver.setForward("localhost", loopback);
        server.start();
    }
    // A client past HELO with MAIL and one RCPT given.
    std::unique_ptr<SmtpClient> inTransaction(const std::string& recipient = "<u@local.test>") {
        // Needs a started server, since the port is used at once. The checks are non-fatal, so a
        // client comes back even when one of them fails.
        auto client = std::make_unique<SmtpClient>(server.port);
        EXPECT_EQ(client->command("HELO me"), "250-nice to meet you\r\n250 mx.test");
        EXPECT_EQ(client->command("MAIL FROM:<s@sender.test>"), "250 OK");
        EXPECT_EQ(client->command("RCPT TO:" + recipient), "250 OK");
        return client;
    }
    size_t storedCount() { return storedFiles(server.root()).size(); }

    SmtpServer server;
};

// Ends in a line feed so that further setting lines can be appended directly.
const char* const localRelay = "RelayFilter AllowedRecipient *@local.test\n";

TEST_F(SmtpSessionTest, PythonClientMessageIsStoredWithEveryAttribute) {
    start(std::string(localRelay) + "Source smtp-in\n");
    // The recipients are given to smtplib in the opposite order to the "To" header, which tells
    // envelope and header apart later. The second body line starts with a dot, which smtplib
    // doubles on the wire and the server must reduce again. The script prints the refused
    // recipients, an empty dictionary here, and then the reply code to QUIT.
    const std::string script =
        "import smtplib\n"
        "from email.message import EmailMessage\n"
        "m = EmailMessage()\n"
        "m['From'] = 'Sender <s@sender.test>'\n"
        "m['To'] = 'a@local.test, b@local.test'\n"
        "m['Subject'] = 'Greetings'\n"
        "m.set_content('first line\\n.starts with a dot\\n\\nlast line\\n')\n"
        "s = smtplib.SMTP('127.0.0.1', " +
        std::to_string(server.port) +
        ")\n"
        "print(s.send_message(m, to_addrs=['b@local.test', 'a@local.test']))\n"
        "print(s.quit()[0])\n";
    bool ran = false;
    EXPECT_EQ(testing_support::runPython(script, "", ran), "{}\n221\n");
    ASSERT_TRUE(ran);
    const std::vector<std::string> files = storedFiles(server.root());
    ASSERT_EQ(files.size(), 1u);
    const std::string content = readFile(files[0]);
    // The server's own header must come first in the file, folded after its first line with CR LF
    // and a tab.
    EXPECT_EQ(content.rfind("Received: from localhost(127.0.0.1) by mx.test with SMTP;\r\n\t", 0),
              0u)
        << content;
    auto message = readStored(files[0]);
    ASSERT_NE(message, nullptr);
    EXPECT_STREQ(message->GetHeaderContent("Subject", 0), "Greetings");
    EXPECT_STREQ(message->GetHeaderContent("From", 0), "Sender <s@sender.test>");
    const std::vector<std::string> body = {"first line", ".starts with a dot", "", "last line"};
    EXPECT_EQ(bodyOf(*message), body);
    EXPECT_STREQ(message->GetStatus(), "New");
    EXPECT_STREQ(message->GetTarget(), "Orvane");
    EXPECT_STREQ(message->GetFolder(), "None");
    EXPECT_STREQ(message->GetSource(), "smtp-in");
    // The order of the RCPT commands, b before a; had the list been taken from the "To" header, a
    // would come first.
    const std::vector<std::string> recipients = {"b@local.test", "a@local.test"};
    EXPECT_EQ(recipientsOf(*message), recipients);
}

TEST_F(SmtpSessionTest, DialogueAnswersAsTheTableSays) {
    start(localRelay);
    struct Exchange {
        std::string command;
        std::string answer;
    };
    // All rows run in one session, so a row depends on the state left by those before it and
    // cannot be moved freely. The refused MAIL, for example, opens no transaction, so the RCPT
    // after it still gets 503; the accepted "MAIL FROM:<>" then moves DATA's answer on to "Must
    // send RCPT first", and RSET takes it back to "Must send MAIL first".
    const Exchange dialogue[] = {
        {"MAIL FROM:<s@sender.test>", "500 must send HELO/EHLO first"},
        {"QUIT", "500 must send HELO/EHLO first"},
        {"\tHELO", "500 must send HELO/EHLO first"},
        {"ehlo", "250-nice to meet you\r\n250 mx.test"},
        {"HELO again", "500 Unknown command"},
        {"EHLO again", "500 Unknown command"},
        {"RCPT TO:<u@local.test>", "503 Must send MAIL first"},
        {"DATA", "503 Must send MAIL first"},
        {"MAIL FROM:s@sender.test", "501 Syntax error"},
        {"RCPT TO:<u@local.test>", "503 Must send MAIL first"},
        {"MAIL FROM:<>", "250 OK"},
        {"DATA", "503 Must send RCPT first"},
        {"RCPT TO:<>", "501 Syntax error"},
        {"RCPT TO:u@local.test", "501 Syntax error"},
        {"RCPT TO: <u@local.test> NOTIFY=NEVER", "250 OK"},
        {"NOOP", "500 Unknown command"},
        {"VRFY u", "500 Unknown command"},
        {"RSET", "200 OK"},
        {"DATA", "503 Must send MAIL first"},
        {"mail from: <s@sender.test> SIZE=100", "250 OK"},
        {"rcpt to:<u@local.test>", "250 OK"},
        {"data", "354 Ready to receive"},
    };
    SmtpClient client(server.port);
    EXPECT_EQ(client.greeting, "220 mx.test Simple Mail Transfer Service Ready");
    for (const Exchange& exchange : dialogue) {
        SCOPED_TRACE(exchange.command);
        // Had the server answered one of these blank lines, that answer would be read in place of
        // the one to "ehlo" and the comparison would fail.
        if (exchange.command == "ehlo")
            client.send("\r\n   \r\n"); // no command: no answer
        EXPECT_EQ(client.command(exchange.command), exchange.answer);
    }
    // A leading dot is removed from each data line that has more after it: ".." is stored as ".",
    // ".x" as "x" and "..." as "..". The lone "." sent next is the end mark and is not stored.
    client.send("Subject: dots\r\n\r\n..\r\n.x\r\n...\r\nplain\r\n");
    EXPECT_EQ(client.command("."), "250 OK");
    // A stored message closes its transaction, so sender and recipients are not reused for another
    // DATA.
    EXPECT_EQ(client.command("DATA"), "503 Must send MAIL first");
    EXPECT_EQ(client.command("QUIT"), "221 good bye!");
    EXPECT_TRUE(client.waitClosed());
    const std::vector<std::string> files = storedFiles(server.root());
    ASSERT_EQ(files.size(), 1u);
    auto message = readStored(files[0]);
    const std::vector<std::string> body = {".", "x", "..", "plain"};
    EXPECT_EQ(bodyOf(*message), body);
}

// The filter sees exactly the address that would be stored: anything that could make the two
// differ is a syntax error, and nothing is stored for it.
TEST_F(SmtpSessionTest, RelayDecisionSeesExactlyTheStoredAddress) {
    // The hostile addresses below all end in "@example.com" and would pass this pattern if it were
    // matched against the raw text, so they have to fail in parsing, before the filter.
    start("RelayFilter AllowedRecipient *@example.com\n");
    const struct {
        const char* recipient;
        const char* answer;
    } cases[] = {
        {"<v@evil.org(@example.com>", "501 Syntax error"},
        {"<v@evil.org,x@example.com>", "501 Syntax error"},
        {"<v@evil.org>@example.com>", "501 Syntax error"},
        {"<\"v@evil.org\"@example.com>", "501 Syntax error"},
        {"<v@evil.org\\@example.com>", "501 Syntax error"},
        {"<u@other.org>", "500 We do not relay."},
        {"<u@EXAMPLE.com>", "250 OK"},
        {"<w@example.com> NOTIFY=NEVER", "250 OK"},
    };
    auto client = std::make_unique<SmtpClient>(server.port);
    EXPECT_EQ(client->command("HELO me"), "250-nice to meet you\r\n250 mx.test");
    EXPECT_EQ(client->command("MAIL FROM:<s@sender.test>"), "250 OK");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.recipient);
        EXPECT_EQ(client->command(std::string("RCPT TO:") + c.recipient), c.answer);
    }
    // The refused recipients have not ended the transaction: DATA is accepted for the two that
    // passed.
    EXPECT_EQ(client->command("DATA"), "354 Ready to receive");
    EXPECT_EQ(client->command("Subject: x\r\n\r\nbody\r\n."), "250 OK");
    const std::vector<std::string> files = storedFiles(server.root());
    ASSERT_EQ(files.size(), 1u);
    const std::vector<std::string> recipients = {"u@EXAMPLE.com", "w@example.com"};
    EXPECT_EQ(recipientsOf(*readStored(files[0])), recipients);
}

TEST_F(SmtpSessionTest, WithoutAFilterNothingIsRelayed) {
    // The file then holds no RelayFilter line, and the lack of a filter must mean refusal, not
    // open relaying.
    start("");
    SmtpClient client(server.port);
    EXPECT_EQ(client.command("HELO me"), "250-nice to meet you\r\n250 mx.test");
    EXPECT_EQ(client.command("MAIL FROM:<s@sender.test>"), "250 OK");
    EXPECT_EQ(client.command("RCPT TO:<u@local.test>"), "500 We do not relay.");
    // The refused recipient was not kept, so DATA finds a sender but no recipient.
    EXPECT_EQ(client.command("DATA"), "503 Must send RCPT first");
}

TEST(SmtpRelayTest, AddressFilterAllowsItsPeersWhateverTheRecipient) {
    const struct {
        const char* pattern;
        const char* answer;
    } cases[] = {{"127.0.0.1", "250 OK"}, {"127.*", "250 OK"}, {"10.*", "500 We do not relay."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        // The settings are read at start, so each pattern gets its own server; its destructor
        // stops it at the end of the round, after the client has gone.
        SmtpServer own;
        own.writeSettings(std::string("RelayFilter AllowedIPAddress ") + c.pattern + "\n");
        own.start();
        SmtpClient client(own.port);
        EXPECT_EQ(client.command("HELO me"), "250-nice to meet you\r\n250 mx.test");
        // With an empty sender and a recipient in a foreign domain, the peer's address is left as
        // the thing that decides.
        EXPECT_EQ(client.command("MAIL FROM:<>"), "250 OK");
        EXPECT_EQ(client.command("RCPT TO:<anyone@anywhere.example>"), c.answer);
        client.command("QUIT");
    }
}

// A peer's reverse name counts only when its forward lookup leads back to the peer; then it
// names the peer in the "Received" header, else the dotted address does.
TEST(SmtpRelayTest, DomainNameFilterTrustsOnlyConfirmedNames) {
    const struct {
        bool confirmed;
        const char* answer;
        const char* received;
    } cases[] = {
        {true, "250 OK", "Received: from host.trusted.test(not resolved) by mx.test with SMTP;"},
        {false, "500 We do not relay.",
         "Received: from 127.0.0.1(127.0.0.1) by mx.test with SMTP;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.confirmed);
        SmtpServer own;
        own.writeSettings(std::string("RelayFilter AllowedDomainName *.trusted.test\n") +
                          localRelay);
        own.resolver.setReverse(loopback, "host.trusted.test");
        // Without this entry the stub's forwardIncludes() gives false for the peer, which leaves
        // the reverse name unconfirmed.
        if (c.confirmed)
            own.resolver.setForward("host.trusted.test", loopback);
        own.start();
        SmtpClient client(own.port);
        EXPECT_EQ(client.command("HELO me"), "250-nice to meet you\r\n250 mx.test");
        EXPECT_EQ(client.command("MAIL FROM:<>"), "250 OK");
        EXPECT_EQ(client.command("RCPT TO:<x@elsewhere.example>"), c.answer);
        EXPECT_EQ(client.command("RCPT TO:<u@local.test>"), "250 OK");
        EXPECT_EQ(client.command("DATA"), "354 Ready to receive");
        EXPECT_EQ(client.command("Subject: x\r\n\r\nbody\r\n."), "250 OK");
        const std::vector<std::string> files = storedFiles(own.root());
        ASSERT_EQ(files.size(), 1u);
        const std::string content = readFile(files[0]);
        // Compares the header's first line only, up to its CR LF; the folded rest is left out.
        EXPECT_EQ(content.substr(0, content.find("\r\n")), c.received);
    }
}

// Only CR LF "." CR LF ends the data: a "." between bare line ends is no end and must not let
// a second message slip in; the transaction fails once the data is over.
TEST_F(SmtpSessionTest, BareLineEndsInDataFailTheTransaction) {
    start(localRelay);
    // The first holds a complete second transaction behind a "." between bare line feeds, the
    // second does the same with bare carriage returns, and the third has one bare line feed and no
    // dot.
    const char* smuggled[] = {
        "Subject: a\r\n\r\nline\n.\nMAIL FROM:<evil@x>\nRCPT TO:<u@local.test>\nDATA\nevil\r\n",
        "Subject: a\r\n\r\nline\r.\rmore\r\n",
        "Subject: a\r\n\r\nbare\nline\r\n",
    };
    for (const char* data : smuggled) {
        SCOPED_TRACE(data);
        auto client = inTransaction();
        EXPECT_EQ(client->command("DATA"), "354 Ready to receive");
        client->send(data);
        // If the bare "." had ended the data, the first answer read here would be the one for a
        // finished message, not this 554.
        EXPECT_EQ(client->command("."), "554 Bare CR or LF in data");
        EXPECT_EQ(storedCount(), 0u);
        // The session goes on from a fresh transaction.
        EXPECT_EQ(client->command("DATA"), "503 Must send MAIL first");
        EXPECT_EQ(client->command("MAIL FROM:<s@sender.test>"), "250 OK");
        EXPECT_EQ(client->command("RCPT TO:<u@local.test>"), "250 OK");
        EXPECT_EQ(client->command("DATA"), "354 Ready to receive");
        EXPECT_EQ(client->command("Subject: fine\r\n\r\nbody\r\n."), "250 OK");
        EXPECT_EQ(storedCount(), 1u);
        // Clears the store so that the next round's check for zero stored messages starts from an
        // empty one.
        std::filesystem::remove(storedFiles(server.root())[0]);
    }
}

TEST_F(SmtpSessionTest, HundredRecipientsAtMost) {
    start(localRelay);
    auto client = inTransaction("<r0@local.test>");
    // inTransaction() has already given r0, so r1 to r99 bring the count to exactly 100. The loop
    // asserts, since a refusal on the way would make the checks after it meaningless.
    for (int index = 1; index < 100; index++)
        ASSERT_EQ(client->command("RCPT TO:<r" + std::to_string(index) + "@local.test>"), "250 OK");
    // The 101st recipient is refused, but the transaction keeps its 100 and can still be
    // completed.
    EXPECT_EQ(client->command("RCPT TO:<r100@local.test>"), "452 Too many recipients");
    EXPECT_EQ(client->command("DATA"), "354 Ready to receive");
    EXPECT_EQ(client->command("Subject: many\r\n\r\nbody\r\n."), "250 OK");
    const std::vector<std::string> files = storedFiles(server.root());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(recipientsOf(*readStored(files[0])).size(), 100u);
}

// A message over the limit is read to its end and refused; the next one is taken.
TEST_F(SmtpSessionTest, MessageOverTheSizeLimitIsRefusedAndTheNextStored) {
    start(std::string(localRelay) + "MaxMessageSize 2000\n");
    auto client = inTransaction();
    EXPECT_EQ(client->command("DATA"), "354 Ready to receive");
    // The message comes to 6216 bytes, 16 for the header part and 100 lines of 62 each, well over
    // the limit of 2000.
    std::string big = "Subject: big\r\n\r\n";
    for (int index = 0; index < 100; index++)
        big += std::string(60, 'x') + "\r\n";
    client->send(big);
    // The refusal comes as the answer to the final ".", so the oversized lines were consumed as
    // data and not taken for commands.
    EXPECT_EQ(client->command("."), "552 Message size exceeds fixed maximum message size");
    EXPECT_EQ(storedCount(), 0u);
    EXPECT_EQ(client->command("MAIL FROM:<s@sender.test>"), "250 OK");
    EXPECT_EQ(client->command("RCPT TO:<u@local.test>"), "250 OK");
    EXPECT_EQ(client->command("DATA"), "354 Ready to receive");
    EXPECT_EQ(client->command("Subject: small\r\n\r\nbody\r\n."), "250 OK");
    EXPECT_EQ(storedCount(), 1u);
}

// Input that ends inside the data stores nothing, a final "." without its line end included.
TEST_F(SmtpSessionTest, DataCutOffStoresNothing) {
    start(localRelay);
    // Input stops after a "." that lacks its line end, after a complete line, and in the middle of
    // a line.
    const char* endings[] = {"Subject: x\r\n\r\nbody\r\n.", "Subject: x\r\n\r\nbody\r\n",
                             "Subject: x\r\n\r\nbody"};
    for (const char* ending : endings) {
        SCOPED_TRACE(ending);
        auto client = inTransaction();
        EXPECT_EQ(client->command("DATA"), "354 Ready to receive");
        // The half-close that follows ends the server's input but leaves the client able to read,
        // so it can still notice the server closing the connection.
        client->send(ending);
        ::shutdown(client->socketDescriptor(), SHUT_WR);
        EXPECT_TRUE(client->waitClosed());
    }
    // Three sessions log a Connection and an End line each, which makes six. Waiting for them
    // matters: counting files earlier could give zero merely because a session was still at work.
    EXPECT_TRUE(waitUntil([&] {
        std::string log = server.log();
        return std::count(log.begin(), log.end(), '\n') == 6;
    }));
    EXPECT_EQ(storedCount(), 0u);
}

// A peer that keeps each line short but never ends the data is cut off after twice the read
// time-out.
TEST_F(SmtpSessionTest, DataThatNeverEndsIsCutOff) {
    // Must be set before start() so that the server runs with the short time-out, and is unset
    // below so that later tests in this process do not inherit it.
    setenv("KESSALY_SERVER_TIMEOUT", "1", 1);
    start(localRelay);
    auto client = inTransaction();
    EXPECT_EQ(client->command("DATA"), "354 Ready to receive");
    // Atomic because the test's thread sets it while the sending thread reads it.
    std::atomic<bool> stop{false};
    std::thread trickler([&] {
        // A line goes out about every 200 milliseconds, so the peer is not silent for long. The
        // bound of 100 ends the thread after some 20 seconds even if the server does not cut it
        // off.
        for (int line = 0; line < 100 && !stop; line++) {
            if (!client->sendLine("line " + std::to_string(line)))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    EXPECT_TRUE(client->waitClosed());
    // The thread uses the client and this flag by reference, so it has to be stopped and joined
    // before either goes out of scope.
    stop = true;
    trickler.join();
    unsetenv("KESSALY_SERVER_TIMEOUT");
    // One answer in total: the lines sent before the cut-off drew none.
    EXPECT_EQ(client->unread(), "501 Syntax error\r\n");
    EXPECT_EQ(storedCount(), 0u);
}

// The log of an SMTP session holds its Connection and End lines only.
TEST_F(SmtpSessionTest, SessionLogsItsConnectionAndEndOnly) {
    start(localRelay);
    {
        // The inner block closes the client before the log is examined.
        auto client = inTransaction();
        EXPECT_EQ(client->command("DATA"), "354 Ready to receive");
        EXPECT_EQ(client->command("Subject: x\r\n\r\nbody\r\n."), "250 OK");
        EXPECT_EQ(client->command("QUIT"), "221 good bye!");
    }
    // The End line is written by the server on its own time, so the test waits for it before
    // counting lines.
    ASSERT_TRUE(waitUntil([&] { return server.log().find("] End.") != std::string::npos; }));
    const std::string log = server.log();
    // Two lines although the session ran HELO, MAIL, RCPT, DATA and QUIT, so the commands and the
    // stored message leave no line of their own.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
    EXPECT_NE(log.find("] Connection from 127.0.0.1.\n"), std::string::npos) << log;
}

} // namespace
