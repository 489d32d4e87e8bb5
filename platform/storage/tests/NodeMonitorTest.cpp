// Tests of node monitoring on a real temporary volume: stat changes of files, entries of
// folders, the end of watches, targets that stop or quit, and how node_refs are found.
#include "NodeMonitor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "AppDefs.h"
#include "AttributeStore.h"
#include "BDirectory.h"
#include "BEntry.h"
#include "BHandler.h"
#include "BLooper.h"
#include "BMessage.h"
#include "BMessenger.h"
#include "BNode.h"
#include "TemporaryVolume.h"
#include "TestFiles.h"
#include "TypeConstants.h"

namespace {

// A wait that only runs out when the test fails.
constexpr auto kPatience = std::chrono::seconds(20);
// The tests post this code themselves, so Log counts it apart from the reports and it never shows
// up in a list of node monitor messages.
constexpr uint32 kSync = 'sync';

using storage_testing::TemporaryFolder;
using storage_testing::TemporaryVolume;
using testing_support::waitUntil;

// Creates (or truncates and rewrites) a file, closing it: one save.
bool writeFile(const std::string& path, const std::string& content = std::string()) {
    // O_TRUNC empties an existing file but keeps its node, so rewriting a path leaves earlier
    // node_refs to it valid. A path that was unlinked before gets a new file instead.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // With empty content the write is of 0 bytes and returns 0, which equals the size, so creating
    // an empty file counts as success.
    bool ok = write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    // close() comes first in the condition so that the descriptor is given back even when the
    // write fell short.
    return close(fd) == 0 && ok;
}

// One node monitor message, with -1 (or "") for the fields it lacks.
struct Report {
    int32 opcode = -1;
    int32 device = -1;
    int64 directory = -1;
    int64 fromDirectory = -1;
    int64 toDirectory = -1;
    int64 node = -1;
    std::string name;
    // Tells a message without a name from one whose name is an empty string, since both leave name
    // empty.
    bool hasName = false;
};

Report reportOf(const BMessage* message) {
    Report report;
    const char* name = NULL;
    // The results are ignored because the set of fields depends on the opcode: a move carries two
    // folders, a removal one folder and no name.
    message->FindInt32("opcode", &report.opcode);
    message->FindInt32("device", &report.device);
    message->FindInt64("directory", &report.directory);
    message->FindInt64("from directory", &report.fromDirectory);
    message->FindInt64("to directory", &report.toDirectory);
    message->FindInt64("node", &report.node);
    // The name is copied into the report, so the report stays usable after the looper has disposed
    // of the message.
    if (message->FindString("name", &name) == B_OK) {
        report.name = name;
        report.hasName = true;
    }
    return report;
}

// Log calls a Match while it holds its mutex, so a Match must not call back into the same Log:
// std::mutex is not recursive and the thread would lock itself out.
typedef std::function<bool(const Report&)> Match;

// The messages a target received, in order; outlives the target.
class Log {
public:
    // Runs in the thread of the looper that got the message, while the test waits in its own.
    // Reports are only appended, so an index from waitFor() stays valid for every later all().
    void add(const BMessage* message) {
        std::lock_guard<std::mutex> lock(mutex);
        if (message->what == kSync)
            syncs++;
        else
            reports.push_back(reportOf(message));
        changed.notify_all();
    }
    // Waits until a report matches; the index of the first that does, or -1.
    int waitFor(const Match& match) {
        std::unique_lock<std::mutex> lock(mutex);
        int found = -1;
        // The condition is checked before the first wait, so a report that came in earlier is
        // found at once. The result of wait_for is not needed: found stays -1 when time runs out.
        changed.wait_for(lock, kPatience, [&] {
            found = indexOf(match);
            return found >= 0;
        });
        return found;
    }
    // Does not wait, so a count of 0 means something only after a later change was seen to arrive,
    // such as the marker files the tests write.
    int count(const Match& match) const {
        std::lock_guard<std::mutex> lock(mutex);
        int matching = 0;
        for (const Report& report : reports)
            matching += match(report) ? 1 : 0;
        return matching;
    }
    // Hands out a copy, so a test can keep references into it while the looper thread goes on
    // appending to the original.
    std::vector<Report> all() const {
        std::lock_guard<std::mutex> lock(mutex);
        return reports;
    }
    // Once the looper handled a message posted now, it handled everything posted before.
    bool sync(BLooper* looper) {
        std::unique_lock<std::mutex> lock(mutex);
        // The goal is fixed before posting: with 2 syncs handled so far it is 3, and if the looper
        // is quick enough to get there before the wait begins, the condition holds at once. Two
        // threads calling this together would aim for the same number, so one at a time.
        int wanted = syncs + 1;
        // The looper thread needs the mutex to add messages, so it is not held while posting.
        lock.unlock();
        if (looper->PostMessage(kSync) != B_OK)
            return false;
        lock.lock();
        return changed.wait_for(lock, kPatience, [&] { return syncs >= wanted; });
    }

private:
    // The caller must hold the mutex; locking here would block, as waitFor() already has it.
    int indexOf(const Match& match) const {
        for (size_t i = 0; i < reports.size(); i++) {
            if (match(reports[i]))
                return static_cast<int>(i);
        }
        return -1;
    }

    // Mutable so that the const methods count() and all() can lock it.
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<Report> reports; // guarded by mutex
    int syncs = 0;               // guarded by mutex
};

// Passes on everything but reports and sync markers to BLooper, so the looper's own messages keep
// working. The log is borrowed and must outlive the looper's thread.
class CollectingLooper : public BLooper {
public:
    explicit CollectingLooper(Log* log) : BLooper("node monitor target"), log(log) {}
    void MessageReceived(BMessage* message) override {
        if (message->what == B_NODE_MONITOR || message->what == kSync)
            log->add(message);
        else
            BLooper::MessageReceived(message);
    }

private:
    Log* log;
};

// Leaves kSync to BHandler, since Log::sync() posts to a looper and not to a handler inside it.
class CollectingHandler : public BHandler {
public:
    explicit CollectingHandler(Log* log) : BHandler("node monitor handler"), log(log) {}
    void MessageReceived(BMessage* message) override {
        if (message->what == B_NODE_MONITOR)
            log->add(message);
        else
            BHandler::MessageReceived(message);
    }

private:
    Log* log;
};

// A running looper that collects what it gets; it stops watching and quits when the object
// goes, unless quit() ended it before.
class Target {
public:
    // The looper is made with new because a BLooper deletes itself when it quits; Run() starts its
    // thread, after which messages can reach the log.
    Target() : looper(new CollectingLooper(&log)) { looper->Run(); }
    ~Target() {
        // A null looper means quit() already ran. Otherwise the watches end first, so the monitor
        // is not left with a messenger to a looper that is gone. The result is not checked,
        // because a test may have stopped watching before.
        if (looper != nullptr) {
            stop_watching(messenger());
            quit();
        }
    }
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;

    // Builds a new messenger on each call, so stopping a watch relies on messengers to the same
    // looper being equal, not on one object being kept. Needs a looper, so take it before quit().
    BMessenger messenger() const { return BMessenger(looper); }
    void quit() {
        // Quit() has to be called with the looper locked. It deletes the looper and, called from
        // another thread, returns after the looper's thread ended, so there is nothing left to
        // unlock and nothing more is added to the log.
        looper->Lock();
        looper->Quit();
        looper = nullptr;
    }
    bool sync() { return log.sync(looper); }

    // Declared before looper so that it exists before the looper's constructor takes its address.
    Log log;
    CollectingLooper* looper;
};

// Uses EXPECT because the fatal ASSERT macros do not compile in a function that returns a value;
// after a failure the caller goes on with whatever node holds.
node_ref nodeOf(const std::string& path) {
    node_ref node;
    BEntry entry(path.c_str());
    EXPECT_EQ(entry.GetNodeRef(&node), B_OK) << path;
    return node;
}

// A folder the kit knows (BDirectory records it).
node_ref folderOf(const std::string& path) {
    BDirectory folder(path.c_str());
    EXPECT_EQ(folder.InitCheck(), B_OK) << path;
    node_ref node;
    EXPECT_EQ(folder.GetNodeRef(&node), B_OK) << path;
    return node;
}

// Does not follow symbolic links and makes nothing known to the kit. Call it while the path
// exists: afterwards it gives -1, which is also what a Report holds for a missing node.
int64 inodeOf(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? static_cast<int64>(st.st_ino) : -1;
}

int32 deviceOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<int32>(st.st_dev) : -1;
}

Match opcodeIs(int32 opcode) {
    return [opcode](const Report& report) { return report.opcode == opcode; };
}

// The name is captured by value, so the matcher can be used after the caller's string is gone.
Match createdNamed(const std::string& name) {
    return [name](const Report& report) {
        return report.opcode == B_ENTRY_CREATED && report.name == name;
    };
}

// Compares the node too, for tests where one target watches several nodes for stat changes.
Match statChangedOf(int64 node) {
    return [node](const Report& report) {
        return report.opcode == B_STAT_CHANGED && report.node == node;
    };
}

// The watches this process holds in inotify instances, as the host lists them.
int hostWatches() {
    // Goes through the open descriptors of this process, picks those that are inotify instances
    // and counts the watch lines in their fdinfo. Two instances with 1 and 3 watches give 4. The
    // tests compare the number with an earlier one, as other watches may exist.
    int count = 0;
    DIR* descriptors = opendir("/proc/self/fd");
    if (descriptors == NULL)
        return -1;
    while (struct dirent* entry = readdir(descriptors)) {
        char target[256];
        std::string link = std::string("/proc/self/fd/") + entry->d_name;
        // readlink() does not end the text with a null, so the string below is built from the
        // length. Entries that are no links, such as "." and "..", fail here and are skipped.
        ssize_t length = readlink(link.c_str(), target, sizeof(target) - 1);
        if (length <= 0 || std::string(target, static_cast<size_t>(length)) != "anon_inode:inotify")
            continue;
        std::ifstream info(std::string("/proc/self/fdinfo/") + entry->d_name);
        std::string line;
        // rfind with position 0 tests whether the line starts with the prefix, without searching
        // the rest.
        while (std::getline(info, line))
            count += line.rfind("inotify wd:", 0) == 0 ? 1 : 0;
    }
    closedir(descriptors);
    return count;
}

bool touch(const std::string& path) {
    // UTIME_NOW in the nanoseconds field makes the kernel use the current time and ignore the
    // seconds. The file is not opened, so this is a change of its attributes and not a save.
    struct timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
    return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

// Gives each test its own volume with the folder "settings" and the file "x" in it. The two
// node_refs are taken once, so after a test removes or replaces the file, fileNode still means the
// old node.
class NodeMonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = volume.path("settings");
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        file = folder + "/x";
        ASSERT_TRUE(writeFile(file, "first"));
        // BDirectory makes the folder known to the kit, which is how watch_node later gets from a
        // bare device and node number to a path.
        folderNode = folderOf(folder);
        fileNode = nodeOf(file);
    }

    TemporaryVolume volume;
    std::string folder;
    std::string file;
    node_ref folderNode;
    node_ref fileNode;
};

// Opening with O_TRUNC and three separate writes each change the file, yet one report is expected
// for the whole save.
TEST_F(NodeMonitorTest, SaveInPlaceIsOneStatChange) {
    Target target;
    ASSERT_EQ(watch_node(&fileNode, B_WATCH_STAT, target.messenger()), B_OK);
    ASSERT_EQ(watch_node(&folderNode, B_WATCH_DIRECTORY, target.messenger()), B_OK);
    int fd = open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (const char* part : {"one ", "two ", "three"})
        ASSERT_EQ(write(fd, part, strlen(part)), static_cast<ssize_t>(strlen(part)));
    ASSERT_EQ(close(fd), 0);
    // Reports come in the order of the changes: once the marker is in, the save was reported.
    ASSERT_TRUE(writeFile(folder + "/marker"));
    // The marker's own writing must add no stat report: the folder is watched for its entries
    // only, and the count below covers every node.
    ASSERT_GE(target.log.waitFor(createdNamed("marker")), 0);

    std::vector<Report> reports = target.log.all();
    ASSERT_EQ(target.log.count(opcodeIs(B_STAT_CHANGED)), 1);
    // Being in front shows that the save was reported ahead of the marker's creation.
    const Report& saved = reports.front();
    EXPECT_EQ(saved.opcode, B_STAT_CHANGED);
    EXPECT_EQ(saved.node, static_cast<int64>(fileNode.node));
    EXPECT_EQ(saved.device, deviceOf(file));
}

TEST_F(NodeMonitorTest, TouchAndChmodAreStatChangesOfFilesAndFolders) {
    Target target;
    ASSERT_EQ(watch_node(&fileNode, B_WATCH_STAT, target.messenger()), B_OK);
    ASSERT_EQ(watch_node(&folderNode, B_WATCH_STAT, target.messenger()), B_OK);
    struct Case {
        const char* what;
        std::string path;
        std::function<bool(const std::string&)> change;
    };
    // Every case goes through the same target, so its log grows from one case to the next.
    const std::vector<Case> cases = {
        {"touch file", file, touch},
        {"chmod file", file,
         [](const std::string& path) { return chmod(path.c_str(), 0600) == 0; }},
        {"touch folder", folder, touch},
        {"chmod folder", folder,
         [](const std::string& path) { return chmod(path.c_str(), 0700) == 0; }},
    };
    for (const Case& change : cases) {
        SCOPED_TRACE(change.what);
        int64 node = inodeOf(change.path);
        // waitFor() would be satisfied by a report left from an earlier case for the same node, so
        // the wait is for a higher count: if touching the file left 1, the chmod must bring it to
        // at least 2.
        int before = target.log.count(statChangedOf(node));
        ASSERT_TRUE(change.change(change.path));
        EXPECT_TRUE(waitUntil([&] { return target.log.count(statChangedOf(node)) > before; }));
    }
}

TEST_F(NodeMonitorTest, FolderReportsCreatedAndRemovedEntriesWithTheirNodes) {
    // Created before the watch begins, so its creation is not reported, and its node is read now
    // because it cannot be looked up after the unlink.
    std::string old = folder + "/old";
    ASSERT_TRUE(writeFile(old));
    int64 oldNode = inodeOf(old);
    Target target;
    ASSERT_EQ(watch_node(&folderNode, B_WATCH_DIRECTORY, target.messenger()), B_OK);

    ASSERT_EQ(mkdir((folder + "/new").c_str(), 0755), 0);
    int created = target.log.waitFor(createdNamed("new"));
    ASSERT_GE(created, 0);
    Report report = target.log.all()[created];
    EXPECT_EQ(report.directory, static_cast<int64>(folderNode.node));
    EXPECT_EQ(report.node, inodeOf(folder + "/new"));
    EXPECT_EQ(report.device, deviceOf(folder));

    ASSERT_EQ(unlink(old.c_str()), 0);
    int removed = target.log.waitFor(opcodeIs(B_ENTRY_REMOVED));
    ASSERT_GE(removed, 0);
    report = target.log.all()[removed];
    EXPECT_EQ(report.directory, static_cast<int64>(folderNode.node));
    EXPECT_EQ(report.node, oldNode);
    EXPECT_EQ(report.device, deviceOf(folder));
    // A removal is identified by folder and node alone; whoever needs the name must have
    // remembered it.
    EXPECT_FALSE(report.hasName);
}

// Three reports are expected from one editor's save: the temporary file's creation, its move to
// "x", and the removal of the node that had that name.
TEST_F(NodeMonitorTest, RenameOverIsAMoveUnderTheNewNameAndTheOldNodeIsRemoved) {
    Target target;
    ASSERT_EQ(watch_node(&folderNode, B_WATCH_DIRECTORY, target.messenger()), B_OK);
    // An editor's save: a new file beside the old one, renamed over it.
    std::string temporary = folder + "/x.tmp";
    ASSERT_TRUE(writeFile(temporary, "second"));
    // A rename keeps the node, so the number read under the temporary name is the one the move
    // must carry.
    int64 newNode = inodeOf(temporary);
    ASSERT_EQ(rename(temporary.c_str(), file.c_str()), 0);

    int moved = target.log.waitFor(opcodeIs(B_ENTRY_MOVED));
    ASSERT_GE(moved, 0);
    std::vector<Report> reports = target.log.all();
    const Report& move = reports[moved];
    EXPECT_EQ(move.name, "x");
    EXPECT_EQ(move.node, newNode);
    EXPECT_EQ(move.fromDirectory, static_cast<int64>(folderNode.node));
    EXPECT_EQ(move.toDirectory, static_cast<int64>(folderNode.node));
    EXPECT_EQ(move.device, deviceOf(folder));
    // Neither of these counts waits: the creation and the old node's removal must already be in
    // the log once the move has been seen.
    EXPECT_EQ(target.log.count(createdNamed("x.tmp")), 1);
    EXPECT_EQ(target.log.count([&](const Report& report) {
        return report.opcode == B_ENTRY_REMOVED && report.node == static_cast<int64>(fileNode.node);
    }),
              1);
}

// With just one end of the move watched, the target sees an arrival as a creation and a departure
// as a removal.
TEST_F(NodeMonitorTest, MovesInAndOutOfAWatchedFolder) {
    std::string elsewhere = volume.path("elsewhere");
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
    ASSERT_TRUE(writeFile(elsewhere + "/incoming"));
    int64 incoming = inodeOf(elsewhere + "/incoming");
    int64 outgoing = static_cast<int64>(fileNode.node);
    Target target;
    ASSERT_EQ(watch_node(&folderNode, B_WATCH_DIRECTORY, target.messenger()), B_OK);

    ASSERT_EQ(rename((elsewhere + "/incoming").c_str(), (folder + "/incoming").c_str()), 0);
    int created = target.log.waitFor(createdNamed("incoming"));
    ASSERT_GE(created, 0);
    EXPECT_EQ(target.log.all()[created].node, incoming);
    EXPECT_EQ(target.log.all()[created].directory, static_cast<int64>(folderNode.node));

    ASSERT_EQ(rename(file.c_str(), (elsewhere + "/x").c_str()), 0);
    int removed = target.log.waitFor(opcodeIs(B_ENTRY_REMOVED));
    ASSERT_GE(removed, 0);
    EXPECT_EQ(target.log.all()[removed].node, outgoing);
    EXPECT_EQ(target.log.all()[removed].directory, static_cast<int64>(folderNode.node));
    // Checked after both renames were reported, so a move sent in place of either, or ahead of it,
    // would show here.
    EXPECT_EQ(target.log.count(opcodeIs(B_ENTRY_MOVED)), 0);
}

TEST_F(NodeMonitorTest, MoveBetweenWatchedFoldersIsOneMoveWithBothFolders) {
    std::string other = volume.path("other");
    ASSERT_EQ(mkdir(other.c_str(), 0755), 0);
    node_ref otherNode = folderOf(other);
    // This target has a watch on either end of the move and must still get a single message; the
    // other watches the destination alone and must learn the source folder all the same.
    Target both;
    Target destinationOnly;
    ASSERT_EQ(watch_node(&folderNode, B_WATCH_DIRECTORY, both.messenger()), B_OK);
    ASSERT_EQ(watch_node(&otherNode, B_WATCH_DIRECTORY, both.messenger()), B_OK);
    ASSERT_EQ(watch_node(&otherNode, B_WATCH_DIRECTORY, destinationOnly.messenger()), B_OK);

    ASSERT_EQ(rename(file.c_str(), (other + "/y").c_str()), 0);
    ASSERT_TRUE(writeFile(other + "/marker"));
    // The marker lies in the destination, the one folder that both targets watch, so it closes the
    // sequence for each of them.
    for (Target* target : {&both, &destinationOnly}) {
        ASSERT_GE(target->log.waitFor(createdNamed("marker")), 0);
        std::vector<Report> reports = target->log.all();
        ASSERT_EQ(target->log.count(opcodeIs(B_ENTRY_MOVED)), 1);
        const Report& move = reports.front();
        EXPECT_EQ(move.opcode, B_ENTRY_MOVED);
        EXPECT_EQ(move.fromDirectory, static_cast<int64>(folderNode.node));
        EXPECT_EQ(move.toDirectory, static_cast<int64>(otherNode.node));
        EXPECT_EQ(move.node, static_cast<int64>(fileNode.node));
        EXPECT_EQ(move.name, "y");
        EXPECT_EQ(target->log.count(opcodeIs(B_ENTRY_REMOVED)), 0);
    }
}

// The file is watched without its folder, and the removal must still name the folder.
TEST_F(NodeMonitorTest, WatchedFileThatIsGoneEndsItsWatch) {
    struct Case {
        const char* what;
        std::function<bool(const std::string& file, const std::string& folder)> removal;
    };
    // Both ways take away the node's last name, but after the second the path still exists and
    // leads to another node.
    const std::vector<Case> cases = {
        {"deleted",
         [](const std::string& path, const std::string&) { return unlink(path.c_str()) == 0; }},
        {"renamed over",
         [](const std::string& path, const std::string& folder) {
             return writeFile(folder + "/replacement") &&
                    rename((folder + "/replacement").c_str(), path.c_str()) == 0;
         }},
    };
    for (const Case& gone : cases) {
        SCOPED_TRACE(gone.what);
        ASSERT_TRUE(writeFile(file));
        // Looked up anew in each round, because the round before left a different file under this
        // name.
        node_ref node = nodeOf(file);
        int baseline = hostWatches();
        Target target;
        ASSERT_EQ(watch_node(&node, B_WATCH_NAME | B_WATCH_STAT, target.messenger()), B_OK);
        // Watching one file for its name and its stat takes one host watch, not two.
        EXPECT_EQ(hostWatches(), baseline + 1);

        ASSERT_TRUE(gone.removal(file, folder));
        int removed = target.log.waitFor(opcodeIs(B_ENTRY_REMOVED));
        ASSERT_GE(removed, 0);
        Report report = target.log.all()[removed];
        EXPECT_EQ(report.node, static_cast<int64>(node.node));
        EXPECT_EQ(report.directory, static_cast<int64>(folderNode.node));
        // The host watch may go a moment after the report arrives, so this polls.
        EXPECT_TRUE(waitUntil([&] { return hostWatches() == baseline; }));
        // The node that now has the name is not the watched one.
        ASSERT_TRUE(writeFile(file, "again"));
        // There is no folder watch here that could report a marker, so the looper's queue is
        // emptied with a sync before counting.
        ASSERT_TRUE(target.sync());
        EXPECT_EQ(target.log.count(opcodeIs(B_STAT_CHANGED)), 0);
    }
}

// The new folder was made with plain mkdir and is not watched by the test, yet the move must give
// its node.
TEST_F(NodeMonitorTest, WatchedNameFollowsTheNodeToItsNewPlace) {
    std::string sub = folder + "/sub";
    ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
    Target target;
    ASSERT_EQ(watch_node(&fileNode, B_WATCH_NAME, target.messenger()), B_OK);
    ASSERT_EQ(rename(file.c_str(), (sub + "/renamed").c_str()), 0);
    int moved = target.log.waitFor(opcodeIs(B_ENTRY_MOVED));
    ASSERT_GE(moved, 0);
    Report move = target.log.all()[moved];
    EXPECT_EQ(move.fromDirectory, static_cast<int64>(folderNode.node));
    EXPECT_EQ(move.toDirectory, inodeOf(sub));
    EXPECT_EQ(move.node, static_cast<int64>(fileNode.node));
    EXPECT_EQ(move.name, "renamed");
}

// The watch belongs to the node and not to the path: entries made under the new path are reported
// with the same folder node as before.
TEST_F(NodeMonitorTest, RenamedFolderGoesOnReportingItsEntries) {
    Target target;
    ASSERT_EQ(watch_node(&folderNode, B_WATCH_NAME | B_WATCH_DIRECTORY, target.messenger()), B_OK);
    std::string renamed = volume.path("renamed");
    ASSERT_EQ(rename(folder.c_str(), renamed.c_str()), 0);
    int moved = target.log.waitFor(opcodeIs(B_ENTRY_MOVED));
    ASSERT_GE(moved, 0);
    EXPECT_EQ(target.log.all()[moved].name, "renamed");
    EXPECT_EQ(target.log.all()[moved].node, static_cast<int64>(folderNode.node));

    ASSERT_TRUE(writeFile(renamed + "/later"));
    int created = target.log.waitFor(createdNamed("later"));
    ASSERT_GE(created, 0);
    EXPECT_EQ(target.log.all()[created].node, inodeOf(renamed + "/later"));
    EXPECT_EQ(target.log.all()[created].directory, static_cast<int64>(folderNode.node));
}

TEST_F(NodeMonitorTest, RemovedFolderEndsItsWatch) {
    std::string sub = folder + "/sub";
    ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
    node_ref subNode = folderOf(sub);
    int baseline = hostWatches();
    Target target;
    ASSERT_EQ(watch_node(&subNode, B_WATCH_NAME | B_WATCH_DIRECTORY, target.messenger()), B_OK);
    // Asks for more than the baseline and not for an exact number, since name and entries of a
    // folder may take more than one host watch. What matters is that the end of the test is back
    // at the baseline.
    ASSERT_GT(hostWatches(), baseline);

    ASSERT_EQ(rmdir(sub.c_str()), 0);
    int removed = target.log.waitFor(opcodeIs(B_ENTRY_REMOVED));
    ASSERT_GE(removed, 0);
    EXPECT_EQ(target.log.all()[removed].node, static_cast<int64>(subNode.node));
    // The folder reported is the parent, which this target does not watch.
    EXPECT_EQ(target.log.all()[removed].directory, static_cast<int64>(folderNode.node));
    EXPECT_TRUE(waitUntil([&] { return hostWatches() == baseline; }));
}

TEST_F(NodeMonitorTest, StopWatchingEndsEveryMessageForTheTarget) {
    struct Case {
        const char* what;
        std::function<status_t(Target&)> stop;
    };
    // The second and third forms pass the looper itself as the handler, which works because
    // BLooper is a BHandler.
    const std::vector<Case> cases = {
        {"by messenger", [](Target& target) { return stop_watching(target.messenger()); }},
        {"by handler", [](Target& target) { return stop_watching(target.looper); }},
        {"by handler and looper",
         [](Target& target) { return stop_watching(target.looper, target.looper); }},
    };
    for (const Case& stop : cases) {
        SCOPED_TRACE(stop.what);
        // Each round needs a name of its own: the folder is kept between rounds, and rewriting an
        // existing file would create no entry to wait for.
        std::string marker = std::string("marker ") + stop.what;
        Target stopping;
        Target staying;
        ASSERT_EQ(watch_node(&fileNode, B_WATCH_STAT, stopping.messenger()), B_OK);
        ASSERT_EQ(watch_node(&folderNode, B_WATCH_DIRECTORY, stopping.messenger()), B_OK);
        ASSERT_EQ(watch_node(&folderNode, B_WATCH_DIRECTORY, staying.messenger()), B_OK);
        ASSERT_EQ(stop.stop(stopping), B_OK);

        ASSERT_TRUE(touch(file));
        ASSERT_TRUE(writeFile(folder + "/" + marker));
        // The staying target proves that the changes went through the monitor. The sync then makes
        // the stopped looper handle whatever was sent to it before, so an empty log is not just a
        // slow one.
        ASSERT_GE(staying.log.waitFor(createdNamed(marker)), 0);
        ASSERT_TRUE(stopping.sync());
        EXPECT_TRUE(stopping.log.all().empty());
    }
}

TEST_F(NodeMonitorTest, StopWatchingOneNodeKeepsTheOthers) {
    Target target;
    ASSERT_EQ(watch_node(&fileNode, B_WATCH_STAT, target.messenger()), B_OK);
    ASSERT_EQ(watch_node(&folderNode, B_WATCH_DIRECTORY, target.messenger()), B_OK);
    // Passed as the flags, B_STOP_WATCHING ends the watch of this node for this target; the marker
    // then shows that the folder's watch lives on.
    ASSERT_EQ(watch_node(&fileNode, B_STOP_WATCHING, target.messenger()), B_OK);
    ASSERT_TRUE(touch(file));
    ASSERT_TRUE(writeFile(folder + "/marker"));
    ASSERT_GE(target.log.waitFor(createdNamed("marker")), 0);
    EXPECT_EQ(target.log.count(opcodeIs(B_STAT_CHANGED)), 0);
}

// A second call for the same node and target sets its flags anew and does not add to them. If the
// flags were joined, the touch would still give a stat report.
TEST_F(NodeMonitorTest, WatchingAgainReplacesTheFlags) {
    Target target;
    ASSERT_EQ(watch_node(&fileNode, B_WATCH_STAT, target.messenger()), B_OK);
    ASSERT_EQ(watch_node(&fileNode, B_WATCH_NAME, target.messenger()), B_OK);
    ASSERT_EQ(watch_node(&folderNode, B_WATCH_DIRECTORY, target.messenger()), B_OK);
    ASSERT_TRUE(touch(file));
    ASSERT_TRUE(writeFile(folder + "/marker"));
    ASSERT_GE(target.log.waitFor(createdNamed("marker")), 0);
    EXPECT_EQ(target.log.count(opcodeIs(B_STAT_CHANGED)), 0);
    // Still watched for its name.
    ASSERT_EQ(unlink(file.c_str()), 0);
    EXPECT_GE(target.log.waitFor([&](const Report& report) {
        return report.opcode == B_ENTRY_REMOVED &&
               report.node == static_cast<int64>(fileNode.node) &&
               report.directory == static_cast<int64>(folderNode.node);
    }),
              0);
}

TEST_F(NodeMonitorTest, QuitTargetLosesItsWatchesWithoutHarm) {
    Target survivor;
    ASSERT_EQ(watch_node(&folderNode, B_WATCH_DIRECTORY, survivor.messenger()), B_OK);
    Target quitting;
    ASSERT_EQ(watch_node(&fileNode, B_WATCH_STAT, quitting.messenger()), B_OK);
    // Taken while both targets are watching, so the loss of the quit target's watch must lower it
    // by exactly 1.
    int watches = hostWatches();
    // Must be taken before quit(), which leaves the target without a looper to point to.
    BMessenger gone = quitting.messenger();
    quitting.quit();

    // Refusing the dead target must add no host watch either, or the count below would not come
    // down.
    EXPECT_EQ(watch_node(&fileNode, B_WATCH_STAT, gone), B_BAD_VALUE);
    ASSERT_TRUE(touch(file)); // the report to the quit target fails and drops its watch
    EXPECT_TRUE(waitUntil([&] { return hostWatches() == watches - 1; }));
    ASSERT_TRUE(writeFile(folder + "/marker"));
    EXPECT_GE(survivor.log.waitFor(createdNamed("marker")), 0);
    // Stopping a target that has no watches left is no error.
    EXPECT_EQ(stop_watching(gone), B_OK);
}

// Watches of different targets stand side by side, unlike a second call for the same target, which
// replaces the first.
TEST_F(NodeMonitorTest, TwoTargetsOnOneNodeBothHearOfIt) {
    Target first;
    Target second;
    ASSERT_EQ(watch_node(&fileNode, B_WATCH_STAT, first.messenger()), B_OK);
    ASSERT_EQ(watch_node(&fileNode, B_WATCH_STAT, second.messenger()), B_OK);
    ASSERT_TRUE(touch(file));
    EXPECT_GE(first.log.waitFor(statChangedOf(static_cast<int64>(fileNode.node))), 0);
    EXPECT_GE(second.log.waitFor(statChangedOf(static_cast<int64>(fileNode.node))), 0);
}

TEST_F(NodeMonitorTest, HandlerInALooperGetsTheMessagesUntilItStops) {
    Target target;
    Log handlerLog;
    CollectingHandler handler(&handlerLog);
    // Handlers may be added to or removed from a looper only while it is locked.
    ASSERT_TRUE(target.looper->Lock());
    target.looper->AddHandler(&handler);
    target.looper->Unlock();
    // This form finds the looper through the handler, so the handler must have been added first;
    // one outside any looper is refused.
    ASSERT_EQ(watch_node(&fileNode, B_WATCH_STAT, &handler), B_OK);
    ASSERT_EQ(watch_node(&folderNode, B_WATCH_DIRECTORY, target.messenger()), B_OK);

    ASSERT_TRUE(touch(file));
    EXPECT_GE(handlerLog.waitFor(statChangedOf(static_cast<int64>(fileNode.node))), 0);
    // A report for the handler must not reach the looper's own MessageReceived as well.
    EXPECT_TRUE(target.log.all().empty());

    ASSERT_EQ(stop_watching(&handler), B_OK);
    ASSERT_TRUE(touch(file));
    ASSERT_TRUE(writeFile(folder + "/marker"));
    ASSERT_GE(target.log.waitFor(createdNamed("marker")), 0);
    // The file was touched twice, and the count stays at 1 because the second touch came after the
    // stop. The handler and the looper share a thread, so with the marker handled, anything sent
    // earlier was handled too.
    EXPECT_EQ(handlerLog.count(opcodeIs(B_STAT_CHANGED)), 1);
    // The handler lives on the stack and goes before target does, so it has to leave the running
    // looper here.
    ASSERT_TRUE(target.looper->Lock());
    target.looper->RemoveHandler(&handler);
    target.looper->Unlock();
}

TEST_F(NodeMonitorTest, RootFolderLeavesOutTheStoreFiles) {
    node_ref rootNode = folderOf(volume.root());
    Target target;
    ASSERT_EQ(watch_node(&rootNode, B_WATCH_DIRECTORY, target.messenger()), B_OK);
    ASSERT_EQ(watch_node(&folderNode, B_WATCH_DIRECTORY, target.messenger()), B_OK);
    // Switching roots closes this thread's connection, which removes the store's companion
    // files; coming back makes them anew.
    TemporaryFolder elsewhere;
    // The variable holds for the whole process, so it must be set back before BNode is used on the
    // volume's file below.
    setenv("KESSALY_ROOT", elsewhere.root().c_str(), 1);
    ASSERT_NE(storage::AttributeStore::forCurrentThread(), nullptr);
    setenv("KESSALY_ROOT", volume.root().c_str(), 1);
    ASSERT_NE(storage::AttributeStore::forCurrentThread(), nullptr);
    BNode node(file.c_str());
    // The 4 bytes are the three letters and the ending null. The write puts the store to use again
    // while the root folder is watched.
    ASSERT_EQ(node.WriteAttr("Kessaly:status", B_STRING_TYPE, 0, "New", 4), 4);
    // Elsewhere a name like theirs is nothing special.
    const std::string lookalike = ".kessaly-attributes.db-lookalike";
    ASSERT_TRUE(writeFile(folder + "/" + lookalike));
    ASSERT_TRUE(writeFile(volume.path("marker")));
    ASSERT_GE(target.log.waitFor(createdNamed("marker")), 0);
    std::vector<Report> reports = target.log.all();
    // An exact total is the point: the lookalike in the subfolder and the marker in the root, and
    // nothing for the store's own files coming and going.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].name, lookalike);
    EXPECT_EQ(reports[0].directory, static_cast<int64>(folderNode.node));
}

TEST_F(NodeMonitorTest, NodesAreFoundThroughWhatTheKitKnows) {
    // A folder the kit never saw, with a file nobody holds open: found by nothing.
    ASSERT_EQ(mkdir(volume.path("unseen").c_str(), 0755), 0);
    ASSERT_TRUE(writeFile(volume.path("unseen/deep")));
    struct Case {
        const char* what;
        std::string path;
        // Whether the test keeps the file open during the watch_node call, which is then the one
        // way to find it.
        bool hold;
    };
    std::vector<Case> cases = {
        {"folder the kit saw", folder, false},
        {"file in a folder the kit saw", folder + "/x", false},
        {"file in the root folder", volume.path("top"), false},
        {"file held open in a folder the kit never saw", volume.path("unseen/deep"), true},
    };
    ASSERT_TRUE(writeFile(volume.path("top")));
    // Outside the root the kit's folders are known to this process only.
    TemporaryFolder outside;
    std::string seen = outside.path("app_settings");
    ASSERT_TRUE(writeFile(seen));
    // The BEntry is gone by the end of this statement, so what the kit learned from it has to last
    // beyond the object.
    ASSERT_EQ(BEntry(seen.c_str()).InitCheck(), B_OK);
    cases.push_back({"file in a folder outside the root the kit saw", seen, false});
    Target target;
    for (const Case& found : cases) {
        SCOPED_TRACE(found.what);
        struct stat st;
        // Plain stat and not nodeOf(), because nodeOf() uses a BEntry and would make the unseen
        // folder known.
        ASSERT_EQ(stat(found.path.c_str(), &st), 0);
        int fd = found.hold ? open(found.path.c_str(), O_RDONLY | O_CLOEXEC) : -1;
        node_ref node(st.st_dev, st.st_ino);
        EXPECT_EQ(watch_node(&node, B_WATCH_STAT, target.messenger()), B_OK);
        if (fd >= 0)
            close(fd);
    }
    // A neighbour of the file that was just found through its open descriptor. It must stay
    // unfound, so finding a file that way does not make its folder known.
    ASSERT_TRUE(writeFile(volume.path("unseen/other")));
    struct stat st;
    ASSERT_EQ(stat(volume.path("unseen/other").c_str(), &st),
              0); // a BEntry would record the folder
    node_ref hidden(st.st_dev, st.st_ino);
    EXPECT_EQ(watch_node(&hidden, B_WATCH_STAT, target.messenger()), B_ENTRY_NOT_FOUND);
    stop_watching(target.messenger());
}

TEST_F(NodeMonitorTest, WatchNodeRefusesWhatItCannotWatch) {
    Target target;
    node_ref unknown(fileNode.device, static_cast<ino_t>(0x7ffffffffffffLL));
    EXPECT_EQ(watch_node(&unknown, B_WATCH_STAT, target.messenger()), B_ENTRY_NOT_FOUND);
    std::string doomed = folder + "/doomed";
    ASSERT_TRUE(writeFile(doomed));
    // Taken while the file exists, which also makes its folder known to the kit: the lookup then
    // fails because the file is gone and not because the folder is unknown.
    node_ref removed = nodeOf(doomed);
    ASSERT_EQ(unlink(doomed.c_str()), 0);
    EXPECT_EQ(watch_node(&removed, B_WATCH_STAT, target.messenger()), B_ENTRY_NOT_FOUND);

    EXPECT_EQ(watch_node(NULL, B_WATCH_STAT, target.messenger()), B_BAD_VALUE);
    EXPECT_EQ(watch_node(&fileNode, 0x10, target.messenger()), B_BAD_VALUE);
    // A default BMessenger has no target, so there is nobody to send reports to or to stop them
    // for.
    EXPECT_EQ(watch_node(&fileNode, B_WATCH_STAT, BMessenger()), B_BAD_VALUE);
    EXPECT_EQ(stop_watching(BMessenger()), B_BAD_VALUE);
    EXPECT_EQ(stop_watching(NULL, NULL), B_BAD_VALUE);
    // Belongs to no looper and so could never receive a message; that has an error code of its
    // own, apart from the bad values above.
    BHandler loose;
    EXPECT_EQ(watch_node(&fileNode, B_WATCH_STAT, &loose), B_BAD_HANDLER);
}

} // namespace
