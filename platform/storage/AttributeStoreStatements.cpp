// The text of every statement beside its name.
#include "AttributeStoreStatements.h"

#include <iterator>

namespace storage {

namespace {

// Holds the store's SQL as one constant array in the order of the Sql constants, so finding a text
// is a plain array read with no search. Each row repeats its constant only so that the compiler
// can check the order; the lookup itself does not read it. To add a statement, put a constant
// before kSqlCount and a row at the same position here; if either is missing or out of place, the
// build stops. Nothing changes at run time, so threads share the array without a lock.
struct StatementText {
    Sql name;
    // The numbers after the question marks are the positions callers bind to: commitWrite binds
    // journalKept to position 1 of kTrimJournal. Renumbering a parameter here needs the same
    // change where it is bound, which the compiler does not check.
    const char* text;
};

// A node's attribute is looked up by "a.name = (?2 || '')", never by a bare "a.name = ?2": SQLite
// weighs a bare parameter against the name of every partial value index ("WHERE name = 'X'") and
// then prepares the statement anew at each bind. The expression keeps the primary key lookup.
constexpr StatementText kStatements[] = {
    {kBeginWrite, "BEGIN IMMEDIATE"},
    {kBeginRead, "BEGIN"},
    {kPinSnapshot, "SELECT count(*) FROM sqlite_master"},
    {kCommit, "COMMIT"},
    {kRollback, "ROLLBACK"},
    {kSelectNode,
     "SELECT device, inode, directory, name, onVolume, created FROM nodes WHERE id = ?1"},
    {kInsertNode, "INSERT INTO nodes(id, device, inode, directory, name, onVolume, created)"
                  " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)"},
    {kUpdateNode,
     "UPDATE nodes SET device = ?2, inode = ?3, directory = ?4, name = ?5, onVolume = ?6"
     " WHERE id = ?1"},
    {kSelectNodesAtInode, "SELECT id, directory, name, onVolume, created FROM nodes"
                          " WHERE device = ?1 AND inode = ?2 AND id <> ?3"},
    {kDeleteNode, "DELETE FROM nodes WHERE id = ?1"},
    {kDeleteAttributesOfNode, "DELETE FROM attributes WHERE node = ?1"},
    {kSelectAttributePart,
     "SELECT substr(a.value, ?3, ?4) FROM attributes a JOIN nodes n ON n.id = a.node"
     " WHERE a.node = ?1 AND a.name = (?2 || '') AND n.device = ?5 AND n.inode = ?6"},
    {kSelectAttributeValue, "SELECT value FROM attributes WHERE node = ?1 AND name = (?2 || '')"},
    {kSelectAttributeInfo,
     "SELECT a.type, a.size FROM attributes a JOIN nodes n ON n.id = a.node"
     " WHERE a.node = ?1 AND a.name = (?2 || '') AND n.device = ?3 AND n.inode = ?4"},
    {kUpsertAttribute,
     "INSERT INTO attributes(node, name, type, size, comparable, value)"
     " VALUES(?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(node, name) DO UPDATE SET"
     " type = excluded.type, size = excluded.size, comparable = excluded.comparable,"
     " value = excluded.value"},
    {kDeleteAttribute, "DELETE FROM attributes WHERE node = ?1 AND name = (?2 || '')"},
    {kNextAttributeName, "SELECT a.name FROM attributes a JOIN nodes n ON n.id = a.node"
                         " WHERE a.node = ?1 AND a.name > ?2 AND n.device = ?3 AND n.inode = ?4"
                         " ORDER BY a.name LIMIT 1"},
    {kSelectAttributes, "SELECT name, type, value FROM attributes WHERE node = ?1 ORDER BY name"},
    {kSelectAllNodes, "SELECT n.id, n.device, n.inode, n.directory, n.name, n.onVolume, n.created,"
                      " a.name, a.type, a.value FROM nodes n JOIN attributes a ON a.node = n.id"
                      " WHERE n.onVolume = 1 ORDER BY n.id, a.name"},
    {kInsertJournal, "INSERT INTO journal(node, device, inode, directory, name, removed, time)"
                     " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)"},
    {kTrimJournal, "DELETE FROM journal WHERE seq <= (SELECT max(seq) FROM journal) - ?1"},
    {kJournalSince, "SELECT seq, node, device, inode, directory, name, removed, time FROM journal"
                    " WHERE seq > ?1 ORDER BY seq LIMIT ?2"},
    {kJournalOldest, "SELECT min(seq) FROM journal"},
    {kJournalNewest, "SELECT seq FROM sqlite_sequence WHERE name = 'journal'"},
    {kSelectDirectory, "SELECT path FROM directories WHERE device = ?1 AND inode = ?2"},
    {kUpsertDirectory,
     "INSERT OR REPLACE INTO directories(device, inode, path) VALUES(?1, ?2, ?3)"},
    {kDeleteDirectory, "DELETE FROM directories WHERE device = ?1 AND inode = ?2"},
    {kDirectoriesBelow,
     "SELECT inode, path FROM directories WHERE device = ?1 AND path >= ?2 AND path < ?3"},
    {kUpdateDirectoryPath, "UPDATE directories SET path = ?3 WHERE device = ?1 AND inode = ?2"},
    {kInsertIndex, "INSERT INTO indices(name, type, flags, created) VALUES(?1, ?2, ?3, ?4)"
                   " ON CONFLICT(name) DO NOTHING"},
    {kDeleteIndex, "DELETE FROM indices WHERE name = ?1"},
    {kSelectIndex, "SELECT type, created FROM indices WHERE name = ?1"},
    {kIndexSize, "SELECT coalesce(sum(size), 0) FROM attributes WHERE name = ?1"},
    {kIndexNames, "SELECT name FROM indices ORDER BY name"},
    {kReserveKeys, "UPDATE volume SET value = value + ?1 WHERE name = 'nextKey'"
                   " RETURNING value - ?1"},
    {kNodeInRange, "SELECT 1 FROM nodes WHERE id >= ?1 AND id < ?2 LIMIT 1"},
    {kSavepoint, "SAVEPOINT member"},
    {kReleaseSavepoint, "RELEASE member"},
    {kRollbackToSavepoint, "ROLLBACK TO member"},
};

// Every statement sits at the position of its name, so a lookup is an index.
constexpr bool eachStatementAtItsName() {
    // The array takes its size from its rows, so one forgotten row shows up here as 38 against a
    // kSqlCount of 39. Testing this first also keeps the loop below from reading past the last
    // row.
    if (std::size(kStatements) != kSqlCount)
        return false;
    for (int sql = 0; sql < kSqlCount; sql++) {
        // Constants count up from 0 without gaps. If the rows of kCommit (3) and kRollback (4)
        // were swapped, the pass with sql 3 would find name 4 and fail.
        if (kStatements[sql].name != sql)
            return false;
    }
    return true;
}
// Checked while compiling, because a misplaced row would otherwise run a different statement under
// a valid name, with no error at the lookup.
static_assert(eachStatementAtItsName(), "kStatements must list every statement in Sql order");

} // namespace

// The caller must pass a constant from kBeginWrite to kRollbackToSavepoint: the index is used as
// it comes, and kSqlCount is already one past the end. The text is a string literal that lives as
// long as the program, so callers need neither copy nor free it.
const char* statementText(int sql) {
    return kStatements[sql].text;
}

} // namespace storage
