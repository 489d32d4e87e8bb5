// The volume's declared indices, each with the index of its values.
#include <cstring>
#include <ctime>
#include <sqlite3.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "AttributeStorePrivate.h"

namespace storage {

// Keeps the row that declares an index and the index over its values in step by changing both
// inside one write transaction. Creating or removing touches the row first and goes on to the
// value index only if that row really changed. The lookups run on the writer connection too, but
// open no transaction of their own.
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
        // No failure and no changed row means the name is already declared, so its existing value
        // index is left alone.
        if (insert.changes() == 0)
            return B_FILE_EXISTS;
        // The helper works on the bare connection, where Statement cannot note a failure, so its
        // result goes through recordFailure.
        return recordFailure(createValueIndex(writer().database, name));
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
        if (remove.changes() == 0)
            return B_ENTRY_NOT_FOUND;
        return recordFailure(dropValueIndex(writer().database, name));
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
    // Tested apart from failures because status() is still B_OK when the query merely finds no
    // row.
    if (result == SQLITE_DONE)
        return B_ENTRY_NOT_FOUND;
    if (result != SQLITE_ROW)
        return query.status();
    info->type = static_cast<uint32>(query.integer(0));
    info->creation_time = static_cast<time_t>(query.integer(1));
    info->modification_time = info->creation_time;
    info->uid = getuid();
    info->gid = getgid();
    Statement size(this, writer(), kIndexSize);
    size.bindText(1, name, strlen(name));
    // A failed step leaves size at 0 and shows in the returned status, with the other fields
    // already filled.
    info->size = size.step() == SQLITE_ROW ? static_cast<off_t>(size.integer(0)) : 0;
    return size.status();
}

status_t AttributeStore::indexNames(std::vector<std::string>* names) {
    if (names == NULL)
        return B_BAD_VALUE;
    names->clear();
    Statement query(this, writer(), kIndexNames);
    // A failure midway ends the loop like the last row does; names then holds a partial list and
    // only the status tells.
    while (query.step() == SQLITE_ROW)
        names->push_back(query.text(0));
    return query.status();
}

} // namespace storage
