// The attribute store's write transactions: begun with retries, committed or rolled back, held
// open across the writes of a BAttributeBatch, and ended durably.
#include <atomic>
#include <sqlite3.h>

#include "AttributeStorePrivate.h"
#include "CommitSignal.h"
#include "DurableSync.h"

namespace storage {

// Runs writes on the writer connection: openWrite begins a transaction unless one is open, and
// closeWrite commits it at once, or inside a batch leaves it for the end of the outermost one.
// batchDepth counts the nested batches. A database failure is kept in the connection until
// commitWrite or closeWrite acts on it, and batchFailure then refuses the batch's later writes. A
// durable end waits for the registered files, commits, then syncs the log, in that order.
uint64 newTransactionSerial() {
    static std::atomic<uint64> last{0};
    return ++last;
}

status_t AttributeStore::openWrite() {
    // After a failure has rolled the batch back, a new transaction here would store only its later
    // writes, so writes are refused while batchFailure is set.
    if (batchFailure != B_OK)
        return batchFailure;
    Connection& connection = writer();
    if (connection.writeOpen)
        return B_OK;
    // Outside any transaction: a good moment to reserve keys for the nodes this one may make.
    refillKeys(false);
    return beginWrite();
}

status_t AttributeStore::beginWrite() {
    Connection& connection = writer();
    assert(!connection.writeOpen);
    waitForCheckpointRestart();
    status_t status = B_BUSY;
    for (int attempt = 0; attempt < kBeginAttempts; attempt++) {
        Statement begin(this, connection, kBeginWrite);
        int result = begin.step();
        if (result == SQLITE_DONE) {
            connection.writeOpen = true;
            connection.databaseFailure = B_OK;
            connection.keySerial = newTransactionSerial();
            connection.changesAtBegin = sqlite3_total_changes64(connection.database);
            return B_OK;
        }
        status = begin.status();
        if (status != B_BUSY)
            break;
    }
    return status;
}

status_t AttributeStore::commitWrite() {
    Connection& connection = writer();
    assert(connection.writeOpen);
    if (journalRowsSinceTrim >= journalTrimInterval) {
        Statement trim(this, connection, kTrimJournal);
        trim.bind(1, journalKept);
        trim.step();
        journalRowsSinceTrim = 0;
    }
    if (connection.databaseFailure != B_OK) {
        status_t status = connection.databaseFailure;
        rollbackWrite();
        return status;
    }
    status_t status = B_OK;
    {
        Statement commit(this, connection, kCommit);
        commit.step();
        status = commit.status();
    }
    if (syncObserved()) {
        SyncEvent event{SyncEvent::Commit, true, rootFolder, status, {}};
        event.nodes.assign(connection.touched.begin(), connection.touched.end());
        reportSync(event);
    }
    // A COMMIT refused as busy leaves SQLite's transaction open, so it is rolled back before
    // writeOpen may go false.
    if (status != B_OK) {
        rollbackWrite();
        return status;
    }
    connection.writeOpen = false;
    // The counter covers the connection's whole life, so only the difference matters: 120 at the
    // begin and 123 now means three rows changed, while 120 both times announces nothing.
    const bool changed = sqlite3_total_changes64(connection.database) != connection.changesAtBegin;
    connection.touched.clear();
    if (changed)
        announceCommit(rootFolder);
    return B_OK;
}

void AttributeStore::rollbackWrite() {
    Connection& connection = writer();
    assert(connection.writeOpen);
    {
        Statement rollback(this, connection, kRollback);
        rollback.step();
    }
    connection.writeOpen = false;
    connection.databaseFailure = B_OK;
    connection.touched.clear();
    // Folders recorded in the lost transaction must be recorded again.
    forgetCachedDirectories();
}

status_t AttributeStore::recordFailure(int result) {
    if (result == SQLITE_OK)
        return B_OK;
    status_t status = statusFromSqlite(result);
    if (status == B_OK)
        status = B_IO_ERROR;
    Connection& connection = writer();
    // The first failure is kept and later ones do not replace it, so commitWrite returns the error
    // that came first.
    if (connection.writeOpen && connection.databaseFailure == B_OK)
        connection.databaseFailure = status;
    return status;
}

status_t AttributeStore::closeWrite(status_t result) {
    Connection& connection = writer();
    if (batchDepth > 0) {
        if (connection.databaseFailure != B_OK) {
            batchFailure = connection.databaseFailure;
            // A group member's failure undoes only its own writes, when it ends.
            if (!runningMember)
                rollbackWrite();
            return result != B_OK ? result : batchFailure;
        }
        return result;
    }
    // Outside a batch, result does not choose between commit and rollback; databaseFailure does.
    // An error passed in is still returned when the commit succeeds.
    status_t status = commitWrite();
    return result != B_OK ? result : status;
}

void AttributeStore::beginBatch() {
    batchDepth++;
}

status_t AttributeStore::endBatch() {
    assert(batchDepth >= 0);
    if (batchDepth == 0)
        return B_BAD_VALUE;
    // With two batches nested, the inner end takes the depth from 2 to 1 and commits nothing;
    // batchFailure stays set for the outer end to return.
    if (--batchDepth > 0)
        return batchFailure;
    status_t status = batchFailure;
    batchFailure = B_OK;
    // Syncs started for a durable end go on harmlessly; nothing waits for them.
    pending.reset();
    lastBatchDurable = false;
    if (writer().writeOpen) {
        status_t committed = commitWrite();
        if (status == B_OK)
            status = committed;
    }
    return status;
}

void AttributeStore::abandonBatch() {
    if (batchDepth == 0)
        return;
    // A group member's writes are undone when it ends, the group's transaction kept.
    if (writer().writeOpen && !runningMember)
        rollbackWrite();
    // Abandoning an inner batch leaves B_CANCELED, which openWrite returns for the outer batch's
    // later writes and endBatch returns at its end; abandoning the outermost clears it for the
    // next batch.
    batchFailure = --batchDepth > 0 ? B_CANCELED : B_OK;
    if (batchDepth == 0)
        pending.reset();
}

status_t AttributeStore::endBatchDurably(int64 stores) {
    if (batchDepth != 1)
        return endBatch();
    assert(!runningMember);
    batchDepth = 0;
    lastBatchDurable = true;
    status_t status = batchFailure;
    batchFailure = B_OK;
    // The files first: attributes are committed only for files already on disk.
    std::unique_ptr<PendingSyncs> files(pending.release());
    // A negative stores asks for the count of the pending syncs, or 0 when no file was registered.
    if (stores < 0)
        stores = files ? files->count() : 0;
    if (files) {
        status_t synced = files->wait();
        if (status == B_OK)
            status = synced;
    }
    // Without an open transaction there is nothing to commit and no log sync; B_OK then speaks for
    // the files alone.
    if (!writer().writeOpen)
        return status;
    if (status != B_OK) {
        rollbackWrite();
        return status;
    }
    status = commitWrite();
    return status == B_OK ? syncCommitted(stores) : status;
}

status_t AttributeStore::syncCommitted(int64 stores) {
    status_t status = syncLog(rootFolder);
    if (status == B_OK)
        countDurableCommit(stores);
    return status;
}

status_t AttributeStore::syncBeforeCommit(const NodeHandle& node) {
    // Outside a batch there is no durable end that would wait for the sync, so nothing is
    // registered.
    if (batchDepth == 0 || node.pathOnly)
        return B_OK;
    std::string path = pathOfDescriptor(node.fd);
    if (path.empty())
        return B_ENTRY_NOT_FOUND;
    if (!pending)
        pending.reset(new PendingSyncs(lastBatchDurable));
    return pending->add(node.fd, parentOf(path));
}

} // namespace storage
