// Tests of pop3d's sessions over real loopback connections on a scratch volume: the command
// table, deletions, unique IDs, logins, throttling and the log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "Pop3TestSupport.h"
#include "PythonOracle.h"
#include "StandardErrorCapture.h"
#include "StoreFixture.h"
#include "TestFiles.h"

namespace {

using pop3_testing::Pop3Client;
using pop3_testing::Pop3Server;
using testing_support::readFile;
using testing_support::readStored;
using testing_support::storedFiles;
using testing_support::storeMessage;
using testing_support::waitUntil;

// The name joe appears twice with different passwords and targets, so only the password tells the
// two apart. The last three exercise the settings file's quoting: after C++ has taken its own
// escapes the file says "a b", a\"b and x\\y, which stand for the passwords a b, a"b and x\y.
const std::string users = "User joe Password secret Target joe\n"
                          "User joe Password other Target second\n"
                          "User space Password \"a b\" Target joe\n"
                          "User quote Password a\\\"b Target joe\n"
                          "User slash Password x\\\\y Target joe\n";

// The lines of a file without their CR LF.
std::vector<std::string> fileLines(const std::string& path) {
    // The text must end with CR LF, as the search moves on from each line end found. An empty line
    // is kept as an empty string, which topLines needs to find the end of the header: "a", CR LF,
    // CR LF, "b", CR LF gives "a", "" and "b".
    std::vector<std::string> lines;
    const std::string content = readFile(path);
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find("\r\n", start);
        lines.push_back(content.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// Lines as they go on the wire: dot-stuffed, each with CR LF, and the closing ".".
std::string onTheWire(const std::vector<std::string>& lines) {
    // A line that begins with "." gets a second one, so ".dotted" becomes "..dotted" and cannot be
    // taken for the end of the answer. An empty list gives just the closing line.
    std::string wire;
    for (const std::string& line : lines)
        wire += (line.rfind('.', 0) == 0 ? "." : "") + line + "\r\n";
    return wire + ".\r\n";
}

// The header, the empty line and the first count body lines of a file.
std::vector<std::string> topLines(const std::vector<std::string>& lines, size_t count) {
    // The empty line is added by hand and the file's own one skipped by the index++ of the second
    // loop, so it appears once and does not use up the count. A count larger than the body simply
    // gives the whole body: 16 for message 3 yields its one line "only".
    std::vector<std::string> top;
    size_t index = 0;
    for (; index < lines.size() && !lines[index].empty(); index++)
        top.push_back(lines[index]);
    top.push_back("");
    for (index++; index < lines.size() && count > 0; index++, count--)
        top.push_back(lines[index]);
    return top;
}

// The size in bytes, as text ready to be put into an expected answer. The stored files have CR LF
// line ends, so this is also the number of octets a client receives, apart from the stuffed dots.
std::string sizeOf(const std::string& path) {
    struct stat status;
    stat(path.c_str(), &status);
    return std::to_string(status.st_size);
}

class Pop3SessionTest : public ::testing::Test {
protected:
    // Settings and messages are written before the server starts, since the settings are read when
    // the server's parts are made.
    void SetUp() override {
        server.writeSettings(users);
        // The mailbox of joe, oldest first, and messages that are not in it.
        ASSERT_TRUE(storeMessage({"Message-ID: <1@test>", ".Hidden: dot header", "Subject: one", "",
                                  "first", ".dotted", "last"},
                                 "joe"));
        ASSERT_TRUE(storeMessage({"Message-ID: <2@test>",
                                  "X-Long: part one; part two; part three; part four",
                                  "Subject: two", "", "b1", "b2", "b3", "b4"},
                                 "joe"));
        ASSERT_TRUE(storeMessage({"Message-ID: <3@test>", "Subject: three", "", "only"}, "joe"));
        // This message is kept out by its status alone and the next one by its target alone, so
        // each of the two conditions is tested by itself.
        ASSERT_TRUE(storeMessage({"Message-ID: <4@test>", "Subject: old", "", "x"}, "joe", "Old"));
        ASSERT_TRUE(storeMessage({"Message-ID: <5@test>", "Subject: other", "", "y"}, "second"));
        // Picks joe's files by the Message-ID in their names. They are added in the order
        // storedFiles lists them, and the tests rely on that order when they take mailbox[0] as
        // message 1.
        for (const std::string& path : storedFiles(server.root())) {
            for (int number = 1; number <= 3; number++) {
                if (path.find("<" + std::to_string(number) + "@test>") != std::string::npos)
                    mailbox.push_back(path);
            }
        }
        // Stops here if a file is missing, because the tests index the three entries without
        // checking.
        ASSERT_EQ(mailbox.size(), 3u);
        server.start();
    }

    // A file that cannot be read gives a text that equals no status, so the comparison fails with
    // a readable message instead of a null access.
    std::string statusOf(const std::string& path) {
        auto message = readStored(path);
        return message ? message->GetStatus() : "(unreadable)";
    }

    Pop3Server server;
    std::vector<std::string> mailbox; // files of joe's messages 1 to 3
};

TEST_F(Pop3SessionTest, CommandsAnswerAsTheTableSays) {
    // The expected answers are made from the files themselves, read before the session begins, so
    // whatever header lines the store wrote are covered too.
    std::vector<std::vector<std::string>> lines;
    for (const std::string& path : mailbox)
        lines.push_back(fileLines(path));
    const std::string s1 = sizeOf(mailbox[0]);
    const std::string s2 = sizeOf(mailbox[1]);
    const std::string s3 = sizeOf(mailbox[2]);
    const std::string total = std::to_string(std::stoul(s1) + std::stoul(s2) + std::stoul(s3));
    const std::string without2 = std::to_string(std::stoul(s1) + std::stoul(s3));
    const std::string fullList =
        "+OK scan listing follows\r\n1 " + s1 + "\r\n2 " + s2 + "\r\n3 " + s3 + "\r\n.\r\n";
    const std::string fullUidl = "+OK\r\n1 <1@test>\r\n2 <2@test>\r\n3 <3@test>\r\n.\r\n";
    struct Exchange {
        std::string command;
        std::string answer; // whole, with CR LF after each line
    };
    // All entries run in one session, so their order is part of the test: what comes before the
    // successful PASS shows the authorisation state, and DELE 2 changes every answer until RSET.
    // Numbers are kept after a deletion, so message 3 is still 3 and the total drops by the size
    // of message 2. The commands differ on bad arguments: LIST takes 0 and x as no argument and
    // lists everything, UIDL does so only for x, and RETR treats 0 as a missing number.
    const Exchange session[] = {
        {"PASS secret", "-ERR unknown command\r\n"},
        {"STAT", "-ERR unknown command\r\n"},
        {"USER", "-ERR no username given\r\n"},
        {"user nobody", "+OK I see\r\n"},
        {"USER joe", "+OK I see\r\n"},
        {"PASS", "-ERR no password given\r\n"},
        {"pass secret", "+OK authorization successful\r\n"},
        {"USER joe", "-ERR unknown command\r\n"},
        {"PASS secret", "-ERR unknown command\r\n"},
        {"STAT", "+OK 3 " + total + "\r\n"},
        {"LIST", fullList},
        {"list 2", "+OK 2 " + s2 + "\r\n"},
        {"LIST 0", fullList},
        {"LIST x", fullList},
        {"LIST 4", "-ERR no such message\r\n"},
        {"UIDL", fullUidl},
        {"UIDL 2", "+OK 2 <2@test>\r\n"},
        {"UIDL 0", "-ERR no such message\r\n"},
        {"UIDL 4", "-ERR no such message\r\n"},
        {"UIDL x", fullUidl},
        {"TOP 1 0", "+OK\r\n" + onTheWire(topLines(lines[0], 0))},
        {"TOP 2 3", "+OK\r\n" + onTheWire(topLines(lines[1], 3))},
        {"TOP 1 2", "+OK\r\n" + onTheWire(topLines(lines[0], 2))},
        {"TOP 3 0x10", "+OK\r\n" + onTheWire(topLines(lines[2], 16))},
        {"TOP 1 x", "-ERR wrong number of lines\r\n"},
        {"TOP 1", "-ERR wrong number of lines\r\n"},
        {"TOP 0 5", "-ERR no such message\r\n"},
        {"TOP 9 1", "-ERR no such message\r\n"},
        {"RETR", "-ERR no message number\r\n"},
        {"RETR 0", "-ERR no message number\r\n"},
        {"RETR 9", "-ERR no such message\r\n"},
        {"RETR 1", "+OK message follows\r\n" + onTheWire(lines[0])},
        {"retr 2", "+OK message follows\r\n" + onTheWire(lines[1])},
        {"DELE", "-ERR no message number\r\n"},
        {"DELE 9", "-ERR no such message\r\n"},
        {"DELE 2", "+OK message deleted\r\n"},
        {"STAT", "+OK 2 " + without2 + "\r\n"},
        {"LIST", "+OK scan listing follows\r\n1 " + s1 + "\r\n3 " + s3 + "\r\n.\r\n"},
        {"LIST 2", "-ERR message deleted\r\n"},
        {"RETR 2", "-ERR message deleted\r\n"},
        {"UIDL 2", "-ERR message deleted\r\n"},
        {"TOP 2 1", "-ERR message deleted\r\n"},
        {"UIDL", "+OK\r\n1 <1@test>\r\n3 <3@test>\r\n.\r\n"},
        {"DELE 2", "+OK message deleted\r\n"},
        {"RSET", "+OK back again\r\n"},
        {"STAT", "+OK 3 " + total + "\r\n"},
        {"NOOP", "+OK doing nothing\r\n"},
        {"APOP joe x", "-ERR unknown command\r\n"},
        {"CAPA", "-ERR unknown command\r\n"},
        {"QUIT", "+OK POP3 server signing off\r\n"},
    };
    Pop3Client client(server.port);
    EXPECT_EQ(client.greeting, "+OK POP3 server ready");
    for (const Exchange& exchange : session) {
        SCOPED_TRACE(exchange.command);
        if (exchange.command == "NOOP") {
            // Empty and blank lines get no answer at all: the next answer is NOOP's.
            client.send("\r\n   \r\n");
        }
        // The answer is put together again with the CR LF that readLine takes off, so that it can
        // be compared whole with the table's text.
        client.sendLine(exchange.command);
        std::string answer;
        std::optional<std::string> first = client.readLine();
        ASSERT_TRUE(first.has_value());
        answer = *first + "\r\n";
        const bool multiLine = exchange.answer.find("\r\n") + 2 < exchange.answer.size();
        if (multiLine)
            answer += client.readUntil(".");
        EXPECT_EQ(answer, exchange.answer);
    }
    // After QUIT the server closes the connection by itself, and nothing may be left over that the
    // exchanges above did not read.
    EXPECT_TRUE(client.waitClosed());
    EXPECT_EQ(client.unread(), "");
}

TEST_F(Pop3SessionTest, QuitBeforeLoginSignsOffAndLogsTheSentLine) {
    {
        Pop3Client client(server.port);
        EXPECT_EQ(client.command("QUIT"), "+OK POP3 server signing off");
        EXPECT_TRUE(client.waitClosed());
    }
    // The log is written apart from the client's connection, so its last line has to be waited
    // for. The End line comes after the others of a session, so once it is there the sent line can
    // be looked for directly.
    EXPECT_TRUE(waitUntil([&] { return server.log().find("] End.") != std::string::npos; }));
    // The sent line marks the end of the session, not a mail: it is written although nobody logged
    // in and nothing was retrieved.
    EXPECT_NE(server.log().find("] sent.\n"), std::string::npos);
}

TEST_F(Pop3SessionTest, DeletionsCountOnlyWithQuitAndKeepTheFile) {
    {
        Pop3Client client(server.port);
        ASSERT_TRUE(client.login("joe", "secret"));
        EXPECT_EQ(client.command("DELE 2"), "+OK message deleted");
        // Closes the connection with the deletion still only marked in the session.
        client.closeNow();
    }
    // Dropped without QUIT: nothing changed.
    Pop3Client again(server.port);
    ASSERT_TRUE(again.login("joe", "secret"));
    // With 0 as its position, rfind matches only at the start, so this is a prefix test that
    // leaves the total size open.
    EXPECT_EQ(again.command("STAT").rfind("+OK 3 ", 0), 0u);
    EXPECT_EQ(statusOf(mailbox[1]), "New");
    EXPECT_EQ(again.command("DELE 2"), "+OK message deleted");
    // The statuses are read right after this answer without any waiting, so the test also requires
    // that the deletions are stored before the server signs off.
    EXPECT_EQ(again.command("QUIT"), "+OK POP3 server signing off");
    EXPECT_EQ(statusOf(mailbox[1]), "Old");
    EXPECT_EQ(statusOf(mailbox[0]), "New");
    EXPECT_EQ(statusOf(mailbox[2]), "New");
    // Gone from the mailbox, the file still there.
    Pop3Client third(server.port);
    ASSERT_TRUE(third.login("joe", "secret"));
    // A new login numbers the mailbox afresh: the former message 3 is now 2. Within the session
    // that deleted, the gap would have stayed.
    EXPECT_EQ(third.listing("UIDL"), "+OK\r\n1 <1@test>\r\n2 <3@test>\r\n.\r\n");
    // All five stored messages are still there, the two outside joe's mailbox included.
    EXPECT_EQ(storedFiles(server.root()).size(), 5u);
}

// A "QUIT" whose line end never came is no command.
TEST_F(Pop3SessionTest, CutOffQuitDeletesNothing) {
    {
        Pop3Client client(server.port);
        ASSERT_TRUE(client.login("joe", "secret"));
        EXPECT_EQ(client.command("DELE 1"), "+OK message deleted");
        // Uses send and not sendLine, so the four letters reach the server without a line end.
        client.send("QUIT");
        client.closeNow();
    }
    // Once the End line is logged the session is over, so a deletion wrongly carried out would
    // already show in the status checked next.
    EXPECT_TRUE(waitUntil([&] { return server.log().find("] End.") != std::string::npos; }));
    EXPECT_EQ(statusOf(mailbox[0]), "New");
}

TEST_F(Pop3SessionTest, SilenceForTheTimeOutEndsTheSessionWithoutDeleting) {
    // The server runs in this process and so shares its environment. The variable is set before
    // the client connects, so that it holds for the whole session.
    setenv("KESSALY_SERVER_TIMEOUT", "1", 1);
    Pop3Client client(server.port);
    ASSERT_TRUE(client.login("joe", "secret"));
    EXPECT_EQ(client.command("DELE 1"), "+OK message deleted");
    EXPECT_TRUE(client.waitClosed());
    // The time-out closes the connection without a farewell line.
    EXPECT_EQ(client.unread(), "");
    unsetenv("KESSALY_SERVER_TIMEOUT");
    EXPECT_EQ(statusOf(mailbox[0]), "New");
}

TEST_F(Pop3SessionTest, PasswordsAreTheRestOfTheLineVerbatim) {
    // These are the passwords as a client types them, without the quotes and backslashes that the
    // settings file needs. The one with a space would fail if PASS took only its first word.
    const struct {
        const char* name;
        const char* password;
    } logins[] = {{"space", "a b"}, {"quote", "a\"b"}, {"slash", "x\\y"}};
    for (const auto& login : logins) {
        SCOPED_TRACE(login.name);
        Pop3Client client(server.port);
        EXPECT_TRUE(client.login(login.name, login.password));
        // All three users have joe as their target, so each of them finds the same three messages.
        EXPECT_EQ(client.command("STAT").rfind("+OK 3 ", 0), 0u);
    }
}

// Two users of one name: the password picks the mailbox; PASS may be tried again.
TEST_F(Pop3SessionTest, PasswordPicksTheUserAndMayBeRetried) {
    Pop3Client client(server.port);
    EXPECT_EQ(client.command("USER joe"), "+OK I see");
    EXPECT_EQ(client.command("PASS wrong"), "-ERR wrong password or username");
    // The name given with USER survives a failed PASS, so no second USER is needed. "other"
    // belongs to the second joe, whose target holds only message 5.
    EXPECT_EQ(client.command("PASS other"), "+OK authorization successful");
    EXPECT_EQ(client.listing("UIDL"), "+OK\r\n1 <5@test>\r\n.\r\n");
}

// A failed PASS is answered late, logged without name or password, and the third ends the
// session.
TEST_F(Pop3SessionTest, FailedLoginsAreSlowLoggedAndLimited) {
    Pop3Client client(server.port);
    EXPECT_EQ(client.command("USER joe"), "+OK I see");
    for (int attempt = 1; attempt <= 3; attempt++) {
        SCOPED_TRACE(attempt);
        // system_time counts microseconds, so each refusal must take at least 0.9 seconds. Only
        // the lower bound is checked, since a busy machine may make it longer.
        const bigtime_t sent = system_time();
        EXPECT_EQ(client.command("PASS guess" + std::to_string(attempt)),
                  "-ERR wrong password or username");
        EXPECT_GE(system_time() - sent, 900000);
    }
    // The third failure is still answered before the connection closes, as the loop has read three
    // answers by now.
    EXPECT_TRUE(client.waitClosed());
    EXPECT_TRUE(waitUntil([&] { return server.log().find("] End.") != std::string::npos; }));
    const std::string log = server.log();
    size_t failures = 0;
    // Counts the matches by searching on from one character past the last one found. Every attempt
    // must leave its own line.
    for (size_t at = log.find("] Login failed.\n"); at != std::string::npos;
         at = log.find("] Login failed.\n", at + 1))
        failures++;
    EXPECT_EQ(failures, 3u);
    // "guess" is the common start of all three passwords tried, so one search covers them.
    EXPECT_EQ(log.find("guess"), std::string::npos);
    EXPECT_EQ(log.find("joe"), std::string::npos);
}

TEST_F(Pop3SessionTest, VanishedFileAnswersWithTheReadErrors) {
    Pop3Client client(server.port);
    ASSERT_TRUE(client.login("joe", "secret"));
    // The file goes after the login, when the session has already taken message 3 into its
    // mailbox. The number therefore stays valid, and the commands fail on reading instead of
    // answering that there is no such message.
    ASSERT_EQ(unlink(mailbox[2].c_str()), 0);
    EXPECT_EQ(client.command("RETR 3"), "-ERR could not lock mail");
    EXPECT_EQ(client.command("TOP 3 1"), "-ERR can't read message");
    EXPECT_EQ(client.command("UIDL 3"), "-ERR can't read message");
    // The full listing leaves out the message it cannot read, while the single query above reports
    // an error.
    EXPECT_EQ(client.listing("UIDL"), "+OK\r\n1 <1@test>\r\n2 <2@test>\r\n.\r\n");
    // The size is not one remembered from the login, when the file still had its full length: a
    // vanished file counts as 0.
    EXPECT_EQ(client.command("LIST 3"), "+OK 3 0");
    // A deletion that cannot be stored is said at QUIT; the others are kept.
    EXPECT_EQ(client.command("DELE 1"), "+OK message deleted");
    EXPECT_EQ(client.command("DELE 3"), "+OK message deleted");
    // DELE only marks a message, so it succeeds even for the lost file, and the failure shows when
    // QUIT stores the marks. Message 1 becomes Old all the same.
    EXPECT_EQ(client.command("QUIT"), "-ERR some deleted messages not removed");
    EXPECT_EQ(statusOf(mailbox[0]), "Old");
    EXPECT_EQ(statusOf(mailbox[1]), "New");
}

// One session of two RETR and QUIT over a mailbox of two writes four lines of one ID.
TEST_F(Pop3SessionTest, SessionWritesItsFourLogLines) {
    {
        Pop3Client client(server.port);
        ASSERT_TRUE(client.login("joe", "secret"));
        // Brings the mailbox down to two messages, which is where the "2 queued mails..." expected
        // below comes from.
        EXPECT_EQ(client.command("DELE 3"), "+OK message deleted");
        EXPECT_EQ(client.command("QUIT"), "+OK POP3 server signing off");
    }
    // The first session must have written its last line before the log is emptied, or its late
    // lines would be counted with those of the second.
    ASSERT_TRUE(waitUntil([&] { return server.log().find("] End.") != std::string::npos; }));
    std::ofstream(server.logPath(), std::ios::trunc).close();
    {
        Pop3Client client(server.port);
        ASSERT_TRUE(client.login("joe", "secret"));
        EXPECT_EQ(client.listing("RETR 1").rfind("+OK message follows", 0), 0u);
        EXPECT_EQ(client.listing("RETR 2").rfind("+OK message follows", 0), 0u);
        EXPECT_EQ(client.command("QUIT"), "+OK POP3 server signing off");
    }
    ASSERT_TRUE(waitUntil([&] { return server.log().find("] End.") != std::string::npos; }));
    // The groups are weekday, month, ID and text, so the ID is match[3] and the text match[4]. The
    // whole line has to match, so anything before the time or an unexpected format fails the test.
    const std::regex line(
        R"(\[(Mon|Tue|Wed|Thu|Fri|Sat|Sun) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \d\d \d\d:\d\d:\d\d \d{4}\] \[(\d+)\] (.*))");
    std::vector<std::string> texts;
    std::vector<std::string> ids;
    std::istringstream log(server.log());
    for (std::string text; std::getline(log, text);) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(text, match, line)) << text;
        ids.push_back(match[3]);
        texts.push_back(match[4]);
    }
    const std::vector<std::string> expected = {"Connection from 127.0.0.1.", "2 queued mails...",
                                               "sent.", "End."};
    // The exact comparison also shows that the two RETR commands leave no lines of their own.
    EXPECT_EQ(texts, expected);
    ASSERT_EQ(ids.size(), 4u);
    // All four lines must carry the ID of the first one.
    EXPECT_EQ(std::count(ids.begin(), ids.end(), ids[0]), 4);
}

// No password the server knows or was given shows anywhere: log, standard output or error.
TEST_F(Pop3SessionTest, PasswordsAppearNowhere) {
    // Both streams are captured before the first command and given back only after the server has
    // stopped, so words said while it shuts down are caught as well. They are restored in the
    // reverse order of their capture, and before the checks, whose own messages must reach the
    // real output.
    testing_support::StreamCapture errors;
    testing_support::StreamCapture output(STDOUT_FILENO);
    {
        Pop3Client client(server.port);
        EXPECT_EQ(client.command("USER joe"), "+OK I see");
        EXPECT_EQ(client.command("PASS hunter2"), "-ERR wrong password or username");
        EXPECT_EQ(client.command("PASS secret"), "+OK authorization successful");
        EXPECT_EQ(client.command("QUIT"), "+OK POP3 server signing off");
    }
    EXPECT_TRUE(waitUntil([&] { return server.log().find("] End.") != std::string::npos; }));
    server.stop();
    output.restore();
    errors.restore();
    // Looks for a wrong password and a right one, since a server could give away either: the first
    // by repeating what the client sent, the second from its settings.
    for (const std::string& text : {server.log(), output.text(), errors.text()}) {
        EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
        EXPECT_EQ(text.find("secret"), std::string::npos) << text;
    }
}

// What a real client sees: poplib gets every message whole, its size as LIST says.
TEST_F(Pop3SessionTest, PythonClientRetrievesEveryMessageAtItsListedSize) {
    // poplib removes the CR LF of each line and the stuffed dots, so adding 2 per line gives the
    // size of the stored message again. The ".dotted" line of message 1 makes this matter: counted
    // as sent, it would be one octet too long. The last line is printed to show that no message
    // was cut short.
    const std::string script =
        "import poplib\n"
        "p = poplib.POP3('127.0.0.1', " +
        std::to_string(server.port) +
        ")\n"
        "p.user('joe'); p.pass_('secret')\n"
        "count, total = p.stat()\n"
        "sizes = {int(n): int(s) for n, s in (l.split() for l in p.list()[1])}\n"
        "for number in range(1, count + 1):\n"
        "    lines = p.retr(number)[1]\n"
        "    octets = sum(len(l) + 2 for l in lines)\n"
        "    print(number, sizes[number], octets, lines[-1].decode())\n"
        "print(p.quit().decode())\n";
    bool ran = false;
    const std::string output = testing_support::runPython(script, "", ran);
    ASSERT_TRUE(ran) << output;
    // The size stands twice for each message, once as LIST gave it and once as counted from the
    // lines received.
    const std::string expected = "1 " + sizeOf(mailbox[0]) + " " + sizeOf(mailbox[0]) +
                                 " last\n2 " + sizeOf(mailbox[1]) + " " + sizeOf(mailbox[1]) +
                                 " b4\n3 " + sizeOf(mailbox[2]) + " " + sizeOf(mailbox[2]) +
                                 " only\n+OK POP3 server signing off\n";
    EXPECT_EQ(output, expected);
}

// A store whose attribute database is damaged cannot give a mailbox; the session stays in
// the authorisation state.
TEST(Pop3MailboxTest, DamagedDatabaseCannotOpenTheMailbox) {
    Pop3Server server;
    server.writeSettings(users);
    // Puts 8192 bytes of "x" in the database's place before the server starts, so it never sees a
    // usable one.
    std::ofstream(server.root() + "/.kessaly-attributes.db", std::ios::binary)
        << std::string(8192, 'x');
    server.start();
    Pop3Client client(server.port);
    EXPECT_EQ(client.command("USER joe"), "+OK I see");
    // The password is right, so the answer differs from that of a failed login. STAT is still
    // unknown afterwards, which shows that the session did not move on, and QUIT works as it does
    // before any login.
    EXPECT_EQ(client.command("PASS secret"), "-ERR unable to open mailbox");
    EXPECT_EQ(client.command("STAT"), "-ERR unknown command");
    EXPECT_EQ(client.command("QUIT"), "+OK POP3 server signing off");
}

// The Message-ID serves as unique ID only when a client can take it as one, no earlier
// message has it and the file has it of its own (one made on reading differs at each login);
// otherwise a key of the file does, the same at every login.
TEST(Pop3MailboxTest, UniqueIDsAreUniqueUsableAndStable) {
    Pop3Server server;
    server.writeSettings(users);
    // 78 letters and the two angle brackets make 80 characters, more than the 70 that POP3 allows
    // for a unique ID.
    const std::string longID = "<" + std::string(78, 'l') + ">";
    ASSERT_EQ(longID.size(), 80u);
    // The five messages are one case each, in mailbox order: an ID used as it is, the first holder
    // of an ID, a second message with that same ID, an ID that is too long, and one whose text
    // will lose its ID below.
    ASSERT_TRUE(storeMessage({"Message-ID: <a@test>", "", "1"}, "joe"));
    ASSERT_TRUE(storeMessage({"Message-ID: <b@test>", "", "2"}, "joe"));
    ASSERT_TRUE(storeMessage({"Message-ID: <b@test>", "", "3"}, "joe"));
    ASSERT_TRUE(storeMessage({"Message-ID: " + longID, "", "4"}, "joe"));
    ASSERT_TRUE(storeMessage({"Message-ID: <none@test>", "", "5"}, "joe"));
    // The same file (and attributes), its text without a Message-ID.
    for (const std::string& path : storedFiles(server.root())) {
        // The message was stored with an ID so that its file can be found by name. Writing over it
        // in place keeps the file and changes only its text.
        if (path.find("<none@test>") != std::string::npos)
            std::ofstream(path, std::ios::binary | std::ios::trunc) << "Subject: none\r\n\r\n5\r\n";
    }
    server.start();
    std::vector<std::string> listings;
    // Each login opens a new session, so equal listings mean that the keys do not depend on the
    // session that made them.
    for (int login = 0; login < 2; login++) {
        Pop3Client client(server.port);
        ASSERT_TRUE(client.login("joe", "secret"));
        listings.push_back(client.listing("UIDL"));
    }
    EXPECT_EQ(listings[0], listings[1]);
    std::istringstream lines(listings[0]);
    std::vector<std::string> ids;
    for (std::string line; std::getline(lines, line);) {
        // Skips the "+OK" line and the closing ".". getline leaves the CR on the line, so the
        // length takes off the space and the CR: "1 <a@test>" with its CR has 11 characters and
        // the space is at 1, which leaves 11 - 1 - 2 = 8 for the ID.
        if (line.size() > 2 && line[0] >= '1' && line[0] <= '9')
            ids.push_back(line.substr(line.find(' ') + 1, line.size() - line.find(' ') - 2));
    }
    ASSERT_EQ(ids.size(), 5u);
    EXPECT_EQ(ids[0], "<a@test>");
    // The first message with a repeated ID keeps it; only the later one falls back to a key.
    EXPECT_EQ(ids[1], "<b@test>");
    const std::regex key("K[0-9a-f]{16}");
    EXPECT_TRUE(std::regex_match(ids[2], key)) << ids[2];
    EXPECT_TRUE(std::regex_match(ids[3], key)) << ids[3];
    EXPECT_TRUE(std::regex_match(ids[4], key)) << ids[4];
    // Two messages that both fall back must still get different keys.
    EXPECT_NE(ids[2], ids[3]);
}

} // namespace
