// smtpd's status window driven through its logger: event sequences posted by the posters, and
// what the window then shows in its widgets and pixels.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Logger.h"
#include "MainWindow.h"
#include "StatusWindowTestSupport.h"

namespace {

using status_window_testing::LoggedWindow;

using MainWindowTest = gui_testing::ApplicationTest;

using Stage = status_window_testing::Stage<Logger>;
using Case = status_window_testing::Case<Logger>;
using status_window_testing::shown;

// The window is built in code: one column per display, each a centred caption over its widget,
// every group at weights 0, the default title, moved by (50, 60) from where a window opens.
TEST_F(MainWindowTest, BuildsItsColumnsAndMovesAside) {
    // The list gives the columns in order, four lamps and then three strings; shown() in the next
    // test takes its values for the same displays.
    status_window_testing::expectBuilt<Logger, MainWindow>(
        volume, {"I:lamp:1", "A:lamp:1", "D:lamp:1", "R:lamp:1", "Done:string:1",
                 "Pending:string:1", "Mails:string:1"});
}

TEST_F(MainWindowTest, ShowsWhatTheEventsOfEachSequenceLeave) {
    // A case is a name, its steps and the log lines to expect. A step posts events and states what
    // the window must show afterwards: Done, Pending, Mails, then the lamps I, A, D and R by
    // position, a dot for an unlit one. Steps build on each other, so counts carry over within a
    // case.
    const std::vector<Case> cases = {
        {"a session with two DATA transfers",
         {{[](Logger& l) {
               l.connectionIncoming(1);
               l.connectionAccepted(1, "127.0.0.1");
           },
           shown("0", "1", "0", ".A..")},
          {[](Logger& l) { l.mailReceiveStarted(1); }, shown("0", "1", "0", "...R")},
          {[](Logger& l) { l.mailReceiveStopped(1); }, shown("0", "1", "1", "....")},
          {[](Logger& l) { l.mailReceiveStarted(1); }, shown("0", "1", "1", "...R")},
          {[](Logger& l) {
               // The stop counts the second mail, and the end then moves the connection from
               // Pending to Done: "1", "0", "2".
               l.mailReceiveStopped(1);
               l.connectionEnd(1);
           },
           shown("1", "0", "2", "....")}},
         {"[1] Connection from 127.0.0.1.", "[1] End."}},
        {"I lit between code 0 and code 1, two connections at once",
         {{[](Logger& l) {
               l.connectionIncoming(2);
               l.connectionIncoming(3);
               l.connectionAccepted(2, "127.0.0.1");
           },
           shown("0", "2", "0", "IA..")},
          {[](Logger& l) { l.connectionAccepted(3, "127.0.0.1"); }, shown("0", "2", "0", ".A..")},
          {[](Logger& l) { l.connectionEnd(2); }, shown("1", "1", "0", ".A..")},
          {[](Logger& l) { l.connectionEnd(3); }, shown("2", "0", "0", "....")}},
         {}},
        {"D lit for code 2",
         {{[](Logger& l) {
               // A denied connection stays pending, with D lit, until its end arrives; it then
               // counts as done like an accepted one.
               l.connectionIncoming(4);
               l.connectionDenied(4, "127.0.0.1", 5);
           },
           shown("0", "1", "0", "..D.")},
          {[](Logger& l) { l.connectionEnd(4); }, shown("1", "0", "0", "....")}},
         {"[4] Connection from 127.0.0.1 denied.", "[4] End."}},
        {"a connection lost inside DATA",
         {{[](Logger& l) {
               // The end comes without a mailReceiveStopped, so R must go out by the end alone and
               // Mails stays at 0.
               l.connectionIncoming(5);
               l.connectionAccepted(5, "127.0.0.1");
               l.mailReceiveStarted(5);
               l.connectionEnd(5);
           },
           shown("1", "0", "0", "....")}},
         {}},
        {"events for an unknown ID",
         {{[](Logger& l) {
               // No connectionIncoming came for ID 6, so these events must change nothing;
               // otherwise Pending could fall below zero or a mail be counted for no connection.
               l.connectionAccepted(6, "127.0.0.1");
               l.mailReceiveStarted(6);
               l.mailReceiveStopped(6);
               l.connectionEnd(6);
           },
           shown("0", "0", "0", "....")}},
         {}},
    };
    // The last argument picks a gauge out of the window; this window has none to check, hence
    // null.
    status_window_testing::runCases<Logger, MainWindow>(
        cases, volume, [](MainWindow*) -> const fGauge* { return nullptr; });
}

} // namespace
