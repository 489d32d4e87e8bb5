// The alarm timer in a shown window: how many messages a run sends and with which actions,
// the shortest interval, stopping (also with a tick already on its way), starting again, and
// deleting an alarm that runs. Orders and counts are exact; times are only lower bounds.
#include <algorithm>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "BMessage.h"
#include "BWindow.h"
#include "GuiTestSupport.h"
#include "OS.h"
#include "fAlarm.h"
#include "fEventCodes.h"
#include "fEventRoute.h"

namespace {

using gui_testing::ApplicationTest;
using gui_testing::CapturingFilter;
using gui_testing::closeWindow;
using gui_testing::codeText;
using gui_testing::ProbeObject;
using gui_testing::showWindowWith;
using gui_testing::syncWindow;
using gui_testing::waitUntil;

// The action the route carries by itself. It shows up in the messages when the alarm was given no
// action of its own.
constexpr uint32 kRouteAction = 'fTCK';
constexpr uint32 kFirst = 'fFST';
constexpr uint32 kRepeated = 'fBMI';
constexpr uint32 kLast = 'fAMI';
// Times are in microseconds, so this is 10 ms, the shortest interval an alarm accepts.
constexpr int64 kInterval = 10000;
constexpr int64 kDelay = 50000;
// The largest count there is; at 10 ms a tick such a run cannot end by itself during a test.
constexpr unsigned long long kEndless = static_cast<unsigned long long>(-1);

// An alarm whose route (event 'fALM', action 'fTCK') goes to a probe in a shown window; a
// capturing filter keeps every route message it sends.
class fAlarmTest : public ApplicationTest {
protected:
    fAlarmTest() {
        target = new ProbeObject("Target");
        window = showWindowWith(target);
    }
    ~fAlarmTest() override {
        // The alarm must go while its window still exists and under that window's lock. Left to
        // the member's own destructor, it would be deleted after closeWindow and without the lock.
        locked([&] { alarm.reset(); });
        closeWindow(window);
    }

    // A new route for the alarm, its filter kept in filter.
    fEventRoute* newRoute() {
        auto* route = new fEventRoute('fALM');
        route->setTargetPointer(target);
        route->setAction(kRouteAction);
        // The pointer follows the newest route only, so captures start from zero with each call.
        // It dangles once that route is deleted.
        filter = new CapturingFilter;
        route->adoptMessageFilter(filter);
        return route;
    }

    // The alarm is used as its widget would: in the window's thread or under its lock.
    template <class Step> void locked(Step step) {
        // A failing ASSERT inside the step returns from the step alone, so the window is still
        // unlocked, but the test goes on after this call.
        window->getWindow()->Lock();
        step();
        window->getWindow()->Unlock();
    }
    bool running() {
        bool answer = false;
        locked([&] { answer = alarm->getRunning(); });
        return answer;
    }
    // Waits until the run ended and everything it sent arrived.
    void waitForTheEnd() {
        // The lock is taken and released for each poll, which leaves the window's thread room to
        // handle ticks in between.
        ASSERT_TRUE(waitUntil([&] { return !running(); }));
        syncWindow(window);
        syncWindow(window);
    }

    std::vector<uint32> actions() const {
        std::vector<uint32> codes;
        for (const BMessage& message : filter->captured()) {
            int32 action = 0;
            message.FindInt32(fFields::Action, &action);
            codes.push_back(static_cast<uint32>(action));
        }
        return codes;
    }
    int64 lastTimeStamp() const {
        int64 time = 0;
        std::vector<BMessage> captured = filter->captured();
        // With nothing captured the time stays 0, so the callers' lower bounds fail plainly
        // instead of back() reading an empty vector.
        if (!captured.empty())
            captured.back().FindInt64(fFields::TimeStamp, &time);
        return time;
    }

    ProbeObject* target = nullptr;
    fWindow* window = nullptr;
    std::unique_ptr<fAlarm> alarm = std::make_unique<fAlarm>();
    CapturingFilter* filter = nullptr; // owned by the route
};

std::string codesText(const std::vector<uint32>& codes) {
    std::string text;
    for (uint32 code : codes)
        text += codeText(code) + " ";
    return text;
}

TEST_F(fAlarmTest, ARunSendsCountPlusOneMessagesAfterTheDelayedOneWithTheirActions) {
    struct Case {
        unsigned long first, action, last;
        unsigned long long count;
        int64 delay;
        std::vector<uint32> expected;
    };
    // A run sends count + 1 messages, plus one at the start if there is a delay: count 2 with a
    // delay gives 1 + 3 = 4. A last action replaces that of the final message and adds none.
    const Case cases[] = {
        {0, 0, 0, 0, 0, {kRouteAction}},
        {0, kRepeated, kLast, 3, 0, {kRepeated, kRepeated, kRepeated, kLast}},
        {kFirst, kRepeated, 0, 2, kDelay, {kFirst, kRepeated, kRepeated, kRepeated}},
        {0, kRepeated, 0, 1, kDelay, {kRepeated, kRepeated, kRepeated}},
        // Without an action for the repeated ones, the first one's stays on the route.
        {kFirst, 0, kLast, 1, kDelay, {kFirst, kFirst, kLast}},
    };
    for (const Case& entry : cases) {
        // A new alarm for each row, since actions set for one row would otherwise carry over to
        // the next.
        locked([&] { alarm = std::make_unique<fAlarm>(); });
        bigtime_t start = 0;
        locked([&] {
            alarm->setSourceWindow(window);
            alarm->setFirstAction(entry.first);
            alarm->setAction(entry.action);
            alarm->setLastAction(entry.last);
            ASSERT_TRUE(alarm->setAlarm(newRoute(), kInterval, entry.count, entry.delay));
            // Taken before the start, so the measured span can only come out too long and a slow
            // machine cannot break the lower bound.
            start = system_time();
            ASSERT_TRUE(alarm->startAlarm());
        });
        waitForTheEnd();
        EXPECT_EQ(codesText(actions()), codesText(entry.expected));
        for (uint32 code : entry.expected)
            EXPECT_EQ(target->countReceived(code),
                      size_t(std::count(entry.expected.begin(), entry.expected.end(), code)))
                << codeText(code);
        // For count 2 with the delay this is 50000 + 3 * 10000 = 80000 microseconds.
        EXPECT_GE(lastTimeStamp() - start,
                  entry.delay + static_cast<int64>(entry.count + 1) * kInterval);
        // The route keeps the action it was given last.
        EXPECT_EQ(alarm->getAlarmRoute()->getAction(), entry.expected.back());
        // The target serves all rows, so its records must go before the next row counts its own;
        // the filter is new each time.
        target->clearLog();
    }
}

TEST_F(fAlarmTest, IntervalsBelowTenMillisecondsBecomeTen) {
    for (long long interval : {5000LL, -5LL}) {
        locked([&] { alarm = std::make_unique<fAlarm>(); });
        bigtime_t start = 0;
        locked([&] {
            alarm->setSourceWindow(window);
            ASSERT_TRUE(alarm->setAlarm(newRoute(), interval, 3, 0));
            start = system_time();
            ASSERT_TRUE(alarm->startAlarm());
        });
        waitForTheEnd();
        EXPECT_EQ(actions().size(), 4u);
        EXPECT_GE(lastTimeStamp() - start, 4 * kInterval) << interval;
    }
}

TEST_F(fAlarmTest, SettingAndStoppingAreRefusedWhenTheyCannotApply) {
    // The whole sequence runs under one lock, so the window handles no message between the steps
    // and the answers depend on the calls alone.
    locked([&] {
        EXPECT_FALSE(alarm->stopAlarm());
        EXPECT_FALSE(alarm->setAlarm(nullptr, kInterval, 0, 0));
        EXPECT_FALSE(alarm->getRunning());
        alarm->setSourceWindow(window);
        ASSERT_TRUE(alarm->setAlarm(newRoute(), kInterval, kEndless, 0));
        ASSERT_TRUE(alarm->startAlarm());
        EXPECT_TRUE(alarm->getRunning());
        EXPECT_FALSE(alarm->startAlarm());
        fEventRoute* kept = alarm->getAlarmRoute();
        // A refused route stays with the caller, so the unique_ptr keeps and deletes it. An
        // accepted one belongs to the alarm, which is why newRoute() can be passed without keeping
        // it.
        auto refused = std::make_unique<fEventRoute>('fALM');
        EXPECT_FALSE(alarm->setAlarm(refused.get(), kInterval, 0, 0));
        EXPECT_EQ(alarm->getAlarmRoute(), kept);
        EXPECT_TRUE(alarm->stopAlarm());
        EXPECT_FALSE(alarm->getRunning());
        EXPECT_FALSE(alarm->stopAlarm());
    });
}

TEST_F(fAlarmTest, NothingIsSentOnceStoppedNotEvenATickAlreadyOnItsWay) {
    locked([&] {
        alarm->setSourceWindow(window);
        ASSERT_TRUE(alarm->setAlarm(newRoute(), kInterval, kEndless, 0));
        ASSERT_TRUE(alarm->startAlarm());
    });
    ASSERT_TRUE(waitUntil([&] { return actions().size() >= 2; }));
    locked([&] { EXPECT_TRUE(alarm->stopAlarm()); });
    syncWindow(window);
    // Counted after the sync, so that messages sent before the stop are included and not mistaken
    // for late ones.
    size_t sent = actions().size();
    // Ten intervals are time enough for several more messages if the run were still alive.
    snooze(10 * kInterval);
    syncWindow(window);
    EXPECT_EQ(actions().size(), sent);

    // The window busy while ticks of a new run wait for it: stopped, none of them counts.
    locked([&] {
        ASSERT_TRUE(alarm->setAlarm(newRoute(), kInterval, kEndless, 0));
        ASSERT_TRUE(alarm->startAlarm());
        // Sleeping with the lock held keeps the window from handling the ticks, so they pile up
        // until after stopAlarm. The new route's filter must then still be empty.
        snooze(10 * kInterval);
        EXPECT_TRUE(alarm->stopAlarm());
    });
    syncWindow(window);
    syncWindow(window);
    EXPECT_TRUE(actions().empty());
}

TEST_F(fAlarmTest, AnAlarmStartedAgainAfterItsEndRunsItsCountAgain) {
    locked([&] {
        alarm->setSourceWindow(window);
        ASSERT_TRUE(alarm->setAlarm(newRoute(), kInterval, 1, 0));
        ASSERT_TRUE(alarm->startAlarm());
    });
    waitForTheEnd();
    EXPECT_EQ(actions().size(), 2u);
    locked([&] { ASSERT_TRUE(alarm->startAlarm()); });
    waitForTheEnd();
    // The second run uses the same route and filter, so its two messages add to the first two.
    EXPECT_EQ(actions().size(), 4u);
}

TEST_F(fAlarmTest, ARunningAlarmMayBeDeletedWithItsTicksOnTheirWay) {
    locked([&] {
        alarm->setSourceWindow(window);
        ASSERT_TRUE(alarm->setAlarm(newRoute(), kInterval, kEndless, 0));
        ASSERT_TRUE(alarm->startAlarm());
    });
    ASSERT_TRUE(waitUntil([&] { return actions().size() >= 1; }));
    std::vector<BMessage> before;
    locked([&] {
        snooze(5 * kInterval);
        // Read as the last step before the deletion, as the filter goes with the alarm and its
        // route. Afterwards only the target can be asked; it must have received exactly what had
        // been captured, and nothing from the waiting ticks.
        before = filter->captured();
        alarm.reset();
    });
    snooze(5 * kInterval);
    syncWindow(window);
    syncWindow(window);
    EXPECT_EQ(target->countReceived(kRouteAction), before.size());
}

TEST_F(fAlarmTest, WithoutASourceWindowTheApplicationSendsTheMessage) {
    // With no source window the application does the sending, so its lock takes the place of the
    // window's around setting, starting and deleting.
    application->Lock();
    ASSERT_TRUE(alarm->setAlarm(newRoute(), kInterval, 0, 0));
    ASSERT_TRUE(alarm->startAlarm());
    application->Unlock();
    ASSERT_TRUE(waitUntil([&] { return target->countReceived(kRouteAction) == 1; }));
    application->Lock();
    // Deleted here under the application's lock; the fixture's destructor, which takes the
    // window's, then finds no alarm left.
    alarm.reset();
    application->Unlock();
}

} // namespace
