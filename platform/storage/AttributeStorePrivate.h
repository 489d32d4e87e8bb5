// What the attribute store's source files share: its constants, connections, cached
// statements, the write transaction wrapper and small helpers. Only those files include it.
#pragma once

#include <cassert>
#include <sqlite3.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

#include "AttributeStore.h"
#include "AttributeStoreStatements.h"
#include "StorageSupport.h"
#include "TimeUnits.h"

namespace storage {

// One wait of SQLite's busy handler; a transaction that cannot begin is tried again, so a
// writer gives up only after kBeginAttempts such waits.
constexpr int kBusyTimeoutMilliseconds = 5000;
constexpr int kBeginAttempts = 8;
// Outside a transaction (opening, the schema) a busy database is tried again every pause for
// up to the patience.
constexpr bigtime_t kBusyPatience = 30 * time_units::kMicrosecondsPerSecond;
constexpr useconds_t kBusyRetryPause = 10000;
inline constexpr char kDatabaseName[] = ".kessaly-attributes.db";
inline constexpr char kKeyAttribute[] = "user.kessaly.id";

bool isBusy(int result);
bigtime_t realTime();
// Runs SQL without results, waiting out other connections for up to half a minute (opening
// and creating the schema happen outside any transaction that could be retried instead).
int execute(sqlite3* database, const char* sql);
// Creates the schema in a new database, converts one of the previous version, or refuses a
// newer one (SQLITE_NOTADB, after a line on standard error); path names it in that line.
int prepareSchema(sqlite3* database, const std::string& path);
// The value index of a declared name, made or dropped in the open transaction.
int createValueIndex(sqlite3* database, const char* name);
int dropValueIndex(sqlite3* database, const char* name);
// Checkpoints the connection's log in the background after its commits (root names the
// volume; it must outlive the connection).
void checkpointInBackground(sqlite3* database, const std::string* root);
// Before a write transaction begins: waits while the checkpoint's last step holds writers back.
void waitForCheckpointRestart();
// A number no transaction of this process had before: KeyMemo::transaction.
uint64 newTransactionSerial();

// The folders the kit has seen, shared by the threads of the process (AttributeStoreFolders.cpp).
bool cachedDirectory(const std::string& root, dev_t device, ino_t inode, std::string* path);
void cacheDirectory(const std::string& root, dev_t device, ino_t inode, const std::string& path);
void forgetCachedDirectories();
bool folderIsAt(const std::string& path, dev_t device, ino_t inode);

// True when the record names this node's device and inode.
inline bool recordedAt(const NodeRecord& record, dev_t device, ino_t inode) {
    return sameDevice(record.device, device) && record.inode == inode;
}

std::string descriptorLink(int fd);

struct AttributeStore::Connection {
    sqlite3* database = NULL;
    sqlite3_stmt* statements[kSqlCount] = {};
    std::string root; // the volume's root folder

    // The write transaction open on it. Used by one thread at a time: the store's own, or for
    // the shared connection of a group commit, the member that holds its lock.
    bool writeOpen = false;              // BEGIN IMMEDIATE done, no COMMIT yet
    status_t databaseFailure = B_OK;     // first SQLite failure in the open write transaction
    std::unordered_set<NodeKey> touched; // nodes journaled in the open write transaction
    uint64 keySerial = 0;                // KeyMemo::transaction of the keys resolved in it
    int64 changesAtBegin = 0;            // sqlite3_total_changes() when it began
};

// A cached statement, reset when the object goes; failures of a write transaction's
// statements are remembered so the transaction is rolled back.
class AttributeStore::Statement {
public:
    Statement(AttributeStore* store, Connection& connection, int sql)
        : owner(connection), database(connection.database), statement(NULL), failure(B_OK),
          recordsFailure(&connection == &store->writer()) {
        sqlite3_stmt*& cached = connection.statements[sql];
        if (cached == NULL && database != NULL) {
            int result = sqlite3_prepare_v3(database, statementText(sql), -1,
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
        if (statement != NULL) {
            sqlite3_reset(statement);
            sqlite3_clear_bindings(statement);
        }
    }

    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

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
    void bindText(int index, const char* text, size_t length) {
        if (statement != NULL)
            check(
                sqlite3_bind_text64(statement, index, text, length, SQLITE_TRANSIENT, SQLITE_UTF8));
    }
    void bindText(int index, const std::string& text) { bindText(index, text.data(), text.size()); }
    // Bound without copying: the text must outlive this object.
    void bindTextInPlace(int index, const char* text, size_t length) {
        if (statement != NULL)
            check(sqlite3_bind_text64(statement, index, text, length, SQLITE_STATIC, SQLITE_UTF8));
    }
    // Bound without copying: the bytes must outlive this object.
    void bindBlob(int index, const void* data, size_t length) {
        if (statement == NULL)
            return;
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
            sqlite3_reset(statement);
            usleep(10000);
            result = sqlite3_step(statement);
        }
        if (result != SQLITE_ROW && result != SQLITE_DONE)
            fail(result);
        return result;
    }

    status_t status() const { return failure; }
    int changes() const { return sqlite3_changes(database); }

    int64 integer(int column) { return sqlite3_column_int64(statement, column); }
    bool isNull(int column) { return sqlite3_column_type(statement, column) == SQLITE_NULL; }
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
        if (failure == B_OK)
            failure = statusFromSqlite(result);
        if (failure == B_OK)
            failure = B_IO_ERROR;
        if (recordsFailure && owner.writeOpen && owner.databaseFailure == B_OK)
            owner.databaseFailure = failure;
    }

    Connection& owner;
    sqlite3* database;
    sqlite3_stmt* statement;
    status_t failure;
    bool recordsFailure;
};

template <typename Work> status_t AttributeStore::inWriteTransaction(Work&& work) {
    status_t status = openWrite();
    if (status != B_OK)
        return status;
    return closeWrite(work());
}

} // namespace storage
