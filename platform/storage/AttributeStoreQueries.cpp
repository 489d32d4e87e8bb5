// What query code reads: nodes with their attributes, and the check that a node is still where
// its row says.
#include <map>
#include <sqlite3.h>
#include <string>
#include <sys/xattr.h>
#include <system_error>
#include <thread>
#include <utility>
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

namespace {

// From this many nodes on, resolveNodes checks them on this many threads (and from the most on,
// on more).
constexpr size_t kManyChecks = 256;
constexpr size_t kCheckThreads = 4;
constexpr size_t kMostChecks = 4096;
constexpr size_t kMostCheckThreads = 8;

// The key the entry at path carries, read without opening it (one system call), in the form
// the kit writes it (8 bytes, little-endian); 0 when it carries none.
NodeKey carriedKey(const std::string& path) {
    uint8 bytes[8];
    if (lgetxattr(path.c_str(), kKeyAttribute, bytes, sizeof(bytes)) != sizeof(bytes))
        return 0;
    uint64 value = 0;
    for (int i = 7; i >= 0; i--)
        value = (value << 8) | bytes[i];
    return static_cast<NodeKey>(value);
}

// The quick check: the file at the node's entry in folder carries its key. Keys made from
// device and inode (nodes without extended attributes) are not carried; they take the full
// check.
bool carriesKey(const NodeRecord& record, const std::string& folder, std::string* path) {
    if (record.key <= 0)
        return false;
    *path = joinPath(folder, record.name);
    return carriedKey(*path) == record.key;
}

} // namespace

status_t AttributeStore::resolveNode(const NodeRecord& record, std::string* path, entry_ref* ref,
                                     node_ref* node) {
    std::string folder;
    std::string entryPath;
    bool found = (directoryPath(record.device, record.directory, &folder) == B_OK &&
                  carriesKey(record, folder, &entryPath)) ||
                 entryState(record, &entryPath) == B_OK;
    if (found) {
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

status_t AttributeStore::resolveNodes(const std::vector<NodeRecord>& records,
                                      std::vector<bool>* resolved) {
    if (resolved == NULL)
        return B_BAD_VALUE;
    resolved->assign(records.size(), false);
    // Where each node's entry should be, each folder checked once ("" when it cannot be
    // found, or when the node's key is not carried).
    std::map<std::pair<int64, ino_t>, std::string> folders;
    std::vector<std::string> paths(records.size());
    for (size_t i = 0; i < records.size(); i++) {
        const NodeRecord& record = records[i];
        auto [folder, fresh] =
            folders.try_emplace({deviceKey(record.device), record.directory}, std::string());
        if (fresh && directoryPath(record.device, record.directory, &folder->second) != B_OK)
            folder->second.clear();
        if (!folder->second.empty() && record.key > 0)
            paths[i] = joinPath(folder->second, record.name);
    }
    // The quick checks, on a few threads when there are many: each is a call the host answers
    // from its caches, so they need not wait for each other.
    std::vector<char> carried(records.size(), 0);
    auto check = [&](size_t first, size_t step) {
        for (size_t i = first; i < records.size(); i += step)
            carried[i] = !paths[i].empty() && carriedKey(paths[i]) == records[i].key;
    };
    // Share t of the threads' shares is every node i with i % threads == t; this thread does
    // share 0 and any share whose thread could not start.
    const size_t threads = records.size() >= kMostChecks   ? kMostCheckThreads
                           : records.size() >= kManyChecks ? kCheckThreads
                                                           : 1;
    std::vector<std::thread> helpers;
    size_t started = 1;
    try {
        for (; started < threads; started++)
            helpers.emplace_back(check, started, threads);
    } catch (const std::system_error&) {
    }
    check(0, threads);
    for (size_t share = started; share < threads; share++)
        check(share, threads);
    for (std::thread& helper : helpers)
        helper.join();
    // A node that fails the quick check takes the full one, which forgets it when stale.
    for (size_t i = 0; i < records.size(); i++)
        (*resolved)[i] = carried[i] || resolveNode(records[i], NULL, NULL, NULL) == B_OK;
    return B_OK;
}

} // namespace storage
