// Attribute values: read, written whole or patched, removed, listed by name; the comparable
// value queries test; the node's creation time.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <sqlite3.h>
#include <string>

#include "AttributeStorePrivate.h"
#include "TypeConstants.h"

namespace storage {

namespace {

// The three predicates here choose how bindComparable turns a value into its comparable form:
// text, signed integer or unsigned integer. A type code that none of them accepts, and that is
// neither float nor double, gets NULL.
bool isStringType(type_code type) {
    return type == B_STRING_TYPE || type == B_MIME_STRING_TYPE || type == B_MIME_TYPE;
}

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

// Tries the node's own device and inode first and turns to the record stored under the key only on
// B_ENTRY_NOT_FOUND; any other status is final. So run may be called twice: it must return exactly
// that status when no row matches, and leave its outputs untouched when it does.
template <typename Run>
status_t AttributeStore::withNodeRows(const NodeHandle& node, NodeKey key, Run&& run) {
    status_t status = run(node.device, node.inode);
    if (status != B_ENTRY_NOT_FOUND)
        return status;
    // No row for this inode: the attribute is missing, or the rows name another inode.
    NodeRecord record;
    bool found = false;
    status = selectNode(writer(), key, &record, &found);
    if (status != B_OK)
        return status;
    // When the record names this same device and inode, the first run already gave the answer and
    // a second would repeat the same query.
    if (!found || recordedAt(record, node.device, node.inode))
        return B_ENTRY_NOT_FOUND;
    // A copy that carried the key while the original lives on has none of its attributes; a
    // moved or restored node keeps them.
    if (originalIsAlive(record))
        return B_ENTRY_NOT_FOUND;
    return run(record.device, record.inode);
}

status_t AttributeStore::checkName(const char* name) {
    if (name == NULL)
        return B_BAD_VALUE;
    // The scan stops at B_ATTR_NAME_LENGTH bytes, so reaching that count means no terminator was
    // found within the limit. The longest accepted name is one byte shorter.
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
    return withNodeRows(node, key, [&](dev_t device, ino_t inode) -> status_t {
        Statement query(this, writer(), kSelectAttributePart);
        query.bind(1, key);
        query.bindText(2, name, strlen(name));
        // The bound position counts from one while offset counts from zero: offset 0 binds 1,
        // offset 4 binds 5. The largest offsets are pinned to INT64_MAX because adding one could
        // overflow.
        query.bind(3, offset >= INT64_MAX - 1 ? INT64_MAX : static_cast<int64>(offset) + 1);
        query.bind(4, length > static_cast<size_t>(INT64_MAX) ? INT64_MAX
                                                              : static_cast<int64>(length));
        query.bind(5, deviceKey(device));
        query.bind(6, static_cast<int64>(inode));
        int result = query.step();
        if (result == SQLITE_DONE)
            return B_ENTRY_NOT_FOUND;
        if (result != SQLITE_ROW)
            return query.status();
        // A row with no bytes at this offset still succeeds with zero bytes read; only a missing
        // row gives B_ENTRY_NOT_FOUND.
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

// Binds the value SQL compares for a query (see the schema in the header); a text is bound in
// place, so data must outlive the statement.
template <typename Target>
void bindComparable(Target& statement, int index, type_code type, const uint8* data,
                    size_t length) {
    if (isStringType(type)) {
        // The text ends at the first NUL, so "abc" stored with its terminator (4 bytes) and
        // without it (3 bytes) compare as the same text.
        const void* end = length > 0 ? memchr(data, '\0', length) : NULL;
        size_t textLength = end == NULL ? length : static_cast<const uint8*>(end) - data;
        statement.bindTextInPlace(index, reinterpret_cast<const char*>(data), textLength);
        return;
    }
    bool isSigned = isSignedType(type);
    // The width comes from the length, not from the type code. An integer type with another
    // length, such as 3 bytes, falls through to the NULL at the end.
    if ((isSigned || isUnsignedType(type)) &&
        (length == 1 || length == 2 || length == 4 || length == 8)) {
        uint64 value = 0;
        // Reads little-endian bytes from the last to the first: 0x34 0x12 gives 0x12, then 0x1234.
        for (size_t i = length; i-- > 0;)
            value = (value << 8) | data[i];
        // Extends the sign of a narrow value: the single byte 0xFF has bit 7 set, so all higher
        // bits are filled and the result is -1. Eight bytes need no extension, and shifting by 64
        // would be undefined.
        if (isSigned && length < 8 && (value & (1ULL << (length * 8 - 1))) != 0)
            value |= ~0ULL << (length * 8);
        // An unsigned value above INT64_MAX would turn negative as an int64, so it is bound as a
        // real. That keeps its order against smaller values but rounds it to a double's precision.
        if (!isSigned && value > static_cast<uint64>(INT64_MAX))
            statement.bindReal(index, static_cast<double>(value));
        else
            statement.bind(index, static_cast<int64>(value));
        return;
    }
    // NAN stands for "nothing to compare": it remains for other types and for lengths that don't
    // fit, and a stored NaN ends up as NULL in the same way.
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

// Offset 0 replaces the whole value, even with a shorter one; only a positive offset patches the
// old bytes. Either way one upsert stores the full value with its type, size and comparable form.
status_t AttributeStore::writeAttribute(const NodeHandle& node, const char* name, type_code type,
                                        off_t offset, const void* buffer, size_t length,
                                        KeyMemo* memo) {
    status_t status = checkName(name);
    if (status != B_OK)
        return status;
    if (offset < 0 || (buffer == NULL && length > 0))
        return B_BAD_VALUE;
    // A value SQLite would refuse is refused before anything is allocated for it (a patch far
    // beyond the end would otherwise build the whole zero-filled value first).
    const uint64 limit =
        static_cast<uint64>(sqlite3_limit(writer().database, SQLITE_LIMIT_LENGTH, -1));
    // The first test ensures that the subtraction can't wrap. With a limit of 1000, offset 990 and
    // length 20, only 10 bytes are left and the write is refused.
    if (static_cast<uint64>(offset) > limit || length > limit - static_cast<uint64>(offset))
        return statusFromSqlite(SQLITE_TOOBIG);
    const size_t nameLength = strlen(name);
    return inWriteTransaction([&]() -> status_t {
        NodeKey key = 0;
        status_t result = keyForWrite(node, &key, memo);
        if (result != B_OK)
            return result;
        const uint8* bytes = static_cast<const uint8*>(buffer);
        size_t size = length;
        std::string patched;
        if (offset > 0) {
            Statement old(this, writer(), kSelectAttributeValue);
            old.bind(1, key);
            old.bindText(2, name, nameLength);
            if (old.step() == SQLITE_ROW)
                patched = old.blob(0);
            // A step without a row means either no old value or an error. Without this check a
            // failed read would pass for an empty value and the upsert would overwrite the stored
            // bytes.
            if (old.status() != B_OK)
                return old.status();
            size_t start = static_cast<size_t>(offset);
            // The value only grows: 3 old bytes patched with 2 at offset 5 become 7, with bytes 3
            // and 4 zero, while a 10-byte value keeps its size and its tail.
            if (patched.size() < start + length)
                patched.resize(start + length, '\0');
            if (length > 0)
                memcpy(&patched[start], buffer, length);
            // From here bytes points into patched, which is declared outside this block because
            // the upsert binds text in place and needs it alive until the step is done.
            bytes = reinterpret_cast<const uint8*>(patched.data());
            size = patched.size();
        }
        Statement upsert(this, writer(), kUpsertAttribute);
        upsert.bind(1, key);
        upsert.bindTextInPlace(2, name, nameLength);
        upsert.bind(3, static_cast<int64>(type));
        upsert.bind(4, static_cast<int64>(size));
        // Computed from the complete patched value, since the patch alone would give a wrong
        // comparable.
        bindComparable(upsert, 5, type, bytes, size);
        upsert.bindBlob(6, bytes, size);
        upsert.step();
        return upsert.status();
    });
}

status_t AttributeStore::removeAttribute(const NodeHandle& node, const char* name, KeyMemo* memo) {
    status_t status = checkName(name);
    if (status != B_OK)
        return status;
    // A remembered key counts only while a write transaction is open and its serial matches the
    // memo's; otherwise the key is looked up again.
    auto remembered = [&]() {
        return memo != NULL && writer().writeOpen && memo->transaction == writer().keySerial;
    };
    // A node without a key row has nothing to remove: no transaction for it.
    NodeKey key = 0;
    if (!remembered()) {
        status = keyForRead(node, &key);
        if (status != B_OK)
            return status;
    }
    return inWriteTransaction([&]() -> status_t {
        // The key found before the transaction is not reused: another writer may have changed the
        // node's row before this one began.
        NodeKey current = remembered() ? memo->key : 0;
        status_t result = current != 0 ? B_OK : keyForRead(node, &current);
        if (result != B_OK)
            return result;
        {
            // The inner block destroys this statement before keyForWrite runs.
            Statement remove(this, writer(), kDeleteAttribute);
            remove.bind(1, current);
            remove.bindText(2, name, strlen(name));
            remove.step();
            if (remove.status() != B_OK)
                return remove.status();
            // Deleting no row is reported as a missing attribute, and keyForWrite is then skipped.
            if (remove.changes() == 0)
                return B_ENTRY_NOT_FOUND;
        }
        return keyForWrite(node, &current, memo);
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
        // info is filled only once a row is found, so a failed call leaves it as it was.
        info->type = static_cast<uint32>(query.integer(0));
        info->size = static_cast<off_t>(query.integer(1));
        return B_OK;
    });
}

// No cursor stays open between calls: each one queries afresh from the name in after, and
// B_ENTRY_NOT_FOUND ends the listing. That status also sends withNodeRows to the recorded device
// and inode before the end is reported.
status_t AttributeStore::nextAttributeName(const NodeHandle& node, NodeKey key,
                                           const std::string& after, std::string* name) {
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

// Returns 0 for every failure as well as for a node without a record, so callers can't tell these
// apart.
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

// Takes the host's birth time, then the recorded time, then the earlier of the two stat times:
// mtime 500 and ctime 900 give 500. Zero means unknown at each stage, and the store is opened only
// when the host has no birth time and the node carries a key.
time_t AttributeStore::creationTime(const NodeHandle& node, const struct stat& st) {
    time_t born = birthTime(node.fd);
    NodeKey key = 0;
    if (born == 0 && nodeKey(node, &key) == B_OK) {
        AttributeStore* store = forCurrentThread();
        if (store != NULL)
            born = store->recordedCreationTime(node);
    }
    return born != 0 ? born : std::min(st.st_mtime, st.st_ctime);
}

} // namespace storage
