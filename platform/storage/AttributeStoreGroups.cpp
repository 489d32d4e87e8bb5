// Group commit: the durable stores that a process's threads ask for at the same moment share
// one write transaction. A caller queues its writes; the first caller that finds nobody leading
// becomes the leader: it takes every queued caller's writes, syncs the folders they added files
// to (once each), runs each caller's writes in a savepoint of its own in one transaction on its
// own connection, commits, hands the lead to a waiting caller, then syncs the log once for the
// whole group and wakes its members. A member whose writes fail is
// undone alone; when the transaction is lost or its commit fails, every member stores again
// alone, in its own thread. Writers in other processes meet this one at SQLite's lock.
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <sqlite3.h>
#include <string>
#include <vector>

#include "AttributeStorePrivate.h"
#include "DurableSync.h"
#include "PerProcess.h"

namespace storage {

namespace {

// A larger group would keep its first members waiting for longer than its sync saves them.
constexpr size_t kGroupLimit = 64;

} // namespace

struct AttributeStore::Member {
    Member(const std::function<bool()>& memberWrites, const std::string& memberFolder)
        : writes(memberWrites), folder(memberFolder) {}

    const std::function<bool()>& writes;
    const std::string& folder;
    bool done = false;      // guarded by GroupQueue::mutex
    bool alone = false;     // guarded by GroupQueue::mutex: must store again alone
    status_t result = B_OK; // guarded by GroupQueue::mutex
};

struct AttributeStore::GroupQueue {
    std::mutex mutex;
    std::condition_variable changed; // a member is done, or the lead is free
    std::deque<Member*> waiting;     // guarded by mutex: writes nobody has taken yet
    bool leading = false;            // guarded by mutex
};

status_t AttributeStore::commitInGroup(const std::function<bool()>& writes,
                                       const std::string& folder) {
    if (batchDepth > 0) {
        // Part of the open batch, whose durable end makes it durable.
        beginBatch();
        const bool stored = writes();
        status_t status = endBatch();
        return stored ? status : (status != B_OK ? status : B_ERROR);
    }
    assert(!writer().writeOpen && !runningMember);
    GroupQueue& queue = perProcess<GroupQueue>();
    Member me(writes, folder);
    std::unique_lock<std::mutex> lock(queue.mutex);
    queue.waiting.push_back(&me);
    while (!me.done) {
        if (!queue.leading && !queue.waiting.empty()) {
            queue.leading = true;
            lead(queue, lock);
            continue;
        }
        queue.changed.wait(lock);
    }
    const bool alone = me.alone;
    const status_t result = me.result;
    lock.unlock();
    return alone ? commitAlone(writes, folder) : result;
}

void AttributeStore::lead(GroupQueue& queue, std::unique_lock<std::mutex>& lock) {
    // 1. Every waiting member's writes, in one transaction.
    std::vector<Member*> group;
    while (!queue.waiting.empty() && group.size() < kGroupLimit) {
        group.push_back(queue.waiting.front());
        queue.waiting.pop_front();
    }
    lock.unlock();
    std::vector<bool> stored(group.size(), false);
    int64 members = 0;
    // The folders' entries before the transaction: no lock is held while the disk works.
    std::set<std::string> folders;
    for (Member* member : group) {
        if (!member->folder.empty())
            folders.insert(member->folder);
    }
    status_t status = B_OK;
    for (const std::string& folder : folders) {
        if (status == B_OK)
            status = syncFolderEntries(folder);
    }
    if (status == B_OK)
        status = openWrite();
    for (size_t i = 0; status == B_OK && i < group.size(); i++) {
        const Membership membership = runAsMember(group[i]->writes);
        stored[i] = membership == Membership::Stored;
        if (stored[i])
            members++;
        if (membership == Membership::Lost) {
            // The writes before went with the transaction.
            std::fill(stored.begin(), stored.begin() + static_cast<long>(i), false);
            members = 0;
            status = B_ERROR;
        }
    }
    // 2. Its commit; then the lead passes on, and the next group forms while the log syncs.
    if (writer().writeOpen) {
        if (members == 0)
            rollbackWrite();
        else if (commitWrite() != B_OK)
            members = 0;
    }
    if (members == 0)
        std::fill(stored.begin(), stored.end(), false);
    lock.lock();
    queue.leading = false;
    queue.changed.notify_all();
    lock.unlock();
    const status_t synced = members > 0 ? syncCommitted(members) : B_OK;
    // 3. Every member learns its outcome: stored and synced, or to store alone.
    lock.lock();
    for (size_t i = 0; i < group.size(); i++) {
        group[i]->alone = !stored[i];
        group[i]->result = synced;
        group[i]->done = true;
    }
    queue.changed.notify_all();
}

AttributeStore::Membership AttributeStore::runAsMember(const std::function<bool()>& writes) {
    Connection& connection = writer();
    assert(connection.writeOpen && batchDepth == 0);
    const std::unordered_set<NodeKey> touchedBefore = connection.touched;
    {
        Statement savepoint(this, connection, kSavepoint);
        savepoint.step();
        if (savepoint.status() != B_OK) {
            rollbackWrite();
            return Membership::Lost;
        }
    }
    // The writes, and any batch they open, stay in the group's transaction.
    runningMember = true;
    beginBatch();
    bool stored = writes();
    assert(batchDepth == 1);
    batchDepth = 0;
    runningMember = false;
    if (pending) {
        stored = pending->wait() == B_OK && stored;
        pending.reset();
    }
    stored = stored && batchFailure == B_OK && connection.databaseFailure == B_OK;
    batchFailure = B_OK;
    if (stored) {
        Statement release(this, connection, kReleaseSavepoint);
        release.step();
        if (release.status() == B_OK)
            return Membership::Stored;
    }
    // Undo this member's writes alone while the transaction still stands.
    if (sqlite3_get_autocommit(connection.database) == 0) {
        connection.databaseFailure = B_OK;
        Statement undo(this, connection, kRollbackToSavepoint);
        undo.step();
        Statement release(this, connection, kReleaseSavepoint);
        if (undo.status() == B_OK && release.step() == SQLITE_DONE) {
            connection.touched = touchedBefore;
            renewKeys();
            forgetCachedDirectories();
            return Membership::Failed;
        }
    }
    rollbackWrite();
    return Membership::Lost;
}

status_t AttributeStore::commitAlone(const std::function<bool()>& writes,
                                     const std::string& folder) {
    if (!folder.empty()) {
        status_t status = syncFolderEntries(folder);
        if (status != B_OK)
            return status;
    }
    beginBatch();
    if (!writes()) {
        // Nothing of a failed store is kept.
        batchDepth = 0;
        batchFailure = B_OK;
        pending.reset();
        if (writer().writeOpen)
            rollbackWrite();
        return B_ERROR;
    }
    return endBatchDurably(1);
}

} // namespace storage
