// The real nntp program against the group model: the receive pass and what it records, the
// state file under failures and kills, posting, the trace and passwords kept out of sight.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "ModelServer.h"
#include "ScratchFolder.h"
#include "ServerProcess.h"
#include "ServerSettings.h"
#include "StandardErrorCapture.h"
#include "StoreFixture.h"
#include "TestFiles.h"
#include "mMessage822.h"

using testing_support::ModelServer;
using testing_support::readFile;
using testing_support::ServerProcess;
using testing_support::waitUntil;

namespace {

// Runs the nntp program as a child process against a model server on the loopback and judges it
// from outside: by its output, log, state file, stored messages and the commands the model got.
// NntpRun holds the scratch volume and the model. A test first fills the model's spool with
// article files and writes the settings and, where it matters, a state file; only then does it
// start the program. exchange() runs one process up to the end of its receive pass, while start()
// leaves the process to tests that must watch, kill or stop it themselves.
const char* const kPassword = "pw-7f3a9c";
const char* const kGroup = "misc.test";
// In microseconds, so 0.3 seconds.
constexpr bigtime_t kLogSettle = 300000;
// For the exchanges that take long in the sanitizer builds.
constexpr bigtime_t kSlowWait = 240000000;

// Whether the log file gets the text (the logger writes in a thread of its own).
bool logGets(const std::string& logFile, const std::string& text) {
    // False when the text has not turned up by the time waitUntil gives up, so a late log line is
    // waited for and a lost one fails the test.
    return waitUntil([&] { return readFile(logFile).find(text) != std::string::npos; });
}

// Moves on by one character after a hit, so overlapping matches count too: "aa" is found twice in
// "aaa". Zero when there is no match.
size_t countOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        count++;
    return count;
}

// A volume with nntp's settings, a group model and the program.
class NntpRun {
public:
    // The model starts with an empty configuration because its spool path can only be asked from
    // the model itself; configureModel() then hands it over, once the folder is there.
    NntpRun() : model(FAKE_NNTP, "{}") {
        std::filesystem::create_directories(settingsFolder());
        std::filesystem::create_directories(model.path("spool"));
        configureModel();
    }

    std::string settingsFolder() const { return volume.path("home/config/settings"); }
    std::string logFile() const { return volume.path("nntp.log"); }
    std::string stateFile() const {
        return settingsFolder() + "/nntp_127.0.0.1:" + std::to_string(model.port()) + "_settings";
    }

    // extra holds JSON members without braces or a leading comma, such as "dropAfterBytes": 60.
    // The spool is written again on each call, so a call without extra gives a plain configuration
    // and ends an earlier fault.
    void configureModel(const std::string& extra = "") {
        model.configure("{\"spool\": \"" + model.path("spool") + "\"" +
                        (extra.empty() ? "" : ", " + extra) + "}");
    }
    // Articles numbered first..last in group.
    void addArticles(const std::string& group, uint64 first, uint64 last, size_t lines = 3) {
        std::filesystem::create_directories(model.path("spool/" + group));
        // Both ends are included, and an article already there under the same number is
        // overwritten.
        for (uint64 n = first; n <= last; n++) {
            std::ofstream file(model.path("spool/" + group + "/" + std::to_string(n)));
            // Number and group together keep the Message-ID unique across groups: article 4 of
            // misc.test gets <4.misc.test@model>.
            file << "Newsgroups: " << group << "\nSubject: article " << n << "\nMessage-ID: <" << n
                 << "." << group << "@model>\n\n";
            for (size_t line = 0; line < lines; line++)
                file << "line " << line << "\n";
            // Begins with two dots so that a stored copy shows whether dot stuffing was undone
            // exactly once.
            file << "..dotted\n";
        }
    }
    void writeSettings(const std::string& serverKeys, const std::vector<std::string>& groups,
                       mode_t mode = 0600) {
        // serverKeys go on the NewsServer line itself, after the port; the groups follow, one to a
        // line.
        std::string path = settingsFolder() + "/nntp_settings";
        std::ofstream file(path);
        file << "LogFile " << logFile() << "\nLogLevel ReceiveOK\nLogLevel ReceiveError\n"
             << "LogLevel SendOK\nLogLevel Error\n\nNewsServer 127.0.0.1 Port " << model.port()
             << " " << serverKeys << "\n";
        for (const std::string& group : groups)
            file << group << "\n";
        file.close();
        // chmod is not subject to the umask, so a test that asks for 0644 really gets a file that
        // others can read.
        chmod(path.c_str(), mode);
    }
    void writeState(const std::string& content) {
        // The unnamed stream is closed at the end of this statement, so the content is written out
        // before the mode changes and before a program can start.
        std::ofstream(stateFile()) << content;
        chmod(stateFile().c_str(), 0600);
    }
    // The caller owns the process; null means that it did not start. The environment has to be set
    // before start(), as the root variable points the program at the scratch volume instead of the
    // real one.
    std::unique_ptr<ServerProcess> start() {
        auto program = std::make_unique<ServerProcess>(NNTP_PATH);
        program->setEnvironment("KESSALY_ROOT", volume.root());
        program->setEnvironment("KESSALY_HEADLESS", "1");
        if (!program->start())
            return nullptr;
        return program;
    }
    // Runs the program until it printed the end of count exchanges' receive passes.
    std::string exchange(int count = 1, bigtime_t wait = testing_support::kLongWait) {
        // An empty result stands for a failed start as well as for a wait that ran out, which is
        // why the tests assert that it is not empty. Every call makes a new process, so what a
        // second call knows of the first comes from the files on the volume.
        auto program = start();
        if (!program)
            return "";
        bool done = waitUntil(
            [&] {
                // Counts in this process's output alone; lines of earlier runs do not add to it.
                return countOf(program->output(), "Done receiving messages from") >=
                       static_cast<size_t>(count);
            },
            wait);
        // The logger writes what the exchange posted in its own thread.
        snooze(kLogSettle);
        program->stop();
        // Kept before the result is decided, so the error text is there even when the wait ran
        // out.
        errors = program->errors();
        return done ? program->output() : "";
    }
    // Gives the largest uint64 when the file cannot be read or the group has no record, so neither
    // case can be taken for a recorded 0.
    uint64 recorded(const std::string& group = kGroup) const {
        ServerSettings state;
        uint64 number = 0;
        if (!state.readSettings(stateFile().c_str()) ||
            !state.GetLastArticle(group.c_str(), &number))
            return ~0ULL;
        return number;
    }
    std::vector<std::string> stored() const { return testing_support::storedFiles(volume.root()); }

    testing_support::ScratchVolume volume{"kessaly-nntp"};
    ModelServer model;
    // Standard error of the last exchange(); tests that use start() ask the process instead.
    std::string errors;
};

// Without a record a group begins at the server's last article: of 1 to 3 nothing is fetched and 3
// is recorded. The second run is a new process, so it can know the 3 only from the state file, and
// it stores 4 and 5.
TEST(NntpProgramTest, EmptyStateRecordsTheLastArticleAndFetchesNothing) {
    NntpRun run;
    run.addArticles(kGroup, 1, 3);
    run.writeSettings("ExchangeIntervall 600", {kGroup});
    ASSERT_FALSE(run.exchange().empty());
    // Made where settings live, readable only by its owner.
    struct stat info;
    ASSERT_EQ(stat(run.stateFile().c_str(), &info), 0);
    // The mask drops the file type bits, which st_mode holds as well.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(run.recorded(), 3u);
    EXPECT_EQ(countOf(run.model.allReceived(), "ARTICLE"), 0u);
    EXPECT_TRUE(run.stored().empty());
    // Later articles come at the next exchange.
    run.addArticles(kGroup, 4, 5);
    ASSERT_FALSE(run.exchange().empty());
    EXPECT_EQ(run.recorded(), 5u);
    EXPECT_EQ(run.stored().size(), 2u);
}

// When there is something new, one ARTICLE more is sent than messages are stored: with record 4
// and last article 6, three commands store 5 and 6. With nothing new no ARTICLE goes out at all.
TEST(NntpProgramTest, ReceivePassFromTheRecord) {
    const struct {
        const char* name;
        uint64 first;
        uint64 last;
        uint64 record;
        size_t articles; // ARTICLE commands sent
        size_t stored;
        uint64 recordAfter;
    } cases[] = {
        {"nothing new", 1, 4, 4, 0, 0, 4},
        {"two new", 1, 6, 4, 3, 2, 6},
        {"record gone, next there", 6, 8, 4, 4, 3, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh volume and model for each case, so the command and message counts start from
        // zero.
        NntpRun run;
        run.addArticles(kGroup, c.first, c.last);
        run.writeState("Group misc.test LastArticle " + std::to_string(c.record) + "\n");
        run.writeSettings("ExchangeIntervall 600 Source news-src", {kGroup});
        ASSERT_FALSE(run.exchange().empty());
        // The space after the word limits the count to commands that name an article.
        EXPECT_EQ(countOf(run.model.allReceived(), "ARTICLE "), c.articles);
        EXPECT_EQ(run.stored().size(), c.stored);
        EXPECT_EQ(run.recorded(), c.recordAfter);
        for (const std::string& file : run.stored()) {
            auto message = testing_support::readStored(file);
            ASSERT_NE(message, nullptr);
            EXPECT_STREQ(message->GetStatus(), "New");
            EXPECT_STREQ(message->GetTarget(), "Orvane");
            // The Source key of the settings line ends up in each stored message.
            EXPECT_STREQ(message->GetSource(), "news-src");
            // The newline ties the match to the start of a line, so a copy with a third dot left
            // in fails here.
            EXPECT_NE(readFile(file).find("\n..dotted"), std::string::npos);
            EXPECT_EQ(readFile(file).find("\n...dotted"), std::string::npos);
        }
    }
}

// The record may move only past articles that are really stored. With record 1 and articles 2 and
// 3, a failed pass must leave the 1; the next run then stores two messages, neither fewer nor a
// second copy.
TEST(NntpProgramTest, BrokenDownloadOrStoreRecordsNothingAndIsFetchedOnceLater) {
    const struct {
        const char* name;
        std::string fault;
        bool storeFails;
    } cases[] = {
        {"drop inside an article", "\"dropAfterBytes\": 60", false},
        {"store fails", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NntpRun run;
        run.addArticles(kGroup, 1, 3);
        run.writeState("Group misc.test LastArticle 1\n");
        run.configureModel(c.fault);
        run.writeSettings("ExchangeIntervall 600", {kGroup});
        // A file where the message store's folder belongs: no message can be stored.
        const std::string store = run.volume.path("home/messages");
        if (c.storeFails)
            std::ofstream(store) << "in the way\n";
        // Not empty means that the pass still printed its closing line in spite of the failure.
        ASSERT_FALSE(run.exchange().empty());
        EXPECT_EQ(run.recorded(), 1u);
        // The file has to go before the second run, which needs the folder in its place.
        if (c.storeFails)
            std::filesystem::remove(store);
        EXPECT_TRUE(run.stored().empty());
        run.configureModel();
        ASSERT_FALSE(run.exchange().empty());
        EXPECT_EQ(run.recorded(), 3u);
        EXPECT_EQ(run.stored().size(), 2u);
    }
}

// Unlike a broken download, an article over the size bound is recorded although it is not stored.
// Otherwise each later exchange would transfer it again up to the bound.
TEST(NntpProgramTest, OversizeArticleIsRecordedAndSkipped) {
    NntpRun run;
    run.addArticles(kGroup, 1, 3);
    {
        // 64 MiB and a little more.
        std::ofstream big(run.model.path("spool/misc.test/3"));
        big << "Subject: big\n\n";
        // With its newline each line is 1024 bytes, so 65 * 1024 of them make 65 MiB. They replace
        // the small article 3 written above.
        std::string line(1023, 'x');
        for (int i = 0; i < 65 * 1024; i++)
            big << line << "\n";
    }
    run.writeState("Group misc.test LastArticle 1\n");
    run.writeSettings("ExchangeIntervall 600", {kGroup});
    // 64 MiB cross the loopback.
    std::string output = run.exchange(1, kSlowWait);
    ASSERT_FALSE(output.empty());
    EXPECT_NE(output.find("article 3 of \"misc.test\" too big, skipped"), std::string::npos);
    EXPECT_TRUE(logGets(run.logFile(), "[ReceiveError] article 3 of \"misc.test\" too big"));
    EXPECT_EQ(run.recorded(), 3u);
    // Article 2 alone; the skipped one leaves no message behind.
    EXPECT_EQ(run.stored().size(), 1u);
}

// Sends a stored message whose target matches the Target key and fetches it back in the same
// exchange. The post becomes article 3 on the model, one past the record of 2, hence
// "approximately 1 new messages".
TEST(NntpProgramTest, PostAndFetchPrintTheirLinesInOrder) {
    NntpRun run;
    run.addArticles(kGroup, 1, 2);
    run.writeState("Group misc.test LastArticle 2\n");
    ASSERT_TRUE(testing_support::storeMessage(
        {"Newsgroups: misc.test", "Subject: posted", "Message-ID: <posted@here>", "", "text"},
        "news-target"));
    run.writeSettings("ExchangeIntervall 600 Target news-target", {kGroup});
    // The first exchange may come before the query has found the message; its hit brings the
    // next one 5 pulses later.
    auto program = run.start();
    ASSERT_NE(program, nullptr);
    const std::string start = "Sending 1 new messages";
    ASSERT_TRUE(waitUntil([&] {
        std::string output = program->output();
        // The start text must be found first, as its position is where the second search begins; a
        // closing line of an earlier exchange does not count.
        return output.find(start) != std::string::npos &&
               output.find("Done receiving", output.find(start)) != std::string::npos;
    })) << program->output();
    snooze(kLogSettle);
    program->stop();
    std::string output = program->output();
    // Cuts off what an earlier exchange without the message may have printed, so the rest can be
    // compared whole.
    output = output.substr(output.find(start));
    std::string host = "127.0.0.1";
    std::string expected = "Sending 1 new messages for \"news-target\" to \"" + host +
                           "\".\nSending \"<posted@here>\"...\nSent \"<posted@here>\".\n"
                           "Done sending messages to \"" +
                           host + "\".\nFetching 1 groups from \"" + host +
                           "\".\nFetching group \"misc.test\", approximately 1 new "
                           "messages...\nReceiving...\nReceived \"<posted@here>\".\nFetching "
                           "group \"misc.test\" done.\nDone receiving messages from \"" +
                           host + "\".\n";
    EXPECT_EQ(output, expected);
    EXPECT_EQ(run.recorded(), 3u);
    EXPECT_TRUE(logGets(run.logFile(), "[SendOK] \"<posted@here>\""));
    // The posted one is "Old" now; the fetched copy is a new message.
    size_t old = 0;
    for (const std::string& file : run.stored())
        old += std::string(testing_support::readStored(file)->GetStatus()) == "Old";
    EXPECT_EQ(old, 1u);
    // The original and its fetched copy are separate messages, even with the same Message-ID.
    EXPECT_EQ(run.stored().size(), 2u);
}

// Compares the whole output, so any line about sending would fail the test when the settings name
// no Target.
TEST(NntpProgramTest, WithoutTargetNoPostingLines) {
    NntpRun run;
    run.addArticles(kGroup, 1, 1);
    run.writeSettings("ExchangeIntervall 600", {kGroup});
    std::string output = run.exchange();
    // A new group starts at the server's last article.
    EXPECT_EQ(output, "Fetching 1 groups from \"127.0.0.1\".\nFetching group \"misc.test\", "
                      "approximately 0 new messages...\nDone receiving messages from "
                      "\"127.0.0.1\".\n");
}

// Counts the rename calls that put a new state file in place. Articles 2 to 11 are ten fetches,
// yet only two renames are allowed, so a write for every article would show up.
TEST(NntpProgramTest, TenFetchesReplaceTheStateFileOnceDuringTheExchangeAndOnceAtItsEnd) {
    if (access("/usr/bin/strace", X_OK) != 0)
        GTEST_SKIP() << "strace is not installed";
    NntpRun run;
    run.addArticles(kGroup, 1, 11);
    run.writeState("Group misc.test LastArticle 1\n");
    run.writeSettings("ExchangeIntervall 600", {kGroup});
    const std::string log = run.volume.path("strace.log");
    const std::string launcher = run.volume.path("traced-nntp");
    // The process is started from a path alone, so a script carries strace's arguments. exec lets
    // strace take over the shell's process ID, -f follows threads and children, and -o keeps the
    // trace out of the program's own output.
    std::ofstream(launcher) << "#!/bin/sh\nexec /usr/bin/strace -f -qq -o " << log
                            << " -e trace=rename,renameat,renameat2 " << NNTP_PATH << "\n";
    chmod(launcher.c_str(), 0700);
    ServerProcess traced(launcher);
    traced.setEnvironment("KESSALY_ROOT", run.volume.root());
    traced.setEnvironment("KESSALY_HEADLESS", "1");
    ASSERT_TRUE(traced.start());
    ASSERT_TRUE(waitUntil(
        [&] { return traced.output().find("Done receiving messages") != std::string::npos; }));
    // The program ends, and strace with it.
    kill(-traced.processID(), SIGTERM);
    // The negative ID above signals the whole process group and not strace alone. Waiting for the
    // exit lets the trace be complete before it is read.
    traced.waitForExit();
    EXPECT_EQ(run.stored().size(), 10u);
    EXPECT_EQ(run.recorded(), 11u);
    // The closing quote belongs to the search text: it matches only where a path ends in this
    // name, not a longer name that begins with it.
    const std::string name = "nntp_127.0.0.1:" + std::to_string(run.model.port()) + "_settings\"";
    EXPECT_EQ(countOf(readFile(log), name), 2u) << readFile(log);
}

// Kills the program at varying moments while it records 200 groups, and reads the state file after
// every kill. Each round then adds an article to every 37th group, starting at the round's number:
// round 0 gives article 2 to groups 0, 37, 74, 111, 148 and 185. So there is something to write in
// later rounds too.
TEST(NntpProgramTest, KilledAtAnyPointLeavesAWholeStateFile) {
    NntpRun run;
    std::vector<std::string> groups;
    for (int i = 0; i < 200; i++) {
        groups.push_back("group." + std::to_string(i));
        run.addArticles(groups.back(), 1, 1, 1);
    }
    run.writeSettings("ExchangeIntervall 1", groups);
    // With a fixed seed the same library draws the same pauses in every run.
    std::mt19937 random(20261227);
    std::uniform_int_distribution<int> pause(200, 1400);
    uint32 recorded = 0;
    for (int round = 0; round < 50; round++) {
        SCOPED_TRACE(round);
        auto program = run.start();
        ASSERT_NE(program, nullptr);
        // Drawn in milliseconds, slept in microseconds: 0.2 to 1.4 seconds.
        snooze(pause(random) * 1000);
        kill(program->processID(), SIGKILL);
        program->waitForExit();
        // Whole: every line parses, and no group recorded before is lost.
        ServerSettings state;
        // A bad pair is reported on standard error, so the capture has to be in place before the
        // file is read, and empty text means that no line was refused.
        testing_support::StreamCapture errors;
        ASSERT_TRUE(state.readSettings(run.stateFile().c_str()));
        errors.restore();
        EXPECT_EQ(errors.text(), "");
        // A kill may leave an older state, but never one with fewer groups than the round before
        // saw.
        EXPECT_GE(state.countGroups(), recorded);
        recorded = state.countGroups();
        // A new article in a few groups, so the next rounds record and write again.
        for (int i = round; i < 200; i += 37)
            run.addArticles(groups[static_cast<size_t>(i)], 2 + static_cast<uint64>(round),
                            2 + static_cast<uint64>(round), 1);
    }
    // An exchange left to end records every group.
    ASSERT_FALSE(run.exchange(1, kSlowWait).empty());
    ServerSettings state;
    ASSERT_TRUE(state.readSettings(run.stateFile().c_str()));
    EXPECT_EQ(state.countGroups(), 200u);
}

// Without a usable record the program must not contact the server, as it could not tell what is
// new.
TEST(NntpProgramTest, UnusableStateFileStopsTheExchangeLoudly) {
    NntpRun run;
    run.addArticles(kGroup, 1, 1);
    run.writeSettings("ExchangeIntervall 1", {kGroup});
    // A folder in the state file's place can be neither read nor made.
    std::filesystem::create_directories(run.stateFile());
    auto program = run.start();
    ASSERT_NE(program, nullptr);
    std::string line =
        "Cannot use state file \"nntp_127.0.0.1:" + std::to_string(run.model.port()) +
        "_settings\" for \"127.0.0.1\", not " + "exchanging.\n";
    // Seeing the line twice shows that the program keeps running and refuses the next exchange as
    // well.
    ASSERT_TRUE(waitUntil([&] { return countOf(program->errors(), line) >= 2; }));
    program->stop();
    EXPECT_EQ(run.model.connections(), 0);
    EXPECT_TRUE(logGets(run.logFile(), "[Error] Cannot use state file"));
}

// Looks for the password in everything the program leaves: output, errors, log, state file and
// stored messages. The last case gives the settings file mode 0644, and the program must then
// complain and stay away from the server.
TEST(NntpProgramTest, PasswordsStayHidden) {
    const struct {
        const char* name;
        mode_t mode;
        bool refuseLogin;
    } cases[] = {{"refused login", 0600, true},
                 {"accepted login", 0600, false},
                 {"readable settings file", 0644, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NntpRun run;
        run.configureModel(std::string("\"user\": \"u\", \"password\": \"") + kPassword + "\"" +
                           (c.refuseLogin ? ", \"refuseLogin\": true" : ""));
        run.addArticles(kGroup, 1, 2);
        run.writeState("Group misc.test LastArticle 1\n");
        run.writeSettings(std::string("ExchangeIntervall 600 Username u Password ") + kPassword,
                          {kGroup}, c.mode);
        // Uses start() because the case with the readable file never prints the closing line that
        // exchange() waits for.
        auto program = run.start();
        ASSERT_NE(program, nullptr);
        if (c.mode == 0644) {
            ASSERT_TRUE(waitUntil([&] {
                return program->errors().find("can be read by group or others") !=
                       std::string::npos;
            }));
            // 1.5 seconds in which a connection made in spite of the complaint would be noticed.
            snooze(1500000);
            EXPECT_EQ(run.model.connections(), 0);
        } else {
            ASSERT_TRUE(waitUntil(
                [&] { return program->output().find("Done receiving") != std::string::npos; }));
            // The closing line comes after a refused login too, so this text is what tells the two
            // login cases apart.
            EXPECT_EQ(program->output().find("Failed opening session") != std::string::npos,
                      c.refuseLogin);
        }
        program->stop();
        EXPECT_EQ(program->output().find(kPassword), std::string::npos);
        EXPECT_EQ(program->errors().find(kPassword), std::string::npos);
        EXPECT_EQ(readFile(run.logFile()).find(kPassword), std::string::npos);
        EXPECT_EQ(readFile(run.stateFile()).find(kPassword), std::string::npos);
        for (const std::string& file : run.stored())
            EXPECT_EQ(readFile(file).find(kPassword), std::string::npos);
    }
}

} // namespace
