// What query code reads: nodes with their attributes, and the check that a node is still where
// its row says.
#include <sqlite3.h>
#include <string>
#include <vector>

#include "AttributeStorePrivate.h"

namespace storage {

status_t AttributeStore::getNode(NodeKey key, NodeRecord* record) {
    if (record == NULL)
        return B_BAD_VALUE;
    bool found = false;
    status_t status = selectNode(reader(), key, record, &found);
    if (status != B_OK)
        return status;
    return found ? B_OK : B_ENTRY_NOT_FOUND;
}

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
    if (query.status() != B_OK)
        return query.status();
    if (have)
        visit(current, attributes);
    return B_OK;
}

status_t AttributeStore::resolveNode(const NodeRecord& record, std::string* path, entry_ref* ref,
                                     node_ref* node) {
    std::string entryPath;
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

} // namespace storage
