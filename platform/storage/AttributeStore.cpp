// The boot volume's SQLite attribute store: schema, per-thread connections, write transactions
// with retries, node identity, the folder table, indices and the change journal.
#include "AttributeStore.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sqlite3.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>

#include "CommitSignal.h"
#include "StorageSupport.h"
#include "TypeConstants.h"

namespace storage {

namespace {

// One wait of SQLite's busy handler; a transaction that cannot begin is tried again, so a
// writer gives up only after kBeginAttempts such waits.
constexpr int kBusyTimeoutMilliseconds = 5000;
// One attempt is one Statement::step() of BEGIN IMMEDIATE, which tries a busy statement up to six
// times itself. With 5 seconds for each busy wait, an attempt can take about 30 seconds and the
// eight together about 240.
constexpr int kBeginAttempts = 8;
// Compared with the user_version stored in the file, which is 0 in a new database. It has to agree
// with the number set at the end of kSchema: if it were raised alone, the file would stay at the
// lower number and the schema would run again at each opening.
constexpr int kSchemaVersion = 1;
// SQLite puts its side files next to this one and builds their names by adding a suffix.
// isStoreFile() relies on that and compares only this prefix.
const char kDatabaseName[] = ".kessaly-attributes.db";
// Holds the node's key as eight bytes, lowest first. The attribute belongs to the inode, so it
// survives a rename, and copying tools that keep extended attributes carry it to the copy; the key
// functions below tell these two cases apart.
const char kKeyAttribute[] = "user.kessaly.id";

// Every CREATE has IF NOT EXISTS, so a second process that also saw the old version can run the
// whole text again without effect. The comparable column has no declared type and therefore keeps
// integers, reals and text as they are bound. AUTOINCREMENT keeps journal numbers from being used
// again after trimming, which readers that remember a position depend on. The version is set last,
// in the same transaction as the tables.
const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS nodes(id INTEGER PRIMARY KEY, device INTEGER NOT NULL,"
    " inode INTEGER NOT NULL, directory INTEGER NOT NULL, name TEXT NOT NULL,"
    " onVolume INTEGER NOT NULL, created INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS nodesByInode ON nodes(device, inode);"
    // value last: reading the columns before it never walks a large value's overflow pages.
    "CREATE TABLE IF NOT EXISTS attributes(node INTEGER NOT NULL, name TEXT NOT NULL,"
    " type INTEGER NOT NULL, size INTEGER NOT NULL, comparable, value BLOB NOT NULL,"
    " PRIMARY KEY(node, name));"
    "CREATE INDEX IF NOT EXISTS attributesByValue ON attributes(name, comparable);"
    "CREATE TABLE IF NOT EXISTS directories(device INTEGER NOT NULL, inode INTEGER NOT NULL,"
    " path TEXT NOT NULL, PRIMARY KEY(device, inode)) WITHOUT ROWID;"
    "CREATE INDEX IF NOT EXISTS directoriesByPath ON directories(path);"
    "CREATE TABLE IF NOT EXISTS indices(name TEXT PRIMARY KEY, type INTEGER NOT NULL,"
    " flags INTEGER NOT NULL, created INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS journal(seq INTEGER PRIMARY KEY AUTOINCREMENT,"
    " node INTEGER NOT NULL, device INTEGER NOT NULL, inode INTEGER NOT NULL,"
    " directory INTEGER NOT NULL, name TEXT NOT NULL, removed INTEGER NOT NULL,"
    " time INTEGER NOT NULL);"
    "PRAGMA user_version = 1;";

// Positions in kStatements and in the statement cache of a connection. A new entry must be put at
// the same place in both lists, before kSqlCount, or other names would run the wrong SQL.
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
    kSqlCount
};

// Neighbouring string literals are joined, so a forgotten comma merges two statements, shifts the
// later ones and leaves the last entry null, without a compile error. The reads of attribute
// parts, infos and names join the nodes table on device and inode: one query then fetches the row
// and checks that it belongs to this very inode.
const char* const kStatements[kSqlCount] = {
    "BEGIN IMMEDIATE",
    "BEGIN",
    "SELECT count(*) FROM sqlite_master",
    "COMMIT",
    "ROLLBACK",
    "SELECT device, inode, directory, name, onVolume, created FROM nodes WHERE id = ?1",
    "INSERT INTO nodes(id, device, inode, directory, name, onVolume, created)"
    " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)",
    "UPDATE nodes SET device = ?2, inode = ?3, directory = ?4, name = ?5, onVolume = ?6"
    " WHERE id = ?1",
    "SELECT id, directory, name, onVolume, created FROM nodes"
    " WHERE device = ?1 AND inode = ?2 AND id <> ?3",
    "DELETE FROM nodes WHERE id = ?1",
    "DELETE FROM attributes WHERE node = ?1",
    "SELECT substr(a.value, ?3, ?4) FROM attributes a JOIN nodes n ON n.id = a.node"
    " WHERE a.node = ?1 AND a.name = ?2 AND n.device = ?5 AND n.inode = ?6",
    "SELECT value FROM attributes WHERE node = ?1 AND name = ?2",
    "SELECT a.type, a.size FROM attributes a JOIN nodes n ON n.id = a.node"
    " WHERE a.node = ?1 AND a.name = ?2 AND n.device = ?3 AND n.inode = ?4",
    "INSERT INTO attributes(node, name, type, size, comparable, value)"
    " VALUES(?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(node, name) DO UPDATE SET"
    " type = excluded.type, size = excluded.size, comparable = excluded.comparable,"
    " value = excluded.value",
    "DELETE FROM attributes WHERE node = ?1 AND name = ?2",
    "SELECT a.name FROM attributes a JOIN nodes n ON n.id = a.node"
    " WHERE a.node = ?1 AND a.name > ?2 AND n.device = ?3 AND n.inode = ?4"
    " ORDER BY a.name LIMIT 1",
    "SELECT name, type, value FROM attributes WHERE node = ?1 ORDER BY name",
    "SELECT n.id, n.device, n.inode, n.directory, n.name, n.onVolume, n.created,"
    " a.name, a.type, a.value FROM nodes n JOIN attributes a ON a.node = n.id"
    " WHERE n.onVolume = 1 ORDER BY n.id, a.name",
    "INSERT INTO journal(node, device, inode, directory, name, removed, time)"
    " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)",
    "DELETE FROM journal WHERE seq <= (SELECT max(seq) FROM journal) - ?1",
    "SELECT seq, node, device, inode, directory, name, removed, time FROM journal"
    " WHERE seq > ?1 ORDER BY seq LIMIT ?2",
    "SELECT min(seq) FROM journal",
    "SELECT seq FROM sqlite_sequence WHERE name = 'journal'",
    "SELECT path FROM directories WHERE device = ?1 AND inode = ?2",
    "INSERT OR REPLACE INTO directories(device, inode, path) VALUES(?1, ?2, ?3)",
    "DELETE FROM directories WHERE device = ?1 AND inode = ?2",
    "SELECT inode, path FROM directories WHERE device = ?1 AND path >= ?2 AND path < ?3",
    "UPDATE directories SET path = ?3 WHERE device = ?1 AND inode = ?2",
    "INSERT INTO indices(name, type, flags, created) VALUES(?1, ?2, ?3, ?4)"
    " ON CONFLICT(name) DO NOTHING",
    "DELETE FROM indices WHERE name = ?1",
    "SELECT type, created FROM indices WHERE name = ?1",
    "SELECT coalesce(sum(size), 0) FROM attributes WHERE name = ?1",
    "SELECT name FROM indices ORDER BY name",
};

} // namespace

status_t statusFromSqlite(int result) {
    // The low byte is the primary code, so extended codes are treated like their family: 517, a
    // busy snapshot, becomes 517 & 0xff = 5, which is SQLITE_BUSY. SQLITE_ROW and SQLITE_DONE are
    // results of a working step and count as success.
    switch (result & 0xff) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
        return B_OK;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return B_BUSY;
    case SQLITE_NOMEM:
        return B_NO_MEMORY;
    case SQLITE_FULL:
        return B_DEVICE_FULL;
    case SQLITE_READONLY:
        return B_READ_ONLY_DEVICE;
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return B_PERMISSION_DENIED;
    // writeAttribute() uses this same mapping for values it refuses itself, so a caller sees one
    // status whether SQLite or the early check said no.
    case SQLITE_TOOBIG:
        return B_NO_MEMORY;
    case SQLITE_INTERRUPT:
        return B_INTERRUPTED;
    default:
        return B_IO_ERROR;
    }
}

namespace {

bool isBusy(int result) {
    return (result & 0xff) == SQLITE_BUSY || (result & 0xff) == SQLITE_LOCKED;
}

// Gives microseconds since 1970: 2 seconds and 500,000 nanoseconds become 2,000,500. The journal
// stores these times, and the retry loops use them for their deadlines.
bigtime_t realTime() {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<bigtime_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// Runs SQL without results, waiting out other connections for up to half a minute (opening
// and creating the schema happen outside any transaction that could be retried instead).
int execute(sqlite3* database, const char* sql) {
    const bigtime_t deadline = realTime() + 30000000;
    int result = sqlite3_exec(database, sql, NULL, NULL, NULL);
    // Only a busy database is tried again; another error would most likely come back the same, so
    // it is returned at once.
    while (isBusy(result) && realTime() < deadline) {
        usleep(10000);
        result = sqlite3_exec(database, sql, NULL, NULL, NULL);
    }
    return result;
}

// The folders the kit has seen, shared by the threads of the process: for folders inside the
// root, those already recorded in the database with that path; for others, the only record.
struct DirectoryCache {
    std::mutex mutex;
    std::string root;                                     // guarded by mutex
    std::map<std::pair<int64, int64>, std::string> paths; // guarded by mutex
};

DirectoryCache& directoryCache() {
    // The cache is allocated once and not deleted, so threads that still run while the process
    // exits do not meet a destroyed mutex or map. C++ makes the first call initialise it only
    // once, even with several threads.
    static DirectoryCache* cache = new DirectoryCache;
    return *cache;
}

// Gives a copy made under the lock. The answer is a remembered path, not a proof: the folder may
// have been moved by another program since, so callers that need the real place check it with
// folderIsAt(). A cache filled for another root counts as empty.
bool cachedDirectory(const std::string& root, dev_t device, ino_t inode, std::string* path) {
    DirectoryCache& cache = directoryCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    if (cache.root != root)
        return false;
    auto found = cache.paths.find({deviceKey(device), static_cast<int64>(inode)});
    if (found == cache.paths.end())
        return false;
    *path = found->second;
    return true;
}

void cacheDirectory(const std::string& root, dev_t device, ino_t inode, const std::string& path) {
    DirectoryCache& cache = directoryCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    // A path inside the root counts as already recorded in that root's database. After a change of
    // root the old entries would make placeRecord() skip rows that the new database does not have,
    // so they are all dropped.
    if (cache.root != root) {
        cache.paths.clear();
        cache.root = root;
    }
    cache.paths[{deviceKey(device), static_cast<int64>(inode)}] = path;
}

// Dropping too much is harmless for folders inside the root, as they are read or recorded again.
// Folders outside have no other record and stay unknown until they are noted once more.
void forgetCachedDirectories() {
    DirectoryCache& cache = directoryCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    cache.paths.clear();
}

// True when the record names this node's device and inode.
bool recordedAt(const NodeRecord& record, dev_t device, ino_t inode) {
    return sameDevice(record.device, device) && record.inode == inode;
}

// Asks the host whether the path still leads to this very folder. A remembered path can be stale,
// or a new folder may have taken its name; comparing device and inode catches both.
bool folderIsAt(const std::string& path, dev_t device, ino_t inode) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_ino == inode && sameDevice(st.st_dev, device);
}

// An O_PATH descriptor cannot be used with fgetxattr() or fsetxattr(). The path under
// /proc/self/fd reaches the same inode, even if the entry was renamed in the meantime.
std::string descriptorLink(int fd) {
    char link[64];
    snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
    return link;
}

// Reads the lowest byte first whatever the processor's byte order, so the volume can be moved
// between machines. The bytes 01 02 followed by six zeros give 0x0201, or 513.
NodeKey decodeKey(const uint8* bytes) {
    uint64 value = 0;
    for (int i = 7; i >= 0; i--)
        value = (value << 8) | bytes[i];
    return static_cast<NodeKey>(value);
}

// The exact inverse of decodeKey(). The two must change together, as the stored keys of existing
// nodes are read back with them.
void encodeKey(NodeKey key, uint8* bytes) {
    uint64 value = static_cast<uint64>(key);
    for (int i = 0; i < 8; i++, value >>= 8)
        bytes[i] = static_cast<uint8>(value);
}

NodeKey randomKey() {
    uint64 value = 0;
    // Repeats until one of the low 63 bits is set, and the return clears the top bit, so a key is
    // positive. Zero and negative values in the attribute count as no key, and negative keys
    // belong to fallbackKey().
    while ((value & 0x7fffffffffffffffULL) == 0) {
        // If the kernel gives too few random bytes, clock and process id are mixed into a
        // substitute so that the loop still ends.
        if (getrandom(&value, sizeof(value), 0) != static_cast<ssize_t>(sizeof(value)))
            value = static_cast<uint64>(realTime()) * 0x9e3779b97f4a7c15ULL ^
                    static_cast<uint64>(getpid());
    }
    return static_cast<NodeKey>(value & 0x7fffffffffffffffULL);
}

// For nodes that cannot carry the key attribute: negative, from device, inode and birth time.
NodeKey fallbackKey(const NodeHandle& node) {
    struct statx details;
    // Both stay 0 when the host cannot tell the birth time. Where it can, the time tells apart two
    // nodes that used the same inode number one after the other.
    uint64 seconds = 0, nanoseconds = 0;
    if (statx(node.fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_BTIME, &details) == 0 &&
        (details.stx_mask & STATX_BTIME) != 0) {
        seconds = static_cast<uint64>(details.stx_btime.tv_sec);
        nanoseconds = details.stx_btime.tv_nsec;
    }
    const uint64 parts[] = {static_cast<uint64>(deviceKey(node.device)),
                            static_cast<uint64>(node.inode), seconds, nanoseconds};
    uint64 hash = 0xcbf29ce484222325ULL;
    // Feeds the four parts in byte by byte, 32 rounds in all. The result has to be the same at
    // each call, as it is computed anew instead of being stored with the node; another order or
    // constant would separate such nodes from their rows.
    for (uint64 part : parts) {
        for (int i = 0; i < 8; i++, part >>= 8) {
            hash ^= part & 0xff;
            hash *= 0x100000001b3ULL;
        }
    }
    // The top bit makes the key negative, so it cannot meet a random key, which is positive.
    return static_cast<NodeKey>(hash | 0x8000000000000000ULL);
}

bool isStringType(type_code type) {
    return type == B_STRING_TYPE || type == B_MIME_STRING_TYPE || type == B_MIME_TYPE;
}

// The types here have their top bit extended by bindComparable(), those in isUnsignedType() do
// not. A type in neither list, nor a string or real type, is stored without a comparable value.
bool isSignedType(type_code type) {
    switch (type) {
    case B_INT8_TYPE:
    case B_INT16_TYPE:
    case B_INT32_TYPE:
    case B_INT64_TYPE:
    case B_CHAR_TYPE:
    case B_TIME_TYPE:
    case B_OFF_T_TYPE:
    case B_SSIZE_T_TYPE:
        return true;
    default:
        return false;
    }
}

bool isUnsignedType(type_code type) {
    switch (type) {
    case B_UINT8_TYPE:
    case B_UINT16_TYPE:
    case B_UINT32_TYPE:
    case B_UINT64_TYPE:
    case B_BOOL_TYPE:
    case B_SIZE_T_TYPE:
        return true;
    default:
        return false;
    }
}

} // namespace

// ---- Connections and statements ----

struct AttributeStore::Connection {
    // The statement slots start out null and are filled when a Statement first needs them; close()
    // finalizes them before it closes the database.
    sqlite3* database = NULL;
    sqlite3_stmt* statements[kSqlCount] = {};
};

// A cached statement, reset when the object goes; failures of a write transaction's
// statements are remembered so the transaction is rolled back.
class AttributeStore::Statement {
public:
    // The object borrows the connection's one prepared statement for this SQL. Two living objects
    // for the same SQL on one connection would share it and disturb each other's bindings and
    // rows, which is why many uses sit in a block of their own.
    Statement(AttributeStore* owner, Connection& connection, int sql)
        : store(owner), database(connection.database), statement(NULL), failure(B_OK),
          recordsFailure(&connection == owner->main.get()) {
        sqlite3_stmt*& cached = connection.statements[sql];
        // Preparing happens at the first use of each SQL and the result stays in the slot. The
        // persistent flag tells SQLite that the statement will be kept for long.
        if (cached == NULL && database != NULL) {
            int result = sqlite3_prepare_v3(database, kStatements[sql], -1,
                                            SQLITE_PREPARE_PERSISTENT, &cached, NULL);
            if (result != SQLITE_OK) {
                cached = NULL;
                fail(result);
            }
        }
        statement = cached;
        if (statement == NULL && failure == B_OK)
            failure = B_NO_INIT;
    }

    ~Statement() {
        // A SELECT left at a row would keep its read transaction open, so the reset matters even
        // when the caller stopped early. Clearing the bindings also drops the uncopied pointers
        // that bindBlob() passed.
        if (statement != NULL) {
            sqlite3_reset(statement);
            sqlite3_clear_bindings(statement);
        }
    }

    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // A failed binding is remembered and makes step() refuse to run. Callers can therefore bind
    // everything first and look at status() once.
    void bind(int index, int64 value) {
        if (statement != NULL)
            check(sqlite3_bind_int64(statement, index, value));
    }
    void bindReal(int index, double value) {
        if (statement != NULL)
            check(sqlite3_bind_double(statement, index, value));
    }
    void bindNull(int index) {
        if (statement != NULL)
            check(sqlite3_bind_null(statement, index));
    }
    // SQLITE_TRANSIENT makes SQLite copy the text, so a temporary such as from + "/" may be
    // passed.
    void bindText(int index, const char* text, size_t length) {
        if (statement != NULL)
            check(
                sqlite3_bind_text64(statement, index, text, length, SQLITE_TRANSIENT, SQLITE_UTF8));
    }
    void bindText(int index, const std::string& text) { bindText(index, text.data(), text.size()); }
    // Bound without copying: the bytes must outlive the step.
    void bindBlob(int index, const void* data, size_t length) {
        if (statement == NULL)
            return;
        // An empty value may come with a null pointer, which SQLite would bind as NULL, and the
        // value column does not allow that. The zeroblob gives a real value of zero bytes.
        if (length == 0)
            check(sqlite3_bind_zeroblob(statement, index, 0));
        else
            check(sqlite3_bind_blob64(statement, index, data, length, SQLITE_STATIC));
    }

    // SQLITE_ROW, SQLITE_DONE, or a failure (then status() tells it).
    int step() {
        if (statement == NULL || failure != B_OK)
            return SQLITE_ERROR;
        int result = sqlite3_step(statement);
        // Outside a transaction a read may still meet a recovering writer after the busy
        // handler gave up; try it a few more times.
        for (int attempt = 0; isBusy(result) && attempt < 5 && sqlite3_get_autocommit(database);
             attempt++) {
            // The busy statement is reset before the next try. Inside a transaction nothing is
            // repeated here, because the autocommit test in the loop fails.
            sqlite3_reset(statement);
            usleep(10000);
            result = sqlite3_step(statement);
        }
        if (result != SQLITE_ROW && result != SQLITE_DONE)
            fail(result);
        return result;
    }

    status_t status() const { return failure; }
    // The count belongs to the connection's latest INSERT, UPDATE or DELETE, so it must be read
    // before another such statement runs there.
    int changes() const { return sqlite3_changes(database); }

    int64 integer(int column) { return sqlite3_column_int64(statement, column); }
    bool isNull(int column) { return sqlite3_column_type(statement, column) == SQLITE_NULL; }
    // The length is asked for after the text, so it counts the bytes of the UTF-8 form just
    // produced. The copy stays valid after the next step; NULL becomes an empty string.
    std::string text(int column) {
        const unsigned char* text = sqlite3_column_text(statement, column);
        return text == NULL
                   ? std::string()
                   : std::string(reinterpret_cast<const char*>(text),
                                 static_cast<size_t>(sqlite3_column_bytes(statement, column)));
    }
    std::string blob(int column) {
        const void* data = sqlite3_column_blob(statement, column);
        size_t length = static_cast<size_t>(sqlite3_column_bytes(statement, column));
        return data == NULL ? std::string() : std::string(static_cast<const char*>(data), length);
    }
    // The pointer leads into SQLite's own memory and ends with the next step or reset, at the
    // latest when this object goes.
    const void* blobData(int column, size_t* length) {
        const void* data = sqlite3_column_blob(statement, column);
        *length = static_cast<size_t>(sqlite3_column_bytes(statement, column));
        return data;
    }

private:
    void check(int result) {
        if (result != SQLITE_OK)
            fail(result);
    }
    void fail(int result) {
        // The first failure is kept, as later ones tend to be its consequences.
        if (failure == B_OK)
            failure = statusFromSqlite(result);
        // A result that maps to B_OK but was not expected here must still count as a failure, or
        // the caller would take it for success.
        if (failure == B_OK)
            failure = B_IO_ERROR;
        // Remembered only for the main connection inside an open write transaction. This makes
        // commitWrite() roll back even if the code that ran the statement ignored its status; a
        // failed BEGIN or a failed read of the snapshot does not count.
        if (recordsFailure && store->writeOpen && store->databaseFailure == B_OK)
            store->databaseFailure = failure;
    }

    AttributeStore* store;
    sqlite3* database;
    sqlite3_stmt* statement;
    status_t failure;
    bool recordsFailure;
};

AttributeStore::AttributeStore() {}

AttributeStore::~AttributeStore() {
    // In a forked child these connections belong to the parent and are left alone.
    if (owner == getpid())
        close();
}

AttributeStore* AttributeStore::forCurrentThread(status_t* error) {
    // The connections are opened without SQLite's own mutexes, so each thread gets its own store.
    // Callers should ask again for each operation instead of keeping the pointer: refresh() then
    // notices a fork, another root folder or a replaced database file.
    thread_local std::unique_ptr<AttributeStore> store;
    if (!store)
        store.reset(new AttributeStore);
    status_t status = store->refresh();
    if (error != NULL)
        *error = status;
    return status == B_OK ? store.get() : NULL;
}

status_t AttributeStore::refresh() {
    if (main && owner != getpid()) {
        // A forked child must not touch its parent's connections, not even to close them.
        main.release();
        snapshot.release();
        // The parent's open transactions and batches do not exist for the child, so their counts
        // start again before the child opens its own connections.
        readDepth = batchDepth = 0;
        writeOpen = false;
        databaseFailure = batchFailure = B_OK;
        touched.clear();
    }
    // In the middle of a transaction or batch the connection has to stay, whatever happened to the
    // root folder. Closing it would lose the changes made so far.
    if (main && (readDepth > 0 || batchDepth > 0 || writeOpen))
        return B_OK;
    if (main && rootPath() == rootFolder) {
        // A root folder removed and made anew leaves this connection on the old, unlinked
        // file, which no other process would see.
        struct stat st;
        std::string path = joinPath(rootFolder, kDatabaseName);
        if (stat(path.c_str(), &st) == 0 && st.st_ino == databaseInode &&
            st.st_dev == databaseDevice)
            return B_OK;
    }
    close();
    return open();
}

status_t AttributeStore::open() {
    Volume volume;
    status_t status = currentVolume(&volume);
    if (status != B_OK)
        return status;
    // Root, device and owner are set before the connection is opened, because openConnection()
    // builds the database path from rootFolder and later calls compare the owner with their
    // process id.
    rootFolder = volume.root;
    volumeDevice = volume.device;
    owner = getpid();
    main.reset(new Connection);
    status = openConnection(main.get(), true);
    if (status != B_OK) {
        close();
        return status;
    }
    struct stat st;
    // Remembers which file was opened, not just its path, so that refresh() can tell when another
    // file has taken the same name.
    if (stat(joinPath(rootFolder, kDatabaseName).c_str(), &st) == 0) {
        databaseDevice = st.st_dev;
        databaseInode = st.st_ino;
    }
    return B_OK;
}

void AttributeStore::close() {
    for (std::unique_ptr<Connection>* connection : {&main, &snapshot}) {
        if (!*connection)
            continue;
        // Unused slots are null, and finalizing null does nothing. The statements go before their
        // database, and a write transaction that is still open is rolled back by closing the
        // connection.
        for (sqlite3_stmt*& statement : (*connection)->statements) {
            sqlite3_finalize(statement);
            statement = NULL;
        }
        sqlite3_close_v2((*connection)->database);
        connection->reset();
    }
    readDepth = batchDepth = 0;
    writeOpen = false;
    databaseFailure = batchFailure = B_OK;
    touched.clear();
    rootFolder.clear();
}

// Used for both connections of a store. Only the main one is asked to create the schema; the
// snapshot connection is opened later, when the tables exist.
status_t AttributeStore::openConnection(Connection* connection, bool createSchema) {
    std::string path = joinPath(rootFolder, kDatabaseName);
    int result =
        sqlite3_open_v2(path.c_str(), &connection->database,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, NULL);
    if (result != SQLITE_OK) {
        // SQLite usually gives a handle even when opening fails. It carries the error code and has
        // to be closed; no handle at all means that there was no memory for it.
        status_t status = connection->database != NULL
                              ? statusFromSqlite(sqlite3_errcode(connection->database))
                              : B_NO_MEMORY;
        sqlite3_close_v2(connection->database);
        connection->database = NULL;
        return status == B_OK ? B_IO_ERROR : status;
    }
    sqlite3* database = connection->database;
    sqlite3_busy_timeout(database, kBusyTimeoutMilliseconds);
    // WAL lets readers go on while one writer commits; NORMAL syncing keeps the file
    // consistent when a process is killed (a power loss may lose the last commits only).
    result = execute(database, "PRAGMA journal_mode = WAL");
    if (result == SQLITE_OK)
        result = execute(database, "PRAGMA synchronous = NORMAL");
    if (result == SQLITE_OK && createSchema) {
        // The version is read without a write lock, so opening a finished database does not have
        // to wait for a writer. A step that gives no row turns into an error instead of passing
        // for version 0.
        int version = 0;
        sqlite3_stmt* query = NULL;
        result = sqlite3_prepare_v2(database, "PRAGMA user_version", -1, &query, NULL);
        if (result == SQLITE_OK) {
            const bigtime_t deadline = realTime() + 30000000;
            int step = sqlite3_step(query);
            while (isBusy(step) && realTime() < deadline) {
                sqlite3_reset(query);
                usleep(10000);
                step = sqlite3_step(query);
            }
            if (step == SQLITE_ROW)
                version = sqlite3_column_int(query, 0);
            else
                result = step;
            sqlite3_finalize(query);
        }
        // Two processes can both read version 0 here. BEGIN IMMEDIATE lets one of them in; the
        // other waits and then runs the same schema without effect.
        if (result == SQLITE_OK && version < kSchemaVersion) {
            result = execute(database, "BEGIN IMMEDIATE");
            if (result == SQLITE_OK) {
                result = sqlite3_exec(database, kSchema, NULL, NULL, NULL);
                if (result == SQLITE_OK)
                    result = sqlite3_exec(database, "COMMIT", NULL, NULL, NULL);
                // A failure anywhere in the schema undoes all of it, the version number included,
                // so the next opening starts from the beginning.
                if (result != SQLITE_OK)
                    sqlite3_exec(database, "ROLLBACK", NULL, NULL, NULL);
            }
        }
    }
    if (result != SQLITE_OK) {
        status_t status = statusFromSqlite(result);
        sqlite3_close_v2(database);
        connection->database = NULL;
        return status == B_OK ? B_IO_ERROR : status;
    }
    return B_OK;
}

// Inside a ReadTransaction this is the frozen snapshot, outside it the main connection, which also
// sees this thread's uncommitted changes. It is NULL when no connection is open.
sqlite3* AttributeStore::readConnection() {
    if (readDepth > 0 && snapshot)
        return snapshot->database;
    return main ? main->database : NULL;
}

AttributeStore::ReadTransaction::ReadTransaction(AttributeStore* owner)
    : store(owner), status(B_OK) {
    if (store == NULL) {
        status = B_BAD_VALUE;
        return;
    }
    // A nested transaction joins the outer one and sees the same snapshot; only the count tells
    // when the last of them ends.
    if (store->readDepth > 0) {
        store->readDepth++;
        return;
    }
    // The second connection is opened at the first need and then kept. Having its own connection
    // lets the snapshot stay unchanged while the same thread writes through the main one.
    if (!store->snapshot) {
        store->snapshot.reset(new Connection);
        status = store->openConnection(store->snapshot.get(), false);
        if (status != B_OK) {
            store->snapshot.reset();
            return;
        }
    }
    Statement begin(store, *store->snapshot, kBeginRead);
    begin.step();
    status = begin.status();
    if (status == B_OK) {
        // The snapshot starts with the first read, so read at once.
        Statement pin(store, *store->snapshot, kPinSnapshot);
        pin.step();
        status = pin.status();
        if (status != B_OK) {
            // The BEGIN has succeeded, so the transaction must be ended. Otherwise the next BEGIN
            // on this kept connection would fail.
            Statement rollback(store, *store->snapshot, kRollback);
            rollback.step();
        }
    }
    if (status == B_OK)
        store->readDepth = 1;
}

AttributeStore::ReadTransaction::~ReadTransaction() {
    // A transaction that did not start was not counted, so it must not lower the count or end
    // somebody else's snapshot.
    if (store == NULL || status != B_OK)
        return;
    if (--store->readDepth == 0) {
        // Nothing was written here; the COMMIT only releases the snapshot.
        Statement end(store, *store->snapshot, kCommit);
        end.step();
    }
}

// ---- Write transactions ----

status_t AttributeStore::openWrite() {
    // After a failure the changes of the batch so far are gone. Further writes are refused until
    // the outermost endBatch(), so that a batch cannot be stored in part.
    if (batchFailure != B_OK)
        return batchFailure;
    // Joins the transaction that an earlier write of the batch has opened.
    if (writeOpen)
        return B_OK;
    status_t status = B_BUSY;
    // BEGIN IMMEDIATE takes the write lock at once. Waiting here is simple because nothing has
    // been done yet, while a lock missed halfway would cost the work already finished.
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
    // Trimming runs in the same transaction as the new rows, and only now and then, to keep small
    // writes cheap. With a highest number of 1000 and 100 rows to keep, the rows up to 900 go and
    // 901 to 1000 stay.
    if (journalRowsSinceTrim >= journalTrimInterval) {
        Statement trim(this, writer(), kTrimJournal);
        trim.bind(1, journalKept);
        trim.step();
        journalRowsSinceTrim = 0;
    }
    // A statement failed on the way, in the trim above or earlier, so storing the rest would leave
    // a half-done change.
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
    // Comes after the COMMIT, so the new rows are visible to other connections by then.
    announceCommit(rootFolder);
    return B_OK;
}

void AttributeStore::rollbackWrite() {
    {
        // The result is not looked at: if SQLite has already undone the transaction itself,
        // ROLLBACK fails and there is nothing left to do. Such a failure lands in databaseFailure,
        // as writeOpen is still set, so both are cleared after this block.
        Statement rollback(this, writer(), kRollback);
        rollback.step();
    }
    writeOpen = false;
    databaseFailure = B_OK;
    touched.clear();
    // Folders recorded in the lost transaction must be recorded again.
    forgetCachedDirectories();
}

// An error from the work does not undo the transaction; only a failed statement does. If the work
// ends with B_ENTRY_NOT_FOUND, what it changed before is still committed and the caller gets that
// error. In a batch the commit is left to endBatch(), and a database failure rolls back the whole
// batch at once.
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

// Outside a batch the work must not call this again: the inner call would join the open
// transaction, and its end would commit the outer one's changes too early.
template <typename Work> status_t AttributeStore::inWriteTransaction(Work&& work) {
    status_t status = openWrite();
    if (status != B_OK)
        return status;
    return closeWrite(work());
}

void AttributeStore::beginBatch() {
    // Takes no lock. The first write opens the transaction, so a batch without writes costs other
    // processes nothing.
    batchDepth++;
}

status_t AttributeStore::endBatch() {
    if (batchDepth == 0)
        return B_BAD_VALUE;
    // The end of an inner batch only reports whether the whole is still good; the outermost one
    // commits.
    if (--batchDepth > 0)
        return batchFailure;
    status_t status = batchFailure;
    batchFailure = B_OK;
    // After a failure closeWrite() has rolled back and writeOpen is false, so nothing is committed
    // then and the remembered failure is returned.
    if (writeOpen) {
        status_t committed = commitWrite();
        if (status == B_OK)
            status = committed;
    }
    return status;
}

// ---- Node identity ----

status_t AttributeStore::readNodeKey(const NodeHandle& node, NodeKey* key, bool* absent) {
    *absent = false;
    // Linux does not allow user attributes on symbolic links, so their key is computed from the
    // node instead.
    if (node.symlink) {
        *key = fallbackKey(node);
        return B_OK;
    }
    uint8 bytes[8];
    ssize_t length = node.pathOnly ? getxattr(descriptorLink(node.fd).c_str(), kKeyAttribute, bytes,
                                              sizeof(bytes))
                                   : fgetxattr(node.fd, kKeyAttribute, bytes, sizeof(bytes));
    if (length == static_cast<ssize_t>(sizeof(bytes))) {
        *key = decodeKey(bytes);
        // Zero or a negative number is not a key that randomKey() could have made, so the node is
        // treated as having none.
        if (*key <= 0)
            *absent = true;
        return B_OK;
    }
    // A stored value shorter than eight bytes gives its length, a longer one gives ERANGE. Both
    // count as no key, and assignKey() will replace them.
    if (length >= 0 || errno == ENODATA || errno == ERANGE) {
        *absent = true;
        return B_OK;
    }
    // The file system has no user attributes at all, so the computed key serves here as well.
    if (errno == ENOTSUP) {
        *key = fallbackKey(node);
        return B_OK;
    }
    return statusFromErrno(errno);
}

bool AttributeStore::isStoreFile(const std::string& folder, const char* name) {
    // The comparison leaves out the terminating zero, so it also matches names that go on after
    // the database name, such as SQLite's "-wal" and "-shm" files.
    return strncmp(name, kDatabaseName, sizeof(kDatabaseName) - 1) == 0 && folder == rootPath();
}

// Looks at the host only and not at the database, so a node can be ruled out without opening a
// store.
status_t AttributeStore::nodeKey(const NodeHandle& node, NodeKey* key) {
    bool absent = false;
    status_t status = readNodeKey(node, key, &absent);
    if (status != B_OK)
        return status;
    return absent ? B_ENTRY_NOT_FOUND : B_OK;
}

template <typename Run>
status_t AttributeStore::withNodeRows(const NodeHandle& node, NodeKey key, Run&& run) {
    // The usual case takes a single query: run() finds rows only if the record names this inode.
    // The dearer look at why nothing was found follows afterwards. Nothing is written here, so a
    // moved node keeps its old record until the next write.
    status_t status = run(node.device, node.inode);
    if (status != B_ENTRY_NOT_FOUND)
        return status;
    // No row for this inode: the attribute is missing, or the rows name another inode.
    NodeRecord record;
    bool found = false;
    status = selectNode(writer(), key, &record, &found);
    if (status != B_OK)
        return status;
    // Without a record there are no attributes. With a record for this same inode, the first run()
    // has already searched the right rows and the attribute is simply missing.
    if (!found || recordedAt(record, node.device, node.inode))
        return B_ENTRY_NOT_FOUND;
    // A copy that carried the key while the original lives on has none of its attributes; a
    // moved or restored node keeps them.
    if (originalIsAlive(record))
        return B_ENTRY_NOT_FOUND;
    // The rows still carry the old device and inode, so the query is repeated with those.
    return run(record.device, record.inode);
}

// Gives the node a fresh key (replacing whatever it carried when replace is set).
static status_t assignKey(const NodeHandle& node, NodeKey* key, bool replace) {
    for (int attempt = 0; attempt < 3; attempt++) {
        NodeKey fresh = randomKey();
        uint8 bytes[8];
        encodeKey(fresh, bytes);
        // XATTR_CREATE fails when the attribute exists. If two processes give the node a key at
        // once, one wins and the other takes over the winner's key below, so both write to the
        // same rows.
        int flags = replace ? 0 : XATTR_CREATE;
        int result = node.pathOnly ? setxattr(descriptorLink(node.fd).c_str(), kKeyAttribute, bytes,
                                              sizeof(bytes), flags)
                                   : fsetxattr(node.fd, kKeyAttribute, bytes, sizeof(bytes), flags);
        if (result == 0) {
            *key = fresh;
            return B_OK;
        }
        if (errno == ENOTSUP) {
            *key = fallbackKey(node);
            return B_OK;
        }
        if (errno != EEXIST)
            return statusFromErrno(errno);
        // Another thread or process gave it a key just now: take that one if it is sound.
        ssize_t length = node.pathOnly ? getxattr(descriptorLink(node.fd).c_str(), kKeyAttribute,
                                                  bytes, sizeof(bytes))
                                       : fgetxattr(node.fd, kKeyAttribute, bytes, sizeof(bytes));
        if (length == static_cast<ssize_t>(sizeof(bytes)) && decodeKey(bytes) > 0) {
            *key = decodeKey(bytes);
            return B_OK;
        }
        // The attribute exists but holds no usable key, so the next round overwrites it.
        replace = true;
    }
    return B_ERROR;
}

status_t AttributeStore::selectNode(Connection& connection, NodeKey key, NodeRecord* record,
                                    bool* found) {
    // A missing row is not an error: the status is then B_OK and found is false. Callers have to
    // check both before they use the record.
    Statement query(this, connection, kSelectNode);
    query.bind(1, key);
    int result = query.step();
    *found = result == SQLITE_ROW;
    if (*found) {
        record->key = key;
        record->device = static_cast<dev_t>(static_cast<uint32>(query.integer(0)));
        record->inode = static_cast<ino_t>(query.integer(1));
        record->directory = static_cast<ino_t>(query.integer(2));
        record->name = query.text(3);
        record->onVolume = query.integer(4) != 0;
        record->created = static_cast<time_t>(query.integer(5));
    }
    return query.status();
}

// Says whether the record still describes a living entry. The folder must be known, the entry must
// have the recorded device and inode, and it must carry the same key. The last test is needed
// because the host reuses inode numbers: a new file can sit under the old name with the old
// number.
status_t AttributeStore::entryState(const NodeRecord& record, std::string* path) {
    std::string folder;
    if (directoryPath(record.device, record.directory, &folder) != B_OK)
        return B_ENTRY_NOT_FOUND;
    *path = joinPath(folder, record.name);
    struct stat st;
    if (lstat(path->c_str(), &st) != 0 || !recordedAt(record, st.st_dev, st.st_ino))
        return B_ENTRY_NOT_FOUND;
    // The inode number matches; make sure it still is the same node and not a new one.
    NodeKey key = 0;
    return keyOfEntry(*path, st, &key) && key == record.key ? B_OK : B_ENTRY_NOT_FOUND;
}

bool AttributeStore::originalIsAlive(const NodeRecord& record) {
    std::string path;
    return entryState(record, &path) == B_OK;
}

// Finds the key without changing anything. A node without a key or without a record gives
// B_ENTRY_NOT_FOUND, which callers take as having no attributes.
status_t AttributeStore::keyForRead(const NodeHandle& node, NodeKey* key) {
    bool absent = false;
    status_t status = readNodeKey(node, key, &absent);
    if (status != B_OK)
        return status;
    if (absent)
        return B_ENTRY_NOT_FOUND;
    NodeRecord record;
    bool found = false;
    status = selectNode(writer(), *key, &record, &found);
    if (status != B_OK)
        return status;
    if (!found)
        return B_ENTRY_NOT_FOUND;
    if (recordedAt(record, node.device, node.inode))
        return B_OK;
    // Recorded for another inode: a copy that carried the key along while the original
    // lives on has none of the original's attributes; a moved or restored node keeps them.
    return originalIsAlive(record) ? B_ENTRY_NOT_FOUND : B_OK;
}

// Must run inside a write transaction. A node without a key gets one; a key recorded for this
// inode is used as it is; a copy whose original still lives gets a new key; a moved or restored
// node takes over the old record. The last step records the node and adds the journal row.
status_t AttributeStore::keyForWrite(const NodeHandle& node, NodeKey* key) {
    bool absent = false;
    status_t status = readNodeKey(node, key, &absent);
    if (status != B_OK)
        return status;
    if (absent) {
        status = assignKey(node, key, false);
        if (status != B_OK)
            return status;
    }
    NodeRecord record;
    bool found = false;
    status = selectNode(writer(), *key, &record, &found);
    if (status != B_OK)
        return status;
    bool adopted = false;
    if (found && !recordedAt(record, node.device, node.inode)) {
        if (originalIsAlive(record)) {
            // Overwrites the key the copy brought along. The original keeps its key and rows, and
            // the copy starts with no attributes.
            status = assignKey(node, key, true);
            if (status != B_OK)
                return status;
            found = false;
        } else {
            adopted = true; // touchNode records the new inode
        }
    }
    if (!found || adopted) {
        // This node is new at its inode number, so other records with the same number belong to
        // nodes that no longer exist. Left in place, they would claim an inode that is not theirs.
        status = forgetDeadNodesAt(node, *key);
        if (status != B_OK)
            return status;
    }
    // The key may have been written earlier in this transaction under the old inode. Without this,
    // touchNode() would return at once and the new inode would not be stored.
    if (adopted)
        touched.erase(*key);
    return touchNode(node, *key, found ? &record : NULL);
}

status_t AttributeStore::touchNode(const NodeHandle& node, NodeKey key, const NodeRecord* known) {
    // The first write to a node in a transaction records its place and adds one journal row; later
    // ones stop here. Ten attributes written in one batch thus give one row.
    if (known != NULL && touched.count(key) != 0)
        return B_OK;
    NodeRecord current;
    if (known != NULL)
        current = *known;
    current.key = key;
    current.device = node.device;
    current.inode = node.inode;
    // Every write passes here: a folder in the cache is taken as recorded already.
    status_t status = placeRecord(&current, pathOfDescriptor(node.fd), true);
    // B_ENTRY_NOT_FOUND means that the node has no usable path, for example because it was
    // unlinked while open. It is still recorded, with the folder and name known before.
    if (status != B_OK && status != B_ENTRY_NOT_FOUND)
        return status;
    // Most writes find the node where it was, and then the update of its row is saved. The journal
    // row is added in both cases, since the attributes have changed.
    const bool unchanged = known != NULL && recordedAt(*known, current.device, current.inode) &&
                           known->directory == current.directory && known->name == current.name &&
                           known->onVolume == current.onVolume;
    if (!unchanged) {
        if (known == NULL)
            current.created = time(NULL);
        status = saveNode(current, known == NULL);
        if (status != B_OK)
            return status;
    }
    // Marked only after the record was saved, so a failure does not make later writes skip it.
    touched.insert(key);
    return addJournal(current, false);
}

status_t AttributeStore::placeRecord(NodeRecord* record, const std::string& path, bool trustCache) {
    // A node without a host path of its own (unlinked, or the host cannot tell) keeps its entry.
    if (path.empty() || path == "/")
        return B_ENTRY_NOT_FOUND;
    // For a path /v/docs/a.txt the record gets the inode of /v/docs and the name a.txt. Storing
    // the folder by number keeps the record right when that folder is renamed.
    std::string folder = parentOf(path);
    struct stat st;
    if (stat(folder.c_str(), &st) != 0)
        return B_ENTRY_NOT_FOUND;
    record->directory = st.st_ino;
    record->name = leafOf(path);
    record->onVolume = isInside(folder, rootFolder);
    // The folder table holds only folders inside the root; others are remembered in this process
    // alone.
    if (!record->onVolume) {
        cacheDirectory(rootFolder, st.st_dev, st.st_ino, folder);
        return B_OK;
    }
    std::string recorded;
    // A cached path that equals the current one was recorded before, so the write is saved. A
    // rename passes trustCache as false, because it can make remembered paths wrong.
    if (trustCache && cachedDirectory(rootFolder, st.st_dev, st.st_ino, &recorded) &&
        recorded == folder)
        return B_OK;
    return recordDirectory(folder, st.st_dev, st.st_ino);
}

status_t AttributeStore::saveNode(const NodeRecord& record, bool fresh) {
    // The creation time is the seventh parameter and exists only in the INSERT, so an update
    // leaves the first recorded time as it is.
    Statement save(this, writer(), fresh ? kInsertNode : kUpdateNode);
    save.bind(1, record.key);
    save.bind(2, deviceKey(record.device));
    save.bind(3, static_cast<int64>(record.inode));
    save.bind(4, static_cast<int64>(record.directory));
    save.bindText(5, record.name);
    save.bind(6, record.onVolume ? 1 : 0);
    if (fresh)
        save.bind(7, static_cast<int64>(record.created));
    save.step();
    return save.status();
}

// The row has its own copy of inode, folder and name, so readers can still tell what was removed
// after the node's record is gone. It is part of the open transaction and disappears with it on a
// rollback.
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

// Removes the attributes, the record and the mark in touched, then writes a removal row to the
// journal. If the same key is written again in this transaction, the cleared mark makes it get a
// new journal row.
status_t AttributeStore::forgetNode(const NodeRecord& record) {
    {
        Statement attributes(this, writer(), kDeleteAttributesOfNode);
        attributes.bind(1, record.key);
        attributes.step();
        if (attributes.status() != B_OK)
            return attributes.status();
    }
    {
        Statement node(this, writer(), kDeleteNode);
        node.bind(1, record.key);
        node.step();
        if (node.status() != B_OK)
            return node.status();
    }
    touched.erase(record.key);
    return addJournal(record, true);
}

status_t AttributeStore::forgetDeadNodesAt(const NodeHandle& node, NodeKey keep) {
    // The rows are collected first and forgotten later, since forgetNode() deletes from the table
    // that this query reads.
    std::vector<NodeRecord> dead;
    {
        Statement query(this, writer(), kSelectNodesAtInode);
        query.bind(1, deviceKey(node.device));
        query.bind(2, static_cast<int64>(node.inode));
        // The node's own record, if there is one, is left out of the search.
        query.bind(3, keep);
        while (query.step() == SQLITE_ROW) {
            NodeRecord record;
            record.key = query.integer(0);
            record.device = node.device;
            record.inode = node.inode;
            record.directory = static_cast<ino_t>(query.integer(1));
            record.name = query.text(2);
            record.onVolume = query.integer(3) != 0;
            record.created = static_cast<time_t>(query.integer(4));
            dead.push_back(record);
        }
        if (query.status() != B_OK)
            return query.status();
    }
    for (const NodeRecord& record : dead) {
        status_t status = forgetNode(record);
        if (status != B_OK)
            return status;
    }
    return B_OK;
}

// ---- Attributes ----

status_t AttributeStore::checkName(const char* name) {
    if (name == NULL)
        return B_BAD_VALUE;
    // Looks at B_ATTR_NAME_LENGTH bytes at most, so an unterminated name is not read without end.
    // The longest name allowed is one byte shorter than that.
    size_t length = strnlen(name, B_ATTR_NAME_LENGTH);
    if (length == 0)
        return B_BAD_VALUE;
    return length >= B_ATTR_NAME_LENGTH ? B_NAME_TOO_LONG : B_OK;
}

status_t AttributeStore::readAttribute(const NodeHandle& node, NodeKey key, const char* name,
                                       off_t offset, void* buffer, size_t length,
                                       ssize_t* bytesRead) {
    status_t status = checkName(name);
    if (status != B_OK)
        return status;
    if (offset < 0 || (buffer == NULL && length > 0))
        return B_BAD_VALUE;
    // The lambda can run twice, the second time with the device and inode from the record when a
    // node was moved or restored.
    return withNodeRows(node, key, [&](dev_t device, ino_t inode) -> status_t {
        Statement query(this, writer(), kSelectAttributePart);
        query.bind(1, key);
        query.bindText(2, name, strlen(name));
        // SQL counts bytes from 1, so offset 0 becomes 1. The test before the addition keeps an
        // offset near the largest number from overflowing.
        query.bind(3, offset >= INT64_MAX - 1 ? INT64_MAX : static_cast<int64>(offset) + 1);
        query.bind(4, length > static_cast<size_t>(INT64_MAX) ? INT64_MAX
                                                              : static_cast<int64>(length));
        query.bind(5, deviceKey(device));
        query.bind(6, static_cast<int64>(inode));
        int result = query.step();
        // No row means that the attribute does not exist. An offset past the end is different: it
        // gives a row with an empty part, so the result is B_OK with 0 bytes read.
        if (result == SQLITE_DONE)
            return B_ENTRY_NOT_FOUND;
        if (result != SQLITE_ROW)
            return query.status();
        size_t available = 0;
        const void* data = query.blobData(0, &available);
        if (available > length)
            available = length;
        if (available > 0)
            memcpy(buffer, data, available);
        *bytesRead = static_cast<ssize_t>(available);
        return B_OK;
    });
}

namespace {

// Binds the value SQL compares for a query (see the schema in the header).
template <typename Target>
void bindComparable(Target& statement, int index, type_code type, const uint8* data,
                    size_t length) {
    if (isStringType(type)) {
        // Text ends at the first zero byte, so "abc" stored with its terminator compares equal to
        // "abc" stored without one.
        const void* end = length > 0 ? memchr(data, '\0', length) : NULL;
        size_t textLength = end == NULL ? length : static_cast<const uint8*>(end) - data;
        statement.bindText(index, reinterpret_cast<const char*>(data), textLength);
        return;
    }
    bool isSigned = isSignedType(type);
    if ((isSigned || isUnsignedType(type)) &&
        (length == 1 || length == 2 || length == 4 || length == 8)) {
        uint64 value = 0;
        // Puts the number together from the lowest byte up, for the lengths 1, 2, 4 and 8. An
        // integer type with another length is not taken as a number and ends as NULL.
        for (size_t i = length; i-- > 0;)
            value = (value << 8) | data[i];
        // Spreads the sign bit over the upper bytes: an int16 stored as FE FF gives 0xFFFE, bit 15
        // is set, and the result is -2. For eight bytes there is nothing to fill, and the shift by
        // 64 would be undefined.
        if (isSigned && length < 8 && (value & (1ULL << (length * 8 - 1))) != 0)
            value |= ~0ULL << (length * 8);
        // SQLite's integers are signed, so an unsigned value of 2^63 or more would sort as
        // negative. As a real it sorts after the smaller ones, at the price of its last digits.
        if (!isSigned && value > static_cast<uint64>(INT64_MAX))
            statement.bindReal(index, static_cast<double>(value));
        else
            statement.bind(index, static_cast<int64>(value));
        return;
    }
    // Stays NaN for types without a comparable form and for real types with an unexpected length.
    // These become NULL, as does a stored NaN, and ordinary SQL comparisons do not match NULL.
    double real = NAN;
    if (type == B_FLOAT_TYPE && length == sizeof(float)) {
        float single;
        memcpy(&single, data, sizeof(single));
        real = single;
    } else if (type == B_DOUBLE_TYPE && length == sizeof(double)) {
        memcpy(&real, data, sizeof(real));
    }
    if (std::isnan(real))
        statement.bindNull(index);
    else
        statement.bindReal(index, real);
}

} // namespace

status_t AttributeStore::writeAttribute(const NodeHandle& node, const char* name, type_code type,
                                        off_t offset, const void* buffer, size_t length) {
    status_t status = checkName(name);
    if (status != B_OK)
        return status;
    if (offset < 0 || (buffer == NULL && length > 0))
        return B_BAD_VALUE;
    // A value SQLite would refuse is refused before anything is allocated for it (a patch far
    // beyond the end would otherwise build the whole zero-filled value first).
    const uint64 limit =
        static_cast<uint64>(sqlite3_limit(writer().database, SQLITE_LIMIT_LENGTH, -1));
    // The offset is tested first, so the subtraction cannot wrap, and no sum is formed that could
    // overflow. With a limit of 1000 and an offset of 600, a length of 500 is refused because it
    // exceeds the remaining 400.
    if (static_cast<uint64>(offset) > limit || length > limit - static_cast<uint64>(offset))
        return statusFromSqlite(SQLITE_TOOBIG);
    const size_t nameLength = strlen(name);
    return inWriteTransaction([&]() -> status_t {
        NodeKey key = 0;
        status_t result = keyForWrite(node, &key);
        if (result != B_OK)
            return result;
        const uint8* bytes = static_cast<const uint8*>(buffer);
        size_t size = length;
        std::string patched;
        // Offset 0 replaces the whole value, even with a shorter one. A later offset patches the
        // old value: "abc" patched with "xy" at offset 5 becomes "abc", two zero bytes and "xy", 7
        // bytes in all.
        if (offset > 0) {
            Statement old(this, writer(), kSelectAttributeValue);
            old.bind(1, key);
            old.bindText(2, name, nameLength);
            if (old.step() == SQLITE_ROW)
                patched = old.blob(0);
            if (old.status() != B_OK)
                return old.status();
            size_t start = static_cast<size_t>(offset);
            // The value only grows here. A patch that ends before the old end leaves the bytes
            // after it as they were.
            if (patched.size() < start + length)
                patched.resize(start + length, '\0');
            if (length > 0)
                memcpy(&patched[start], buffer, length);
            bytes = reinterpret_cast<const uint8*>(patched.data());
            size = patched.size();
        }
        Statement upsert(this, writer(), kUpsertAttribute);
        upsert.bind(1, key);
        upsert.bindText(2, name, nameLength);
        upsert.bind(3, static_cast<int64>(type));
        upsert.bind(4, static_cast<int64>(size));
        // The comparable form is made from the whole new value, not from the patch, and the type
        // just given replaces the old one. The bytes may lie in patched, which is declared outside
        // the block above so that it lives until the upsert has run.
        bindComparable(upsert, 5, type, bytes, size);
        upsert.bindBlob(6, bytes, size);
        upsert.step();
        return upsert.status();
    });
}

status_t AttributeStore::removeAttribute(const NodeHandle& node, const char* name) {
    status_t status = checkName(name);
    if (status != B_OK)
        return status;
    NodeKey key = 0;
    // This first look needs no write lock, so removing from a node without a record is refused
    // cheaply. It is repeated in the transaction because another process may have changed the
    // record in between.
    status = keyForRead(node, &key);
    if (status != B_OK)
        return status;
    return inWriteTransaction([&]() -> status_t {
        NodeKey current = 0;
        status_t result = keyForRead(node, &current);
        if (result != B_OK)
            return result;
        {
            Statement remove(this, writer(), kDeleteAttribute);
            remove.bind(1, current);
            remove.bindText(2, name, strlen(name));
            remove.step();
            if (remove.status() != B_OK)
                return remove.status();
            // Nothing was deleted, so the attribute did not exist; returning here leaves the
            // journal without a row for it.
            if (remove.changes() == 0)
                return B_ENTRY_NOT_FOUND;
        }
        // Used for its side effects: it records the node's present place and adds the journal row
        // that tells readers of the change.
        return keyForWrite(node, &current);
    });
}

status_t AttributeStore::attributeInfo(const NodeHandle& node, NodeKey key, const char* name,
                                       attr_info* info) {
    status_t status = checkName(name);
    if (status != B_OK)
        return status;
    if (info == NULL)
        return B_BAD_VALUE;
    return withNodeRows(node, key, [&](dev_t device, ino_t inode) -> status_t {
        // Type and size have columns of their own, so a large value is not read just to learn its
        // length.
        Statement query(this, writer(), kSelectAttributeInfo);
        query.bind(1, key);
        query.bindText(2, name, strlen(name));
        query.bind(3, deviceKey(device));
        query.bind(4, static_cast<int64>(inode));
        int result = query.step();
        if (result == SQLITE_DONE)
            return B_ENTRY_NOT_FOUND;
        if (result != SQLITE_ROW)
            return query.status();
        info->type = static_cast<uint32>(query.integer(0));
        info->size = static_cast<off_t>(query.integer(1));
        return B_OK;
    });
}

status_t AttributeStore::nextAttributeName(const NodeHandle& node, NodeKey key,
                                           const std::string& after, std::string* name) {
    // The name given last is the whole position, so no cursor stays open between calls. With the
    // names a, b and c, a call after b gives c even if b was removed meanwhile; an empty name
    // starts at the first.
    return withNodeRows(node, key, [&](dev_t device, ino_t inode) -> status_t {
        Statement query(this, writer(), kNextAttributeName);
        query.bind(1, key);
        query.bindText(2, after);
        query.bind(3, deviceKey(device));
        query.bind(4, static_cast<int64>(inode));
        int result = query.step();
        if (result == SQLITE_DONE)
            return B_ENTRY_NOT_FOUND;
        if (result != SQLITE_ROW)
            return query.status();
        *name = query.text(0);
        return B_OK;
    });
}

// Returns 0 when the node has no record of its own or the database cannot be read. Callers take 0
// as unknown.
time_t AttributeStore::recordedCreationTime(const NodeHandle& node) {
    NodeKey key = 0;
    if (keyForRead(node, &key) != B_OK)
        return 0;
    NodeRecord record;
    bool found = false;
    if (selectNode(writer(), key, &record, &found) != B_OK || !found)
        return 0;
    return record.created;
}

time_t AttributeStore::creationTime(const NodeHandle& node, const struct stat& st) {
    // The host's birth time comes first. Where it is missing, the time of the first recorded
    // attribute write is used, and last the earlier of the modification and change times. The
    // store is opened only for a node that carries a key.
    time_t born = birthTime(node.fd);
    NodeKey key = 0;
    if (born == 0 && nodeKey(node, &key) == B_OK) {
        AttributeStore* store = forCurrentThread();
        if (store != NULL)
            born = store->recordedCreationTime(node);
    }
    return born != 0 ? born : std::min(st.st_mtime, st.st_ctime);
}

// ---- Entries ----

bool AttributeStore::inspectEntry(const std::string& path, EntryNode* entry) {
    // lstat() looks at a symbolic link itself instead of its target. On failure errno is left for
    // the caller, which turns it into a status.
    if (lstat(path.c_str(), &entry->st) != 0)
        return false;
    entry->hasKey = keyOfEntry(path, entry->st, &entry->key);
    return true;
}

bool AttributeStore::keyOfEntry(const std::string& path, const struct stat& st, NodeKey* key) {
    // O_PATH needs no read permission on the entry and does not open a device or wait on a pipe.
    // O_NOFOLLOW gives the link itself.
    int fd = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool absent = true;
    // An entry whose key cannot be read counts as having none, just like one without the
    // attribute.
    bool carried = readNodeKey(NodeHandle(fd, true, st), key, &absent) == B_OK && !absent;
    ::close(fd);
    return carried;
}

namespace {

status_t removeFromHost(const std::string& path, bool folder) {
    int result = folder ? rmdir(path.c_str()) : unlink(path.c_str());
    return result == 0 ? B_OK : statusFromErrno(errno);
}

status_t renameOnHost(const std::string& from, const std::string& to, bool clobber) {
    // RENAME_NOREPLACE lets the host check and rename in one step, so an entry created at the last
    // moment is not overwritten.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), clobber ? 0 : RENAME_NOREPLACE) ==
        0)
        return B_OK;
    // EINVAL can mean that the file system does not know the flag. With clobber no flag was
    // passed, so the error is a real one and is returned.
    if (errno != EINVAL || clobber)
        return statusFromErrno(errno);
    // File systems without RENAME_NOREPLACE.
    struct stat st;
    if (lstat(to.c_str(), &st) == 0)
        return B_FILE_EXISTS;
    return rename(from.c_str(), to.c_str()) == 0 ? B_OK : statusFromErrno(errno);
}

} // namespace

status_t AttributeStore::removeEntry(const std::string& path) {
    // Key, inode and link count have to be read before the removal, as nothing is left to ask
    // afterwards.
    EntryNode entry;
    if (!inspectEntry(path, &entry))
        return statusFromErrno(errno);
    const bool folder = S_ISDIR(entry.st.st_mode);
    // Without a key and outside the folder table nothing in the database can refer to the entry,
    // so it goes without opening a store.
    if (!entry.hasKey && !(folder && isInside(path, rootPath())))
        return removeFromHost(path, folder);
    status_t status = B_OK;
    AttributeStore* store = forCurrentThread(&status);
    if (store == NULL)
        return status;
    return store->removeInspected(path, entry);
}

status_t AttributeStore::removeInspected(const std::string& path, const EntryNode& entry) {
    const struct stat& st = entry.st;
    const bool folder = S_ISDIR(st.st_mode);
    return inWriteTransaction([&]() -> status_t {
        // The host goes first, inside the open transaction: a folder that is not empty fails here,
        // before a row has been touched. Holding the write lock meanwhile keeps other writers from
        // changing the same records.
        status_t status = removeFromHost(path, folder);
        if (status != B_OK)
            return status;
        // The link count was taken before the removal, so 1 means that this was the last name. A
        // file with other hard links lives on and keeps its attributes. Folders have higher counts
        // even with one name and are tested apart.
        if (entry.hasKey && (folder || st.st_nlink <= 1)) {
            NodeRecord record;
            bool found = false;
            status = selectNode(writer(), entry.key, &record, &found);
            if (status != B_OK)
                return status;
            // The removed entry may be a copy that carried the key along. The record then names
            // another inode and has to stay.
            if (found && recordedAt(record, st.st_dev, st.st_ino)) {
                status = forgetNode(record);
                if (status != B_OK)
                    return status;
            }
        }
        if (folder) {
            status = forgetDirectory(st.st_dev, st.st_ino);
            // Cached paths can still name the removed folder, so the cache is emptied as well.
            forgetCachedDirectories();
            return status;
        }
        return B_OK;
    });
}

status_t AttributeStore::moveDirectoryPaths(dev_t device, const std::string& from,
                                            const std::string& to) {
    // The rows are collected first, because the updates change the path column that this query
    // walks through.
    std::vector<std::pair<int64, std::string>> below;
    {
        Statement query(this, writer(), kDirectoriesBelow);
        query.bind(1, deviceKey(device));
        query.bindText(2, from + "/");
        // For /a/b the range goes from /a/b/ up to /a/b0. It holds /a/b/c but neither /a/b itself
        // nor its neighbour /a/bc.
        query.bindText(3, from + "0"); // '0' follows '/': the range holds every path below
        while (query.step() == SQLITE_ROW)
            below.emplace_back(query.integer(0), query.text(1));
        if (query.status() != B_OK)
            return query.status();
    }
    for (const auto& [inode, path] : below) {
        // Only the front part changes: when /a/b moves to /x, the path /a/b/c/d keeps /c/d and
        // becomes /x/c/d.
        std::string moved = to + path.substr(from.size());
        // A folder that leaves the root has no place in the table any more, so its row is deleted
        // instead of changed.
        if (isInside(moved, rootFolder)) {
            Statement update(this, writer(), kUpdateDirectoryPath);
            update.bind(1, deviceKey(device));
            update.bind(2, inode);
            update.bindText(3, moved);
            update.step();
            if (update.status() != B_OK)
                return update.status();
        } else {
            status_t status = forgetDirectory(device, static_cast<ino_t>(inode));
            if (status != B_OK)
                return status;
        }
    }
    forgetCachedDirectories();
    return B_OK;
}

status_t AttributeStore::renameEntry(const std::string& from, const std::string& to, bool clobber) {
    // Both entries are inspected before the rename, since an overwritten target can no longer be
    // asked for its key.
    EntryNode source, target;
    if (!inspectEntry(from, &source))
        return statusFromErrno(errno);
    const bool targetExists = inspectEntry(to, &target);
    if (targetExists && !clobber)
        return B_FILE_EXISTS;
    std::string root = rootPath();
    // A folder moved within, into or out of the root changes recorded paths, even if the folder
    // itself carries no key.
    const bool recordedFolder =
        S_ISDIR(source.st.st_mode) && (isInside(from, root) || isInside(to, root));
    if (!source.hasKey && !(targetExists && target.hasKey) && !recordedFolder)
        return renameOnHost(from, to, clobber);
    status_t status = B_OK;
    AttributeStore* store = forCurrentThread(&status);
    if (store == NULL)
        return status;
    return store->renameInspected(from, to, clobber, source, targetExists ? &target : NULL);
}

// The host rename comes first, so a refused one leaves the rows alone. Then the moved node's
// record, the folder paths and the overwritten node's rows follow in the same transaction.
status_t AttributeStore::renameInspected(const std::string& from, const std::string& to,
                                         bool clobber, const EntryNode& source,
                                         const EntryNode* target) {
    const bool folder = S_ISDIR(source.st.st_mode);
    return inWriteTransaction([&]() -> status_t {
        status_t status = renameOnHost(from, to, clobber);
        if (status != B_OK)
            return status;
        if (source.hasKey) {
            NodeRecord record;
            bool found = false;
            status = selectNode(writer(), source.key, &record, &found);
            if (status != B_OK)
                return status;
            if (found && recordedAt(record, source.st.st_dev, source.st.st_ino)) {
                // Passes false so that the cache is not trusted while the folders are changing;
                // the new parent is recorded again.
                status = placeRecord(&record, to, false);
                if (status == B_OK)
                    status = saveNode(record, false);
                // The insertion reports whether the key is new in the set, so a node gets one
                // journal row in a transaction here as well.
                if (status == B_OK && touched.insert(record.key).second)
                    status = addJournal(record, false);
                if (status != B_OK && status != B_ENTRY_NOT_FOUND)
                    return status;
            }
        }
        if (folder) {
            // Handles the folders below. The moved folder itself lies outside that range and is
            // recorded or forgotten by the next lines.
            status = moveDirectoryPaths(source.st.st_dev, from, to);
            if (status == B_OK && isInside(to, rootFolder))
                status = recordDirectory(to, source.st.st_dev, source.st.st_ino);
            else if (status == B_OK)
                status = forgetDirectory(source.st.st_dev, source.st.st_ino);
            if (status != B_OK)
                return status;
        }
        // The replaced node is forgotten if its last name is gone. If both names were hard links
        // to one inode, the host's rename does nothing and the node lives on, so that case is left
        // out.
        if (target != NULL && target->hasKey &&
            (S_ISDIR(target->st.st_mode) || target->st.st_nlink <= 1) &&
            !(target->st.st_ino == source.st.st_ino &&
              sameDevice(target->st.st_dev, source.st.st_dev))) {
            NodeRecord record;
            bool found = false;
            status = selectNode(writer(), target->key, &record, &found);
            if (status != B_OK)
                return status;
            if (found && recordedAt(record, target->st.st_dev, target->st.st_ino))
                return forgetNode(record);
        }
        return B_OK;
    });
}

// ---- Folders ----

status_t AttributeStore::recordDirectory(const std::string& path, dev_t device, ino_t inode) {
    // Replaces an older path for the same device and inode. The cache is filled after the row was
    // accepted; should the transaction be lost later, rollbackWrite() empties it again.
    Statement upsert(this, writer(), kUpsertDirectory);
    upsert.bind(1, deviceKey(device));
    upsert.bind(2, static_cast<int64>(inode));
    upsert.bindText(3, path);
    upsert.step();
    if (upsert.status() == B_OK)
        cacheDirectory(rootFolder, device, inode, path);
    return upsert.status();
}

status_t AttributeStore::forgetDirectory(dev_t device, ino_t inode) {
    // Deleting a row that does not exist is not an error, so callers need not check first.
    Statement forget(this, writer(), kDeleteDirectory);
    forget.bind(1, deviceKey(device));
    forget.bind(2, static_cast<int64>(inode));
    forget.step();
    return forget.status();
}

void AttributeStore::noteDirectory(const std::string& path, dev_t device, ino_t inode) {
    std::string known;
    // The common case ends here without touching the database, which matters because folders are
    // noted again and again.
    if (cachedDirectory(rootFolder, device, inode, &known) && known == path)
        return;
    if (!isInside(path, rootFolder)) {
        cacheDirectory(rootFolder, device, inode, path);
        return;
    }
    {
        // Another process may have recorded it already; a read costs less than a write.
        Statement query(this, writer(), kSelectDirectory);
        query.bind(1, deviceKey(device));
        query.bind(2, static_cast<int64>(inode));
        if (query.step() == SQLITE_ROW && query.text(0) == path) {
            cacheDirectory(rootFolder, device, inode, path);
            return;
        }
    }
    // The status is dropped: a folder that could not be recorded is not cached either and will be
    // tried again the next time it is noted.
    inWriteTransaction([&]() { return recordDirectory(path, device, inode); });
}

status_t AttributeStore::directoryPath(dev_t device, ino_t directory, std::string* path) {
    // Goes from cheap to dear: first the cache, then the folder table, then the two folders known
    // without a record. Each candidate is checked on the host before it is returned, so a folder
    // moved by another program gives B_ENTRY_NOT_FOUND and not a wrong path.
    std::string candidate;
    if (cachedDirectory(rootFolder, device, directory, &candidate) &&
        folderIsAt(candidate, device, directory)) {
        *path = candidate;
        return B_OK;
    }
    {
        Statement query(this, reader(), kSelectDirectory);
        query.bind(1, deviceKey(device));
        query.bind(2, static_cast<int64>(directory));
        if (query.step() == SQLITE_ROW) {
            candidate = query.text(0);
            if (folderIsAt(candidate, device, directory)) {
                cacheDirectory(rootFolder, device, directory, candidate);
                *path = candidate;
                return B_OK;
            }
        }
    }
    for (const std::string& known : {rootFolder, std::string("/")}) {
        if (folderIsAt(known, device, directory)) {
            *path = known;
            return B_OK;
        }
    }
    return B_ENTRY_NOT_FOUND;
}

// ---- For query code ----

status_t AttributeStore::getNode(NodeKey key, NodeRecord* record) {
    if (record == NULL)
        return B_BAD_VALUE;
    bool found = false;
    status_t status = selectNode(reader(), key, record, &found);
    if (status != B_OK)
        return status;
    return found ? B_OK : B_ENTRY_NOT_FOUND;
}

// An unknown key gives B_OK and an empty list, the same as a node without attributes. The values
// are copied in full.
status_t AttributeStore::getAttributes(NodeKey key, std::vector<AttributeRecord>* attributes) {
    if (attributes == NULL)
        return B_BAD_VALUE;
    attributes->clear();
    Statement query(this, reader(), kSelectAttributes);
    query.bind(1, key);
    while (query.step() == SQLITE_ROW) {
        AttributeRecord attribute;
        attribute.name = query.text(0);
        attribute.type = static_cast<type_code>(query.integer(1));
        attribute.value = query.blob(2);
        attributes->push_back(std::move(attribute));
    }
    return query.status();
}

status_t AttributeStore::forEachNode(
    const std::function<bool(const NodeRecord&, const std::vector<AttributeRecord>&)>& visit) {
    // Always from a snapshot, so visit may write (resolveNode does) while the rows are read.
    ReadTransaction transaction(this);
    if (transaction.InitCheck() != B_OK)
        return transaction.InitCheck();
    Statement query(this, *snapshot, kSelectAllNodes);
    NodeRecord current;
    std::vector<AttributeRecord> attributes;
    bool have = false;
    while (query.step() == SQLITE_ROW) {
        NodeKey key = query.integer(0);
        if (have && key != current.key) {
            // A visitor that returns false ends the walk early, which counts as success.
            if (!visit(current, attributes))
                return B_OK;
            attributes.clear();
        }
        current.key = key;
        current.device = static_cast<dev_t>(static_cast<uint32>(query.integer(1)));
        current.inode = static_cast<ino_t>(query.integer(2));
        current.directory = static_cast<ino_t>(query.integer(3));
        current.name = query.text(4);
        current.onVolume = query.integer(5) != 0;
        current.created = static_cast<time_t>(query.integer(6));
        have = true;
        AttributeRecord attribute;
        attribute.name = query.text(7);
        attribute.type = static_cast<type_code>(query.integer(8));
        attribute.value = query.blob(9);
        attributes.push_back(std::move(attribute));
    }
    // After a failed read the attributes gathered last may be incomplete, so that node is not
    // visited.
    if (query.status() != B_OK)
        return query.status();
    // The last node has no following row to trigger its visit.
    if (have)
        visit(current, attributes);
    return B_OK;
}

status_t AttributeStore::resolveNode(const NodeRecord& record, std::string* path, entry_ref* ref,
                                     node_ref* node) {
    std::string entryPath;
    // The place is checked on the host at each call, so what is returned is where the entry is
    // now. The three outputs are optional.
    if (entryState(record, &entryPath) == B_OK) {
        if (path != NULL)
            *path = entryPath;
        if (ref != NULL) {
            ref->device = record.device;
            ref->directory = record.directory;
            if (ref->set_name(record.name.c_str()) != B_OK)
                return B_NO_MEMORY;
        }
        if (node != NULL)
            *node = node_ref(record.device, record.inode);
        return B_OK;
    }
    // Stale. Look again inside a write transaction, as the kit may have moved it meanwhile.
    inWriteTransaction([&]() -> status_t {
        NodeRecord current;
        bool found = false;
        status_t status = selectNode(writer(), record.key, &current, &found);
        if (status != B_OK || !found)
            return status;
        std::string currentPath;
        if (entryState(current, &currentPath) == B_OK)
            return B_OK;
        return forgetNode(current);
    });
    return B_ENTRY_NOT_FOUND;
}

void AttributeStore::setJournalLimits(int32 kept, int32 trimInterval) {
    // Both limits are at least 1: an interval of 0 or less would mean trimming at every commit,
    // even without new rows.
    journalKept = kept > 0 ? kept : 1;
    journalTrimInterval = trimInterval > 0 ? trimInterval : 1;
}

status_t AttributeStore::journalSince(int64 after, int32 limit,
                                      std::vector<JournalRecord>* records) {
    if (records == NULL || limit < 0)
        return B_BAD_VALUE;
    records->clear();
    // Readers pass the number of the last row they have seen and get the next ones in order, at
    // most limit of them. Fewer rows than the limit mean that the end was reached.
    Statement query(this, reader(), kJournalSince);
    query.bind(1, after);
    query.bind(2, limit);
    while (query.step() == SQLITE_ROW) {
        JournalRecord record;
        record.seq = query.integer(0);
        record.key = query.integer(1);
        record.device = static_cast<dev_t>(static_cast<uint32>(query.integer(2)));
        record.inode = static_cast<ino_t>(query.integer(3));
        record.directory = static_cast<ino_t>(query.integer(4));
        record.name = query.text(5);
        record.removed = query.integer(6) != 0;
        record.time = query.integer(7);
        records->push_back(std::move(record));
    }
    return query.status();
}

status_t AttributeStore::journalBounds(int64* oldest, int64* newest) {
    if (oldest == NULL || newest == NULL)
        return B_BAD_VALUE;
    // Both from one snapshot, so a commit between the two reads cannot skew them.
    ReadTransaction transaction(this);
    if (transaction.InitCheck() != B_OK)
        return transaction.InitCheck();
    // Taken from SQLite's own counter, which keeps the highest number even when the journal has
    // been emptied.
    Statement last(this, *snapshot, kJournalNewest);
    *newest = last.step() == SQLITE_ROW ? last.integer(0) : 0;
    if (last.status() != B_OK)
        return last.status();
    Statement first(this, *snapshot, kJournalOldest);
    int result = first.step();
    if (first.status() != B_OK)
        return first.status();
    *oldest = result == SQLITE_ROW && !first.isNull(0) ? first.integer(0) : *newest + 1;
    return B_OK;
}

// ---- Indices ----

status_t AttributeStore::createIndex(const char* name, uint32 type, uint32 flags) {
    status_t status = checkName(name);
    if (status != B_OK)
        return status;
    return inWriteTransaction([&]() -> status_t {
        Statement insert(this, writer(), kInsertIndex);
        insert.bindText(1, name, strlen(name));
        insert.bind(2, static_cast<int64>(type));
        insert.bind(3, static_cast<int64>(flags));
        insert.bind(4, static_cast<int64>(time(NULL)));
        insert.step();
        if (insert.status() != B_OK)
            return insert.status();
        // The INSERT skips a name that exists instead of failing, so a count of 0 tells that the
        // index was there. A failed statement would have rolled back the transaction.
        return insert.changes() == 0 ? B_FILE_EXISTS : B_OK;
    });
}

status_t AttributeStore::removeIndex(const char* name) {
    status_t status = checkName(name);
    if (status != B_OK)
        return status;
    return inWriteTransaction([&]() -> status_t {
        Statement remove(this, writer(), kDeleteIndex);
        remove.bindText(1, name, strlen(name));
        remove.step();
        if (remove.status() != B_OK)
            return remove.status();
        // Only the entry in the list of indices goes; the attributes of that name are not touched.
        return remove.changes() == 0 ? B_ENTRY_NOT_FOUND : B_OK;
    });
}

status_t AttributeStore::statIndex(const char* name, index_info* info) {
    status_t status = checkName(name);
    if (status != B_OK)
        return status;
    if (info == NULL)
        return B_BAD_VALUE;
    Statement query(this, writer(), kSelectIndex);
    query.bindText(1, name, strlen(name));
    int result = query.step();
    if (result == SQLITE_DONE)
        return B_ENTRY_NOT_FOUND;
    if (result != SQLITE_ROW)
        return query.status();
    info->type = static_cast<uint32>(query.integer(0));
    info->creation_time = static_cast<time_t>(query.integer(1));
    // Later changes of an index are not recorded, so its creation time serves for both. User and
    // group are those of the calling process.
    info->modification_time = info->creation_time;
    info->uid = getuid();
    info->gid = getgid();
    // The size is the sum of the value lengths of all attributes with this name, and 0 when there
    // are none.
    Statement size(this, writer(), kIndexSize);
    size.bindText(1, name, strlen(name));
    info->size = size.step() == SQLITE_ROW ? static_cast<off_t>(size.integer(0)) : 0;
    return size.status();
}

status_t AttributeStore::indexNames(std::vector<std::string>* names) {
    if (names == NULL)
        return B_BAD_VALUE;
    names->clear();
    // The list is cleared before the query, so after an error it holds just the names read until
    // then.
    Statement query(this, writer(), kIndexNames);
    while (query.step() == SQLITE_ROW)
        names->push_back(query.text(0));
    return query.status();
}

// ---- Folders and refs for the storage classes ----

void noteFolder(const std::string& folder, dev_t device, ino_t inode) {
    std::string root = rootPath();
    if (!isInside(folder, root)) {
        // Nothing to share with other processes: keep it out of the database (and do not
        // create a root folder just for it).
        cacheDirectory(root, device, inode, folder);
        return;
    }
    AttributeStore* store = AttributeStore::forCurrentThread();
    if (store != NULL)
        store->noteDirectory(folder, device, inode);
}

void noteFolder(const std::string& folder) {
    struct stat st;
    // A path that is empty, missing or no folder is passed over silently.
    if (!folder.empty() && stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        noteFolder(folder, st.st_dev, st.st_ino);
}

std::vector<std::string> foldersSeen(dev_t device) {
    std::vector<std::string> folders;
    std::string root = rootPath();
    DirectoryCache& cache = directoryCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    // A cache filled for another root tells nothing about this one, so the list stays empty.
    if (cache.root != root)
        return folders;
    for (const auto& [key, path] : cache.paths) {
        if (key.first == deviceKey(device))
            folders.push_back(path);
    }
    return folders;
}

status_t pathOfRef(const entry_ref* ref, std::string* path) {
    // The name has to be one plain entry name; a slash would let it lead to another folder than
    // the one the ref gives.
    if (ref == NULL || ref->name == NULL || ref->name[0] == '\0' || strchr(ref->name, '/') != NULL)
        return B_BAD_VALUE;
    std::string folder;
    std::string root = rootPath();
    // The cache is asked before a store is opened, so a ref into a folder already seen works
    // without the database. The host check is needed because the folder may have moved since.
    if (!cachedDirectory(root, ref->device, ref->directory, &folder) ||
        !folderIsAt(folder, ref->device, ref->directory)) {
        status_t status = B_OK;
        AttributeStore* store = AttributeStore::forCurrentThread(&status);
        if (store == NULL)
            return status;
        status = store->directoryPath(ref->device, ref->directory, &folder);
        if (status != B_OK)
            return status;
    }
    // The two special names are resolved here, so the result holds no dots. The parent of the top
    // folder is the top folder itself.
    if (strcmp(ref->name, ".") == 0)
        *path = folder;
    else if (strcmp(ref->name, "..") == 0)
        *path = folder == "/" ? folder : parentOf(folder);
    else
        *path = joinPath(folder, ref->name);
    return B_OK;
}

} // namespace storage
