// The attribute store's SQL statements, each named by a constant; every connection prepares one
// on first use and keeps it.
#pragma once

namespace storage {

enum Sql {
    kBeginWrite,
    kBeginRead,
    kPinSnapshot,
    kCommit,
    kRollback,
    kSelectNode,
    kInsertNode,
    kUpdateNode,
    kSelectNodesAtInode,
    kDeleteNode,
    kDeleteAttributesOfNode,
    kSelectAttributePart,
    kSelectAttributeValue,
    kSelectAttributeInfo,
    kUpsertAttribute,
    kDeleteAttribute,
    kNextAttributeName,
    kSelectAttributes,
    kSelectAllNodes,
    kInsertJournal,
    kTrimJournal,
    kJournalSince,
    kJournalOldest,
    kJournalNewest,
    kSelectDirectory,
    kUpsertDirectory,
    kDeleteDirectory,
    kDirectoriesBelow,
    kUpdateDirectoryPath,
    kInsertIndex,
    kDeleteIndex,
    kSelectIndex,
    kIndexSize,
    kIndexNames,
    kReserveKeys,
    kNodeInRange,
    kSavepoint,
    kReleaseSavepoint,
    kRollbackToSavepoint,
    kSqlCount
};

// The text of a statement.
const char* statementText(int sql);

} // namespace storage
