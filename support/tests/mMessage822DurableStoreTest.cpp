// Tests of durable stores: each StoreMessageDurably returns only after its file, its new folders
// and the commit of its attributes were synced; concurrent stores share log syncs and a batch
// needs one; a store that cannot be written, or cannot be committed for lack of space, is false
// and leaves no attributes while the others are whole; a process killed while storing leaves
// the store intact and every message it reported stored complete.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <mutex>
#include <poll.h>
#include <random>
#include <set>
#include <spawn.h>
#include <sqlite3.h>
#include <string>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "AttributeStore.h"
#include "BAttributeBatch.h"
#include "BDirectory.h"
#include "BFile.h"
#include "BQuery.h"
#include "BVolume.h"
#include "BVolumeRoster.h"
#include "DurableStoreSupport.h"
#include "FileSizeLimit.h"
#include "ScratchFolder.h"
#include "StorageSupport.h"
#include "SyncRecorder.h"
#include "TypeConstants.h"
#include "mMessage822.h"

// The tests act on a scratch volume and judge a store by what it leaves there: fileOf finds a
// message's file through its attributes and checkStored compares their values. Where the order of
// steps matters, a SyncRecorder lists syncs, commits and the test's own notes in sequence, and
// expectDurableOrder reads that list afterwards. The recorder's hook runs at sync events, so a
// test can hold threads, fill the disk or free it at an exact step. The disk-full tests run on a
// small tmpfs, and the kill test drives the helper program through a pipe.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using durable_testing::checkStored;
using durable_testing::compose;
using testing_support::SyncRecorder;
using Entry = SyncRecorder::Entry;

// The gathering waits for this many threads and the test allows half as many log syncs, so both
// follow a change here.
constexpr int kConcurrentStores = 20;
constexpr int kBatch = 32;

// Gives 0 unless the attribute is exactly eight bytes long; a missing file or attribute makes
// getxattr return -1, which gives 0 as well. Callers treat a value above 0 as a key.
int64_t keyOf(const std::string& path) {
    int64_t key = 0;
    return getxattr(path.c_str(), "user.kessaly.id", &key, sizeof(key)) == sizeof(key) ? key : 0;
}

// Asked for on each call instead of being kept, because SmallDisk changes KESSALY_ROOT in the
// middle of a test.
std::string storeRoot() {
    return storage::hostPath("/boot/home/messages");
}

// Every message file of the store.
std::set<std::string> storedFiles() {
    std::set<std::string> files;
    // With an error code, exists reports a failure as false instead of throwing. The check comes
    // first because the iterator below would throw on a folder that no store has made yet.
    std::error_code error;
    if (!fs::exists(storeRoot(), error))
        return files;
    for (const auto& entry : fs::recursive_directory_iterator(storeRoot()))
        if (entry.is_regular_file())
            files.insert(entry.path().string());
    return files;
}

// The file of message n, found by its Message-ID attribute ("" when no node has it).
std::string fileOf(const std::string& n) {
    BVolume boot;
    BVolumeRoster().GetBootVolume(&boot);
    BQuery query;
    query.SetVolume(&boot);
    std::string predicate = "Message822:Message-ID == \"<" + n + ".durable@example.org>\"";
    query.SetPredicate(predicate.c_str());
    if (query.Fetch() != B_OK)
        return "";
    entry_ref ref;
    std::string path;
    // Takes the first match only, which is enough because a test gives each message its own n.
    // With no match, path stays empty.
    if (query.GetNextRef(&ref) == B_OK)
        storage::pathOfRef(&ref, &path);
    return path;
}

// The node must open and its first attribute request must already report the end. A path that
// cannot be opened therefore gives false, not true.
bool hasNoAttributes(const std::string& path) {
    BNode node(path.c_str());
    char name[B_ATTR_NAME_LENGTH];
    return node.InitCheck() == B_OK && node.GetNextAttrName(name) == B_ENTRY_NOT_FOUND;
}

// Index of the first matching entry at or after from; callers read a negative result as none. An
// ended entry counts only with status B_OK, since a failed sync proves nothing about what is on
// disk, while a begun entry is matched whatever its status.
long find(const std::vector<Entry>& entries, Entry::Kind kind, bool ended, const std::string& path,
          size_t from = 0) {
    return SyncRecorder::find(entries, from, [&](const Entry& e) {
        return e.kind == kind && e.ended == ended && e.path == path && (!ended || e.status == B_OK);
    });
}

// Counts ended entries only, so a sync that was recorded at its start and at its end counts once.
long logSyncs(const std::vector<Entry>& entries) {
    return SyncRecorder::count(entries,
                               [](const Entry& e) { return e.kind == Entry::Log && e.ended; });
}

// For each file: its content synced, and the entries of its folder (and, with newFolders, of
// every folder above it), then the commit holding its node, then a log sync begun after that
// commit and ended before the store returned (noted as the file's path).
void expectDurableOrder(const std::vector<Entry>& entries, const std::set<std::string>& files,
                        bool newFolders = false) {
    // A failed ASSERT leaves this function at once, so the files after it in the set go unchecked,
    // while the calling test carries on.
    for (const std::string& path : files) {
        // The note marks the moment the store had returned, so the caller must record it after
        // StoreMessageDurably and under the same path. Without a note the check fails here.
        long stored = SyncRecorder::find(
            entries, 0, [&](const Entry& e) { return e.kind == Entry::Note && e.path == path; });
        ASSERT_GE(stored, 0) << path;
        // Commit entries list node keys, not paths, so the file's key is needed to tell which
        // commit holds it.
        const int64_t key = keyOf(path);
        long committed = SyncRecorder::find(entries, 0, [&](const Entry& e) {
            return e.kind == Entry::Commit && e.status == B_OK &&
                   std::find(e.nodes.begin(), e.nodes.end(), key) != e.nodes.end();
        });
        ASSERT_GE(committed, 0) << path;
        // The content sync must have ended before the commit; otherwise a crash between the two
        // could leave attributes describing content that never reached the disk.
        long synced = find(entries, Entry::File, true, path);
        EXPECT_TRUE(synced >= 0 && synced < committed) << path;
        // Climbs from the file's own folder towards "/", which is not checked itself. For
        // /a/b/file with newFolders, both /a/b and /a need a sync before the commit; without it
        // the loop stops after /a/b.
        for (std::string folder = storage::parentOf(path); folder != "/";
             folder = storage::parentOf(folder)) {
            long entry = find(entries, Entry::Folder, true, folder);
            EXPECT_TRUE(entry >= 0 && entry < committed) << folder << " of " << path;
            if (!newFolders)
                break;
        }
        // The search starts at the commit, because a log sync begun earlier need not cover it.
        // With the commit at index 5, a log sync from 6 to 7 and the note at 8 pass; the same sync
        // ending at 9 fails, as the store would have returned too early.
        long logStart =
            find(entries, Entry::Log, false, storage::rootPath(), static_cast<size_t>(committed));
        ASSERT_GE(logStart, 0) << path;
        long logEnd =
            find(entries, Entry::Log, true, storage::rootPath(), static_cast<size_t>(logStart));
        EXPECT_TRUE(logEnd >= 0 && logEnd < stored) << path;
    }
}

// Each test gets a new fixture object from GoogleTest and with it a new volume, so no test sees
// another's messages. A failed ASSERT in SetUp keeps the test body from running.
class DurableStoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(volume.wasMade()) << strerror(volume.error()); }

    testing_support::ScratchVolume volume{"kessaly-durable-store"};
};

TEST_F(DurableStoreTest, StoreSyncsContentAndNewFoldersBeforeItsAttributesAndTheLogBeforeTrue) {
    SyncRecorder recorder;
    // The key must be on the node when its content is synced.
    std::atomic<bool> keyedWhenSynced{false};
    recorder.setHook([&](const storage::SyncEvent& event) {
        // Looks at the start of the file sync, not its end: a key found only at the end might have
        // been written after the sync began and so be missing from it.
        if (event.kind == storage::SyncEvent::File && !event.ended && keyOf(event.path) > 0)
            keyedWhenSynced = true;
    });
    mMessage822 message;
    compose(message, "1");
    ASSERT_TRUE(message.StoreMessageDurably());
    std::set<std::string> files = storedFiles();
    ASSERT_EQ(files.size(), 1u);
    // Noted directly after the store returned, since expectDurableOrder takes the note's position
    // as the moment of the return.
    recorder.note(*files.begin());
    // This is the first store on a new volume, so the folders on its path are new too and all of
    // them are checked.
    expectDurableOrder(recorder.all(), files, true);
    EXPECT_TRUE(keyedWhenSynced.load());
    EXPECT_EQ(checkStored(*files.begin(), "1"), "");
}

TEST_F(DurableStoreTest, ConcurrentStoresNeedFarFewerLogSyncsThanMessages) {
    {
        // The day folder and the process's keys first, so the stores start together.
        mMessage822 first;
        compose(first, "first");
        ASSERT_TRUE(first.StoreMessageDurably());
    }
    // The stores start together: each waits, its content synced, until all are there.
    SyncRecorder recorder;
    // The count must equal the number of storing threads started below, since each of them is to
    // be held until that many have arrived.
    testing_support::Gathering gathering(kConcurrentStores);
    recorder.setHook([&](const storage::SyncEvent& event) { gathering.atSync(event); });
    // Threads count their failures and the main thread asserts after the joins, because an ASSERT
    // inside the lambda would leave only the lambda.
    std::atomic<int> failures{0};
    std::vector<std::string> stored(kConcurrentStores);
    std::vector<std::thread> threads;
    for (int i = 0; i < kConcurrentStores; i++) {
        threads.emplace_back([&, i] {
            mMessage822 message;
            compose(message, std::to_string(i));
            if (!message.StoreMessageDurably())
                failures++;
            // Each thread writes only its own element of a vector sized beforehand, so no lock is
            // needed; the main thread reads them after the joins.
            stored[i] = fileOf(std::to_string(i));
            recorder.note(stored[i]);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_EQ(failures.load(), 0);
    std::vector<Entry> entries = recorder.all();
    expectDurableOrder(entries, std::set<std::string>(stored.begin(), stored.end()));
    // Stores that each synced the log alone would need 20. The limit of 10 demands sharing but
    // leaves room for the threads to fall into several groups.
    EXPECT_LE(logSyncs(entries), kConcurrentStores / 2);
    for (int i = 0; i < kConcurrentStores; i++)
        EXPECT_EQ(checkStored(stored[i], std::to_string(i)), "");
}

TEST_F(DurableStoreTest, BatchOfStoresNeedsOneLogSync) {
    {
        // Stored before the recorder exists, so that making the day folder adds no entries to
        // those checked below.
        mMessage822 first;
        compose(first, "first");
        ASSERT_TRUE(first.StoreMessage());
    }
    // The batch is opened on the volume's root folder, so it depends on none of the messages
    // stored within it.
    BDirectory anchor(volume.root().c_str());
    SyncRecorder recorder;
    {
        BAttributeBatch batch(&anchor);
        for (int i = 0; i < kBatch; i++) {
            mMessage822 message;
            compose(message, std::to_string(i));
            // A true inside the batch comes before CommitDurably, so it is not noted as a finished
            // store here; the notes follow once the batch is committed.
            ASSERT_TRUE(message.StoreMessageDurably());
        }
        ASSERT_EQ(batch.CommitDurably(), B_OK);
    }
    std::set<std::string> files;
    // Files are looked up and noted only after CommitDurably returned. The order check thus asks
    // that the log sync ended before that call came back, not before each single store did.
    for (int i = 0; i < kBatch; i++) {
        files.insert(fileOf(std::to_string(i)));
        recorder.note(fileOf(std::to_string(i)));
        EXPECT_EQ(checkStored(fileOf(std::to_string(i)), std::to_string(i)), "");
    }
    std::vector<Entry> entries = recorder.all();
    expectDurableOrder(entries, files);
    // Exactly one: neither a sync for each of the 32 stores nor a second one at the end of the
    // batch is accepted.
    EXPECT_EQ(logSyncs(entries), 1);
}

TEST_F(DurableStoreTest, ContentBeyondTheFileSizeLimitFailsAloneAndKeepsNothing) {
    mMessage822 small;
    compose(small, "small");
    ASSERT_TRUE(small.StoreMessageDurably());
    mMessage822 large;
    // 2 << 20 asks for about 2097152 bytes of body, twice the limit of 1048576 set below, so the
    // write must fail partway through the content.
    compose(large, "large", 2 << 20);
    mMessage822 other;
    compose(other, "other");
    // Both start as the opposite of what is expected, so only the stores themselves can make the
    // checks pass. They are declared outside the block because the limit ends with it, before the
    // results are checked and the large message is tried again.
    bool largeStored = true;
    bool otherStored = false;
    {
        // Files may not grow past 1 MB: the large message's content cannot be written.
        testing_support::FileSizeLimit limit(1 << 20);
        ASSERT_TRUE(limit.wasApplied());
        largeStored = large.StoreMessageDurably();
        otherStored = other.StoreMessageDurably();
    }
    EXPECT_FALSE(largeStored);
    EXPECT_TRUE(otherStored);
    EXPECT_EQ(fileOf("large"), "");
    // The failed store may leave a content file behind; what counts is that such a file carries no
    // attributes and so cannot be found as a message.
    for (const std::string& path : storedFiles()) {
        if (path != fileOf("small") && path != fileOf("other")) {
            EXPECT_TRUE(hasNoAttributes(path)) << path;
        }
    }
    EXPECT_EQ(checkStored(fileOf("other"), "other"), "");
    // Nothing was lost for a later try.
    ASSERT_TRUE(large.StoreMessageDurably());
    EXPECT_EQ(checkStored(fileOf("large"), "large"), "");
}

// A small tmpfs of its own as the volume (KESSALY_ROOT) while it lives. Mounting one needs the
// right to (root); without it nothing is mounted.
class SmallDisk {
public:
    // Each step that fails returns early, and folder and mounted then tell the destructor how much
    // there is to undo. KESSALY_ROOT is changed only once the mount succeeded.
    explicit SmallDisk(const char* size) {
        // A writable array, because mkdtemp replaces the six X characters in place.
        char pattern[] = "/tmp/kessaly-small-disk-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            return;
        folder = pattern;
        std::string options = std::string("size=") + size + ",mode=0700";
        mounted =
            mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
        if (!mounted)
            return;
        const char* current = getenv("KESSALY_ROOT");
        if (current != nullptr)
            previousRoot = current;
        setenv("KESSALY_ROOT", folder.c_str(), 1);
    }
    ~SmallDisk() {
        if (mounted) {
            // The variable is put back first, so nothing is directed to the disk being removed.
            // MNT_DETACH takes the mount off its path even while files on it are still open, such
            // as the attribute database; the folder is then empty again and rmdir can remove it.
            setenv("KESSALY_ROOT", previousRoot.c_str(), 1);
            umount2(folder.c_str(), MNT_DETACH);
        }
        if (!folder.empty())
            rmdir(folder.c_str());
    }
    // A copy would unmount and remove the same folder a second time.
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool wasMounted() const { return mounted; }
    const std::string& root() const { return folder; }

private:
    std::string folder;
    std::string previousRoot;
    bool mounted = false;
};

// Runs scenario on a small disk of the size; it gives "" or what failed. Skips the test where
// no disk can be mounted.
void onSmallDisk(const char* size, const std::function<std::string(const std::string&)>& scenario) {
    // GTEST_SKIP returns only from this function, so a test should have nothing left to do after
    // calling it. Scenarios report through a string because an ASSERT cannot be used in a lambda
    // that returns a value.
    SmallDisk disk(size);
    if (!disk.wasMounted())
        GTEST_SKIP() << "cannot mount a small tmpfs here";
    EXPECT_EQ(scenario(disk.root()), "");
}

// Fills the disk of folder but for room bytes (none: all of it).
void fill(const std::string& folder, unsigned long long room = 0) {
    struct statvfs disk;
    if (statvfs(folder.c_str(), &disk) != 0)
        return;
    // Bytes available to ordinary users: the free block count times the fragment size it is
    // counted in.
    unsigned long long free = static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize;
    // The comparison keeps the unsigned subtraction from wrapping when less than room is free;
    // then nothing is written.
    unsigned long long wanted = free > room ? free - room : 0;
    // Opened for appending, so a second call from a hook goes on after the bytes of the first and
    // takes more space instead of overwriting them.
    int fd = open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    std::string chunk(1 << 16, 'f');
    // With room 0 the measured size is ignored and writing goes on until it fails, which fills
    // even space that statvfs did not count. Otherwise it stops at wanted: 200000 bytes free and a
    // room of 50000 give 150000, written as 65536, 65536 and 18928.
    for (unsigned long long done = 0; done < wanted || room == 0;) {
        size_t piece = room == 0 ? chunk.size() : std::min<size_t>(chunk.size(), wanted - done);
        ssize_t wrote = write(fd, chunk.data(), piece);
        // A full disk ends the loop here, as does a file that could not be opened. A short write
        // is counted and the next round tries the rest.
        if (wrote <= 0)
            break;
        done += static_cast<unsigned long long>(wrote);
    }
    close(fd);
}

// Gives "ok" for an intact database, else the first problem SQLite reports. The text stays "cannot
// open" when the check cannot be run at all.
std::string integrity(const std::string& root) {
    sqlite3* database = nullptr;
    std::string result = "cannot open";
    // Without the create flag a missing database is an error instead of a new, empty and therefore
    // intact one. Write access lets SQLite recover what a killed process left unfinished.
    if (sqlite3_open_v2((root + "/.kessaly-attributes.db").c_str(), &database,
                        SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        // Waits up to five seconds for a lock held by another connection before giving up.
        sqlite3_busy_timeout(database, 5000);
        sqlite3_stmt* check = nullptr;
        if (sqlite3_prepare_v2(database, "PRAGMA integrity_check", -1, &check, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(check) == SQLITE_ROW)
            result = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
        // The text was copied into result first, because SQLite's pointer to it ends with the
        // statement. Finalizing a null statement does nothing, so a failed prepare needs no case
        // of its own.
        sqlite3_finalize(check);
    }
    sqlite3_close(database);
    return result;
}

TEST_F(DurableStoreTest, CommitOnAFullDiskFailsAndKeepsNothing) {
    onSmallDisk("16m", [](const std::string& root) -> std::string {
        // Sets up the database and the folders while there is room, so that the next store meets
        // the full disk at its commit and not while creating these.
        mMessage822 first;
        compose(first, "first");
        if (!first.StoreMessageDurably())
            return "the first store failed";
        // The disk fills up once the content is written: the commit has no room.
        SyncRecorder recorder;
        // The start of the file sync is the point where the content is already written and the
        // attributes are not yet committed.
        recorder.setHook([&](const storage::SyncEvent& event) {
            if (event.kind == storage::SyncEvent::File && !event.ended)
                fill(root);
        });
        mMessage822 message;
        compose(message, "full");
        bool stored = message.StoreMessageDurably();
        // Without this, the second try below would fill the disk again at its own file sync.
        recorder.setHook(nullptr);
        unlink((root + "/filler").c_str());
        if (stored)
            return "a store on a full disk gave true";
        if (!fileOf("full").empty())
            return "the failed store left attributes";
        for (const std::string& path : storedFiles()) {
            if (path != fileOf("first") && !hasNoAttributes(path))
                return path + " has attributes";
        }
        if (integrity(root) != "ok")
            return "integrity: " + integrity(root);
        if (!message.StoreMessageDurably())
            return "the store failed again with room";
        // Each check gives "" when the message is whole, so the joined text is empty only if both
        // are.
        return checkStored(fileOf("full"), "full") + checkStored(fileOf("first"), "first");
    });
}

TEST_F(DurableStoreTest, MessageTooLargeForTheDiskFailsAloneInItsGroup) {
    constexpr int kSmall = 10;
    // 3145728 bytes. The fill below leaves 3145728 + 2621440 = 5767168 bytes free: once the large
    // content is written, about 2.5 MB remain, too little for as much again but plenty for ten
    // small messages.
    constexpr size_t kLarge = 3 << 20;
    onSmallDisk("32m", [&](const std::string& root) -> std::string {
        mMessage822 first;
        compose(first, "first");
        if (!first.StoreMessageDurably())
            return "the first store failed";
        // Room for the large message's content, not for its attributes as well.
        fill(root, kLarge + (5 << 19));
        // Every store waits with its content synced until all are there, so that they commit
        // together.
        SyncRecorder recorder;
        // The ten small stores and the large one, so the large message is among those waiting to
        // commit together.
        testing_support::Gathering gathering(kSmall + 1);
        recorder.setHook([&](const storage::SyncEvent& event) { gathering.atSync(event); });
        // One char for each result and not vector<bool>, which packs several results into one byte
        // that the threads would then write at the same time.
        std::vector<char> results(kSmall + 1, 0);
        std::vector<std::thread> threads;
        for (int i = 0; i <= kSmall; i++) {
            threads.emplace_back([&, i] {
                mMessage822 message;
                if (i == kSmall) {
                    compose(message, "large");
                    // compose has already added the blank line that ends the headers, so the long
                    // header cannot follow through AddLine.
                    message.AddHeaderLine("X-Large", std::string(kLarge, 'l').c_str(), false);
                } else {
                    compose(message, std::to_string(i));
                }
                results[i] = message.StoreMessageDurably() ? 1 : 0;
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        recorder.setHook(nullptr);
        unlink((root + "/filler").c_str());
        if (results[kSmall])
            return "the large message was stored";
        if (!fileOf("large").empty())
            return "the large message left attributes";
        // Problems are collected instead of returned one at a time, so a failure shows every small
        // message that was affected.
        std::string problems;
        for (int i = 0; i < kSmall; i++) {
            if (!results[i])
                problems += "message " + std::to_string(i) + " failed; ";
            else
                problems += checkStored(fileOf(std::to_string(i)), std::to_string(i));
        }
        if (integrity(root) != "ok")
            problems += "integrity: " + integrity(root);
        return problems;
    });
}

TEST_F(DurableStoreTest, GroupWhoseCommitFailsIsRetriedMessageByMessage) {
    constexpr int kStores = 8;
    onSmallDisk("16m", [&](const std::string& root) -> std::string {
        // Two stores first, so the kit knows every folder before the test holds its lock.
        for (const char* n : {"first", "second"}) {
            mMessage822 first;
            compose(first, n);
            if (!first.StoreMessageDurably())
                return "a first store failed";
        }
        // A store of its own leads a group and holds it until the others queued behind it; once
        // it is committed the disk is full, so their shared commit fails; once that failed the
        // disk has room again.
        SyncRecorder recorder;
        // Both values are atomic because the hook reads or changes them on whichever thread is
        // syncing or committing.
        std::atomic<int> contentSynced{0};
        std::atomic<int64_t> leaderKey{0};
        recorder.setHook([&](const storage::SyncEvent& event) {
            if (event.kind == storage::SyncEvent::File && event.ended)
                contentSynced++;
            if (event.kind != storage::SyncEvent::Commit)
                return;
            // A failed commit frees the disk, so the single retries have room. Only a successful
            // commit holding the leader's key fills it; the retries hold other keys, so their
            // success does not fill it again.
            if (event.status != B_OK)
                unlink((root + "/filler").c_str());
            else if (std::count(event.nodes.begin(), event.nodes.end(), leaderKey.load()) > 0)
                fill(root);
        });
        std::atomic<bool> leading{false};
        std::thread leader([&] {
            std::string path = root + "/leader";
            BFile file(path.c_str(), B_WRITE_ONLY | B_CREATE_FILE);
            // The key has to be assigned before keyOf can read it, and leaderKey set before the
            // commit, or the hook would not recognise the leader's commit.
            file.AssignKey();
            leaderKey = keyOf(path);
            BAttributeBatch::CommitInGroup(&file, [&] {
                leading = true;
                auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
                // Waits for nine ended content syncs or two seconds, whichever comes first, so a
                // missing sync cannot hang the test. The pause after it gives stores that have
                // just synced time to queue behind the leader.
                while (contentSynced < kStores + 1 && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                // Four bytes: the three letters and the closing NUL. The group gets true only if
                // all four were written.
                return file.WriteAttr("Kessaly:status", B_STRING_TYPE, 0, "New", 4) == 4;
            });
        });
        // The stores start only once the leader is inside its callback, so none of them can lead a
        // group before it.
        while (!leading)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::vector<char> results(kStores, 0);
        std::vector<std::thread> threads;
        for (int i = 0; i < kStores; i++) {
            threads.emplace_back([&, i] {
                mMessage822 message;
                compose(message, std::to_string(i));
                results[i] = message.StoreMessageDurably() ? 1 : 0;
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        leader.join();
        std::vector<SyncRecorder::Entry> entries = recorder.all();
        recorder.setHook(nullptr);
        unlink((root + "/filler").c_str());
        std::string problems;
        // Only a failed commit with more than one node counts: a single message failing alone
        // would not show that a group was split and retried.
        long failedCommits = SyncRecorder::count(entries, [](const SyncRecorder::Entry& e) {
            return e.kind == SyncRecorder::Entry::Commit && e.status != B_OK && e.nodes.size() > 1;
        });
        if (failedCommits == 0)
            problems += "no shared commit failed; ";
        for (int i = 0; i < kStores; i++) {
            // The failure of the shared commit must not reach any store: each of the eight has to
            // return true after its own retry.
            if (!results[i])
                problems += "message " + std::to_string(i) + " failed; ";
            else
                problems += checkStored(fileOf(std::to_string(i)), std::to_string(i));
        }
        if (integrity(root) != "ok")
            problems += "integrity: " + integrity(root);
        return problems;
    });
}

// The helper's numbers, read until the deadline (or, with first, until one came); a partial
// last line waits in *partial.
void readNumbers(int fd, std::chrono::steady_clock::time_point deadline, std::string* partial,
                 std::vector<long>* numbers, bool first = false) {
    char buffer[4096];
    // With first set, the loop ends as soon as the list has grown past this size.
    const size_t before = numbers->size();
    while (!first || numbers->size() == before) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        struct pollfd ready = {fd, POLLIN, 0};
        // A deadline already past becomes 0, so poll still reports what is waiting in the pipe; a
        // negative timeout would wait without end.
        int timeout = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        if (poll(&ready, 1, timeout) <= 0)
            return;
        ssize_t got = read(fd, buffer, sizeof buffer);
        // 0 means that the pipe has no writer left and has been emptied, as after the helper's
        // death.
        if (got <= 0)
            return;
        partial->append(buffer, static_cast<size_t>(got));
        // Only numbers closed by a newline count. After "100003\n1000" the list gains 100003 and
        // "1000" stays in partial; if the helper dies there, the cut number is never taken as
        // reported.
        for (size_t end; (end = partial->find('\n')) != std::string::npos;) {
            numbers->push_back(atol(partial->substr(0, end).c_str()));
            partial->erase(0, end + 1);
        }
    }
}

TEST_F(DurableStoreTest, KilledWhileStoringLeavesTheStoreIntactAndEveryReportedMessageWhole) {
    constexpr int kKills = 20;
    constexpr int kThreads = 8;
    // A fixed seed gives the same sequence of delays on every run.
    std::mt19937 random(20240205);
    std::vector<long> reported;
    // The loop variable hides the system call of the same name, so the call below is written with
    // a leading "::".
    for (int kill = 0; kill < kKills; kill++) {
        int output[2];
        ASSERT_EQ(pipe(output), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, output[0]);
        std::string threads = std::to_string(kThreads);
        // Round 3 starts at 300000, and its eight threads take 300000 to 300007 and then step by
        // 8. Rounds stay apart as long as none reaches 100000 numbers, which keeps each Message-ID
        // unique.
        std::string first = std::to_string(kill * 100000L);
        char helper[] = DURABLE_STORE_HELPER;
        char* argv[] = {helper, threads.data(), first.data(), nullptr};
        pid_t pid = -1;
        // The environment is passed on because the helper finds the volume through KESSALY_ROOT.
        ASSERT_EQ(posix_spawn(&pid, helper, &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // As long as this process held the write end too, reading would not come to an end after
        // the helper's death.
        close(output[1]);
        // Killed at a random moment of its work, after it began storing.
        std::string partial;
        readNumbers(output[0], std::chrono::steady_clock::now() + std::chrono::seconds(10),
                    &partial, &reported, true);
        // 0 to 149 milliseconds, counted after the first number arrived.
        auto moment = std::chrono::milliseconds(random() % 150);
        readNumbers(output[0], std::chrono::steady_clock::now() + moment, &partial, &reported);
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // Numbers printed before the kill remain in the pipe. They are read after waitpid, when no
        // more can come, and count as reported like the others.
        readNumbers(output[0], std::chrono::steady_clock::now(), &partial, &reported);
        close(output[0]);
        ASSERT_EQ(integrity(volume.root()), "ok") << "after kill " << kill;
    }
    ASSERT_FALSE(reported.empty());
    // Checked after the last round, so messages of early rounds must also have survived the later
    // kills and recoveries.
    for (long n : reported)
        EXPECT_EQ(checkStored(fileOf(std::to_string(n)), std::to_string(n)), "") << n;
    // Every node has all of its message's attributes or none.
    storage::AttributeStore* store = storage::AttributeStore::forCurrentThread();
    ASSERT_NE(store, nullptr);
    size_t nodes = 0;
    store->forEachNode([&](const storage::NodeRecord& node,
                           const std::vector<storage::AttributeRecord>& attributes) {
        nodes++;
        // The 11 strings of expectedStrings and the date make 12; a smaller count would mean that
        // a kill had split a message's attributes.
        EXPECT_EQ(attributes.size(), static_cast<size_t>(durable_testing::kAttributesPerMessage))
            << node.name;
        return true;
    });
    // More nodes than numbers are fine, since a kill can fall between a commit and the printing of
    // its number; fewer would mean that a reported message was lost.
    EXPECT_GE(nodes, reported.size());
}

} // namespace
