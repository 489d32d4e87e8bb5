// pop3d's status window driven through its logger: event sequences posted by the posters, and
// what the window then shows in its widgets and pixels.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "BMessenger.h"
#include "Logger.h"
#include "MainWindow.h"
#include "StatusWindowTestSupport.h"

namespace {

using status_window_testing::LoggedWindow;

// Being uint64, it makes each product it enters 64 bits wide, which the 6 GiB case needs: 6 * 1024
// * kMiB is 6,442,450,944, past the range of 32 bits.
constexpr uint64 kMiB = 1024 * 1024;

class MainWindowTest : public gui_testing::ApplicationTest {
protected:
    std::string logPath() const { return volume.path("pop3d.log"); }
};

using Stage = status_window_testing::Stage<Logger>;
using Case = status_window_testing::Case<Logger>;
using status_window_testing::shown;

// Brings a connection to the point where its session runs. The three events belong in this order:
// the A lamp that the accept lights is out again once the session has started, so a stage that
// calls this expects no lamp lit.
void openSession(Logger& logger, uint64 id, uint64 mails, uint64 size) {
    logger.connectionIncoming(id);
    logger.connectionAccepted(id, "127.0.0.1");
    logger.sessionStarted(id, mails, size);
}

// The stop event carries no size, so the size given at the start is what counts. Until the stop
// comes, the gauge and the Mails count stay where they were and only the S lamp is lit.
void sendMail(Logger& logger, uint64 id, uint64 size) {
    logger.mailSendStarted(id, size);
    logger.mailSendStopped(id);
}

// The window is built in code: one column per display, each a centred caption over its widget,
// every group at weights 0, the default title, moved by (50, 60) from where a window opens.
TEST_F(MainWindowTest, BuildsItsColumnsAndMovesAside) {
    status_window_testing::expectBuilt<Logger, MainWindow>(
        volume, {"I:lamp:1", "A:lamp:1", "D:lamp:1", "S:lamp:1", "Done:string:1",
                 "Pending:string:1", "Mails:string:1", "Receiving:gauge:1"});
}

// Each stage sends its events and then states what the window shows: Done, Pending, Mails, the
// lamps I, A, D and S as letters or dots, then the gauge's value and maximum. Stages of one case
// build on each other, while the counts start from 0 in each case. The last list of a case holds
// log lines, left empty where only the display matters.
TEST_F(MainWindowTest, ShowsWhatTheEventsOfEachSequenceLeave) {
    const std::vector<Case> cases = {
        {"two-message session",
         {{[](Logger& l) { openSession(l, 1, 2, 3000); }, shown("0", "1", "0", "....", 0, 3000)},
          {[](Logger& l) { l.mailSendStarted(1, 1000); }, shown("0", "1", "0", "...S", 0, 3000)},
          {[](Logger& l) {
               // The second mail completes the mailbox: 1000 + 2000 gives 3000 of 3000.
               l.mailSendStopped(1);
               sendMail(l, 1, 2000);
           },
           shown("0", "1", "2", "....", 3000, 3000)},
          {[](Logger& l) {
               // Stopping the session takes its sizes off the gauge, hence 0 of 0; ending the
               // connection is what moves it from Pending to Done.
               l.sessionStopped(1);
               l.connectionEnd(1);
           },
           shown("1", "0", "2", "....", 0, 0)}},
         {"[1] Connection from 127.0.0.1.", "[1] 2 queued mails...", "[1] sent.", "[1] End."}},
        {"I lit between code 0 and code 1",
         {{[](Logger& l) { l.connectionIncoming(2); }, shown("0", "1", "0", "I...", 0, 100)},
          {[](Logger& l) { l.connectionAccepted(2, "127.0.0.1"); },
           shown("0", "1", "0", ".A..", 0, 100)},
          {[](Logger& l) { l.connectionEnd(2); }, shown("1", "0", "0", "....", 0, 100)}},
         {}},
        {"D lit for code 2",
         {{[](Logger& l) {
               // A denied connection still counts as pending until its End, just like an accepted
               // one.
               l.connectionIncoming(3);
               l.connectionDenied(3, "127.0.0.1", 5);
           },
           shown("0", "1", "0", "..D.", 0, 100)},
          {[](Logger& l) { l.connectionEnd(3); }, shown("1", "0", "0", "....", 0, 100)}},
         {"[3] Connection from 127.0.0.1 denied.", "[3] End."}},
        {"gauge at a third",
         {{[](Logger& l) {
               openSession(l, 4, 3, 3000);
               sendMail(l, 4, 1000);
           },
           shown("0", "1", "1", "....", 1000, 3000)},
          {[](Logger& l) { l.sessionStopped(4); }, shown("0", "1", "1", "....", 0, 0)}},
         {}},
        {"a lost session gives its share back",
         {{[](Logger& l) {
               // The two mailboxes add up to 1000 + 3000 = 4000. Connection 6 then ends without
               // sessionStopped, and both its 3000 and the 1000 already sent must go, which leaves
               // 0 of 1000.
               openSession(l, 5, 1, 1000);
               openSession(l, 6, 3, 3000);
               sendMail(l, 6, 1000);
           },
           shown("0", "2", "1", "....", 1000, 4000)},
          {[](Logger& l) { l.connectionEnd(6); }, shown("1", "1", "1", "....", 0, 1000)},
          {[](Logger& l) { l.connectionEnd(5); }, shown("2", "0", "1", "....", 0, 0)}},
         {}},
        {"a 50 MB mailbox half sent",
         {{[](Logger& l) {
               // The gauge gets scaled numbers: 52,428,800 bytes are shown as 13,107,200, a
               // quarter, and the sent half is divided alike, so the proportion stays. This
               // maximum and that of the next case lie below 2^24; with one halving fewer each
               // would lie above it.
               openSession(l, 7, 2, 50 * kMiB);
               sendMail(l, 7, 25 * kMiB);
           },
           shown("0", "1", "1", "....", 25 * kMiB / 4, 50 * kMiB / 4)}},
         {}},
        {"a 6 GiB mailbox half sent",
         {{[](Logger& l) {
               // The product is formed before the shift, so the maximum is 6,442,450,944 >> 9 =
               // 12,582,912 and the value half of that.
               openSession(l, 8, 2, 6 * 1024 * kMiB);
               sendMail(l, 8, 3 * 1024 * kMiB);
           },
           shown("0", "1", "1", "....", 3 * 1024 * kMiB >> 9, 6 * 1024 * kMiB >> 9)}},
         {}},
        {"events for an unknown ID",
         {{[](Logger& l) {
               // No connectionIncoming came for this ID, so none of the later events may count,
               // not even the End, which would otherwise raise Done.
               l.connectionAccepted(9, "127.0.0.1");
               l.connectionDenied(9, "127.0.0.1", 1);
               l.sessionStarted(9, 1, 500);
               sendMail(l, 9, 500);
               l.sessionStopped(9);
               l.connectionEnd(9);
           },
           shown("0", "0", "0", "....", 0, 100)}},
         {}},
        {"a failed login is logged, not shown",
         {{[](Logger& l) {
               l.connectionIncoming(10);
               l.connectionAccepted(10, "127.0.0.1");
               l.loginFailed(10);
           },
           shown("0", "1", "0", ".A..", 0, 100)}},
         {"[10] Connection from 127.0.0.1.", "[10] Login failed."}},
    };
    status_window_testing::runCases<Logger, MainWindow>(
        cases, volume, [](MainWindow* window) { return window->getGauge(); });
}

// Headless, a quit request to the window closes it, and the application is asked to quit;
// events that keep coming from the sessions' threads meanwhile and afterwards are still
// logged, and nothing touches the gone window.
TEST_F(MainWindowTest, ClosedWindowLeavesTheLoggerLogging) {
    constexpr int kThreads = 4;
    constexpr uint64 kConnections = 200;
    const std::string path = logPath();
    auto* window = new MainWindow;
    auto* logger = new Logger(path.c_str(), window);
    // Taken while the window exists, because the messenger can still be asked whether its target
    // lives after the window pointer has become useless.
    const BMessenger platformWindow(window->getWindow());
    std::atomic<bool> go{false};
    std::vector<std::thread> sessions;
    for (int thread = 0; thread < kThreads; thread++) {
        sessions.emplace_back([&, thread] {
            // Holds the threads back until all are made, so that their events overlap with the
            // closing of the window.
            while (!go)
                std::this_thread::yield();
            for (uint64 connection = 0; connection < kConnections; connection++) {
                // Gives each thread its own range of IDs: thread 0 uses 1 to 200 and thread 3 uses
                // 601 to 800, so no two connections share one.
                const uint64 id = static_cast<uint64>(thread) * kConnections + connection + 1;
                openSession(*logger, id, 1, 100);
                sendMail(*logger, id, 100);
                logger->sessionStopped(id);
                logger->connectionEnd(id);
            }
        });
    }
    go = true;
    window->getWindow()->PostMessage(B_QUIT_REQUESTED);
    EXPECT_TRUE(testing_support::waitUntil([&] { return !platformWindow.IsValid(); }));
    EXPECT_TRUE(testing_support::waitUntil([&] { return application->quitRequests > 0; }));
    for (std::thread& session : sessions)
        session.join();
    // Each connection logs its Connection, queued-mails, sent and End lines.
    const size_t lines = kThreads * kConnections * 4;
    // The joined threads have only posted their events, so the log may still be growing. Waiting
    // for at least 4 * 200 * 4 = 3200 lines and then comparing exactly catches both lost and
    // surplus lines.
    EXPECT_TRUE(testing_support::waitUntil(
        [&] { return status_window_testing::logLines(path).size() >= lines; }));
    EXPECT_EQ(status_window_testing::logLines(path).size(), lines);
    // A looper has to be locked by the caller of Quit, which also disposes of it, so there is no
    // delete here.
    logger->Lock();
    logger->Quit();
}

} // namespace
