// BAttributeBatch: a scope of the attribute store's batch transaction, and its durable ends.
#include "BAttributeBatch.h"

#include "AttributeStore.h"
#include "BNode.h"
#include "StorageSupport.h"

// Ties the thread's attribute store to a C++ scope: the constructor opens a batch, and Commit,
// CommitDurably, Abandon or the destructor ends it, whichever comes first. The open flag makes the
// later ones return without touching the store. The node given is only checked, not kept, since
// the batch belongs to the thread's store. The two static methods need no batch object and look
// the store up themselves.
BAttributeBatch::BAttributeBatch(BNode* node) : store(NULL), status(B_NO_INIT), open(false) {
    if (node == NULL) {
        status = B_BAD_VALUE;
        return;
    }
    if (node->InitCheck() != B_OK) {
        status = node->InitCheck();
        return;
    }
    store = storage::AttributeStore::forCurrentThread(&status);
    // open stays false, so the ends of this batch return without using the NULL store.
    if (store == NULL)
        return;
    store->beginBatch();
    open = true;
}

BAttributeBatch::~BAttributeBatch() {
    Commit();
}

status_t BAttributeBatch::InitCheck() const {
    return status;
}

status_t BAttributeBatch::Commit() {
    if (!open)
        return status;
    open = false;
    status = store->endBatch();
    return status;
}

status_t BAttributeBatch::CommitDurably() {
    if (!open)
        return status;
    open = false;
    status = store->endBatchDurably();
    return status;
}

status_t BAttributeBatch::SyncOnDurableCommit(BNode* node) {
    if (node == NULL)
        return B_BAD_VALUE;
    if (node->InitCheck() != B_OK)
        return node->InitCheck();
    status_t result = node->AssignKey();
    if (result != B_OK)
        return result;
    storage::AttributeStore* owner = storage::AttributeStore::forCurrentThread(&result);
    return owner != NULL ? owner->syncBeforeCommit(node->handle) : result;
}

status_t BAttributeBatch::CommitInGroup(BNode* node, const std::function<bool()>& writes) {
    if (node == NULL || !writes)
        return B_BAD_VALUE;
    status_t result = B_OK;
    storage::AttributeStore* owner = storage::AttributeStore::forCurrentThread(&result);
    if (owner == NULL)
        return result;
    if (owner->batchOpen()) {
        result = SyncOnDurableCommit(node);
        // The empty path names no folder to sync: SyncOnDurableCommit has registered the file with
        // the open batch, whose durable end sees to it.
        return result == B_OK ? owner->commitInGroup(writes, std::string()) : result;
    }
    // The file first, by this thread: the others sync theirs meanwhile; its folder is synced
    // once for the group.
    result = node->AssignKey();
    // The key goes on before the sync, so that the same sync carries it to disk.
    if (result == B_OK)
        result = node->Sync();
    std::string path = storage::pathOfDescriptor(node->handle.fd);
    if (result == B_OK && path.empty())
        result = B_ENTRY_NOT_FOUND;
    return result == B_OK ? owner->commitInGroup(writes, storage::parentOf(path)) : result;
}

void BAttributeBatch::Abandon() {
    if (!open)
        return;
    open = false;
    store->abandonBatch();
    status = B_CANCELED;
}
