// Tests of the logger: the line format, filtering by the current levels, the cut of long
// texts, whole lines from concurrent threads, and the fall-back to standard output.
#include "Logger.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BMessage.h"
#include "ClientTestSupport.h"

using namespace client_testing;

namespace {

// Splits at line feeds without an extra empty entry for a final one: "a\nb\n" gives two lines. The
// tests rely on this when they compare exact line counts.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line))
        lines.push_back(line);
    return lines;
}

// "[date] [level] " as the logger writes it before the text.
const char* const kLinePrefix = "\\[(?:Mon|Tue|Wed|Thu|Fri|Sat|Sun) "
                                "(?:Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                                "[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}\\] ";

// An application whose settings log to a file in the test's folder with the given levels,
// and the logger built for it; the logger is quit at the end.
class LoggerTest : public ::testing::Test {
protected:
    // Starts no logger: the log file is chosen when the logger is built, so a test first calls
    // useSettings and then startLogger. The application has no settings until then.
    void SetUp() override {
        logPath = root.workFolder() + "/test.log";
        status_t error;
        app = std::make_unique<TestMain>(&error);
        ASSERT_EQ(B_OK, error);
    }

    // The logger ends before the application, because it takes its settings from that object. The
    // temporary root is a member and so outlives both.
    void TearDown() override {
        endLogger();
        app.reset();
    }

    // Hands the one reference of the newly read settings to the application, which releases the
    // previous object. May also be called while the logger runs, to change the levels in force.
    void useSettings(const std::string& text) { app->setSettings(settingsFrom(root.path(), text)); }

    void startLogger() { logger = new Logger(); }

    // Clears the pointer after Quit, so that TearDown does nothing more for a test that has
    // already ended its logger, and a test can start another one.
    void endLogger() {
        if (logger != NULL) {
            logger->Lock();
            logger->Quit();
            logger = NULL;
        }
    }

    // Logs a marker at an active level and waits until the log file shows it, so that every
    // record posted before it has been written too.
    std::string logContentAfterMarker(const std::string& path, const char* level = "Error") {
        // A new number for every call, so a marker left in the file by an earlier call cannot end
        // the wait too soon.
        std::string marker = "marker-" + std::to_string(++markers);
        // The level must be active in the current settings; otherwise the marker is dropped and
        // the wait runs until it times out.
        logger->LogMessage(level, "%s", marker.c_str());
        std::string content;
        // The line feed is part of the search, so a partly written marker does not count, nor does
        // "marker-1" match inside "marker-10". After a timeout the test continues with the content
        // read last.
        EXPECT_TRUE(waitUntil([&] {
            content = readFile(path);
            return content.find(marker + "\n") != std::string::npos;
        })) << "the marker never reached "
            << path;
        return content;
    }

    // Declared first, so the folders exist before the other members are made and are removed only
    // after those are gone.
    TemporaryRoot root;
    std::string logPath;
    std::unique_ptr<TestMain> app;
    Logger* logger = NULL;
    // Starts at 0 in each test, since every test gets its own fixture object; the first marker is
    // therefore "marker-1".
    int markers = 0;
};

TEST_F(LoggerTest, LineHasDateLevelAndText) {
    useSettings("LogFile " + logPath + "\nLogLevel Error SendOK\n");
    startLogger();
    logger->LogMessage("Error", "Cannot reach %s:%d", "mail.example.org", 25);
    std::vector<std::string> lines = linesOf(logContentAfterMarker(logPath));
    // The record and the marker. The same reckoning, the expected lines plus one, holds for the
    // other counts taken from logContentAfterMarker.
    ASSERT_EQ(2u, lines.size());
    // regex_match has to cover the whole line, so anything extra after the port number fails too.
    EXPECT_TRUE(std::regex_match(
        lines[0],
        std::regex(std::string(kLinePrefix) + "\\[Error\\] Cannot reach mail\\.example\\.org:25")))
        << lines[0];
    EXPECT_TRUE(
        std::regex_match(lines[1], std::regex(std::string(kLinePrefix) + "\\[Error\\] marker-1")))
        << lines[1];
}

TEST_F(LoggerTest, OnlyActiveLevelsAreWrittenIgnoringCase) {
    // The levels of several LogLevel lines add up; the second line does not replace the first.
    useSettings("LogFile " + logPath + "\nLogLevel Error\nLogLevel SendOK\n");
    startLogger();
    struct Case {
        const char* level;
        bool written;
    } cases[] = {
        {"error", true},  {"ERROR", true}, {"SendOK", true}, {"sendok", true},
        {"Debug", false}, {"Err", false},  {"", false},
    };
    for (const Case& entry : cases)
        logger->LogMessage(entry.level, "text of %s", entry.level);
    std::string content = logContentAfterMarker(logPath);
    for (const Case& entry : cases) {
        // The searched line repeats the level in the case's own spelling, so "error" and "ERROR"
        // each have to find their own record. "Err" checks that the beginning of an active level
        // is not enough.
        std::string line = std::string("[") + entry.level + "] text of " + entry.level + "\n";
        EXPECT_EQ(entry.written, content.find(line) != std::string::npos) << entry.level;
    }
    // The level is written as the caller gave it.
    EXPECT_NE(std::string::npos, content.find("] [ERROR] text of ERROR\n"));
}

TEST_F(LoggerTest, IsLogLevelActiveFollowsTheSettings) {
    useSettings("LogFile " + logPath + "\nLogLevel Error ProcessOK\n");
    startLogger();
    EXPECT_TRUE(logger->isLogLevelActive("processok"));
    EXPECT_TRUE(logger->isLogLevelActive("Error"));
    EXPECT_FALSE(logger->isLogLevelActive("Debug"));
    EXPECT_FALSE(logger->isLogLevelActive(NULL));
    app->setSettings(NULL);
    // The same logger answered true for this level before the settings were taken away, so the
    // answer must come from the settings in force at the call.
    EXPECT_FALSE(logger->isLogLevelActive("Error"));
}

TEST_F(LoggerTest, FormattedTextIsCutTo4094Characters) {
    useSettings("LogFile " + logPath + "\nLogLevel Error\n");
    startLogger();
    // Longer than the limit: of 5000 characters 4094 remain and 906 are lost. The comparison below
    // runs to the end of the line, so it also shows that the cut record still ends with a line
    // feed.
    std::string longText(5000, 'x');
    logger->LogMessage("Error", "%s", longText.c_str());
    std::vector<std::string> lines = linesOf(logContentAfterMarker(logPath));
    ASSERT_EQ(2u, lines.size());
    std::string prefix = "] [Error] ";
    size_t start = lines[0].find(prefix);
    ASSERT_NE(std::string::npos, start);
    EXPECT_EQ(std::string(4094, 'x'), lines[0].substr(start + prefix.size()));
}

TEST_F(LoggerTest, UnformattedTextIsWrittenWhole) {
    useSettings("LogFile " + logPath + "\nLogLevel Error\n");
    startLogger();
    // More than twice the 4094 characters at which LogMessage cuts; logMessage takes the text
    // without formatting it and has no such limit.
    std::string longText(10000, 'y');
    logger->logMessage("Error", longText.c_str());
    // Format characters in such text are not interpreted.
    logger->logMessage("Error", "100% %s %n done");
    std::string content = logContentAfterMarker(logPath);
    EXPECT_NE(std::string::npos, content.find("] [Error] " + longText + "\n"));
    EXPECT_NE(std::string::npos, content.find("] [Error] 100% %s %n done\n"));
}

TEST_F(LoggerTest, LineFeedInTextIsWrittenAsIs) {
    useSettings("LogFile " + logPath + "\nLogLevel Error\n");
    startLogger();
    logger->LogMessage("Error", "first half\nsecond half");
    std::vector<std::string> lines = linesOf(logContentAfterMarker(logPath));
    // Two lines from the one record, then the marker. Only the first half carries the date and
    // level.
    ASSERT_EQ(3u, lines.size());
    EXPECT_TRUE(std::regex_match(lines[0],
                                 std::regex(std::string(kLinePrefix) + "\\[Error\\] first half")));
    EXPECT_EQ("second half", lines[1]);
}

TEST_F(LoggerTest, AppendsToAnExistingLog) {
    ASSERT_TRUE(writeFile(logPath, "earlier line\n"));
    useSettings("LogFile " + logPath + "\nLogLevel Error\n");
    startLogger();
    std::vector<std::string> lines = linesOf(logContentAfterMarker(logPath));
    // The old line and the marker; had the file been emptied on opening, only the marker would be
    // left.
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("earlier line", lines[0]);
}

TEST_F(LoggerTest, LevelChangeTakesEffectAtTheNextCallAndLogFileChangeDoesNot) {
    std::string otherLog = root.workFolder() + "/other.log";
    useSettings("LogFile " + logPath + "\nLogLevel Error\n");
    startLogger();
    logger->LogMessage("Debug", "dropped before");
    logger->LogMessage("Error", "kept before");
    // "kept before" may still be waiting to be written when Error stops being active. It must
    // appear all the same, so the level is decided at the call and not at the writing.
    useSettings("LogFile " + otherLog + "\nLogLevel Debug\n");
    logger->LogMessage("Debug", "kept after");
    logger->LogMessage("Error", "dropped after");
    // The marker goes out at Debug because Error is no longer active here.
    std::string content = logContentAfterMarker(logPath, "Debug");
    EXPECT_EQ(std::string::npos, content.find("dropped before"));
    EXPECT_NE(std::string::npos, content.find("] [Error] kept before\n"));
    EXPECT_NE(std::string::npos, content.find("] [Debug] kept after\n"));
    EXPECT_EQ(std::string::npos, content.find("dropped after"));
    // The file stays the one opened when the logger was built.
    EXPECT_FALSE(access(otherLog.c_str(), F_OK) == 0);
}

TEST_F(LoggerTest, ConcurrentThreadsGiveWholeLinesInPostingOrder) {
    useSettings("LogFile " + logPath + "\nLogLevel Error\n");
    startLogger();
    constexpr int kThreads = 4;
    constexpr int kMessages = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        threads.emplace_back([this, t] {
            // Each thread has its own letter and length, from 200 times 'a' for thread 0 to 350
            // times 'd' for thread 3, so a mixed or shortened line is noticed.
            std::string filler(200 + t * 50, static_cast<char>('a' + t));
            for (int i = 0; i < kMessages; i++)
                logger->LogMessage("Error", "thread %d message %d %s", t, i, filler.c_str());
        });
    }
    // All threads must have finished posting before the marker is posted; that makes the marker
    // the last line.
    for (std::thread& thread : threads)
        thread.join();
    std::vector<std::string> lines = linesOf(logContentAfterMarker(logPath));
    // 4 * 500 records and the marker make 2001 lines.
    ASSERT_EQ(static_cast<size_t>(kThreads * kMessages + 1), lines.size());
    std::regex whole(std::string(kLinePrefix) +
                     "\\[Error\\] thread ([0-9]) message ([0-9]+) ([a-z]+)");
    // The message number expected next from each thread. Lines of different threads may alternate
    // in any way; only the order within one thread is checked.
    std::vector<int> next(kThreads, 0);
    // Leaves out the last line, the marker, which does not fit the pattern.
    for (size_t i = 0; i + 1 < lines.size(); i++) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(lines[i], match, whole)) << lines[i];
        int thread = std::stoi(match[1]);
        // The pattern admits any digit, so the number is checked before it serves as an index into
        // next.
        ASSERT_LT(thread, kThreads);
        // Each thread's records arrive in the order it posted them.
        EXPECT_EQ(next[thread]++, std::stoi(match[2]));
        EXPECT_EQ(std::string(200 + thread * 50, static_cast<char>('a' + thread)), match[3].str());
    }
}

TEST_F(LoggerTest, BootPathsLieInsideTheVolume) {
    // The temporary root does not create this folder, and the log file needs it to exist.
    ASSERT_EQ(0, mkdir((root.root() + "/log").c_str(), 0700));
    struct Case {
        const char* given;
        std::string written;
    } cases[] = {
        {"/boot/log/router.log", root.root() + "/log/router.log"},
        {"relative.log", root.workFolder() + "/relative.log"},
    };
    for (const Case& entry : cases) {
        useSettings(std::string("LogFile ") + entry.given + "\nLogLevel Error\n");
        startLogger();
        std::vector<std::string> lines = linesOf(logContentAfterMarker(entry.written));
        // Only the marker, as each case writes to a file of its own.
        EXPECT_EQ(1u, lines.size()) << entry.given;
        // The next case needs a newly built logger, because a running one keeps the file it
        // opened.
        endLogger();
    }
}

TEST_F(LoggerTest, UnopenableLogFileFallsBackToStandardOutput) {
    std::string badPath = root.workFolder() + "/missing-folder/test.log";
    useSettings("LogFile " + badPath + "\nLogLevel Error\n");
    CapturedStream output(STDOUT_FILENO);
    std::string errorText;
    {
        // Standard error is captured only while the logger is built, which is when the complaint
        // must appear; standard output stays captured for the records that follow.
        CapturedStream errors(STDERR_FILENO);
        startLogger();
        errorText = errors.text();
    }
    EXPECT_EQ("Can't open logFile \"" + badPath + "\", logging to stdout.\n", errorText);
    logger->LogMessage("Error", "to the terminal");
    EXPECT_TRUE(waitUntil(
        [&] { return output.text().find("] [Error] to the terminal\n") != std::string::npos; }));
    // The logger is ended before the output is counted, so that it adds nothing afterwards.
    endLogger();
    std::vector<std::string> lines = linesOf(output.text());
    ASSERT_EQ(1u, lines.size());
    EXPECT_TRUE(std::regex_match(
        lines[0], std::regex(std::string(kLinePrefix) + "\\[Error\\] to the terminal")));
}

TEST_F(LoggerTest, NoLogFileSettingFallsBackToStandardOutput) {
    useSettings("LogLevel Error\n");
    CapturedStream output(STDOUT_FILENO);
    std::string errorText;
    {
        CapturedStream errors(STDERR_FILENO);
        startLogger();
        errorText = errors.text();
    }
    EXPECT_EQ("Can't open logFile \"\", logging to stdout.\n", errorText);
    logger->LogMessage("Error", "no file");
    EXPECT_TRUE(
        waitUntil([&] { return output.text().find("] [Error] no file\n") != std::string::npos; }));
}

TEST_F(LoggerTest, WithoutSettingsEverythingIsDropped) {
    CapturedStream output(STDOUT_FILENO);
    std::string errorText;
    {
        CapturedStream errors(STDERR_FILENO);
        startLogger();
        errorText = errors.text();
    }
    EXPECT_EQ("Can't open logFile \"\", logging to stdout.\n", errorText);
    // Dropped at the call for lack of settings, not kept until some arrive.
    logger->LogMessage("Error", "dropped");
    EXPECT_FALSE(logger->isLogLevelActive("Error"));
    // Once settings appear, the next call is written, and only it.
    useSettings("LogLevel Error\n");
    logger->LogMessage("Error", "written");
    EXPECT_TRUE(
        waitUntil([&] { return output.text().find("] [Error] written\n") != std::string::npos; }));
    // "dropped" was logged before "written", and records come out in posting order, so its absence
    // here is final and not a matter of waiting longer.
    EXPECT_EQ(std::string::npos, output.text().find("dropped"));
}

TEST_F(LoggerTest, OtherMessagesDoNotWrite) {
    useSettings("LogFile " + logPath + "\nLogLevel Error\n");
    startLogger();
    BMessage other('OTHR');
    other.AddString("LogLevel", "Error");
    other.AddString("Message", "not a record");
    // Posted ahead of the marker, so if the logger wrote this message at all, its text would be in
    // the content by the time the marker shows.
    logger->PostMessage(&other);
    std::string content = logContentAfterMarker(logPath);
    EXPECT_EQ(std::string::npos, content.find("not a record"));
}

} // namespace
