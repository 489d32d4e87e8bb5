// Tests of the logger base: the line format, the fallback to standard output and the status
// sink.
#include "sLogger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "BMessage.h"
#include "ScratchFolder.h"
#include "StandardErrorCapture.h"
#include "TestFiles.h"

namespace {

using testing_support::readFile;
using testing_support::ScratchFolder;
using testing_support::waitUntil;

// Quit has to be called on a locked looper, so the lock comes first. It also deletes the looper,
// which is why the tests make loggers with new, never delete them and do not touch the pointer
// after this call.
void quit(BLooper* looper) {
    looper->Lock();
    looper->Quit();
}

// Waits until the text read holds count lines.
bool hasLines(const std::function<std::string()>& read, size_t count) {
    // The text is read anew on every poll because the logger writes from its own thread. Counting
    // newlines rather than text keeps a half-written last line from passing as complete.
    return waitUntil([&] {
        std::string text = read();
        return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) >= count;
    });
}

// Group 3 is all that follows the bracket and one blank. The day must have two digits, so a day
// padded with a blank does not match.
const std::regex datedLine(
    R"(\[(Mon|Tue|Wed|Thu|Fri|Sat|Sun) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \d\d \d\d:\d\d:\d\d \d{4}\] (.*))");

// The lines of a log with their dates checked and cut off.
std::vector<std::string> undated(const std::string& log) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        std::string line = log.substr(start, end - start);
        std::smatch match;
        // A line without a proper date is kept under a mark instead of dropped, so the comparison
        // fails and shows it.
        if (std::regex_match(line, match, datedLine))
            lines.push_back(match[3]);
        else
            lines.push_back("undated: " + line);
        // A last line without a newline gives npos: substr clamps the length and the start moves
        // to the end of the log. For "a\nb" the start goes 0, 2, 3 and the loop stops.
        start = end == std::string::npos ? log.size() : end + 1;
    }
    return lines;
}

TEST(sLoggerTest, WritesTheSharedEventsAfterTheDate) {
    ScratchFolder folder;
    const std::string path = folder.path("server.log");
    auto* logger = new sLogger(path.c_str());
    logger->connectionIncoming(7);
    logger->connectionAccepted(7, "127.0.0.1");
    logger->connectionDenied(8, "10.0.0.1", 3);
    logger->connectionEnd(7);
    // Four events make only three lines, since connectionIncoming writes none.
    EXPECT_TRUE(hasLines([&] { return readFile(path); }, 3));
    quit(logger);
    const std::vector<std::string> expected = {"[7] Connection from 127.0.0.1.",
                                               "[8] Connection from 10.0.0.1 denied.", "[7] End."};
    EXPECT_EQ(undated(readFile(path)), expected);
}

TEST(sLoggerTest, AppendsToAnExistingLog) {
    ScratchFolder folder;
    const std::string path = folder.path("server.log");
    for (int round = 0; round < 2; round++) {
        auto* logger = new sLogger(path.c_str());
        logger->connectionEnd(static_cast<uint64>(round));
        // The count includes the line of the round before, so a logger that emptied the file would
        // never reach 2 in the second round.
        EXPECT_TRUE(hasLines([&] { return readFile(path); }, static_cast<size_t>(round) + 1));
        quit(logger);
    }
    const std::vector<std::string> expected = {"[0] End.", "[1] End."};
    EXPECT_EQ(undated(readFile(path)), expected);
}

TEST(sLoggerTest, UnusableLogFileIsSaidAndStandardOutputUsed) {
    ScratchFolder folder;
    const std::string path = folder.path("no/such/folder/server.log");
    testing_support::StreamCapture errors;
    testing_support::StreamCapture output(STDOUT_FILENO);
    auto* logger = new sLogger(path.c_str());
    logger->connectionEnd(3);
    EXPECT_TRUE(hasLines([&] { return output.text(); }, 1));
    quit(logger);
    // Both streams are restored before the texts are compared, so that a failure report reaches
    // the real output.
    output.restore();
    errors.restore();
    EXPECT_EQ(errors.text(), "Can't open logFile \"" + path + "\", logging to stdout.\n");
    EXPECT_EQ(undated(output.text()), std::vector<std::string>{"[3] End."});
}

// Every event goes on to the status window, those without a line included; others do not. Once
// the window has quit, the lines are still written.
TEST(sLoggerTest, ForwardsEveryEventToTheStatusWindowWhileItRuns) {
    struct Sink : BLooper {
        Sink() : BLooper("sink") { Run(); }
        void MessageReceived(BMessage* message) override {
            // A message without an ID shows up as -1 instead of passing for a real connection.
            int64 id = -1;
            message->FindInt64("ID", &id);
            // MessageReceived runs in the sink's thread and events() in the test's, so both take
            // this lock around the list.
            std::lock_guard<std::mutex> guard(lock);
            seen.push_back(std::to_string(message->what) + ":" + std::to_string(id));
        }
        std::vector<std::string> events() {
            std::lock_guard<std::mutex> guard(lock);
            return seen;
        }
        std::mutex lock;
        std::vector<std::string> seen;
    };
    ScratchFolder folder;
    auto* sink = new Sink;
    const std::string path = folder.path("server.log");
    auto* logger = new sLogger(path.c_str());
    logger->setStatusWindow(BMessenger(sink));
    logger->connectionIncoming(1);
    logger->connectionAccepted(1, "127.0.0.1");
    // Posted between two real events: if it were forwarded, it would be among the first three
    // entries and break the comparison.
    BMessage other('othr');
    logger->PostMessage(&other);
    logger->connectionEnd(1);
    const std::vector<std::string> expected = {"0:1", "1:1", "3:1"};
    EXPECT_TRUE(waitUntil([&] { return sink->events().size() >= expected.size(); }));
    EXPECT_EQ(sink->events(), expected);
    // The sink is deleted here while the logger still holds a messenger to it; the next two events
    // must be written all the same.
    quit(sink);
    logger->connectionAccepted(2, "127.0.0.2");
    logger->connectionEnd(2);
    EXPECT_TRUE(waitUntil([&] { return readFile(path).find("[2] End.") != std::string::npos; }));
    quit(logger);
}

} // namespace
