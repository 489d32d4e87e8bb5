// What a durable commit stands on, brought to disk: message files, the entries of their folders
// and the attribute store's log. Syncs that threads ask for at the same moment share one.
//
// Order of a durable store (BAttributeBatch::CommitDurably, CommitInGroup): every file synced
// (content and extended attributes, the node's key among them), then the folders that received
// new entries, then the attribute transaction committed, then the log synced. A sync covers
// what was written before it started, so one log sync makes every commit before it durable, in
// any thread or process.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "SupportDefs.h"

namespace storage {

// The file's content and metadata (its extended attributes included).
status_t syncFile(int fd);
// Makes the entries of the folder durable: one sync of the folder that starts after this call,
// shared with the threads that ask meanwhile. The first time in this process it also makes the
// folder's own entry durable, and those of the folders above it up to "/", since a folder made
// moments ago by anyone is no more durable than its files.
status_t syncFolderEntries(const std::string& folder);
// One sync of the store's log ("<root>/.kessaly-attributes.db-wal") that starts after this
// call, shared likewise; it covers every transaction committed before it.
status_t syncLog(const std::string& root);

// Syncs for the durable commit of one batch: each file in the background, from the moment it
// is added when early, else from wait() on; wait() then syncs the entries of their folders,
// each once, and gives the first failure.
class PendingSyncs {
public:
    explicit PendingSyncs(bool early);
    ~PendingSyncs();
    PendingSyncs(const PendingSyncs&) = delete;
    PendingSyncs& operator=(const PendingSyncs&) = delete;

    // Takes its own copy of the descriptor.
    status_t add(int fd, const std::string& folder);
    status_t wait();
    int32 count() const { return added; }

    struct State;

private:
    void start(int fd);

    std::shared_ptr<State> state;
    bool startEarly;
    std::vector<int> held; // descriptors of files whose sync waits for wait()
    std::set<std::string> folders;
    int32 added = 0;
};

// For tests: what was synced or committed, in order. Each sync is reported when it starts (it
// then covers everything written before) and when it ends; a commit when it has ended (status
// tells whether it failed), with the keys of the nodes whose attributes or entries it changed.
struct SyncEvent {
    enum Kind { File, Folder, Log, Commit };
    Kind kind;
    bool ended;       // false at the start of a sync
    std::string path; // file or folder; the root for Log and Commit
    status_t status;  // of an ended sync or a commit
    std::vector<int64> nodes;
};
typedef void (*SyncObserver)(const SyncEvent& event);
// NULL stops reporting. The observer runs in the thread that syncs; it may sleep.
void setSyncObserver(SyncObserver observer);
bool syncObserved();
void reportSync(const SyncEvent& event);

// For benchmarks: totals since the process started.
struct DurableCommitCounts {
    int64 logSyncs = 0;     // syncs of the log done for durable commits
    int64 transactions = 0; // durable transactions committed
    int64 stores = 0;       // nodes made durable by them (group members, files of batches)
};
DurableCommitCounts durableCommitCounts();
void countDurableCommit(int64 stores);

} // namespace storage
