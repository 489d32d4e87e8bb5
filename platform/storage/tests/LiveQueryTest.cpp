// Tests of live queries: nodes that start or stop matching are reported once each, from this
// process or another, through batches, removals, renames, a journal trimmed past the watcher
// and changes made while the query was being fetched; Clear and the destructor end the updates.
#include "QueryTestSupport.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "AttributeStore.h"
#include "BAttributeBatch.h"
#include "CommitSignal.h"
#include "LiveQueryWatcher.h"

namespace {

using namespace query_testing;

// Follows live queries from the fetch to the messages they send. The fixture makes "in", which
// matches this predicate, and "out", which differs in its status alone. A test starts a query
// aimed at a collector, changes attributes or entries, and compares the opcode, inode and name of
// what arrives. Messages come from another thread, so a test waits for a count, or for a later
// change whose report shows that the earlier ones are complete. Inodes of files about to be
// removed or renamed are read first, while the path still leads to them.
const char kNewMessages[] = "(Kessaly:status=New) && (BEOS:TYPE=message/rfc822)";

class LiveQueryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The files live one level below the root, so the directory in an update is the inode of
        // "mail" and not that of the root.
        ASSERT_EQ(mkdir(volume.path("mail").c_str(), 0755), 0);
        ASSERT_TRUE(makeFile(path("in"), {text("Kessaly:status", "New"), mime("message/rfc822")}));
        ASSERT_TRUE(makeFile(path("out"), {text("Kessaly:status", "Old"), mime("message/rfc822")}));
    }

    // The pause is not tied to a query. TearDown also runs after a fatal failure, so a test that
    // stops halfway does not leave later tests paused.
    void TearDown() override { storage::pauseLiveQueries(false); }

    std::string path(const std::string& name) { return volume.path("mail/" + name); }

    // Fetches a live query of the predicate aimed at the target; the names it gave.
    std::set<std::string> startLive(BQuery& query, const BMessenger& target,
                                    const char* predicate = kNewMessages) {
        BVolume boot = bootVolume();
        EXPECT_EQ(query.SetVolume(&boot), B_OK);
        EXPECT_EQ(query.SetPredicate(predicate), B_OK);
        // The target has to be set before Fetch. It is what makes the query live, as the next
        // check shows before anything is fetched.
        EXPECT_EQ(query.SetTarget(target), B_OK);
        EXPECT_TRUE(query.IsLive());
        EXPECT_EQ(query.Fetch(), B_OK);
        std::vector<std::string> found = names(query);
        // The set drops order, and a name given twice would collapse into one.
        return std::set<std::string>(found.begin(), found.end());
    }

    // A failed ASSERT in here leaves this helper but not the calling test, which goes on with its
    // next line.
    void setStatus(const std::string& name, const std::string& status) {
        BNode node(path(name).c_str());
        ASSERT_TRUE(writeAttributes(node, {text("Kessaly:status", status)}));
    }

    // Reads the inode at the time of the call, so the file must already be at this path and still
    // be there.
    Update created(const std::string& name) { return {B_ENTRY_CREATED, inodeOf(path(name)), name}; }
    // Takes an inode because the file may be gone by then. A removal is expected without a name.
    static Update removed(int64 inode) { return {B_ENTRY_REMOVED, inode, ""}; }

    // Waits for exactly the updates (in order), proven complete by a last change that must be
    // reported after them.
    void expectUpdates(RunningCollector& collector, std::vector<Update> expected) {
        // The sentinel gets its two attributes in separate writes, and only the second makes it
        // match, so it yields a single report.
        ASSERT_TRUE(makeFile(path("sentinel"), {}));
        setStatus("sentinel", "New");
        BNode sentinel(path("sentinel").c_str());
        ASSERT_TRUE(writeAttributes(sentinel, {mime("message/rfc822")}));
        expected.push_back(created("sentinel"));
        // Waits for a count, not for the sentinel itself. With two updates expected, an extra one
        // would take the third place, and the comparison below would fail because the sentinel is
        // not there.
        ASSERT_TRUE(collector->waitFor(expected.size()));
        EXPECT_EQ(summaries(collector->received()), expected);
    }

    TemporaryVolume volume;
};

TEST_F(LiveQueryTest, NodesThatStartOrStopMatchingAreReportedOnce) {
    // Declared before the query and so destroyed after it: the target outlives the query that
    // sends to it.
    RunningCollector collector;
    BQuery query;
    ASSERT_EQ(startLive(query, collector.messenger()), std::set<std::string>{"in"});
    const int64 inInode = inodeOf(path("in"));

    setStatus("out", "New");
    // Waiting after each change lets the test index the messages by position.
    ASSERT_TRUE(collector->waitFor(1));
    BMessage first = collector->received()[0];
    EXPECT_EQ(first.what, B_QUERY_UPDATE);
    int32 device = 0;
    int64 directory = 0;
    EXPECT_EQ(first.FindInt32("device", &device), B_OK);
    // The message carries the device as 32 bits, while the directory and node are 64-bit inodes.
    EXPECT_EQ(device, static_cast<int32>(bootVolume().Device()));
    EXPECT_EQ(first.FindInt64("directory", &directory), B_OK);
    EXPECT_EQ(directory, inodeOf(volume.path("mail")));

    setStatus("in", "Old");
    ASSERT_TRUE(collector->waitFor(2));
    BMessage second = collector->received()[1];
    // A removal names the device and directory as well, so a receiver can tell which entry went
    // away.
    EXPECT_EQ(second.FindInt32("device", &device), B_OK);
    EXPECT_EQ(second.FindInt64("directory", &directory), B_OK);
    EXPECT_EQ(directory, inodeOf(volume.path("mail")));

    // Changes that keep a node matching, or not matching, say nothing.
    BNode out(path("out").c_str());
    ASSERT_TRUE(writeAttributes(out, {text("Message822:Subject", "still new")}));
    setStatus("in", "Expired");
    // The sentinel must come directly after these two, which shows that the two writes above sent
    // nothing.
    expectUpdates(collector, {created("out"), removed(inInode)});
}

TEST_F(LiveQueryTest, RemovalsThroughTheKitOrFoundStaleAreReported) {
    ASSERT_TRUE(makeFile(path("stale"), {text("Kessaly:status", "New"), mime("message/rfc822")}));
    RunningCollector collector;
    BQuery query;
    ASSERT_EQ(startLive(query, collector.messenger()), (std::set<std::string>{"in", "stale"}));
    const int64 inInode = inodeOf(path("in"));
    const int64 staleInode = inodeOf(path("stale"));

    BEntry entry(path("in").c_str());
    ASSERT_EQ(entry.Remove(), B_OK);
    ASSERT_TRUE(collector->waitFor(1));

    // Deleted behind the kit's back: reported once some reader finds it stale.
    ASSERT_EQ(unlink(path("stale").c_str()), 0);
    BQuery reader;
    BVolume boot = bootVolume();
    reader.SetVolume(&boot);
    reader.SetPredicate(kNewMessages);
    // This query has no target and is not live. Its fetch meets the row whose file is missing, and
    // that leads to the removal the live query then reports.
    ASSERT_EQ(reader.Fetch(), B_OK);
    EXPECT_EQ(reader.CountEntries(), 0);
    expectUpdates(collector, {removed(inInode), removed(staleInode)});
}

TEST_F(LiveQueryTest, RenameThroughTheKitReportsTheNewEntry) {
    RunningCollector collector;
    BQuery query;
    ASSERT_EQ(startLive(query, collector.messenger()), std::set<std::string>{"in"});
    const int64 inode = inodeOf(path("in"));
    BEntry entry(path("in").c_str());
    // The inode stays the same across the rename, yet the entry changes, so a removal of the old
    // entry is followed by a creation under the new name.
    ASSERT_EQ(entry.Rename("renamed"), B_OK);
    expectUpdates(collector, {removed(inode), created("renamed")});
}

TEST_F(LiveQueryTest, BatchIsSeenAsOneTransition) {
    ASSERT_TRUE(makeFile(path("blank"), {text("Kessaly:folder", "None")}));
    RunningCollector collector;
    BQuery query;
    ASSERT_EQ(startLive(query, collector.messenger()), std::set<std::string>{"in"});
    {
        // Stops matching and matches again inside the batch: nothing to report.
        BNode in(path("in").c_str());
        // The watcher sees the node as it is after Commit, not the moment in between when the
        // status was missing.
        BAttributeBatch batch(&in);
        ASSERT_EQ(in.RemoveAttr("Kessaly:status"), B_OK);
        ASSERT_TRUE(writeAttributes(in, {text("Kessaly:status", "New")}));
        ASSERT_EQ(batch.Commit(), B_OK);
    }
    {
        // Gains both attributes at once: one report.
        BNode blank(path("blank").c_str());
        // There is no explicit Commit: the batch commits in its destructor. Being declared after
        // the node, it is destroyed before it.
        BAttributeBatch batch(&blank);
        ASSERT_TRUE(writeAttributes(blank, {text("Kessaly:status", "New")}));
        ASSERT_TRUE(writeAttributes(blank, {mime("message/rfc822")}));
        // Writing the same value a second time inside the batch must not cause a second report.
        ASSERT_TRUE(writeAttributes(blank, {text("Kessaly:status", "New")}));
    }
    expectUpdates(collector, {created("blank")});
}

TEST_F(LiveQueryTest, ChangesBeforeTheWatcherReadsAreReported) {
    RunningCollector collector;
    BQuery query;
    // Paused before the fetch, so both changes are committed before the watcher reads anything. It
    // then has to start from the state the query was fetched at, not from the moment it resumes.
    storage::pauseLiveQueries(true);
    ASSERT_EQ(startLive(query, collector.messenger()), std::set<std::string>{"in"});
    const int64 inInode = inodeOf(path("in"));
    setStatus("out", "New");
    setStatus("in", "Old");
    storage::pauseLiveQueries(false);
    expectUpdates(collector, {created("out"), removed(inInode)});
}

// The fetched set plus the updates, applied in order, always tells the true set: whatever a
// writer does while the query is fetched and followed, no update is lost or repeated.
TEST_F(LiveQueryTest, ConcurrentChangesLoseNoUpdate) {
    constexpr int kFiles = 12;
    // Odd files start out matching and even ones do not, so both kinds of transition can happen
    // from the start.
    for (int i = 0; i < kFiles; i++) {
        ASSERT_TRUE(
            makeFile(path("f" + std::to_string(i)),
                     {text("Kessaly:status", i % 2 ? "New" : "Old"), mime("message/rfc822")}));
    }
    std::atomic<bool> done(false);
    std::thread writer([&] {
        // The fixed seed repeats the same choices in each run; how they interleave with the fetch
        // still varies.
        std::mt19937 random(7);
        while (!done.load()) {
            std::string name = "f" + std::to_string(random() % kFiles);
            BNode node(path(name).c_str());
            // About half of these writes repeat the status a file already has. Such a write must
            // not send an update.
            writeAttributes(node, {text("Kessaly:status", random() % 2 ? "New" : "Old")});
        }
    });
    RunningCollector collector;
    BQuery query;
    BVolume boot = bootVolume();
    query.SetVolume(&boot);
    query.SetPredicate(kNewMessages);
    query.SetTarget(collector.messenger());
    // Gives the writer time to be under way, so that the fetch runs among its commits. The later
    // pause lets more changes pile up after the fetch.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ASSERT_EQ(query.Fetch(), B_OK);
    // Holds inodes and not names, because a removal has no name to look up.
    std::set<int64> held;
    entry_ref ref;
    while (query.GetNextRef(&ref) == B_OK)
        held.insert(inodeOf(path(ref.name)));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    done = true;
    // The writer must have ended before the final state is set, or it could overwrite it.
    writer.join();
    // A known final state: the first half matches, and "in" still does.
    std::set<int64> expected = {inodeOf(path("in"))};
    // f0 to f5 end as New and f6 to f11 as Old, whatever the writer left behind.
    for (int i = 0; i < kFiles; i++) {
        std::string name = "f" + std::to_string(i);
        setStatus(name, i < kFiles / 2 ? "New" : "Old");
        if (i < kFiles / 2)
            expected.insert(inodeOf(path(name)));
    }
    ASSERT_TRUE(
        makeFile(path("sentinel"), {text("Kessaly:status", "New"), mime("message/rfc822")}));
    const int64 sentinel = inodeOf(path("sentinel"));
    expected.insert(sentinel);

    bool sawSentinel = false;
    size_t applied = 0;
    // Tries up to 100 times for 100 ms, about ten seconds in all, and stops early once the
    // sentinel has been applied.
    for (int attempt = 0; attempt < 100 && !sawSentinel; attempt++) {
        collector->waitFor(applied + 1, std::chrono::milliseconds(100));
        std::vector<Update> updates = summaries(collector->received());
        // received() gives the whole list so far. applied carries over between attempts, so an
        // update is applied once.
        for (; applied < updates.size(); applied++) {
            const Update& update = updates[applied];
            if (update.opcode == B_ENTRY_CREATED)
                EXPECT_TRUE(held.insert(update.node).second) << "created twice: " << update.node;
            else
                EXPECT_EQ(held.erase(update.node), 1u) << "removed unheld: " << update.node;
            sawSentinel = sawSentinel || update.node == sentinel;
        }
    }
    ASSERT_TRUE(sawSentinel);
    EXPECT_EQ(held, expected);
}

TEST_F(LiveQueryTest, ClearAndDestructorEndTheUpdates) {
    // This collector serves the query that is cleared and the one that is destroyed. The other
    // keeps a query running, to show that changes are still being reported.
    RunningCollector stopped;
    RunningCollector running;
    BQuery cleared;
    BQuery kept;
    startLive(cleared, stopped.messenger());
    startLive(kept, running.messenger());
    {
        BQuery destroyed;
        startLive(destroyed, stopped.messenger());
        std::thread writer([&] {
            // The last round has i = 19 and writes Old, so "out" ends up not matching.
            for (int i = 0; i < 20; i++)
                setStatus("out", i % 2 ? "Old" : "New");
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(cleared.Clear(), B_OK);
        EXPECT_FALSE(cleared.IsLive());
        // The thread must be joined before it goes out of scope. The second query is destroyed at
        // the closing brace, after the last of these writes.
        writer.join();
    }
    // Neither sends anything once Clear and the destructor returned. Updates sent before
    // may still wait in the looper's queue: a marker posted now comes after them.
    ASSERT_EQ(stopped.messenger().SendMessage('MARK'), B_OK);
    auto marked = [&] {
        std::vector<BMessage> received = stopped->received();
        return !received.empty() && received.back().what == 'MARK';
    };
    for (int attempt = 0; attempt < 100 && !marked(); attempt++)
        stopped->waitFor(stopped->count() + 1, std::chrono::milliseconds(100));
    ASSERT_TRUE(marked());
    // Counts the marker and whatever came before it. Anything sent later would raise the number.
    const size_t before = stopped->count();
    setStatus("out", "New");
    setStatus("in", "Old");
    setStatus("out", "Old");
    ASSERT_TRUE(running->waitFor(1));
    ASSERT_TRUE(makeFile(path("last"), {text("Kessaly:status", "New"), mime("message/rfc822")}));
    const int64 last = inodeOf(path("last"));
    // Waits until the running query has reported the last file. By then the changes above have
    // been processed, and an update to the stopped collector would have had its chance.
    for (int attempt = 0; attempt < 100; attempt++) {
        std::vector<Update> updates = summaries(running->received());
        if (!updates.empty() && updates.back().node == last)
            break;
        running->waitFor(updates.size() + 1, std::chrono::milliseconds(100));
    }
    ASSERT_EQ(summaries(running->received()).back().node, last);
    EXPECT_EQ(stopped->count(), before);
}

TEST_F(LiveQueryTest, ChangesInAnotherProcessAreReported) {
    RunningCollector collector;
    BQuery query;
    ASSERT_EQ(startLive(query, collector.messenger()), std::set<std::string>{"in"});
    const int64 inInode = inodeOf(path("in"));
    // The helper has exited by the time this returns, so its change is committed before the wait
    // starts. The same holds for the removal below.
    ASSERT_EQ(runHelper({"set", path("out"), "Kessaly:status", "New"}), 0);
    ASSERT_TRUE(collector->waitFor(1));
    ASSERT_EQ(runHelper({"remove", path("in")}), 0);
    ASSERT_TRUE(collector->waitFor(2));
    EXPECT_EQ(summaries(collector->received()),
              (std::vector<Update>{created("out"), removed(inInode)}));
}

// The watchers sleep on the file the writers' commit announcements change; made anew or replaced,
// it is watched again.
TEST_F(LiveQueryTest, UpdatesGoOnWhenTheAnnouncementFileIsRemovedOrReplaced) {
    RunningCollector collector;
    BQuery query;
    ASSERT_EQ(startLive(query, collector.messenger()), std::set<std::string>{"in"});
    const std::string signal = storage::commitSignalPath(volume.root());
    struct stat st;
    // The announcement file must already exist here, or removing it would test nothing.
    ASSERT_EQ(stat(signal.c_str(), &st), 0);
    ASSERT_EQ(unlink(signal.c_str()), 0);
    setStatus("out", "New");
    ASSERT_TRUE(collector->waitFor(1));
    ASSERT_TRUE(makeFile(volume.path("replacement"), {}));
    // rename puts a different inode at this path. A watch tied to the former file would see no
    // further writes, so the update below depends on the new file being watched.
    ASSERT_EQ(rename(volume.path("replacement").c_str(), signal.c_str()), 0);
    setStatus("in", "Old");
    expectUpdates(collector, {created("out"), removed(inodeOf(path("in")))});
}

TEST_F(LiveQueryTest, ForkedChildLeavesTheParentsQueriesAlone) {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    // Their runtimes may hold locks of other threads across fork() and hang the child.
    GTEST_SKIP() << "fork() of a threaded process is not reliable under the sanitizers";
#else
    RunningCollector collector;
    BQuery query;
    ASSERT_EQ(startLive(query, collector.messenger()), std::set<std::string>{"in"});
    // fork copies the calling thread alone, so the child has the query object but no watcher
    // thread.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Not served here: ending it neither waits for the parent's thread (which may have
        // held the query's lock at the fork) nor stops the parent's query. (The child must not
        // use the store: another thread may have been inside SQLite at the fork.)
        int status = query.Clear() == B_OK && !query.IsLive() ? 0 : 1;
        // _exit runs no destructors or exit handlers, so the child does not clean up the volume
        // the parent is still using.
        _exit(status);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Tells a normal exit from death by a signal, for which the exit status would mean nothing.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    setStatus("out", "New");
    ASSERT_TRUE(collector->waitFor(1));
    EXPECT_EQ(summaries(collector->received())[0], created("out"));
#endif
}

// Orders updates by opcode, then inode, then name, so that two lists can be compared where the
// order of arrival is not part of the promise.
std::vector<Update> sorted(std::vector<Update> updates) {
    std::sort(updates.begin(), updates.end(), [](const Update& a, const Update& b) {
        return std::tie(a.opcode, a.node, a.name) < std::tie(b.opcode, b.node, b.name);
    });
    return updates;
}

TEST_F(LiveQueryTest, JournalTrimmedPastTheWatcherGivesTheDifference) {
    ASSERT_TRUE(makeFile(path("gone"), {text("Kessaly:status", "New"), mime("message/rfc822")}));
    ASSERT_TRUE(makeFile(path("moving"), {text("Kessaly:status", "New"), mime("message/rfc822")}));
    ASSERT_TRUE(makeFile(path("same"), {text("Kessaly:status", "New"), mime("message/rfc822")}));
    RunningCollector collector;
    BQuery query;
    storage::pauseLiveQueries(true);
    ASSERT_EQ(startLive(query, collector.messenger()),
              (std::set<std::string>{"in", "gone", "moving", "same"}));
    storage::AttributeStore* store = storage::AttributeStore::forCurrentThread();
    ASSERT_NE(store, nullptr);
    int64 oldest = 0;
    int64 seen = 0;
    // seen is the newest row at the query's start; the paused watcher has read nothing after it.
    ASSERT_EQ(store->journalBounds(&oldest, &seen), B_OK);

    const int64 inInode = inodeOf(path("in"));
    const int64 goneInode = inodeOf(path("gone"));
    const int64 movingInode = inodeOf(path("moving"));
    // Keeps a single row and trims at every step, so the changes below push out the rows the
    // watcher would need.
    store->setJournalLimits(1, 1);
    setStatus("out", "New");
    setStatus("in", "Old");
    BEntry gone(path("gone").c_str());
    ASSERT_EQ(gone.Remove(), B_OK);
    BEntry moving(path("moving").c_str());
    ASSERT_EQ(moving.Rename("moved"), B_OK);
    BNode same(path("same").c_str());
    // This node changes but still matches under the same entry, so it is missing from the expected
    // list on purpose.
    ASSERT_TRUE(writeAttributes(same, {text("Message822:Subject", "touched")}));
    int64 newest = 0;
    ASSERT_EQ(store->journalBounds(&oldest, &newest), B_OK);
    store->setJournalLimits(storage::AttributeStore::kJournalKept,
                            storage::AttributeStore::kJournalTrimInterval);
    // A watcher that saw up to 5 needs row 6 next. An oldest of 7 or more means that row 6 is gone
    // and it cannot simply read on.
    ASSERT_GT(oldest, seen + 1); // the rows after the query's start are gone

    // Once resumed, the watcher cannot replay the changes and has to report how the matching set
    // now differs from the one it held.
    storage::pauseLiveQueries(false);
    // "moved" has the same inode as the removal before it: one node, with its old entry withdrawn
    // and its new one reported.
    const std::vector<Update> expected = {created("out"), removed(inInode), removed(goneInode),
                                          removed(movingInode), created("moved")};
    ASSERT_TRUE(collector->waitFor(expected.size()));
    EXPECT_EQ(sorted(summaries(collector->received())), sorted(expected));
    // Afterwards the journal is followed again.
    collector->clear();
    // Expecting nothing but the sentinel also shows that the differences are not sent a second
    // time.
    expectUpdates(collector, {});
}

} // namespace
