// The attribute store's write transactions: begun with retries, committed or rolled back, and
// held open across the writes of a BAttributeBatch.
#include <sqlite3.h>

#include "AttributeStorePrivate.h"
#include "CommitSignal.h"

namespace storage {

status_t AttributeStore::openWrite() {
    if (batchFailure != B_OK)
        return batchFailure;
    if (writeOpen)
        return B_OK;
    status_t status = B_BUSY;
    for (int attempt = 0; attempt < kBeginAttempts; attempt++) {
        Statement begin(this, writer(), kBeginWrite);
        int result = begin.step();
        if (result == SQLITE_DONE) {
            writeOpen = true;
            databaseFailure = B_OK;
            return B_OK;
        }
        status = begin.status();
        if (status != B_BUSY)
            break;
    }
    return status;
}

status_t AttributeStore::commitWrite() {
    if (journalRowsSinceTrim >= journalTrimInterval) {
        Statement trim(this, writer(), kTrimJournal);
        trim.bind(1, journalKept);
        trim.step();
        journalRowsSinceTrim = 0;
    }
    if (databaseFailure != B_OK) {
        status_t status = databaseFailure;
        rollbackWrite();
        return status;
    }
    Statement commit(this, writer(), kCommit);
    commit.step();
    status_t status = commit.status();
    if (status != B_OK) {
        rollbackWrite();
        return status;
    }
    writeOpen = false;
    touched.clear();
    announceCommit(rootFolder);
    return B_OK;
}

void AttributeStore::rollbackWrite() {
    {
        Statement rollback(this, writer(), kRollback);
        rollback.step();
    }
    writeOpen = false;
    databaseFailure = B_OK;
    touched.clear();
    // Folders recorded in the lost transaction must be recorded again.
    forgetCachedDirectories();
}

status_t AttributeStore::closeWrite(status_t result) {
    if (batchDepth > 0) {
        if (databaseFailure != B_OK) {
            batchFailure = databaseFailure;
            rollbackWrite();
            return result != B_OK ? result : batchFailure;
        }
        return result;
    }
    status_t status = commitWrite();
    return result != B_OK ? result : status;
}

void AttributeStore::beginBatch() {
    batchDepth++;
}

status_t AttributeStore::endBatch() {
    if (batchDepth == 0)
        return B_BAD_VALUE;
    if (--batchDepth > 0)
        return batchFailure;
    status_t status = batchFailure;
    batchFailure = B_OK;
    if (writeOpen) {
        status_t committed = commitWrite();
        if (status == B_OK)
            status = committed;
    }
    return status;
}

void AttributeStore::abandonBatch() {
    if (batchDepth == 0)
        return;
    if (writeOpen)
        rollbackWrite();
    batchFailure = --batchDepth > 0 ? B_CANCELED : B_OK;
}

} // namespace storage
