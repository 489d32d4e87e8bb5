// The real pop3 program against the mailbox model: sessions, what is stored, what is deleted
// and when, the failures that end a session or an exchange, and passwords kept out of sight.
#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "LoopbackClient.h"
#include "ModelServer.h"
#include "ScratchFolder.h"
#include "ServerProcess.h"
#include "StoreFixture.h"
#include "TestFiles.h"
#include "mMessage822.h"

using testing_support::ModelServer;
using testing_support::readFile;
using testing_support::ServerProcess;
using testing_support::waitUntil;

namespace {

// The text occurs in no message, user name or path the tests make, so finding it in output, a log
// or a stored file means that the program put it there.
const char* const kPassword = "pw-7f3a9c";

// Whether the log file gets the text (the logger writes in a thread of its own).
bool logGets(const std::string& logFile, const std::string& text) {
    // The file is read again on each round of the wait, so a line that the logger's thread writes
    // late is still found before the wait gives up.
    return waitUntil([&] { return readFile(logFile).find(text) != std::string::npos; });
}

// The search goes on one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa". The command names counted here cannot overlap themselves.
size_t countOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        count++;
    return count;
}

// A volume with pop3's settings, a mailbox model and the program.
class Pop3Run {
public:
    // Both folders must exist before writeSettings and addMessages open files in them, since an
    // ofstream creates no folders. The program is only prepared here. A test starts it once the
    // model, the mailbox and the settings are in place.
    Pop3Run() : model(FAKE_POP3, "{}"), program(POP3_PATH) {
        std::filesystem::create_directories(settingsFolder());
        std::filesystem::create_directories(mailbox());
        program.setEnvironment("KESSALY_ROOT", volume.root());
        program.setEnvironment("KESSALY_HEADLESS", "1");
    }

    std::string settingsFolder() const { return volume.path("home/config/settings"); }
    std::string mailbox() const { return model.path("mailbox"); }
    std::string logFile() const { return volume.path("pop3.log"); }

    // The model's configuration: the login it expects and extra keys (JSON members).
    void configureModel(const std::string& extra = "") {
        // Extra members come after a comma that is left out when there are none, which keeps the
        // JSON valid: "\"failRetr\": true" ends the object as "..., \"failRetr\": true}".
        model.configure("{\"mailbox\": \"" + mailbox() + "\", \"user\": \"u\", \"password\": \"" +
                        kPassword + "\"" + (extra.empty() ? "" : ", " + extra) + "}");
    }
    // The keys given are appended to the one MailBox line, so they apply to that account. The mode
    // matters: with 0644 instead of the default 0600 the program refuses the entry because it
    // holds a password.
    void writeSettings(const std::string& mailboxKeys, mode_t mode = 0600) {
        std::string path = settingsFolder() + "/pop3_settings";
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before its mode is changed.
        std::ofstream(path) << "LogFile " << logFile() << "\nLogLevel ReceiveOK\nLogLevel "
                            << "ReceiveError\nLogLevel Error\n\nMailBox u Address 127.0.0.1 "
                            << "Password " << kPassword << " Port " << model.port() << " "
                            << mailboxKeys << "\n";
        // An explicit chmod gives the exact mode whatever the umask of the test run is.
        chmod(path.c_str(), mode);
    }
    // Numbering continues over several calls through the member next. The three digits make the
    // order of the names equal the order of the numbers up to 999, and the Message-ID carries the
    // same digits, by which a stored file can be matched to its message number.
    void addMessages(int count, size_t bodyLines = 3) {
        for (int i = 0; i < count; i++) {
            char name[32];
            snprintf(name, sizeof name, "%03d", next++);
            std::ofstream file(mailbox() + "/" + name);
            file << "Subject: message " << name << "\nMessage-ID: <" << name << "@model>\n\n";
            for (size_t line = 0; line < bodyLines; line++)
                file << "body line " << line << " of " << name << "\n";
            // POP3 doubles a leading dot on the wire, so this line shows whether the receiver
            // takes the extra dot off again.
            file << ".starts with a dot\n";
        }
    }
    size_t mailboxCount() const {
        size_t count = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(mailbox()))
            count++;
        return count;
    }
    std::vector<std::string> stored() const { return testing_support::storedFiles(volume.root()); }

    // Members are built in this order and destroyed in reverse: the program goes first, then the
    // model it talks to, and the volume that holds its files last.
    testing_support::ScratchVolume volume{"kessaly-pop3"};
    ModelServer model;
    ServerProcess program;
    int next = 1;
};

// Five messages with an interval of 2 must give three sessions that delete 2, 2 and 1 messages,
// each closed with QUIT so that the server commits its deletions before the next one begins.
TEST(Pop3ProgramTest, SyncIntervalSplitsTheMailboxIntoSessionsEndedWithQuit) {
    Pop3Run run;
    run.configureModel();
    run.addMessages(5);
    run.writeSettings("Recipient r@example.org Source src SyncIntervall 2");
    ASSERT_TRUE(run.program.start());
    // Waiting for the empty mailbox and the third connection together keeps the test from stopping
    // the program between two sessions.
    ASSERT_TRUE(waitUntil([&] { return run.mailboxCount() == 0 && run.model.connections() >= 3; }));
    ASSERT_TRUE(waitUntil([&] { return run.stored().size() == 5; }));
    run.program.stop();
    // The wait above accepts three or more connections. This exact check, made after the stop,
    // also rules out a needless fourth one.
    EXPECT_EQ(run.model.connections(), 3);
    const size_t deletions[] = {2, 2, 1};
    for (int session = 1; session <= 3; session++) {
        std::string sent = run.model.transcript(session);
        EXPECT_EQ(countOf(sent, "DELE "), deletions[session - 1]) << sent;
        EXPECT_NE(sent.find("QUIT\r\n"), std::string::npos) << sent;
        // The first place of the password must be directly behind "PASS ". If the transcript had
        // neither text, the left side would be npos and the right side would wrap round to 4, so
        // the check fails then as well.
        EXPECT_EQ(sent.find(kPassword), sent.find("PASS ") + 5);
    }
    std::set<std::string> subjects;
    for (const std::string& file : run.stored()) {
        auto message = testing_support::readStored(file);
        ASSERT_NE(message, nullptr) << file;
        EXPECT_STREQ(message->GetHeaderEntry(0u)->GetHeaderName(), "Received");
        EXPECT_STREQ(message->GetRecipient(0), "r@example.org");
        EXPECT_STREQ(message->GetSource(), "src");
        EXPECT_STREQ(message->GetStatus(), "New");
        EXPECT_STREQ(message->GetTarget(), "Orvane");
        // A set keeps equal subjects once, so five entries at the end prove that no message was
        // stored twice in place of another.
        subjects.insert(message->GetHeaderContent("Subject", 0));
        // The doubled dot of the transfer must be gone, while the dot that belongs to the message
        // must remain.
        EXPECT_NE(readFile(file).find("\n.starts with a dot"), std::string::npos);
        EXPECT_EQ(readFile(file).find("\n..starts with a dot"), std::string::npos);
    }
    EXPECT_EQ(subjects.size(), 5u);
    // Nothing of the password anywhere.
    EXPECT_EQ(run.program.output().find(kPassword), std::string::npos);
    EXPECT_EQ(run.program.errors().find(kPassword), std::string::npos);
    EXPECT_EQ(readFile(run.logFile()).find(kPassword), std::string::npos);
    for (const std::string& file : run.stored())
        EXPECT_EQ(readFile(file).find(kPassword), std::string::npos);
}

// A message may be deleted on the server only once it is stored. Here no store can succeed, so the
// first run must send no DELE, and a second run without the limit must get all three messages.
TEST(Pop3ProgramTest, FailedStoreDeletesNothingAndTheNextExchangeFetchesAgain) {
    Pop3Run run;
    run.configureModel();
    // The 200 body lines take 4090 bytes and the headers, the blank line and the dot line another
    // 65. That makes 4155, just over the limit of 4096 set below, so far fewer lines would no
    // longer make the store fail.
    run.addMessages(3, 200);
    run.writeSettings("ExchangeIntervall 600");
    // Every message is larger than a file may grow; a write past it fails (the signal is
    // ignored, and the child inherits that).
    run.program.setFileSizeLimit(4096);
    // By default this signal ends the process. Ignored, it lets the write return an error that the
    // program can handle.
    signal(SIGXFSZ, SIG_IGN);
    ASSERT_TRUE(run.program.start());
    ASSERT_TRUE(
        waitUntil([&] { return run.model.transcript(1).find("QUIT\r\n") != std::string::npos; }));
    run.program.stop();
    std::string sent = run.model.transcript(1);
    // Three RETR commands show that one failed store does not keep the program from trying the
    // remaining messages.
    EXPECT_EQ(countOf(sent, "RETR "), 3u) << sent;
    EXPECT_EQ(countOf(sent, "DELE "), 0u) << sent;
    EXPECT_EQ(run.mailboxCount(), 3u);

    // The second program uses the same volume and so the settings file already there, but has no
    // file size limit. A fresh start also avoids waiting for the first program's next exchange.
    ServerProcess again(POP3_PATH);
    again.setEnvironment("KESSALY_ROOT", run.volume.root());
    again.setEnvironment("KESSALY_HEADLESS", "1");
    ASSERT_TRUE(again.start());
    ASSERT_TRUE(waitUntil([&] { return run.mailboxCount() == 0; }));
    again.stop();
    EXPECT_EQ(run.stored().size(), 3u);
}

// The server claims 2147483647 messages and refuses each RETR. The program must give up after ten
// failures instead of working through the claimed count.
TEST(Pop3ProgramTest, MailboxWhoseEveryRetrievalFailsEndsTheExchange) {
    Pop3Run run;
    run.configureModel("\"statReply\": \"+OK 2147483647 0\", \"failRetr\": true");
    // Twelve messages are more than the ten attempts expected, so the end cannot come from the
    // mailbox running out.
    run.addMessages(12);
    run.writeSettings("ExchangeIntervall 600");
    ASSERT_TRUE(run.program.start());
    ASSERT_TRUE(
        waitUntil([&] { return run.model.transcript(1).find("QUIT\r\n") != std::string::npos; }));
    // The pause gives a wrong further RETR or login time to appear before the counts are taken.
    snooze(1000000);
    run.program.stop();
    EXPECT_EQ(countOf(run.model.transcript(1), "RETR "), 10u);
    EXPECT_EQ(run.model.connections(), 1);
}

TEST(Pop3ProgramTest, DroppedConnectionEndsTheExchangeWithoutFurtherLogins) {
    Pop3Run run;
    // The fault applies to connection 1 alone. A second login would therefore work and fetch the
    // messages, which the checks on connections, mailbox and stored files would all show.
    run.configureModel("\"dropAfterBytes\": 150, \"faultConnections\": [1]");
    run.addMessages(4);
    run.writeSettings("ExchangeIntervall 600");
    ASSERT_TRUE(run.program.start());
    ASSERT_TRUE(waitUntil(
        [&] { return run.program.output().find("Done receiving") != std::string::npos; }));
    snooze(1000000);
    run.program.stop();
    EXPECT_EQ(run.model.connections(), 1);
    EXPECT_EQ(countOf(run.model.transcript(1), "DELE "), 0u);
    EXPECT_EQ(run.mailboxCount(), 4u);
    // A message cut off by the drop must not be stored in part either.
    EXPECT_TRUE(run.stored().empty());
}

TEST(Pop3ProgramTest, NegativeQuitReplyIsPrintedAndLogged) {
    Pop3Run run;
    run.configureModel("\"quitReply\": \"-ERR deletions not committed\"");
    run.addMessages(1);
    run.writeSettings("ExchangeIntervall 600");
    ASSERT_TRUE(run.program.start());
    ASSERT_TRUE(waitUntil(
        [&] { return run.program.output().find("Done receiving") != std::string::npos; }));
    // The leading "-" of the reply is missing in the expected text because the client's status
    // description is the reply line without its first character. The output is checked without
    // another wait, so this line must come before "Done receiving".
    EXPECT_NE(run.program.output().find("Failed closing session, server responded: \"ERR "
                                        "deletions not committed\".\n"),
              std::string::npos);
    EXPECT_TRUE(logGets(run.logFile(), "[Error] Failed closing session, \"ERR deletions not "
                                       "committed\""));
    run.program.stop();
    // The server kept the message; it is fetched again later.
    EXPECT_EQ(run.mailboxCount(), 1u);
}

TEST(Pop3ProgramTest, OversizeMessageStaysOnTheServer) {
    Pop3Run run;
    // The listed 70000000 bytes exceed the client's bound of 64 * 1024 * 1024 = 67108864. The
    // message itself is tiny, so only the size in the LIST reply can cause the refusal, and no
    // RETR may follow.
    run.configureModel("\"listReply\": \"+OK 1 70000000\"");
    run.addMessages(1);
    run.writeSettings("ExchangeIntervall 600");
    ASSERT_TRUE(run.program.start());
    ASSERT_TRUE(waitUntil(
        [&] { return run.program.output().find("Done receiving") != std::string::npos; }));
    EXPECT_EQ(countOf(run.model.transcript(1), "RETR "), 0u);
    EXPECT_NE(run.program.output().find("message 1 of 70000000 bytes too big, left on the server"),
              std::string::npos);
    EXPECT_TRUE(logGets(run.logFile(), "[ReceiveError] message 1 of 70000000 bytes too big"));
    run.program.stop();
    EXPECT_EQ(run.mailboxCount(), 1u);
}

// Two paths on which an error text could easily quote the account: a login the server refuses, and
// a settings entry the program rejects because others can read the file.
TEST(Pop3ProgramTest, PasswordsStayHidden) {
    const struct {
        const char* name;
        mode_t mode;
        bool refuseLogin;
    } cases[] = {{"refused login", 0600, true}, {"readable settings file", 0644, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own volume, model and program, so output and connection counts do not
        // mix.
        Pop3Run run;
        run.configureModel(c.refuseLogin ? "\"refuseLogin\": true" : "");
        run.addMessages(1);
        run.writeSettings("ExchangeIntervall 600", c.mode);
        ASSERT_TRUE(run.program.start());
        if (c.refuseLogin) {
            ASSERT_TRUE(waitUntil(
                [&] { return run.program.output().find("Done receiving") != std::string::npos; }));
            EXPECT_NE(run.program.output().find("Failed opening session"), std::string::npos);
        } else {
            ASSERT_TRUE(waitUntil([&] {
                return run.program.errors().find("can be read by group or others") !=
                       std::string::npos;
            }));
            // The refusal must also keep the program from connecting. The pause leaves time for a
            // login that should not come.
            snooze(1500000);
            EXPECT_EQ(run.model.connections(), 0);
            EXPECT_NE(run.program.errors().find(
                          "Settings file \"" + run.settingsFolder() +
                          "/pop3_settings\" can be read by group or others, its entries with a "
                          "password are refused.\n"),
                      std::string::npos);
        }
        run.program.stop();
        // The texts are searched after the stop, so that what the program prints while ending is
        // covered too.
        EXPECT_EQ(run.program.output().find(kPassword), std::string::npos);
        EXPECT_EQ(run.program.errors().find(kPassword), std::string::npos);
        EXPECT_EQ(readFile(run.logFile()).find(kPassword), std::string::npos);
    }
}

// One completed system call of an strace log: its kind and the path of its descriptor.
struct Call {
    // For a log line such as "71 fsync(5</a/b>) = 0" the name is "fsync" and the path "/a/b". The
    // text stays as strace escapes it, with "\\r\\n" as four visible characters.
    std::string name;
    std::string path;
    std::string text; // what a send carried
};

// A path as strace prints it, its octal escapes ("\\074" for "<") undone.
std::string unescaped(const std::string& text) {
    std::string result;
    for (size_t i = 0; i < text.size(); i++) {
        // Only a backslash followed by an octal digit starts an escape. Any other backslash is
        // copied as it stands.
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '7') {
            int value = 0;
            size_t digits = 0;
            while (digits < 3 && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '7') {
                // At most three digits are taken: for "\\074" the value goes 0, 7, 7 * 8 + 4 = 60,
                // which is "<". The index stops on the last digit, and the loop's own step moves
                // past it.
                value = value * 8 + (text[++i] - '0');
                digits++;
            }
            result += static_cast<char>(value);
        } else {
            result += text[i];
        }
    }
    return result;
}

// The completed calls of a log written with -f -y, in completion order.
std::vector<Call> callsOf(const std::string& log) {
    // A call that another thread interrupts in the log is split in two lines. Its first part holds
    // the arguments, its second marks the completion, so the call is kept back until then. A sync
    // that ends after a DELE thus never counts as done before it.
    std::vector<Call> calls;
    // The process id is enough as key because a thread can be inside only one system call at a
    // time.
    std::map<std::string, Call> unfinished; // by process
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string pid;
        fields >> pid;
        std::string rest;
        std::getline(fields >> std::ws, rest);
        // A line like "<... fsync resumed>) = 0" repeats no arguments, so the call kept from the
        // first part is used. A resumption without a first part is dropped.
        if (rest.rfind("<... ", 0) == 0) {
            auto pending = unfinished.find(pid);
            if (pending != unfinished.end()) {
                calls.push_back(pending->second);
                unfinished.erase(pending);
            }
            continue;
        }
        Call call;
        // Lines without a parenthesis, such as those about signals, become entries whose name is
        // the whole line. They match no sync and no DELE, so they do no harm.
        call.name = rest.substr(0, rest.find('('));
        size_t open = rest.find('<');
        size_t close = rest.find(">", open);
        if (open != std::string::npos && close != std::string::npos)
            call.path = unescaped(rest.substr(open + 1, close - open - 1));
        size_t quote = rest.find('"');
        if (quote != std::string::npos)
            call.text = rest.substr(quote + 1, rest.find('"', quote + 1) - quote - 1);
        if (rest.find("<unfinished ...>") != std::string::npos)
            unfinished[pid] = call;
        else
            calls.push_back(call);
    }
    return calls;
}

bool isSync(const Call& call) {
    return call.name == "fsync" || call.name == "fdatasync" || call.name == "syncfs";
}

// A crash after DELE must not lose a message, so its file, the folder entry and the store's log
// have to be on disk before the command is sent. The order is read from the system calls
// themselves.
TEST(Pop3ProgramTest, EveryDeleFollowsTheSyncsOfItsMessage) {
    if (access("/usr/bin/strace", X_OK) != 0)
        GTEST_SKIP() << "strace is not installed";
    Pop3Run run;
    run.configureModel();
    constexpr int kMessages = 12;
    run.addMessages(kMessages);
    run.writeSettings("ExchangeIntervall 600");
    // strace runs the program, its calls logged with the paths of their descriptors.
    const std::string log = run.volume.path("strace.log");
    const std::string launcher = run.volume.path("traced-pop3");
    // The script uses exec so that strace takes the shell's place and no extra process stands
    // between. The 64 characters kept of each string are ample for a DELE command.
    std::ofstream(launcher) << "#!/bin/sh\nexec /usr/bin/strace -f -y -qq -s 64 -o " << log
                            << " -e trace=fsync,fdatasync,syncfs,sendto,write " << POP3_PATH
                            << "\n";
    chmod(launcher.c_str(), 0700);
    ServerProcess traced(launcher);
    traced.setEnvironment("KESSALY_ROOT", run.volume.root());
    traced.setEnvironment("KESSALY_HEADLESS", "1");
    ASSERT_TRUE(traced.start());
    ASSERT_TRUE(waitUntil([&] { return run.mailboxCount() == 0; }));
    // The program ends, and strace with it.
    kill(-traced.processID(), SIGTERM);
    // The signal went to the whole process group, hence to strace and the program alike. The log
    // is read only after the exit, when it is complete.
    traced.waitForExit();
    ASSERT_EQ(run.stored().size(), static_cast<size_t>(kMessages));
    // Message n of the session is the n-th of the mailbox: its stored file by its Message-ID.
    std::map<std::string, std::string> fileOfNumber;
    for (const std::string& file : run.stored()) {
        std::string id = testing_support::readStored(file)->GetHeaderContent("Message-ID", 0);
        // "<007@model>" gives "007", then 7, then "7", the form in which the number stands in the
        // DELE command.
        fileOfNumber[std::to_string(std::stoi(id.substr(1, 3)))] = file;
    }
    std::vector<Call> calls = callsOf(readFile(log));
    size_t deletions = 0;
    for (size_t at = 0; at < calls.size(); at++) {
        if (calls[at].text.rfind("DELE ", 0) != 0)
            continue;
        deletions++;
        // The text reads "DELE 12\\r\\n" with visible backslashes. The first one is at 7, and 7 -
        // 5 = 2 characters give "12".
        std::string number = calls[at].text.substr(5, calls[at].text.find('\\') - 5);
        SCOPED_TRACE("DELE " + number);
        // An unknown number yields an empty string here, which the next check turns into a
        // failure.
        std::string file = fileOfNumber[number];
        ASSERT_FALSE(file.empty());
        std::string folder = file.substr(0, file.rfind('/'));
        // The file's sync, then its folder's and the store log's, all before the DELE.
        size_t fileSync = calls.size();
        // This finds the first sync of the file. The size of the list stands for "none found" and
        // fails the check that follows.
        for (size_t i = 0; i < at && fileSync == calls.size(); i++) {
            if (isSync(calls[i]) && calls[i].path == file)
                fileSync = i;
        }
        ASSERT_LT(fileSync, at);
        bool folderSynced = false;
        bool logSynced = false;
        // Folder and log syncs count only after the file's own, so a sync left over from an
        // earlier message cannot satisfy this one.
        for (size_t i = fileSync + 1; i < at; i++) {
            // A syncfs flushes the whole file system, so it covers the folder whatever path it was
            // given.
            folderSynced = folderSynced || (isSync(calls[i]) && calls[i].path == folder) ||
                           calls[i].name == "syncfs";
            logSynced =
                logSynced || (isSync(calls[i]) &&
                              calls[i].path.find(".kessaly-attributes.db") != std::string::npos);
        }
        EXPECT_TRUE(folderSynced);
        EXPECT_TRUE(logSynced);
    }
    // Without this count a log holding no DELE at all would pass, since the checks in the loop
    // would never run.
    EXPECT_EQ(deletions, static_cast<size_t>(kMessages));
}

// The client runs against the real server program instead of the model, whose port is not used
// here. All fifty messages must arrive unchanged, and a second exchange must find the mailbox
// empty.
TEST(Pop3ProgramTest, FetchesAMailboxFromPop3dWhole) {
    constexpr int kMessages = 50;
    Pop3Run run;
    testing_support::ScratchFolder served("kessaly-pop3d-served");
    const uint16 port = testing_support::freePort();
    std::filesystem::create_directories(served.path("home/config/settings"));
    {
        std::ofstream(served.path("home/config/settings/pop3d_settings"))
            << "Port " << port << "\nListenAddress 127.0.0.1\nUser u Password " << kPassword
            << " Target mailbox\n";
        chmod(served.path("home/config/settings/pop3d_settings").c_str(), 0600);
    }
    // The mailbox: messages stored on the served volume for the user's target.
    std::vector<std::string> bodies;
    // storeMessage is given no volume, so the environment of the test process points it to the
    // served one. It is set to the client's volume afterwards, before the stored files are read
    // back.
    setenv("KESSALY_ROOT", served.root().c_str(), 1);
    for (int i = 0; i < kMessages; i++) {
        // The number makes each body unique for the comparison at the end, and the two bytes above
        // 127 show whether 8-bit text survives the transfer.
        std::string body =
            "body of message " + std::to_string(i) + " with a line of 8-bit \xc3\xa9";
        bodies.push_back(body);
        ASSERT_TRUE(testing_support::storeMessage(
            {"Subject: served " + std::to_string(i), "", body, ".dot line", ""}, "mailbox"));
    }
    setenv("KESSALY_ROOT", run.volume.root().c_str(), 1);
    ServerProcess pop3d(POP3D_PATH);
    pop3d.setEnvironment("KESSALY_ROOT", served.root());
    pop3d.setEnvironment("KESSALY_HEADLESS", "1");
    ASSERT_TRUE(pop3d.start());
    // The client must not start before the server accepts connections, or its first exchange would
    // fail.
    ASSERT_TRUE(waitUntil([&] {
        testing_support::LoopbackClient probe;
        return probe.connectTo(port);
    }));
    std::ofstream(run.settingsFolder() + "/pop3_settings")
        << "MailBox u Address 127.0.0.1 Password " << kPassword << " Port " << port << "\n";
    chmod((run.settingsFolder() + "/pop3_settings").c_str(), 0600);
    ASSERT_TRUE(run.program.start());
    ASSERT_TRUE(waitUntil(
        [&] { return run.program.output().find("Done receiving messages") != std::string::npos; }));
    run.program.stop();
    std::vector<std::string> stored = run.stored();
    ASSERT_EQ(stored.size(), static_cast<size_t>(kMessages));
    std::set<std::string> found;
    for (const std::string& file : stored) {
        auto message = testing_support::readStored(file);
        ASSERT_NE(message, nullptr);
        ASSERT_GE(message->GetBodyLineCount(), 2u);
        // The sets ignore order. Together with the count of fifty files, their equality means that
        // each message arrived exactly once.
        found.insert(message->GetBodyLine(0));
        EXPECT_STREQ(message->GetBodyLine(1), ".dot line");
    }
    EXPECT_EQ(found, std::set<std::string>(bodies.begin(), bodies.end()));
    // The mailbox is empty now: another exchange finds nothing.
    ServerProcess again(POP3_PATH);
    again.setEnvironment("KESSALY_ROOT", run.volume.root());
    again.setEnvironment("KESSALY_HEADLESS", "1");
    ASSERT_TRUE(again.start());
    ASSERT_TRUE(waitUntil([&] {
        return again.output().find("No new messages from \"127.0.0.1\".") != std::string::npos;
    }));
    again.stop();
    pop3d.stop();
}

} // namespace
