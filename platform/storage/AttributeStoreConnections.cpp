// The attribute store's connections: one store per thread, its database connections opened on
// the current root and reopened after a change of root or a fork, and read snapshots.
#include <atomic>
#include <cstring>
#include <pthread.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "AttributeStorePrivate.h"
#include "DurableSync.h"

namespace storage {

namespace {

// A page cache of up to 32 MiB per connection, and for mapped snapshots a map of up to 1 GiB
// of the database file (shared with the host's cache).
const char kCacheSize[] = "PRAGMA cache_size = -32768";
const char kMapped[] = "PRAGMA mmap_size = 1073741824";
const char kUnmapped[] = "PRAGMA mmap_size = 0";

} // namespace

status_t statusFromSqlite(int result) {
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
    case SQLITE_TOOBIG:
        return B_NO_MEMORY;
    case SQLITE_INTERRUPT:
        return B_INTERRUPTED;
    case SQLITE_NOTADB:
        return B_BAD_DATA;
    default:
        return B_IO_ERROR;
    }
}

bool isBusy(int result) {
    return (result & 0xff) == SQLITE_BUSY || (result & 0xff) == SQLITE_LOCKED;
}

bigtime_t realTime() {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return time_units::microsecondsOf(now);
}

int execute(sqlite3* database, const char* sql) {
    const bigtime_t deadline = realTime() + kBusyPatience;
    int result = sqlite3_exec(database, sql, NULL, NULL, NULL);
    while (isBusy(result) && realTime() < deadline) {
        usleep(kBusyRetryPause);
        result = sqlite3_exec(database, sql, NULL, NULL, NULL);
    }
    return result;
}

bool AttributeStore::isStoreFile(const std::string& folder, const char* name) {
    return strncmp(name, kDatabaseName, sizeof(kDatabaseName) - 1) == 0 && folder == rootPath();
}

namespace {

// This process's id, asked of the host once per process rather than at every operation.
std::atomic<pid_t> processId{0};

[[maybe_unused]] const bool forkHandlerInstalled =
    pthread_atfork(NULL, NULL, [] { processId.store(0); }) == 0;

pid_t currentProcess() {
    pid_t id = processId.load();
    if (id == 0) {
        id = getpid();
        processId.store(id);
    }
    return id;
}

} // namespace

AttributeStore::AttributeStore() {}

AttributeStore::~AttributeStore() {
    if (owner == currentProcess())
        close();
}

AttributeStore* AttributeStore::forCurrentThread(status_t* error) {
    thread_local std::unique_ptr<AttributeStore> store;
    if (!store)
        store.reset(new AttributeStore);
    status_t status = store->refresh();
    if (error != NULL)
        *error = status;
    return status == B_OK ? store.get() : NULL;
}

status_t AttributeStore::refresh() {
    if (main && owner != currentProcess()) {
        // A forked child must not touch its parent's connections, not even to close them.
        main.release();
        snapshot.release();
        pending.release();
        runningMember = false;
        readDepth = batchDepth = 0;
        batchFailure = B_OK;
    }
    if (main && (readDepth > 0 || batchDepth > 0 || main->writeOpen))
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
    rootFolder = volume.root;
    volumeDevice = volume.device;
    owner = currentProcess();
    main.reset(new Connection);
    status = openConnection(main.get(), true);
    if (status != B_OK) {
        close();
        return status;
    }
    struct stat st;
    if (stat(joinPath(rootFolder, kDatabaseName).c_str(), &st) == 0) {
        databaseDevice = st.st_dev;
        databaseInode = st.st_ino;
    }
    return B_OK;
}

void AttributeStore::closeConnection(Connection* connection) {
    for (sqlite3_stmt*& statement : connection->statements) {
        sqlite3_finalize(statement);
        statement = NULL;
    }
    sqlite3_close_v2(connection->database);
    connection->database = NULL;
}

void AttributeStore::close() {
    for (std::unique_ptr<Connection>* connection : {&main, &snapshot}) {
        if (!*connection)
            continue;
        closeConnection(connection->get());
        connection->reset();
    }
    assert(!runningMember && (!main || !main->writeOpen));
    pending.reset();
    readDepth = batchDepth = 0;
    batchFailure = B_OK;
    rootFolder.clear();
}

status_t AttributeStore::openConnection(Connection* connection, bool createSchema) {
    std::string path = joinPath(rootFolder, kDatabaseName);
    int result =
        sqlite3_open_v2(path.c_str(), &connection->database,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, NULL);
    if (result != SQLITE_OK) {
        status_t status = connection->database != NULL
                              ? statusFromSqlite(sqlite3_errcode(connection->database))
                              : B_NO_MEMORY;
        sqlite3_close_v2(connection->database);
        connection->database = NULL;
        return status == B_OK ? B_IO_ERROR : status;
    }
    sqlite3* database = connection->database;
    connection->root = rootFolder;
    sqlite3_busy_timeout(database, kBusyTimeoutMilliseconds);
    // WAL lets readers go on while one writer commits; NORMAL syncing keeps the file
    // consistent when a process is killed (a power loss may lose the last commits only; a
    // durable commit syncs the log itself). A log longer than the limit is cut back to it when
    // it starts over after a checkpoint.
    result = execute(database, "PRAGMA journal_mode = WAL");
    if (result == SQLITE_OK)
        result = execute(database, "PRAGMA synchronous = NORMAL");
    if (result == SQLITE_OK)
        result = execute(database, "PRAGMA journal_size_limit = 33554432");
    if (result == SQLITE_OK)
        checkpointInBackground(database, &connection->root);
    if (result == SQLITE_OK)
        result = execute(database, kCacheSize);
    // Snapshots read large parts of a volume of many messages: from a map of the file, not a
    // read per page.
    if (result == SQLITE_OK && connection == snapshot.get() && mapSnapshots)
        result = execute(database, kMapped);
    if (result == SQLITE_OK && createSchema)
        result = prepareSchema(database, path);
    if (result != SQLITE_OK) {
        status_t status = statusFromSqlite(result);
        sqlite3_close_v2(database);
        connection->database = NULL;
        return status == B_OK ? B_IO_ERROR : status;
    }
    return B_OK;
}

void AttributeStore::setSnapshotMapping(bool mapped) {
    if (mapped == mapSnapshots)
        return;
    mapSnapshots = mapped;
    // An open snapshot connection changes at once; SQLite applies it at its next transaction.
    if (snapshot)
        execute(snapshot->database, mapped ? kMapped : kUnmapped);
}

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
    if (store->readDepth > 0) {
        store->readDepth++;
        return;
    }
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
            Statement rollback(store, *store->snapshot, kRollback);
            rollback.step();
        }
    }
    if (status == B_OK)
        store->readDepth = 1;
}

AttributeStore::ReadTransaction::~ReadTransaction() {
    if (store == NULL || status != B_OK)
        return;
    assert(store->readDepth > 0);
    if (--store->readDepth == 0) {
        Statement end(store, *store->snapshot, kCommit);
        end.step();
    }
}

} // namespace storage
