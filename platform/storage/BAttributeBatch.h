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
#pragma once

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
    // Commit that, for the outermost batch, returns B_OK only once every write of the batch
    // and every message file stored inside it are on disk.
    status_t CommitDurably();
    // Ends the batch and drops every write of the outermost batch it belongs to: nothing of
    // it is stored, and no process ever sees any of it. Files written meanwhile stay as they
    // are (their content is not attributes); the caller removes what it created. Inside an
    // outer batch, the outer one's later writes and its commit fail with B_CANCELED.
    void Abandon();

private:
    storage::AttributeStore* store;
    status_t status;
    bool open;
};
