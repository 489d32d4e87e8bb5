// The attribute store's schema (described in AttributeStore.h), made in a new database.
#include <sqlite3.h>

#include "AttributeStorePrivate.h"

namespace storage {

namespace {

constexpr int kSchemaVersion = 1;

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

} // namespace

int prepareSchema(sqlite3* database) {
    int version = 0;
    sqlite3_stmt* query = NULL;
    int result = sqlite3_prepare_v2(database, "PRAGMA user_version", -1, &query, NULL);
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
    if (result == SQLITE_OK && version < kSchemaVersion) {
        result = execute(database, "BEGIN IMMEDIATE");
        if (result == SQLITE_OK) {
            result = sqlite3_exec(database, kSchema, NULL, NULL, NULL);
            if (result == SQLITE_OK)
                result = sqlite3_exec(database, "COMMIT", NULL, NULL, NULL);
            if (result != SQLITE_OK)
                sqlite3_exec(database, "ROLLBACK", NULL, NULL, NULL);
        }
    }
    return result;
}

} // namespace storage
