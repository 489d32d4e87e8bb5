// BAttributeBatch: a scope of the attribute store's batch transaction.
#include "BAttributeBatch.h"

#include "AttributeStore.h"
#include "BNode.h"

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
    return Commit();
}

void BAttributeBatch::Abandon() {
    if (!open)
        return;
    open = false;
    store->abandonBatch();
    status = B_CANCELED;
}
