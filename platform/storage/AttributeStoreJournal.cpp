// The change journal: a row per node changed in a committed transaction, read by seq, trimmed.
#include <sqlite3.h>
#include <vector>

#include "AttributeStorePrivate.h"

namespace storage {

// Appends a row for a changed or removed node through the writer connection, and lets callers read
// the rows back by seq. Readers page with journalSince, passing the last seq they saw, and use
// journalBounds to learn which range is still held. Each append also advances the count of rows
// since the last trim.
status_t AttributeStore::addJournal(const NodeRecord& record, bool removed) {
    Statement insert(this, writer(), kInsertJournal);
    insert.bind(1, record.key);
    insert.bind(2, deviceKey(record.device));
    insert.bind(3, static_cast<int64>(record.inode));
    insert.bind(4, static_cast<int64>(record.directory));
    insert.bindText(5, record.name);
    insert.bind(6, removed ? 1 : 0);
    insert.bind(7, realTime());
    insert.step();
    journalRowsSinceTrim++;
    return insert.status();
}

void AttributeStore::setJournalLimits(int32 kept, int32 trimInterval) {
    // Both limits are at least 1: setJournalLimits(0, -5) stores 1 and 1.
    journalKept = kept > 0 ? kept : 1;
    journalTrimInterval = trimInterval > 0 ? trimInterval : 1;
}

status_t AttributeStore::journalSince(int64 after, int32 limit,
                                      std::vector<JournalRecord>* records) {
    if (records == NULL || limit < 0)
        return B_BAD_VALUE;
    records->clear();
    Statement query(this, reader(), kJournalSince);
    query.bind(1, after);
    query.bind(2, limit);
    while (query.step() == SQLITE_ROW) {
        JournalRecord record;
        record.seq = query.integer(0);
        record.key = query.integer(1);
        // Going through uint32 drops any sign extension: a column of -1 becomes 4294967295 before
        // the conversion to dev_t.
        record.device = static_cast<dev_t>(static_cast<uint32>(query.integer(2)));
        record.inode = static_cast<ino_t>(query.integer(3));
        record.directory = static_cast<ino_t>(query.integer(4));
        record.name = query.text(5);
        record.removed = query.integer(6) != 0;
        record.time = query.integer(7);
        records->push_back(std::move(record));
    }
    // After a failure, records keeps the rows read so far.
    return query.status();
}

status_t AttributeStore::journalBounds(int64* oldest, int64* newest) {
    if (oldest == NULL || newest == NULL)
        return B_BAD_VALUE;
    // Both from one snapshot, so a commit between the two reads cannot skew them.
    ReadTransaction transaction(this);
    if (transaction.InitCheck() != B_OK)
        return transaction.InitCheck();
    Statement last(this, *snapshot, kJournalNewest);
    *newest = last.step() == SQLITE_ROW ? last.integer(0) : 0;
    // From here on newest is already written, even if the second query fails.
    if (last.status() != B_OK)
        return last.status();
    Statement first(this, *snapshot, kJournalOldest);
    // The result is kept so that a failure is told apart from an empty journal, which may show as
    // no row or as a NULL. Empty gives oldest = newest + 1, so with newest 40 oldest is 41.
    int result = first.step();
    if (first.status() != B_OK)
        return first.status();
    *oldest = result == SQLITE_ROW && !first.isNull(0) ? first.integer(0) : *newest + 1;
    return B_OK;
}

} // namespace storage
