// The attribute store of the boot volume: one SQLite database in the root folder that keeps
// every node's attributes, the volume's folders, its declared indices and a change journal.
// The implementation is split by subject into AttributeStore<Subject>.cpp; the statements sit
// in one table in AttributeStoreStatements.cpp.
//
// Connections. Each thread has its own store object and database connection
// (forCurrentThread()), opened on first use in "<root>/.kessaly-attributes.db", WAL mode, with
// a busy time-out and retries, so writers in several threads and processes wait for each other
// instead of failing. When KESSALY_ROOT names another root the thread's connection is closed and
// one to the new root opened, but only between transactions: a process works on one root at a
// time. A child made by fork() never uses its parent's connection; it opens its own. A store
// object belongs to its thread: never hand it to another.
//
// Node identity. A node is known by a NodeKey: a positive 63-bit number kept in the node's
// extended attribute "user.kessaly.id" (8 bytes, little-endian), given on the first attribute
// write or before it by assignKey(). Keys are handed out in rising order from blocks of
// kKeyBlock that each process reserves from the volume's counter (table volume) in a synced
// commit of its own, so no key is ever given twice on a volume, not even after a crash, and
// rows of new nodes go to the end of their tables. A block is reserved only outside a write
// transaction; a node keyed inside one when the block is used up gets a random key, as every
// node did before. Where the host cannot keep a key (symbolic links, file systems without user
// attributes) the key is negative, made from device, inode and birth time. Rows are never found
// by inode number alone, so a file that reuses a freed inode inherits nothing, and when the
// kit gives a key to a node it deletes the rows of any other key recorded for that inode (the
// old node is certainly gone). A copy that carried the extended attribute along is told from a
// moved node by checking the recorded entry: while the original still sits there, the copy gets
// a key of its own (and no attributes). The kit follows the moves it makes (BEntry::Rename); a
// node renamed or moved behind its back no longer sits at its recorded entry, looks removed to
// resolveNode() and loses its rows there, unless the kit writes to it before that. Within one
// write transaction a node's key is resolved once: the BNode that holds the descriptor keeps it
// (KeyMemo), as a descriptor never changes its node.
//
// Schema, version 2 (PRAGMA user_version; stable: query code may read these tables directly, but
// writes only through this class so the journal stays complete):
//
//   nodes(id INTEGER PRIMARY KEY,        -- NodeKey
//         device INTEGER, inode INTEGER, -- the node (device as deviceKey())
//         directory INTEGER, name TEXT,  -- its entry when the kit last wrote to it
//         onVolume INTEGER,              -- 1 when that entry lay inside the root folder
//         created INTEGER)               -- seconds since 1970 when the kit first stored it
//     index nodesByInode(device, inode)
//   attributes(node INTEGER, name TEXT, type INTEGER, size INTEGER, comparable, value BLOB,
//              PRIMARY KEY(node, name)) WITHOUT ROWID
//     value holds the exact bytes written (a string with its NUL). comparable has no declared
//     type and holds a value SQL can compare: TEXT for B_STRING_TYPE and B_MIME_STRING_TYPE
//     (the bytes before the first NUL), INTEGER for the integer, bool, char, time, off_t,
//     size_t and ssize_t types stored in 1, 2, 4 or 8 bytes (little-endian, signed types
//     sign-extended), REAL for float and double and for uint64 values above INT64_MAX, NULL
//     otherwise. SQLite orders NULL < numbers < TEXT < BLOB, so a numeric test such as
//     "comparable < 5" also needs typeof(comparable) IN ('integer', 'real').
//     A node's attributes sit together in the primary key's order. Values are indexed only for
//     names declared as indices (fs_create_index): one partial index per name, "value:<name>"
//     ON attributes(comparable) WHERE name = '<name>', made and dropped with the declaration,
//     so SQLite fills and keeps it (in the index's name each ASCII capital of the attribute's
//     gets a "^" before it and "^" is doubled, as SQLite tells index names apart ignoring case). A
//     query uses it when its SQL tests a.name = '<name>' (a literal, or a parameter bound before
//     the first step: SQLite then prepares the statement again with the value) beside the test of
//     a.comparable; a test of an undeclared name finds its rows through the primary key or a scan,
//     with the same results. A per-node test (a.node = n.id AND a.name = ...) should keep the
//     primary key: without ANALYZE, SQLite may prefer the partial index on comparable.
//   directories(device INTEGER, inode INTEGER, path TEXT, PRIMARY KEY(device, inode))
//     folders inside the root the kit has seen; a path is trusted only after stat() confirms
//     the inode, so a replaced or renamed folder stops resolving.
//   indices(name TEXT PRIMARY KEY, type INTEGER, flags INTEGER, created INTEGER)
//   volume(name TEXT PRIMARY KEY, value) WITHOUT ROWID
//     "nextKey": the first node key no process has reserved yet.
//   journal(seq INTEGER PRIMARY KEY AUTOINCREMENT, node INTEGER, device INTEGER,
//           inode INTEGER, directory INTEGER, name TEXT, removed INTEGER, time INTEGER)
//     One row per node and committed write transaction that changed the node's attributes or
//     entry (removed 0, the entry after the change), and one per node removed through the kit
//     or found stale (removed 1; its rows are gone). Written in the same transaction as the
//     change, so seq order is commit order and "what changed since seq N" costs nothing per
//     unchanged file. time is the real time in microseconds. A row's entry is the node's entry
//     at its first change in that transaction; for a row with removed 0, read the node's
//     current record and attributes (getNode(), getAttributes()).
//     Trimming: each connection, every kJournalTrimInterval rows it adds, deletes all but the
//     newest kJournalKept rows (setJournalLimits() changes both for this thread's store). seq
//     values are never reused and have no gaps between the oldest and newest row present, so a
//     reader that has seen everything up to N is complete iff N >= oldest - 1 (journalBounds());
//     otherwise it fell behind and must rescan everything.
//
// Converting: a database of version 1 (random keys, one general index attributesByValue(name,
// comparable), attributes with a rowid) is converted when first opened, in one transaction:
// the rows are copied unchanged into the new attributes table, the general index goes, the
// declared names get their indices and the key counter starts. A version newer than 2 is
// refused (B_BAD_DATA, with a line on standard error), never read.
//
// Durability. Commits are not synced (synchronous = NORMAL): a killed process loses nothing,
// a power loss may lose the last commits, never consistency. A durable commit syncs the log
// after it (DurableSync.h), which makes it and every commit before it durable; the files it
// stands on are synced before it. Threads that commit durably at the same moment share one
// transaction and one log sync (commitInGroup(), AttributeStoreGroups.cpp). A file whose
// content was synced but whose attributes were never committed (a crash between the two) has
// no rows: queries do not see it, and it was never reported stored. It is left alone. The log
// is checkpointed by a thread of its own, not by the committing writer, and stays bounded
// (AttributeStoreCheckpoint.cpp).
//
// Waking up: after every commit that changed anything the store calls announceCommit()
// (CommitSignal.h), which wakes the live-query watchers of every process once the commit is
// visible; journalBounds() tells what they have not seen yet.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <unordered_set>
#include <vector>

#include "StorageDefs.h"
#include "SupportDefs.h"
#include "entry_ref.h"
#include "fs_index.h"
#include "node_ref.h"

struct sqlite3;
struct sqlite3_stmt;

namespace storage {

class PendingSyncs;
typedef int64 NodeKey;

// A node the kit holds open. fd is an ordinary descriptor, or one opened with O_PATH
// (pathOnly) for symbolic links and nodes the process may not read.
struct NodeHandle {
    NodeHandle() = default;
    // The handle of a descriptor; st is its fstat, or the lstat of the entry it was opened on.
    NodeHandle(int descriptor, bool onlyPath, const struct stat& st)
        : fd(descriptor), pathOnly(onlyPath), symlink(S_ISLNK(st.st_mode)), device(st.st_dev),
          inode(st.st_ino) {}

    int fd = -1;
    bool pathOnly = false;
    bool symlink = false;
    dev_t device = 0;
    ino_t inode = 0;
};

struct NodeRecord {
    NodeKey key = 0;
    dev_t device = 0; // the low 32 bits of st_dev, see deviceKey()
    ino_t inode = 0;
    ino_t directory = 0; // entry at the last write by the kit
    std::string name;
    bool onVolume = false;
    time_t created = 0;
};

struct AttributeRecord {
    std::string name;
    type_code type = 0;
    std::string value; // raw bytes
};

struct JournalRecord {
    int64 seq = 0;
    NodeKey key = 0;
    dev_t device = 0;
    ino_t inode = 0;
    ino_t directory = 0;
    std::string name;
    bool removed = false;
    bigtime_t time = 0;
};

// A node's key as resolved in one write transaction (see Node identity above).
struct KeyMemo {
    uint64 transaction = 0;
    NodeKey key = 0;
};

class AttributeStore {
public:
    static constexpr int32 kJournalKept = 50000;
    static constexpr NodeKey kKeyBlock = 4096;
    static constexpr int32 kJournalTrimInterval = 1000;

    // The calling thread's store, connected to the current root's database; NULL (and *error
    // set) when the database cannot be opened. Call it for each operation rather than keeping
    // the pointer across a change of root.
    static AttributeStore* forCurrentThread(status_t* error = NULL);

    ~AttributeStore();
    AttributeStore(const AttributeStore&) = delete;
    AttributeStore& operator=(const AttributeStore&) = delete;

    const std::string& root() const { return rootFolder; }
    dev_t device() const { return volumeDevice; }
    // The connection reads should use: the snapshot of the innermost ReadTransaction when one
    // is open, otherwise the connection that writes. For SELECT statements only; finalize them
    // before the store may reopen (on a root change).
    sqlite3* readConnection();

    // A consistent snapshot for the reads of this store while it lives (nestable, this thread
    // only). It runs on a second connection, so the thread may still write meanwhile; those
    // writes are not seen through the snapshot.
    class ReadTransaction {
    public:
        explicit ReadTransaction(AttributeStore* store);
        ~ReadTransaction();
        ReadTransaction(const ReadTransaction&) = delete;
        ReadTransaction& operator=(const ReadTransaction&) = delete;
        status_t InitCheck() const { return status; }

    private:
        AttributeStore* store;
        status_t status;
    };

    // How many journal rows survive a trim, and how many rows this store adds between trims.
    void setJournalLimits(int32 kept, int32 trimInterval);
    // Whether the snapshots of this thread's ReadTransactions read the database through a
    // memory map of its file (the default: scans of a large volume then cost no call to the
    // host per page). SQLite drops the map whenever another connection has committed, so a
    // thread that reads little after every commit (the live-query watcher) does better without.
    void setSnapshotMapping(bool mapped);

    // ---- For query code. Each reads through readConnection(). ----

    // B_ENTRY_NOT_FOUND when the store has no such node.
    status_t getNode(NodeKey key, NodeRecord* record);
    // The node's attributes sorted by name (empty when none).
    status_t getAttributes(NodeKey key, std::vector<AttributeRecord>* attributes);
    // Every node on the volume that has attributes, in key order, with its attributes sorted by
    // name; visit returns false to stop. Stale nodes are included: resolveNode() tells them.
    status_t forEachNode(
        const std::function<bool(const NodeRecord&, const std::vector<AttributeRecord>&)>& visit);
    // Checks that the node still sits at its recorded entry and gives its host path, entry_ref
    // and node_ref (any may be NULL). B_ENTRY_NOT_FOUND when it does not: the node was removed
    // or moved behind the kit's back; its rows are then deleted (with a journal row) in a
    // transaction of their own, so they are never reported again. A file at the entry that
    // carries the node's key is the node (a copy that replaced it there with the key, too, as
    // the kit's reads take it); the node_ref is the recorded one, which the kit's next write to
    // the node brings up to date. That check is one system call besides the folder's.
    status_t resolveNode(const NodeRecord& record, std::string* path, entry_ref* ref,
                         node_ref* node);
    // resolveNode() for the candidates of a whole-volume query, taken from next until it gives
    // false and kept in *records in that order: each folder is checked once, each node with
    // one system call, and those calls run on helper threads while next still reads, so a
    // statement's rows are checked as they come; (*resolved)[i] tells whether (*records)[i]
    // resolves. next runs on the calling thread only.
    status_t resolveNodes(const std::function<bool(NodeRecord*)>& next,
                          std::vector<NodeRecord>* records, std::vector<bool>* resolved);
    // The verified host path of a folder (dev, inode), or B_ENTRY_NOT_FOUND.
    status_t directoryPath(dev_t device, ino_t directory, std::string* path);
    // Journal rows with seq > after, oldest first, at most limit of them.
    status_t journalSince(int64 after, int32 limit, std::vector<JournalRecord>* records);
    // oldest: first seq present (newest + 1 when the journal is empty); newest: the last seq
    // ever given (0 before the first).
    status_t journalBounds(int64* oldest, int64* newest);

    // ---- For the storage classes. ----

    // The key the node carries (B_ENTRY_NOT_FOUND when it has none, so it certainly has no
    // attributes). Needs no store: callers ask before opening one.
    static status_t nodeKey(const NodeHandle& node, NodeKey* key);

    // Reads take the key nodeKey() gave.
    status_t readAttribute(const NodeHandle& node, NodeKey key, const char* name, off_t offset,
                           void* buffer, size_t length, ssize_t* bytesRead);
    status_t attributeInfo(const NodeHandle& node, NodeKey key, const char* name, attr_info* info);
    // The first attribute name sorted after the given one ("" for the first of all), or
    // B_ENTRY_NOT_FOUND at the end.
    status_t nextAttributeName(const NodeHandle& node, NodeKey key, const std::string& after,
                               std::string* name);
    // Offset 0 replaces the whole value; a larger offset patches the value in place, keeping
    // the bytes before and after the written range and filling a gap with zero bytes.
    // memo, when given, is the caller's KeyMemo for this node.
    status_t writeAttribute(const NodeHandle& node, const char* name, type_code type, off_t offset,
                            const void* buffer, size_t length, KeyMemo* memo = NULL);
    status_t removeAttribute(const NodeHandle& node, const char* name, KeyMemo* memo = NULL);
    // Gives a node that carries no key one now, without writing a row, so that syncing the node
    // makes its key durable before its attributes are committed. A node that carries a key
    // keeps it (the rules above apply at its first write).
    status_t assignKey(const NodeHandle& node);
    // When the kit first stored the node, or 0 when it never did.
    time_t recordedCreationTime(const NodeHandle& node);
    // The host's birth time, else recordedCreationTime() (opening a store only for a node that
    // carries a key), else the earlier of modification and status change time. st is the
    // node's stat.
    static time_t creationTime(const NodeHandle& node, const struct stat& st);
    // Unlinks the entry (or removes the empty folder) and drops the node's rows, unless other
    // hard links keep the node alive. Opens the store only when it records something there.
    static status_t removeEntry(const std::string& path);
    // Renames the entry and moves its recorded entry (and, for a folder, every recorded path
    // below it) along; a node that clobber replaces loses its rows. Both paths canonical.
    static status_t renameEntry(const std::string& from, const std::string& to, bool clobber);
    // Records a folder inside the root, so refs into it resolve in every process.
    void noteDirectory(const std::string& path, dev_t device, ino_t inode);

    status_t createIndex(const char* name, uint32 type, uint32 flags);
    status_t removeIndex(const char* name);
    status_t statIndex(const char* name, index_info* info);
    status_t indexNames(std::vector<std::string>* names);

    // BAttributeBatch: between begin and the matching end, this thread's writes form one
    // transaction, opened at the first write. The outermost end commits it (or rolls it back
    // after a database failure, which it then reports).
    void beginBatch();
    status_t endBatch();
    // Ends a batch and rolls back the whole transaction of the outermost one; while an outer
    // batch stays open, its writes and its end then fail with B_CANCELED. In a group member's
    // writes only that member's are dropped.
    void abandonBatch();
    // The outermost end, durably: waits for the syncs registered with syncBeforeCommit (a
    // failure rolls the transaction back), commits, then syncs the log. An inner end is endBatch.
    // stores counts what it makes durable (default: the nodes registered).
    status_t endBatchDurably(int64 stores = -1);
    bool batchOpen() const { return batchDepth > 0; }
    // Inside a batch: the node's content and its folder's entries are synced before the outermost
    // endBatchDurably commits; the content's sync starts at once, in the background, when this
    // thread's last outermost batch ended durably (a thread tends to end its batches alike), so
    // that plain batches cost the disk nothing. Outside a batch: nothing.
    status_t syncBeforeCommit(const NodeHandle& node);
    // Runs writes (attribute writes, nothing else) in the write transaction the process's
    // concurrent callers share, maybe in another caller's thread, then returns once that
    // transaction is committed and its log synced. Before the commit the entries of folder (a
    // folder the caller added a file to, or "") are synced, once for the whole group. writes
    // returns false for a failure of its own. When the shared transaction fails (another
    // caller's writes lost it, or its commit failed) or writes failed in it, writes runs once
    // more in this thread alone, in a transaction of its own, so it must start from the same
    // state every time. Inside a batch, writes just joins the batch.
    status_t commitInGroup(const std::function<bool()>& writes, const std::string& folder);

    // True for the store's own files ("<root>/.kessaly-attributes.db" and its companions),
    // which folder listings leave out.
    static bool isStoreFile(const std::string& folder, const char* name);

    // Refuses NULL, empty and too long (> 255 bytes) attribute and index names.
    static status_t checkName(const char* name);

private:
    struct Connection;
    class Statement;

    AttributeStore();
    status_t refresh();
    status_t open();
    void close();
    status_t openConnection(Connection* connection, bool createSchema);

    status_t openWrite();
    // BEGIN IMMEDIATE on writer(), tried kBeginAttempts times.
    status_t beginWrite();
    status_t closeWrite(status_t result);
    status_t commitWrite();
    void rollbackWrite();
    template <typename Work> status_t inWriteTransaction(Work&& work);
    // A failed SQLite call outside a Statement, recorded like a statement's failure; B_OK for
    // SQLITE_OK.
    status_t recordFailure(int result);

    // An entry's node as found before changing the entry.
    struct EntryNode {
        struct stat st;
        bool hasKey = false;
        NodeKey key = 0;
    };
    static bool inspectEntry(const std::string& path, EntryNode* entry);
    // The key the node at path (lstat'ed as st) carries; false when it carries none.
    static bool keyOfEntry(const std::string& path, const struct stat& st, NodeKey* key);
    status_t removeInspected(const std::string& path, const EntryNode& entry);
    status_t renameInspected(const std::string& from, const std::string& to, bool clobber,
                             const EntryNode& source, const EntryNode* target);

    static status_t readNodeKey(const NodeHandle& node, NodeKey* key, bool* absent);
    status_t keyForRead(const NodeHandle& node, NodeKey* key);
    // Runs run(device, inode) for the rows of the node's key, which name the node's device and
    // inode, or another inode's when the node moved; run gives B_ENTRY_NOT_FOUND for no row.
    template <typename Run> status_t withNodeRows(const NodeHandle& node, NodeKey key, Run&& run);
    status_t keyForWrite(const NodeHandle& node, NodeKey* key, KeyMemo* memo);
    // A key for a node that has none: the next of this process's block, else a random one.
    NodeKey freshKey();
    // Gives the node a fresh key (replacing whatever it carried when replace is set).
    status_t writeKey(const NodeHandle& node, NodeKey* key, bool replace);
    // Reserves a new block of keys when this process has used keys before and has few left;
    // only outside a write transaction.
    status_t refillKeys(bool force);
    // A new transaction serial for the open write transaction: the keys resolved so far may
    // no longer hold (a node forgotten, an entry moved, a savepoint undone).
    void renewKeys();
    status_t selectNode(Connection& connection, NodeKey key, NodeRecord* record, bool* found);
    bool originalIsAlive(const NodeRecord& record);
    status_t forgetNode(const NodeRecord& record);
    status_t forgetDeadNodesAt(const NodeHandle& node, NodeKey keep);
    status_t touchNode(const NodeHandle& node, NodeKey key, const NodeRecord* known);
    // Points the record at the entry path and records the entry's folder: in the database when
    // it lies inside the root (unless trustCache and the process's cache has it there already),
    // else in the cache. B_ENTRY_NOT_FOUND, with the record unchanged, when the folder cannot be
    // found.
    status_t placeRecord(NodeRecord* record, const std::string& path, bool trustCache);
    // Writes the record's row: a new one (with its creation time) or the entry of a known one.
    status_t saveNode(const NodeRecord& record, bool fresh);
    status_t addJournal(const NodeRecord& record, bool removed);
    status_t recordDirectory(const std::string& path, dev_t device, ino_t inode);
    status_t forgetDirectory(dev_t device, ino_t inode);
    status_t moveDirectoryPaths(dev_t device, const std::string& from, const std::string& to);
    status_t entryState(const NodeRecord& record, std::string* path);

    // The group commit (AttributeStoreGroups.cpp): the queue of the process's callers, the
    // leader's work, one member's writes, and storing alone when the group could not.
    struct Member;
    struct GroupQueue;
    enum class Membership { Stored, Failed, Lost };
    // Runs the writes of the queued members as a group and tells each its outcome; called and
    // left with the queue's lock held, which it gives up meanwhile.
    void lead(GroupQueue& queue, std::unique_lock<std::mutex>& lock);
    // Runs one member's writes in a savepoint of the open transaction: kept, undone alone, or
    // lost with the whole transaction (which is then rolled back).
    Membership runAsMember(const std::function<bool()>& writes);
    status_t commitAlone(const std::function<bool()>& writes, const std::string& folder);
    // After a durable commit: the log synced, and the stores it made durable counted.
    status_t syncCommitted(int64 stores);
    static void closeConnection(Connection* connection);

    // The connection writes go to.
    Connection& writer() { return *main; }
    // Where the query code's reads go (see readConnection()).
    Connection& reader() { return readDepth > 0 && snapshot ? *snapshot : *main; }

    std::string rootFolder;
    dev_t volumeDevice = 0;
    dev_t databaseDevice = 0; // the database file the connections opened
    ino_t databaseInode = 0;
    pid_t owner = 0;                       // process that opened the connections
    std::unique_ptr<Connection> main;      // writes and the kit's reads
    std::unique_ptr<Connection> snapshot;  // ReadTransaction's reads, opened on demand
    int32 readDepth = 0;                   // open ReadTransactions
    bool mapSnapshots = true;              // see setSnapshotMapping()
    bool runningMember = false;            // a group member's writes run: its failure is its own
    int32 batchDepth = 0;                  // open BAttributeBatches
    status_t batchFailure = B_OK;          // a failure that ended the batch's transaction early
    std::unique_ptr<PendingSyncs> pending; // what the outermost batch's durable end waits for
    bool lastBatchDurable = false;         // the last outermost batch ended durably
    int32 journalRowsSinceTrim = 0;
    int32 journalKept = kJournalKept;
    int32 journalTrimInterval = kJournalTrimInterval;
};

// The SQLite result code as a status code (B_OK for SQLITE_OK, SQLITE_ROW and SQLITE_DONE).
status_t statusFromSqlite(int result);

// Records a folder the kit came across, so entry_refs into it resolve here and, for folders
// inside the root, in every process. Cheap when the folder is known already.
void noteFolder(const std::string& folder, dev_t device, ino_t inode);
void noteFolder(const std::string& folder);
// The host path an entry_ref names: its folder must be known and still in place (the leaf need
// not exist). B_ENTRY_NOT_FOUND when the folder cannot be found, B_BAD_VALUE for a bad ref.
status_t pathOfRef(const entry_ref* ref, std::string* path);
// The folders on the device this process came across, as last seen (they may have moved since):
// where node monitoring looks for a file by its inode number.
std::vector<std::string> foldersSeen(dev_t device);

} // namespace storage
