// Tests of durable commits: a batch's files and folders are synced before its commit and the log
// after it, once; concurrent callers of a group commit share log syncs; a member whose writes
// fail keeps nothing while the others are kept; nodes get their keys before any attribute, in
// rising order, and a forked child takes keys of its own.
#include "AttributeStore.h"
#include "BAttributeBatch.h"
#include "BDirectory.h"
#include "BFile.h"
#include "StorageSupport.h"
#include "StorageTestSupport.h"
#include "SyncRecorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <set>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <vector>

namespace {

using storage_testing::readValue;
using storage_testing::TemporaryVolume;
using storage_testing::writeString;
using testing_support::SyncRecorder;
using Entry = SyncRecorder::Entry;

// Reads the key straight from the file's extended attribute instead of asking the storage classes,
// so the tests check what is really on disk. It returns 0 if the attribute is missing or has
// another size.
storage::NodeKey keyOf(const std::string& path) {
    storage::NodeKey key = 0;
    // On failure getxattr returns -1, which becomes a huge unsigned number in this comparison and
    // so still differs from the size.
    if (getxattr(path.c_str(), "user.kessaly.id", &key, sizeof(key)) != sizeof(key))
        return 0;
    return key;
}

bool writeContent(BFile& file, const std::string& content) {
    // A short write counts as failure too, not just a negative result.
    return file.Write(content.data(), content.size()) == static_cast<ssize_t>(content.size());
}

// Whether the entries hold the sync of path ending well before position before.
bool syncedBefore(const std::vector<Entry>& entries, Entry::Kind kind, const std::string& path,
                  long before) {
    long at = SyncRecorder::find(entries, 0, [&](const Entry& entry) {
        // Only the ended entry counts: a sync that had merely started before the commit proves
        // nothing about what was on disk by then.
        return entry.kind == kind && entry.ended && entry.status == B_OK && entry.path == path;
    });
    return at >= 0 && at < before;
}

// Position of the first commit that holds the node's key.
long commitOf(const std::vector<Entry>& entries, storage::NodeKey key) {
    return SyncRecorder::find(entries, 0, [&](const Entry& entry) {
        // Commits carry no path, only the keys of the nodes they hold, so callers translate a path
        // with keyOf first.
        return entry.kind == Entry::Commit && entry.status == B_OK &&
               std::find(entry.nodes.begin(), entry.nodes.end(), key) != entry.nodes.end();
    });
}

// Position of the first log sync that starts after position after, if it ends well before
// position before.
bool logSyncedBetween(const std::vector<Entry>& entries, long after, long before) {
    // The search begins one past the commit because a log sync already running at that moment may
    // not cover it. With the commit at 5, a start at 4 is passed over; a start at 6 ending at 7
    // satisfies a limit of 8.
    long start = SyncRecorder::find(entries, static_cast<size_t>(after + 1), [](const Entry& e) {
        return e.kind == Entry::Log && !e.ended;
    });
    if (start < 0)
        return false;
    long end = SyncRecorder::find(entries, static_cast<size_t>(start),
                                  [](const Entry& e) { return e.kind == Entry::Log && e.ended; });
    return end >= 0 && end < before && entries[end].status == B_OK;
}

// Notes are markers the tests put among the recorded events; their text is kept in the path field.
// The result is negative if there is no such note.
long noteOf(const std::vector<Entry>& entries, const std::string& what) {
    return SyncRecorder::find(entries, 0, [&](const Entry& entry) {
        return entry.kind == Entry::Note && entry.path == what;
    });
}

// Checks, for each file: its content and its folder synced, then the commit holding its
// node, then a log sync that started after that commit, all before the moment noted as
// "stored <path>".
void expectDurableOrder(const std::vector<Entry>& entries, const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        long stored = noteOf(entries, "stored " + path);
        // A fatal assertion leaves only this function: the remaining paths go unchecked, but the
        // calling test carries on.
        ASSERT_GE(stored, 0) << path;
        // The key can be looked up after the event because a node keeps its key once assigned.
        long committed = commitOf(entries, keyOf(path));
        ASSERT_GE(committed, 0) << path;
        EXPECT_TRUE(syncedBefore(entries, Entry::File, path, committed)) << path;
        // The folder matters as much as the content: a newly created file whose directory entry
        // was not synced can vanish in a crash, leaving attributes for a file nobody can find.
        EXPECT_TRUE(syncedBefore(entries, Entry::Folder, storage::parentOf(path), committed))
            << path;
        EXPECT_LT(committed, stored) << path;
        EXPECT_TRUE(logSyncedBetween(entries, committed, stored)) << path;
    }
}

long logSyncs(const std::vector<Entry>& entries) {
    // A sync is recorded at its start and again at its end; counting the ends alone counts it
    // once.
    return SyncRecorder::count(entries,
                               [](const Entry& e) { return e.kind == Entry::Log && e.ended; });
}

class DurableCommitTest : public ::testing::Test {
protected:
    // Test files go into a subfolder, so the folder sync that expectDurableOrder looks for is that
    // of "mail" and not of the volume's root.
    std::string path(const std::string& name) { return volume.path("mail/" + name); }
    void SetUp() override {
        ASSERT_EQ(mkdir(volume.path("mail").c_str(), 0755), 0);
        // The process reserves its keys (a synced commit of its own) before the test looks.
        BFile first(volume.path("first").c_str(), B_WRITE_ONLY | B_CREATE_FILE);
        ASSERT_EQ(first.AssignKey(), B_OK);
    }

    TemporaryVolume volume;
};

TEST_F(DurableCommitTest, BatchSyncsItsFilesAndFoldersBeforeItsCommitAndTheLogOnceAfter) {
    constexpr int kFiles = 32;
    std::vector<std::string> paths;
    // The batch is opened on the root folder, while its writes go to files further down: one batch
    // covers nodes other than the one it was built with.
    BDirectory anchor(volume.root().c_str());
    SyncRecorder recorder;
    {
        BAttributeBatch batch(&anchor);
        for (int i = 0; i < kFiles; i++) {
            paths.push_back(path("message." + std::to_string(i)));
            // Each file is closed at the end of its iteration, well before the commit, so the
            // batch must be able to sync it without this object.
            BFile file(paths.back().c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_FAIL_IF_EXISTS);
            ASSERT_TRUE(writeContent(file, "message " + std::to_string(i) + "\r\n"));
            // Content is written before the file is registered; the sync itself is put off until
            // CommitDurably, which must do it ahead of the commit.
            ASSERT_EQ(BAttributeBatch::SyncOnDurableCommit(&file), B_OK);
            ASSERT_EQ(writeString(file, "Kessaly:status", "New"), 4);
            ASSERT_EQ(writeString(file, "Kessaly:target", "Orvane"), 7);
        }
        ASSERT_EQ(batch.CommitDurably(), B_OK);
        // The notes are taken after CommitDurably returns, the earliest moment at which a caller
        // may treat the files as stored. The log sync has to end before them.
        for (const std::string& stored : paths)
            recorder.note("stored " + stored);
    }
    std::vector<Entry> entries = recorder.all();
    expectDurableOrder(entries, paths);
    // One commit and one sync of the log for the whole batch.
    EXPECT_EQ(logSyncs(entries), 1);
    EXPECT_EQ(SyncRecorder::count(entries, [](const Entry& e) { return e.kind == Entry::Commit; }),
              1);
}

TEST_F(DurableCommitTest, PlainCommitOfABatchSyncsNoLog) {
    SyncRecorder recorder;
    {
        BFile file(path("plain").c_str(), B_WRITE_ONLY | B_CREATE_FILE);
        BAttributeBatch batch(&file);
        // The file is registered for syncing all the same, to show that registration alone does
        // not turn a plain commit into a durable one.
        ASSERT_EQ(BAttributeBatch::SyncOnDurableCommit(&file), B_OK);
        ASSERT_EQ(writeString(file, "Kessaly:status", "New"), 4);
        ASSERT_EQ(batch.Commit(), B_OK);
    }
    EXPECT_EQ(logSyncs(recorder.all()), 0);
    // Length 4 takes in the literal's own NUL, which writeString stored as well.
    EXPECT_EQ(readValue(BNode(path("plain").c_str()), "Kessaly:status"), std::string("New", 4));
}

TEST_F(DurableCommitTest, InnerBatchCommitsDurablyOnlyWithTheOuterOne) {
    BFile file(path("nested").c_str(), B_WRITE_ONLY | B_CREATE_FILE);
    BAttributeBatch outer(&file);
    // The recorder starts with the outer batch already open, so it sees only what the two commits
    // cause.
    SyncRecorder recorder;
    {
        BAttributeBatch inner(&file);
        ASSERT_EQ(writeString(file, "Kessaly:status", "New"), 4);
        ASSERT_EQ(inner.CommitDurably(), B_OK);
    }
    // The inner call reports success yet nothing at all is recorded, neither a sync nor a commit:
    // its writes wait for the outer batch. B_OK from an inner batch therefore does not mean
    // durable.
    EXPECT_TRUE(recorder.all().empty());
    ASSERT_EQ(outer.CommitDurably(), B_OK);
    std::vector<Entry> entries = recorder.all();
    EXPECT_EQ(logSyncs(entries), 1);
    // The file was never registered for syncing, so only the commit and the log are checked here,
    // not the order of file and folder syncs.
    EXPECT_GE(commitOf(entries, keyOf(path("nested"))), 0);
}

TEST_F(DurableCommitTest, ConcurrentCallersShareLogSyncsAndEachReturnsOnceDurable) {
    constexpr int kCallers = 20;
    // The callers start together: each waits, its content synced, until all are there.
    SyncRecorder recorder;
    testing_support::Gathering gathering(kCallers);
    // The hook refers to the gathering, which is destroyed before the recorder. That is sound
    // because all callers are joined before the test ends.
    recorder.setHook([&](const storage::SyncEvent& event) { gathering.atSync(event); });
    std::vector<std::string> paths;
    // The list is complete before the first thread starts; growing it later could move the strings
    // while callers read them.
    for (int i = 0; i < kCallers; i++)
        paths.push_back(path("caller." + std::to_string(i)));
    std::atomic<int> failures{0};
    std::vector<std::thread> callers;
    for (int i = 0; i < kCallers; i++) {
        callers.emplace_back([&, i] {
            BFile file(paths[i].c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_FAIL_IF_EXISTS);
            // Stays B_ERROR if the content cannot be written, so that caller is counted as failed
            // without entering the group.
            status_t status = B_ERROR;
            if (writeContent(file, "caller " + std::to_string(i))) {
                status = BAttributeBatch::CommitInGroup(&file, [&] {
                    // The callback writes this caller's attributes and reports whether they went
                    // well. The second check is only for more than 0 since the length varies: "7"
                    // takes 2 bytes with its NUL, "12" takes 3.
                    return writeString(file, "Kessaly:status", "New") == 4 &&
                           writeString(file, "Kessaly:caller", std::to_string(i)) > 0;
                });
            }
            if (status != B_OK)
                failures++;
            // Noted by each caller as soon as its own call returns. This lets expectDurableOrder
            // prove that no caller was released before a log sync that began after its commit.
            recorder.note("stored " + paths[i]);
        });
    }
    for (std::thread& caller : callers)
        caller.join();
    ASSERT_EQ(failures.load(), 0);
    std::vector<Entry> entries = recorder.all();
    expectDurableOrder(entries, paths);
    // Syncing one by one would take 20 log syncs. How the callers fall into groups depends on
    // timing, so the test asks for at most 10 rather than an exact number.
    EXPECT_LE(logSyncs(entries), kCallers / 2);
    for (int i = 0; i < kCallers; i++) {
        BNode node(paths[i].c_str());
        EXPECT_EQ(readValue(node, "Kessaly:caller"), std::to_string(i) + '\0');
    }
}

TEST_F(DurableCommitTest, MemberWhoseWritesFailKeepsNothingWhileTheOthersAreKept) {
    constexpr int kCallers = 12;
    constexpr int kFailing = 5;
    // Each thread fills its own element, and the B_ERROR it starts with cannot be mistaken for
    // success.
    std::vector<status_t> results(kCallers, B_ERROR);
    std::vector<std::thread> callers;
    for (int i = 0; i < kCallers; i++) {
        callers.emplace_back([&, i] {
            std::string name = path("member." + std::to_string(i));
            BFile file(name.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_FAIL_IF_EXISTS);
            results[i] = BAttributeBatch::CommitInGroup(&file, [&] {
                bool written = writeString(file, "Kessaly:status", "New") == 4 &&
                               writeString(file, "Kessaly:target", "Orvane") == 7;
                // Member 5 refuses only after both its writes have succeeded, so there is
                // something to undo. Refusing before writing would prove nothing about the
                // rollback.
                return written && i != kFailing;
            });
        });
    }
    for (std::thread& caller : callers)
        caller.join();
    for (int i = 0; i < kCallers; i++) {
        BNode node(path("member." + std::to_string(i)).c_str());
        attr_info info;
        if (i == kFailing) {
            // The file itself still exists and can be opened; only its attributes must be gone.
            // Both are checked, so a partial undo is caught.
            EXPECT_NE(results[i], B_OK);
            EXPECT_EQ(node.GetAttrInfo("Kessaly:status", &info), B_ENTRY_NOT_FOUND);
            EXPECT_EQ(node.GetAttrInfo("Kessaly:target", &info), B_ENTRY_NOT_FOUND);
        } else {
            // The failing member may have shared a group with these, and its refusal must not
            // reach them.
            EXPECT_EQ(results[i], B_OK) << i;
            EXPECT_EQ(readValue(node, "Kessaly:target"), std::string("Orvane", 7)) << i;
        }
    }
}

TEST_F(DurableCommitTest, NodeGetsARisingKeyBeforeAnyAttributeAndKeepsIt) {
    std::vector<storage::NodeKey> keys;
    for (int i = 0; i < 5; i++) {
        std::string name = path("keyed." + std::to_string(i));
        BFile file(name.c_str(), B_WRITE_ONLY | B_CREATE_FILE);
        ASSERT_EQ(file.AssignKey(), B_OK);
        keys.push_back(keyOf(name));
        // 0 is what keyOf returns when there is no key.
        ASSERT_GT(keys.back(), 0);
        // A second call and the first attribute keep it.
        ASSERT_EQ(file.AssignKey(), B_OK);
        ASSERT_EQ(writeString(file, "Kessaly:status", "New"), 4);
        EXPECT_EQ(keyOf(name), keys.back());
        if (i > 0) {
            // Stricter than rising: each node uses up exactly one key. If the repeated AssignKey
            // or the attribute write took another, the step would be 2.
            EXPECT_EQ(keys[i], keys[i - 1] + 1);
        }
    }
}

TEST_F(DurableCommitTest, ForkedChildTakesKeysNoOtherProcessHas) {
    {
        BFile first(path("parent.0").c_str(), B_WRITE_ONLY | B_CREATE_FILE);
        // Done before the fork so that the child inherits a process that has already reserved
        // keys. A child going on with that inherited range would hand out the same keys as its
        // parent.
        ASSERT_EQ(first.AssignKey(), B_OK);
    }
    // After the fork the child's memory is its own, so its keys come back through a pipe.
    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        for (int i = 0; i < 3; i++) {
            std::string name = path("child." + std::to_string(i));
            BFile file(name.c_str(), B_WRITE_ONLY | B_CREATE_FILE);
            // The child makes no assertions, whose failures would stay in its own copy of the test
            // program. It sends 0 for a failed assignment and the parent rejects that.
            storage::NodeKey key = file.AssignKey() == B_OK ? keyOf(name) : 0;
            if (write(channel[1], &key, sizeof(key)) != sizeof(key))
                _exit(1);
        }
        // Unlike a return, _exit runs no destructors, so the child does not tear down the volume
        // the parent is still using.
        _exit(0);
    }
    ASSERT_GT(child, 0);
    // The parent has to close its copy of the write end, or the read loop would never see the end
    // of the pipe and would wait forever.
    close(channel[1]);
    std::set<storage::NodeKey> keys = {keyOf(path("parent.0"))};
    storage::NodeKey key = 0;
    while (read(channel[0], &key, sizeof(key)) == sizeof(key)) {
        EXPECT_GT(key, 0);
        // The insertion fails for a key already in the set, which starts with the one the parent
        // took before the fork.
        EXPECT_TRUE(keys.insert(key).second) << key;
    }
    close(channel[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The parent takes more keys once the child is done. Had both drawn on the same range, these
    // would repeat the child's.
    for (int i = 1; i < 4; i++) {
        std::string name = path("parent." + std::to_string(i));
        BFile file(name.c_str(), B_WRITE_ONLY | B_CREATE_FILE);
        ASSERT_EQ(file.AssignKey(), B_OK);
        EXPECT_TRUE(keys.insert(keyOf(name)).second);
    }
    // One key from before the fork, three from the child and three from after it make 7; a child
    // that sent too few is noticed here.
    EXPECT_EQ(keys.size(), 7u);
}

} // namespace
