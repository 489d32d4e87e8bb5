// Groups a node's attribute writes and removals into one transaction: others (in any process)
// see the node's attributes as they were before the batch or after it, never half-way.
//
//     {
//         BAttributeBatch batch(&file);
//         file.WriteAttr(...);
//         file.RemoveAttr(...);
//     } // committed here, or earlier by batch.Commit()
//
// A batch belongs to the thread that made it and must end there. Batches nest: an inner one is
// part of the outer, which commits both. While one is open, every attribute write of the
// thread, to any node, joins its transaction. The store's write lock is taken at the first
// write and held until the commit, so keep batches short: other writers wait meanwhile.
//
// Durable commits (our extension). A plain commit is not synced: a killed process loses
// nothing, a power loss may lose the last commits. CommitDurably() is for a caller that must
// not acknowledge what it stored before it is on disk:
//
//     {
//         BAttributeBatch batch(&anyNode);
//         for (each message) message.StoreMessage();
//         if (batch.CommitDurably() == B_OK) acknowledge every message;
//     }
//
// Each file registered with SyncOnDurableCommit() while the batch is open (StoreMessage
// registers every message file it writes) is synced: its content, its extended attributes (the
// node's key among them) and the entries of its folder (and, the first time in the process, of
// the folders above it). The content's sync starts in the background as the file is
// registered when the thread's last batch ended durably too (a thread that commits durably
// once tends to do so every time), else at CommitDurably(); a plain Commit syncs nothing. The
// outermost CommitDurably() waits for all of them, then commits, then syncs the store's log
// once: that one sync covers every commit before it, this batch's and everyone else's. So the
// attributes are on disk only after the files they describe, and B_OK means everything is. Any
// failure is reported and rolls the whole transaction back: none of the batch's writes is kept,
// none may be acknowledged (files already written stay on disk without attributes, unseen by
// queries).
//
// For threads that each store one node durably at the same moment (a server's sessions),
// CommitInGroup() shares one transaction and one log sync among all of them.
#pragma once

#include <functional>

#include "SupportDefs.h"

class BNode;

namespace storage {
class AttributeStore;
}

class BAttributeBatch {
public:
    explicit BAttributeBatch(BNode* node);
    // Commits unless Commit already did.
    ~BAttributeBatch();
    BAttributeBatch(const BAttributeBatch&) = delete;
    BAttributeBatch& operator=(const BAttributeBatch&) = delete;

    status_t InitCheck() const;
    // Ends the batch. For the outermost batch: B_OK once everything is committed, or the
    // failure that lost the batch's writes (all of them: none are then stored).
    status_t Commit();
    // Ends the batch like Commit. For the outermost batch, B_OK only once every write of the
    // batch and every file registered while it was open (content, new folder entries) is on
    // disk, as described above; for an inner batch it is Commit.
    status_t CommitDurably();
    // Ends the batch and drops every write of the outermost batch it belongs to: nothing of
    // it is stored, and no process ever sees any of it. Files written meanwhile stay as they
    // are (their content is not attributes); the caller removes what it created. Inside an
    // outer batch, the outer one's later writes and its commit fail with B_CANCELED.
    void Abandon();

    // While the thread has a batch open: gives the node its key and registers it for the
    // outermost batch's CommitDurably(), as described above. Without an open batch it only
    // gives the key.
    static status_t SyncOnDurableCommit(BNode* node);
    // The durable store of one node by one of several threads at once: gives the node its key,
    // syncs its content and its folder's entries, then runs writes (attribute writes of nodes
    // the caller holds, nothing else; false for a failure) in the write transaction the
    // process's concurrent callers share, and returns B_OK once that transaction is committed
    // and the log synced. writes may run in another caller's thread (the one that leads the
    // group) while this one waits. A caller whose writes fail is undone alone; when the shared
    // transaction fails for another reason, every caller's writes run again, each in its own
    // thread and transaction: writes must start from the same state every time. Nothing of a
    // failed call is kept. Inside an open batch the node is registered as by
    // SyncOnDurableCommit() and writes join the batch (what they wrote stays in it even when
    // they fail), whose CommitDurably() then gives the promise.
    static status_t CommitInGroup(BNode* node, const std::function<bool()>& writes);

private:
    storage::AttributeStore* store;
    status_t status;
    bool open;
};
