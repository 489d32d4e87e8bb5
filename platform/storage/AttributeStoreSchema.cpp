// The attribute store's schema (described in AttributeStore.h): made in a new database,
// converted from the previous version, refused when newer; the value indices of declared names.
#include <cstdio>
#include <sqlite3.h>
#include <string>
#include <vector>

#include "AttributeStorePrivate.h"

namespace storage {

namespace {

constexpr int kSchemaVersion = 2;
constexpr int kPreviousVersion = 1;

// The tables every version has, unchanged since the first.
const char kLastingTables[] =
    "CREATE TABLE IF NOT EXISTS nodes(id INTEGER PRIMARY KEY, device INTEGER NOT NULL,"
    " inode INTEGER NOT NULL, directory INTEGER NOT NULL, name TEXT NOT NULL,"
    " onVolume INTEGER NOT NULL, created INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS nodesByInode ON nodes(device, inode);"
    "CREATE TABLE IF NOT EXISTS directories(device INTEGER NOT NULL, inode INTEGER NOT NULL,"
    " path TEXT NOT NULL, PRIMARY KEY(device, inode)) WITHOUT ROWID;"
    "CREATE INDEX IF NOT EXISTS directoriesByPath ON directories(path);"
    "CREATE TABLE IF NOT EXISTS indices(name TEXT PRIMARY KEY, type INTEGER NOT NULL,"
    " flags INTEGER NOT NULL, created INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS journal(seq INTEGER PRIMARY KEY AUTOINCREMENT,"
    " node INTEGER NOT NULL, device INTEGER NOT NULL, inode INTEGER NOT NULL,"
    " directory INTEGER NOT NULL, name TEXT NOT NULL, removed INTEGER NOT NULL,"
    " time INTEGER NOT NULL);";

// What version 2 adds. value last: reading the columns before it never walks a large value's
// overflow pages.
const char kVersionTwoTables[] =
    "CREATE TABLE IF NOT EXISTS attributes(node INTEGER NOT NULL, name TEXT NOT NULL,"
    " type INTEGER NOT NULL, size INTEGER NOT NULL, comparable, value BLOB NOT NULL,"
    " PRIMARY KEY(node, name)) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS volume(name TEXT PRIMARY KEY, value INTEGER NOT NULL)"
    " WITHOUT ROWID;"
    "INSERT OR IGNORE INTO volume(name, value) VALUES('nextKey', 1);"
    "PRAGMA user_version = 2;";

// Version 1 kept attributes in a rowid table with the general index attributesByValue(name,
// comparable); its rows move over unchanged. Dropping the table drops that index.
const char kConversion[] = "ALTER TABLE attributes RENAME TO previousAttributes;"
                           "DROP INDEX IF EXISTS attributesByValue;";
const char kConversionCopy[] =
    "INSERT INTO attributes(node, name, type, size, comparable, value)"
    " SELECT node, name, type, size, comparable, value FROM previousAttributes;"
    "DROP TABLE previousAttributes;";

int readVersion(sqlite3* database, int* version) {
    sqlite3_stmt* query = NULL;
    int result = sqlite3_prepare_v2(database, "PRAGMA user_version", -1, &query, NULL);
    if (result != SQLITE_OK)
        return result;
    const bigtime_t deadline = realTime() + kBusyPatience;
    int step = sqlite3_step(query);
    while (isBusy(step) && realTime() < deadline) {
        sqlite3_reset(query);
        usleep(kBusyRetryPause);
        step = sqlite3_step(query);
    }
    if (step == SQLITE_ROW)
        *version = sqlite3_column_int(query, 0);
    else
        result = step;
    sqlite3_finalize(query);
    return result;
}

int declaredNames(sqlite3* database, std::vector<std::string>* names) {
    sqlite3_stmt* query = NULL;
    int result = sqlite3_prepare_v2(database, "SELECT name FROM indices", -1, &query, NULL);
    if (result != SQLITE_OK)
        return result;
    while ((result = sqlite3_step(query)) == SQLITE_ROW)
        names->emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(query, 0)));
    sqlite3_finalize(query);
    return result == SQLITE_DONE ? SQLITE_OK : result;
}

// Inside the open transaction: version 1 to 2.
int convertFromPrevious(sqlite3* database) {
    int result = sqlite3_exec(database, kConversion, NULL, NULL, NULL);
    if (result == SQLITE_OK)
        result = sqlite3_exec(database, kVersionTwoTables, NULL, NULL, NULL);
    if (result == SQLITE_OK)
        result = sqlite3_exec(database, kConversionCopy, NULL, NULL, NULL);
    std::vector<std::string> names;
    if (result == SQLITE_OK)
        result = declaredNames(database, &names);
    for (size_t i = 0; result == SQLITE_OK && i < names.size(); i++)
        result = createValueIndex(database, names[i].c_str());
    return result;
}

// The index of a declared name: "value:" and the name, each ASCII capital marked by a "^"
// before it (and "^" doubled), since SQLite tells index names apart ignoring case.
std::string valueIndexName(const char* name) {
    std::string index = "value:";
    for (const char* c = name; *c != '\0'; c++) {
        if ((*c >= 'A' && *c <= 'Z') || *c == '^')
            index += '^';
        index += *c;
    }
    return index;
}

int runFormatted(sqlite3* database, char* sql) {
    if (sql == NULL)
        return SQLITE_NOMEM;
    int result = sqlite3_exec(database, sql, NULL, NULL, NULL);
    sqlite3_free(sql);
    return result;
}

} // namespace

int createValueIndex(sqlite3* database, const char* name) {
    return runFormatted(database, sqlite3_mprintf("CREATE INDEX IF NOT EXISTS \"%w\" ON"
                                                  " attributes(comparable) WHERE name = %Q",
                                                  valueIndexName(name).c_str(), name));
}

int dropValueIndex(sqlite3* database, const char* name) {
    return runFormatted(
        database, sqlite3_mprintf("DROP INDEX IF EXISTS \"%w\"", valueIndexName(name).c_str()));
}

int prepareSchema(sqlite3* database, const std::string& path) {
    int version = 0;
    int result = readVersion(database, &version);
    if (result != SQLITE_OK || version == kSchemaVersion)
        return result;
    result = execute(database, "BEGIN IMMEDIATE");
    if (result != SQLITE_OK)
        return result;
    // Another process may have made or converted it meanwhile.
    result = readVersion(database, &version);
    if (result == SQLITE_OK && version == 0) {
        result = sqlite3_exec(database, kLastingTables, NULL, NULL, NULL);
        if (result == SQLITE_OK)
            result = sqlite3_exec(database, kVersionTwoTables, NULL, NULL, NULL);
    } else if (result == SQLITE_OK && version == kPreviousVersion) {
        result = convertFromPrevious(database);
    } else if (result == SQLITE_OK && version != kSchemaVersion) {
        fprintf(stderr, "%s: attribute store of version %d; this program reads version %d\n",
                path.c_str(), version, kSchemaVersion);
        result = SQLITE_NOTADB;
    }
    if (result == SQLITE_OK)
        result = sqlite3_exec(database, "COMMIT", NULL, NULL, NULL);
    if (result != SQLITE_OK)
        sqlite3_exec(database, "ROLLBACK", NULL, NULL, NULL);
    return result;
}

} // namespace storage
