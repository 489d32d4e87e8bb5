// Tests of the live query roster: the pulse countdown, live updates and their duplicates,
// rescans that report everything anew, quitting, and messages stored by another process.
#include "qQueryRoster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

// The application headers first: the storage headers define names they use.
#include "ClientTestSupport.h"

#include "AppDefs.h"
#include "BMessage.h"
#include "BPath.h"
#include "NodeMonitor.h"
#include "StoreTestSupport.h"
#include "qQuery.h"

// POSIX leaves this variable for the program to declare. StoreHelper::run hands it to posix_spawn,
// so the child process gets this process's environment, including the KESSALY_ROOT that names the
// volume it stores on.
extern char** environ;

using namespace client_testing;

namespace {

// What a roster reported; outlives the roster, which deletes itself when it quits.
class Recorder {
public:
    // One hook call, reduced to values. The equality operator lets whole event lists be compared
    // with EXPECT_EQ, which checks their order as well as their content.
    struct Event {
        bool added;
        std::string name;
        bool operator==(const Event& other) const {
            return added == other.added && name == other.name;
        }
    };

    // Copies the leaf name into the event, so the entry_ref may go away after the hook returns. A
    // null ref or a ref without a name is recorded as "", not dropped, so the number of events
    // still equals the number of hook calls.
    void record(bool added, const entry_ref* ref) {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back({added, ref != NULL && ref->name != NULL ? ref->name : ""});
        changed.notify_all();
    }
    // Notes how many pulses were finished when this rescan began. With interval 3 the first pulse
    // rescans before it is counted itself, so the entry is 0, and the rescan in the fifth pulse
    // gives 4.
    void rescanned() {
        std::lock_guard<std::mutex> lock(mutex);
        rescanPulses.push_back(pulses);
        changed.notify_all();
    }
    void pulsed() {
        std::lock_guard<std::mutex> lock(mutex);
        pulses++;
        changed.notify_all();
    }

    // True once condition holds (checked under the recorder's lock).
    bool waitFor(const std::function<bool()>& condition, bigtime_t timeout = kLongWait) {
        // The condition runs with the mutex held, so it reads events, pulses or rescanPulses
        // directly. It must not call count(), snapshot() or clear(): they lock the same
        // non-recursive mutex again. On a timeout the result is the condition's last value, so a
        // late success still counts.
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::microseconds(timeout), condition);
    }

    size_t count(bool added) {
        std::lock_guard<std::mutex> lock(mutex);
        return static_cast<size_t>(
            std::count_if(events.begin(), events.end(),
                          [&](const Event& event) { return event.added == added; }));
    }
    // Returns a copy, so a test can look through the events while the roster's thread goes on
    // recording.
    std::vector<Event> snapshot() {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex);
        events.clear();
    }

    // Public because the tests lock it themselves when they read pulses or rescanPulses. The
    // recording methods notify while they hold it, so a waiter can't miss a change between its
    // check and its sleep.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Event> events;     // guarded by mutex
    std::vector<int> rescanPulses; // guarded by mutex: pulses seen before each rescan
    int pulses = 0;                // guarded by mutex: pulses handled
};

// Turns the roster's hooks into Recorder entries. It shares ownership of the recorder with the
// fixture, so events reported while the roster quits still have a place to go and can be read
// after the roster is gone.
class TestRoster : public qQueryRoster {
public:
    TestRoster(uint64 interval, std::shared_ptr<Recorder> recorder)
        : qQueryRoster(interval), recorder(std::move(recorder)) {}

    bool addEntryReference(const entry_ref* ref) override {
        recorder->record(true, ref);
        return true;
    }
    bool removeEntryReference(const entry_ref* ref) override {
        recorder->record(false, ref);
        return true;
    }
    void rescan() override {
        // Counted before the base runs, so a pulse that rescans is not yet counted.
        recorder->rescanned();
        // The base does the work and reports removals and additions through the two hooks above.
        // As the rescan is recorded first, a test that waits for rescanPulses to grow knows that a
        // rescan has started, not that it has finished.
        qQueryRoster::rescan();
    }
    void DispatchMessage(BMessage* message, BHandler* handler) override {
        // The base goes first, so a pulse is counted when its handling, with any rescan it caused,
        // is over. Fixture method pulse() relies on this: once the count is reached, the rescans
        // of those pulses are already recorded.
        qQueryRoster::DispatchMessage(message, handler);
        if (message->what == B_PULSE)
            recorder->pulsed();
    }

    // A looper must be locked by the thread that calls Quit. The object is deleted by this, so the
    // caller has to drop its pointer; the tests set roster to NULL so that TearDown doesn't end it
    // a second time.
    void end() {
        Lock();
        Quit();
    }

private:
    std::shared_ptr<Recorder> recorder;
};

// Builds an update like those of a live query. Device 7 and directory 42 are fixed so that a test
// can look for them in the held item. A NULL name leaves the field out, which the tests use for
// removals.
BMessage queryUpdate(int32 opcode, int64 node, const char* name) {
    BMessage update(B_QUERY_UPDATE);
    update.AddInt32("opcode", opcode);
    update.AddInt32("device", 7);
    update.AddInt64("directory", 42);
    update.AddInt64("node", node);
    if (name != NULL)
        update.AddString("name", name);
    return update;
}

Recorder::Event added(const std::string& name) {
    return {true, name};
}
Recorder::Event removed(const std::string& name) {
    return {false, name};
}

// Gives the part after the last slash, which is what an entry_ref holds as its name: "/a/b" gives
// "b". Without a slash, rfind gives npos, npos + 1 wraps to 0 and the whole text is returned.
std::string leafOf(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

class qQueryRosterTest : public ::testing::Test {
protected:
    // Runs before the members are destroyed, so the roster quits while the temporary root and the
    // recorder still exist. A test that ended its roster itself must have set the pointer to NULL.
    void TearDown() override {
        if (roster != NULL)
            roster->end();
    }

    // Overwrites the pointer without ending an earlier roster, so a test that makes several has to
    // end each one before the next.
    void makeRoster(uint64 interval) { roster = new TestRoster(interval, recorder); }

    // Sends pulses and waits until the roster handled them all.
    void pulse(int count) {
        // The target is relative to the pulses already handled: after pulse(7), pulse(10) waits
        // for 17. The lock is released before posting and waiting, because the roster's thread
        // needs it to count.
        int target;
        {
            std::lock_guard<std::mutex> lock(recorder->mutex);
            target = recorder->pulses + count;
        }
        for (int i = 0; i < count; i++)
            roster->PostMessage(B_PULSE);
        // In a helper, ASSERT_TRUE returns from the helper alone. After a timeout the calling test
        // goes on, already marked as failed.
        ASSERT_TRUE(recorder->waitFor([&] { return recorder->pulses >= target; }));
    }

    // A predicate for the new messages of a target.
    static std::string newMessagesOf(const char* target) {
        // For "live-target" the result is (Kessaly:status == New) && (Kessaly:target ==
        // live-target). The builders return arrays the caller must free with delete[], hence the
        // unique_ptr<char[]>; the return value copies the text before they are released.
        std::unique_ptr<char[]> status(
            qQuery::BuildQueryString("Kessaly:status", "New", qQuery::Equal));
        std::unique_ptr<char[]> targetTest(
            qQuery::BuildQueryString("Kessaly:target", target, qQuery::Equal));
        std::unique_ptr<char[]> joined(
            qQuery::AppendQueryString(status.get(), targetTest.get(), qQuery::And));
        return joined.get();
    }

    TemporaryRoot root;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    TestRoster* roster = NULL;
};

// An interval of n gives a period of n + 1 pulses, starting with a rescan at the first. Interval 1
// over six pulses rescans at pulses 1, 3 and 5, recorded as 0, 2 and 4. Interval 0 never rescans
// by pulse.
TEST_F(qQueryRosterTest, CountdownRescansAtTheFirstPulseAndThenEveryIntervalPlusOne) {
    struct Case {
        uint64 interval;
        int pulses;
        std::vector<int> rescans; // pulses handled before each rescan
    } cases[] = {
        {3, 12, {0, 4, 8}},
        {1, 6, {0, 2, 4}},
        {0, 10, {}},
    };
    for (const Case& entry : cases) {
        // Each case needs its own recorder, since pulses and rescanPulses would otherwise carry on
        // from the case before.
        recorder = std::make_shared<Recorder>();
        makeRoster(entry.interval);
        pulse(entry.pulses);
        {
            std::lock_guard<std::mutex> lock(recorder->mutex);
            // Pulses 1, 5 and 9 for interval 3, counting from 1.
            EXPECT_EQ(entry.rescans, recorder->rescanPulses) << "interval " << entry.interval;
        }
        roster->end();
        roster = NULL;
    }
}

TEST_F(qQueryRosterTest, SetRescanIntervallRestartsTheCountdown) {
    makeRoster(3);
    // Setting the interval loads the countdown, so the first pulse counts down where a new roster
    // would rescan. Seven pulses cover the rescans at pulses 3 and 6; the next would come at 9.
    roster->SetRescanIntervall(2);
    pulse(7);
    {
        std::lock_guard<std::mutex> lock(recorder->mutex);
        // Two pulses count down, the third rescans, then every third.
        EXPECT_EQ((std::vector<int>{2, 5}), recorder->rescanPulses);
    }
    // Zero switches the countdown off: the two earlier rescans remain the only ones after ten more
    // pulses.
    roster->SetRescanIntervall(0);
    pulse(10);
    std::lock_guard<std::mutex> lock(recorder->mutex);
    EXPECT_EQ(2u, recorder->rescanPulses.size());
}

TEST_F(qQueryRosterTest, CodeZeroAndRescanRescanWithoutTouchingTheCountdown) {
    makeRoster(0);
    roster->Rescan();
    BMessage code0(static_cast<uint32>(0));
    roster->PostMessage(&code0);
    // Rescan() and the message with code 0 are handled later in the roster's own thread, so the
    // test waits for both. SynchronusRescan() needs no wait, as its rescan is recorded by the time
    // it returns.
    ASSERT_TRUE(recorder->waitFor([&] { return recorder->rescanPulses.size() == 2; }));
    roster->SynchronusRescan();
    std::lock_guard<std::mutex> lock(recorder->mutex);
    EXPECT_EQ(3u, recorder->rescanPulses.size());
}

TEST_F(qQueryRosterTest, LiveUpdatesAddOnceByNodeAndRemoveOnlyHeldNodes) {
    makeRoster(0);
    struct Update {
        int32 opcode;
        int64 node;
        const char* name;
    } updates[] = {
        {B_ENTRY_CREATED, 100, "first"},
        {B_ENTRY_CREATED, 100, "first-again"}, // same node: no hook
        {B_ENTRY_CREATED, 101, "second"},
        {B_ENTRY_REMOVED, 999, NULL},  // not held: nothing
        {B_ENTRY_MOVED, 101, "moved"}, // other opcodes are ignored
        {B_ENTRY_REMOVED, 100, NULL},
        {B_ENTRY_CREATED, 102, "third"},
    };
    for (const Update& update : updates) {
        BMessage message = queryUpdate(update.opcode, update.node, update.name);
        roster->PostMessage(&message);
    }
    // Messages are handled in the order they were posted and "third" is the last one, so its event
    // shows that the updates expected to do nothing have been handled too.
    ASSERT_TRUE(recorder->waitFor([&] { return recorder->events.size() >= 4; }));
    EXPECT_EQ((std::vector<Recorder::Event>{added("first"), added("second"), removed("first"),
                                            added("third")}),
              recorder->snapshot());
    // Nodes 101 and 102 are left. Removing node 100 moved "second" to position 0, and its name is
    // unchanged by the ignored move.
    EXPECT_EQ(2u, roster->CountQueryItems());
    ASSERT_NE(nullptr, roster->GetQueryItem(0));
    EXPECT_STREQ("second", roster->GetQueryItem(0)->name);
    EXPECT_EQ(7, roster->GetQueryItem(0)->device);
    EXPECT_EQ(42, roster->GetQueryItem(0)->directory);
    EXPECT_STREQ("third", roster->GetQueryItem(1)->name);
    EXPECT_EQ(nullptr, roster->GetQueryItem(2));
    // Quitting reports what is held, first to last.
    recorder->clear();
    roster->end();
    roster = NULL;
    EXPECT_EQ((std::vector<Recorder::Event>{removed("second"), removed("third")}),
              recorder->snapshot());
}

TEST_F(qQueryRosterTest, DirectItemCallsFollowTheSameRules) {
    makeRoster(0);
    // The test calls the item methods from its own thread, so it holds the looper's lock as the
    // roster's thread would.
    ASSERT_TRUE(roster->Lock());
    entry_ref ref(3, 4, "direct");
    node_ref node(3, 50);
    EXPECT_TRUE(roster->addQueryItem(&ref, &node));
    // A node already held still gives true, but no second hook call: the event list below has one
    // addition.
    EXPECT_TRUE(roster->addQueryItem(&ref, &node));
    EXPECT_FALSE(roster->removeQueryItem(5u));
    EXPECT_TRUE(roster->removeQueryItem(0u));
    EXPECT_FALSE(roster->removeQueryItem(0u));
    roster->Unlock();
    EXPECT_EQ((std::vector<Recorder::Event>{added("direct"), removed("direct")}),
              recorder->snapshot());
}

TEST_F(qQueryRosterTest, RescanReportsEveryEntryAnewAndFindsOnlyMatches) {
    std::vector<std::string> names;
    for (int i = 0; i < 3; i++)
        names.push_back(leafOf(storeMessage("held " + std::to_string(i), "roster-target")));
    // Has the same status but another target, so it shows that the target part of the predicate
    // takes effect.
    storeMessage("not held", "other-target");
    // The order in which a query finds entries isn't fixed, so both the expected and the found
    // names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    makeRoster(0);
    roster->SetQueryString(newMessagesOf("roster-target").c_str());
    // Nothing before the first explicit rescan.
    EXPECT_EQ(0u, roster->CountQueryItems());
    roster->SynchronusRescan();
    std::vector<Recorder::Event> first = recorder->snapshot();
    ASSERT_EQ(3u, first.size());
    std::vector<std::string> found;
    for (const Recorder::Event& event : first) {
        EXPECT_TRUE(event.added);
        found.push_back(event.name);
    }
    std::sort(found.begin(), found.end());
    EXPECT_EQ(names, found);

    recorder->clear();
    roster->SynchronusRescan();
    std::vector<Recorder::Event> second = recorder->snapshot();
    // Three removals in the order of the first scan, then three additions. The order of the new
    // additions is left open, so just their kind is checked.
    ASSERT_EQ(6u, second.size());
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(removed(first[i].name), second[i]);
        EXPECT_TRUE(second[i + 3].added);
    }
    EXPECT_EQ(3u, roster->CountQueryItems());
}

TEST_F(qQueryRosterTest, CreatedUpdateForANodeTheRescanAddedCallsNoHook) {
    std::string path = storeMessage("once", "dup-target");
    makeRoster(0);
    roster->SetQueryString(newMessagesOf("dup-target").c_str());
    roster->SynchronusRescan();
    ASSERT_EQ(1u, recorder->count(true));
    BEntry entry(path.c_str());
    node_ref node;
    entry_ref ref;
    // The update must carry the real node of the stored file, because duplicates are recognised by
    // node, not by name.
    ASSERT_EQ(B_OK, entry.GetNodeRef(&node));
    ASSERT_EQ(B_OK, entry.GetRef(&ref));
    BMessage update(B_QUERY_UPDATE);
    update.AddInt32("opcode", B_ENTRY_CREATED);
    update.AddInt32("device", static_cast<int32>(node.device));
    update.AddInt64("directory", static_cast<int64>(ref.directory));
    update.AddInt64("node", static_cast<int64>(node.node));
    update.AddString("name", ref.name);
    roster->PostMessage(&update);
    roster->Rescan();
    // The rescan after it reports one removal and one addition; the update nothing.
    ASSERT_TRUE(recorder->waitFor([&] { return recorder->events.size() >= 3; }));
    // Three events are the expected end, so waiting for them can't show a surplus one. The pause
    // gives a late event time to arrive and fail the comparison.
    snooze(100000);
    EXPECT_EQ((std::vector<Recorder::Event>{added(ref.name), removed(ref.name), added(ref.name)}),
              recorder->snapshot());
}

TEST_F(qQueryRosterTest, QueryThatCannotRunGivesAnEmptySet) {
    storeMessage("something", "any-target");
    // No string at all and a string that can't be parsed must both leave the roster empty without
    // calling a hook.
    const char* predicates[] = {NULL, "((( not a query"};
    makeRoster(0);
    for (const char* predicate : predicates) {
        roster->SetQueryString(predicate);
        roster->SynchronusRescan();
        EXPECT_EQ(0u, roster->CountQueryItems());
    }
    EXPECT_TRUE(recorder->snapshot().empty());
}

TEST_F(qQueryRosterTest, LiveQueryFollowsStatusChangesAndDeletion) {
    makeRoster(0);
    roster->SetQueryString(newMessagesOf("live-target").c_str());
    roster->SynchronusRescan();
    std::string path = storeMessage("live one", "live-target");
    ASSERT_TRUE(recorder->waitFor([&] { return recorder->events.size() >= 1; }));
    EXPECT_EQ(added(leafOf(path)), recorder->snapshot()[0]);
    // The predicate asks for status New, so storing the message with "Old" takes it out of the
    // result and the live query reports a removal.
    ASSERT_TRUE(setMessageStatus(path, "Old"));
    ASSERT_TRUE(recorder->waitFor([&] { return recorder->events.size() >= 2; }));
    EXPECT_EQ(removed(leafOf(path)), recorder->snapshot()[1]);
    EXPECT_EQ(0u, roster->CountQueryItems());
}

TEST_F(qQueryRosterTest, PrintToStreamListsThePaths) {
    std::string path = storeMessage("printed", "print-target");
    makeRoster(0);
    roster->SetQueryString(newMessagesOf("print-target").c_str());
    roster->SynchronusRescan();
    // Capturing starts just before the call, so that output from storing and scanning stays out of
    // the compared text.
    CapturedStream errors(STDERR_FILENO);
    roster->PrintToStream();
    EXPECT_EQ("qQueryRoster\n" + path + "\n1 items\n", errors.text());
}

// The helper process that stores messages; its output is not looked at.
class StoreHelper {
public:
    bool run(const char* target, int count, const char* prefix) {
        std::string countText = std::to_string(count);
        // The argument array must end with NULL and hold non-const pointers, hence the casts.
        // countText is a local string because its buffer has to stay valid until the process is
        // started.
        char* arguments[] = {const_cast<char*>(CLIENT_STORE_HELPER), const_cast<char*>(target),
                             countText.data(), const_cast<char*>(prefix), NULL};
        if (posix_spawn(&child, CLIENT_STORE_HELPER, NULL, NULL, arguments, environ) != 0)
            return false;
        int status;
        if (waitpid(child, &status, 0) != child)
            return false;
        // The helper exits with 0 when it stored as many messages as asked. Since waitpid has
        // returned, they are all on the volume by now; their updates may still be on the way to
        // the roster.
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    pid_t child = -1;
};

TEST_F(qQueryRosterTest, MessagesOfAnotherProcessArriveAndLeave) {
    makeRoster(0);
    roster->SetQueryString(newMessagesOf("remote-target").c_str());
    roster->SynchronusRescan();
    StoreHelper helper;

    ASSERT_TRUE(helper.run("remote-target", 1, "remote first "));
    ASSERT_TRUE(recorder->waitFor([&] { return recorder->events.size() >= 1; }));
    // The helper appends a running number to the prefix, so one message with "remote first " has
    // the subject "remote first 0". Its path isn't passed back, so it is looked up by subject.
    std::string first = findMessage("remote first 0");
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(added(leafOf(first)), recorder->snapshot()[0]);
    // Done with it: no longer new.
    ASSERT_TRUE(setMessageStatus(first, "Old"));
    ASSERT_TRUE(recorder->waitFor([&] { return recorder->events.size() >= 2; }));
    EXPECT_EQ(removed(leafOf(first)), recorder->snapshot()[1]);

    ASSERT_TRUE(helper.run("remote-target", 1, "remote second "));
    ASSERT_TRUE(recorder->waitFor([&] { return recorder->events.size() >= 3; }));
    std::string second = findMessage("remote second 0");
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(added(leafOf(second)), recorder->snapshot()[2]);
    // The second way out of the result: the first message stopped matching, this one is removed
    // from the volume.
    ASSERT_TRUE(deleteMessage(second));
    ASSERT_TRUE(recorder->waitFor([&] { return recorder->events.size() >= 4; }));
    EXPECT_EQ(removed(leafOf(second)), recorder->snapshot()[3]);
    EXPECT_EQ(0u, roster->CountQueryItems());
}

TEST_F(qQueryRosterTest, BurstOfAThousandStoredMessagesAllArrive) {
    makeRoster(0);
    roster->SetQueryString(newMessagesOf("burst-target").c_str());
    roster->SynchronusRescan();
    StoreHelper helper;
    ASSERT_TRUE(helper.run("burst-target", 1000, "burst "));
    // The limit is in microseconds, so this allows 60 seconds for the thousand updates.
    EXPECT_TRUE(recorder->waitFor([&] { return recorder->events.size() >= 1000; }, 60000000));
    // Gives surplus events time to arrive; without it the exact count below could be taken too
    // early to notice duplicates.
    snooze(200000);
    std::vector<Recorder::Event> events = recorder->snapshot();
    EXPECT_EQ(1000u, events.size());
    std::vector<std::string> names;
    for (const Recorder::Event& event : events) {
        EXPECT_TRUE(event.added);
        names.push_back(event.name);
    }
    std::sort(names.begin(), names.end());
    // In a sorted list equal names are neighbours, so finding no equal pair means that the
    // thousand events name a thousand different files.
    EXPECT_EQ(names.end(), std::adjacent_find(names.begin(), names.end()));
    EXPECT_EQ(1000u, roster->CountQueryItems());
}

} // namespace
