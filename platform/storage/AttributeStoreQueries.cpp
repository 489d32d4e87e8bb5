// What query code reads: nodes with their attributes, and the check that a node is still where
// its row says.
#include <cassert>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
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

// The quick checks go to helper threads in chunks of this many nodes: kCheckThreads of them
// once the first chunk is full, kMostCheckThreads once kMostChecks nodes came. Fewer nodes
// than one chunk are checked by the calling thread alone.
constexpr size_t kCheckChunk = 256;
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

// Consecutive candidates whose quick checks one thread makes.
struct CheckChunk {
    std::vector<std::string> paths; // where each entry should be; "" for the full check only
    std::vector<NodeKey> keys;
    std::vector<char> carried; // filled by check()

    void check() {
        carried.assign(paths.size(), 0);
        for (size_t i = 0; i < paths.size(); i++)
            carried[i] = !paths[i].empty() && carriedKey(paths[i]) == keys[i];
    }
};

// Quick checks made while the candidates still come: the calling thread adds full chunks,
// which helper threads take from a queue; finish() checks the rest on the calling thread too
// and waits for the helpers.
class QuickChecks {
public:
    QuickChecks() {}
    ~QuickChecks() { finish(); }
    QuickChecks(const QuickChecks&) = delete;
    QuickChecks& operator=(const QuickChecks&) = delete;

    void add(std::unique_ptr<CheckChunk> chunk) {
        // The last chunk, not full, is left to the helpers running, or to finish().
        const bool full = chunk->paths.size() == kCheckChunk;
        {
            std::lock_guard<std::mutex> lock(mutex);
            assert(!closed);
            pending.push_back(chunk.get());
        }
        chunks.push_back(std::move(chunk));
        ready.notify_one();
        if (full)
            startHelpers();
    }

    // The chunks in the order they were added, each checked once finish() returned.
    const std::vector<std::unique_ptr<CheckChunk>>& finish() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            closed = true;
        }
        ready.notify_all();
        work();
        for (std::thread& helper : helpers)
            helper.join();
        helpers.clear();
        return chunks;
    }

private:
    void startHelpers() {
        const size_t wanted =
            chunks.size() * kCheckChunk >= kMostChecks ? kMostCheckThreads : kCheckThreads;
        // A helper that cannot start leaves its share to the others and to finish().
        try {
            while (!cannotStart && helpers.size() < wanted)
                helpers.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            cannotStart = true;
        }
    }

    // Checks queued chunks until the queue is empty and closed.
    void work() {
        for (;;) {
            CheckChunk* chunk = NULL;
            {
                std::unique_lock<std::mutex> lock(mutex);
                ready.wait(lock, [this] { return !pending.empty() || closed; });
                if (pending.empty())
                    return;
                chunk = pending.front();
                pending.pop_front();
            }
            chunk->check();
        }
    }

    std::mutex mutex;
    std::condition_variable ready;
    std::deque<CheckChunk*> pending; // guarded by mutex: added, not yet taken by a thread
    bool closed = false;             // guarded by mutex: no more chunks come
    // The calling thread's own; a chunk's results are read only after finish() joined.
    std::vector<std::unique_ptr<CheckChunk>> chunks;
    std::vector<std::thread> helpers;
    bool cannotStart = false;
};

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

status_t AttributeStore::resolveNodes(const std::function<bool(NodeRecord*)>& next,
                                      std::vector<NodeRecord>* records,
                                      std::vector<bool>* resolved) {
    if (records == NULL || resolved == NULL)
        return B_BAD_VALUE;
    records->clear();
    // Where each node's entry should be, each folder checked once ("" when it cannot be
    // found, or when the node's key is not carried); a full chunk goes to the helpers at once.
    std::map<std::pair<int64, ino_t>, std::string> folders;
    QuickChecks checks;
    std::unique_ptr<CheckChunk> chunk(new CheckChunk);
    NodeRecord record;
    while (next(&record)) {
        auto [folder, fresh] =
            folders.try_emplace({deviceKey(record.device), record.directory}, std::string());
        if (fresh && directoryPath(record.device, record.directory, &folder->second) != B_OK)
            folder->second.clear();
        chunk->paths.push_back(!folder->second.empty() && record.key > 0
                                   ? joinPath(folder->second, record.name)
                                   : std::string());
        chunk->keys.push_back(record.key);
        records->push_back(std::move(record));
        if (chunk->paths.size() == kCheckChunk) {
            checks.add(std::move(chunk));
            chunk.reset(new CheckChunk);
        }
    }
    if (!chunk->paths.empty())
        checks.add(std::move(chunk));
    // A node that fails the quick check takes the full one, which forgets it when stale.
    resolved->assign(records->size(), false);
    size_t i = 0;
    for (const std::unique_ptr<CheckChunk>& checked : checks.finish()) {
        for (char carried : checked->carried) {
            (*resolved)[i] = carried || resolveNode((*records)[i], NULL, NULL, NULL) == B_OK;
            i++;
        }
    }
    assert(i == records->size());
    return B_OK;
}

} // namespace storage
