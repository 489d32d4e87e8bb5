// Node identity: the key a node carries in an extended attribute (handed out in order from
// blocks reserved on the volume), the node's row and its recorded entry, copies told from
// moved nodes, and rows of dead nodes at a reused inode.
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sqlite3.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

#include "AttributeStorePrivate.h"
#include "DurableSync.h"
#include "PerProcess.h"

namespace storage {

// getxattr and setxattr follow this link to the open node, which makes them usable where the
// descriptor was opened with O_PATH and the f-variants fail with EBADF. The prefix takes 14
// characters and an int at most 11, so 64 bytes cannot overflow.
std::string descriptorLink(int fd) {
    char link[64];
    snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
    return link;
}

namespace {

// The lowest byte comes first whatever the machine's own order. Bytes 1, 2 and six zeros give 513:
// the loop reaches 2 at index 1, then computes 2 * 256 + 1.
NodeKey decodeKey(const uint8* bytes) {
    uint64 value = 0;
    for (int i = 7; i >= 0; i--)
        value = (value << 8) | bytes[i];
    return static_cast<NodeKey>(value);
}

// The reverse of decodeKey: 513 becomes 1, 2 and six zeros.
void encodeKey(NodeKey key, uint8* bytes) {
    uint64 value = static_cast<uint64>(key);
    for (int i = 0; i < 8; i++, value >>= 8)
        bytes[i] = static_cast<uint8>(value);
}

// Yields a key above zero: the sign bit is masked off, and a draw whose other bits are all zero is
// repeated. When getrandom fails or comes up short, the clock and the process id are mixed
// instead.
NodeKey randomKey() {
    uint64 value = 0;
    while ((value & 0x7fffffffffffffffULL) == 0) {
        if (getrandom(&value, sizeof(value), 0) != static_cast<ssize_t>(sizeof(value)))
            value = static_cast<uint64>(realTime()) * 0x9e3779b97f4a7c15ULL ^
                    static_cast<uint64>(getpid());
    }
    return static_cast<NodeKey>(value & 0x7fffffffffffffffULL);
}

// For nodes that cannot carry the key attribute: negative, from device, inode and birth time.
NodeKey fallbackKey(const NodeHandle& node) {
    struct statx details;
    uint64 seconds = 0, nanoseconds = 0;
    // The birth time tells a new node from an earlier one with the same inode number. statx can
    // succeed without supplying it, hence the look at stx_mask; both parts then stay 0 and the key
    // rests on device and inode alone.
    if (statx(node.fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_BTIME, &details) == 0 &&
        (details.stx_mask & STATX_BTIME) != 0) {
        seconds = static_cast<uint64>(details.stx_btime.tv_sec);
        nanoseconds = details.stx_btime.tv_nsec;
    }
    const uint64 parts[] = {static_cast<uint64>(deviceKey(node.device)),
                            static_cast<uint64>(node.inode), seconds, nanoseconds};
    // 64-bit FNV-1a over the 32 bytes of the four parts, low byte first. Nothing random enters, so
    // each process computes the same key for the same node.
    uint64 hash = 0xcbf29ce484222325ULL;
    for (uint64 part : parts) {
        for (int i = 0; i < 8; i++, part >>= 8) {
            hash ^= part & 0xff;
            hash *= 0x100000001b3ULL;
        }
    }
    // The top bit makes the key negative, which keeps it apart from carried keys, as those must be
    // above zero.
    return static_cast<NodeKey>(hash | 0x8000000000000000ULL);
}

} // namespace

// Having no usable key is not an error here: the result is B_OK with absent set. Callers must test
// absent before using the key, which may then be unset or unsound.
status_t AttributeStore::readNodeKey(const NodeHandle& node, NodeKey* key, bool* absent) {
    *absent = false;
    if (node.symlink) {
        *key = fallbackKey(node);
        return B_OK;
    }
    uint8 bytes[8];
    // fgetxattr does not work on an O_PATH descriptor, so such a node is reached through its /proc
    // link.
    ssize_t length = node.pathOnly ? getxattr(descriptorLink(node.fd).c_str(), kKeyAttribute, bytes,
                                              sizeof(bytes))
                                   : fgetxattr(node.fd, kKeyAttribute, bytes, sizeof(bytes));
    if (length == static_cast<ssize_t>(sizeof(bytes))) {
        *key = decodeKey(bytes);
        // Zero and negative values are not valid as carried keys, so a node holding one is treated
        // as having none and can be given a new one.
        if (*key <= 0)
            *absent = true;
        return B_OK;
    }
    // An attribute of the wrong size counts as no key: a shorter one returns its length, a longer
    // one fails with ERANGE.
    if (length >= 0 || errno == ENODATA || errno == ERANGE) {
        *absent = true;
        return B_OK;
    }
    if (errno == ENOTSUP) {
        *key = fallbackKey(node);
        return B_OK;
    }
    return statusFromErrno(errno);
}

status_t AttributeStore::nodeKey(const NodeHandle& node, NodeKey* key) {
    bool absent = false;
    status_t status = readNodeKey(node, key, &absent);
    if (status != B_OK)
        return status;
    return absent ? B_ENTRY_NOT_FOUND : B_OK;
}

// ---- Keys ----

namespace {

// The keys this process reserved for one database, handed out in order.
struct KeyBlock {
    std::mutex mutex;
    dev_t device = 0;  // guarded by mutex: the database file the block belongs to
    ino_t inode = 0;   // guarded by mutex
    NodeKey next = 0;  // guarded by mutex
    NodeKey end = 0;   // guarded by mutex
    bool used = false; // guarded by mutex: a key was asked for, so a refill is worth it
};

KeyBlock& keyBlock() {
    return perProcess<KeyBlock>();
}

} // namespace

// Hands out the next reserved key, or a random one when the block is used up. It does not reserve
// more itself, because it can run inside a write transaction and refillKeys needs one of its own.
NodeKey AttributeStore::freshKey() {
    KeyBlock& block = keyBlock();
    std::lock_guard<std::mutex> lock(block.mutex);
    // The numbers were reserved in one particular database file. For another file they mean
    // nothing, so the rest of the block is dropped.
    if (block.device != databaseDevice || block.inode != databaseInode) {
        block.device = databaseDevice;
        block.inode = databaseInode;
        block.next = block.end = 0;
        block.used = false;
    }
    block.used = true;
    if (block.next < block.end)
        return block.next++;
    return randomKey();
}

// Without force, only a process that has already asked for a key of this database reserves a
// block, so one that merely reads does not cause a write.
status_t AttributeStore::refillKeys(bool force) {
    KeyBlock& block = keyBlock();
    {
        // The mutex is held only for this look and for the final store. Holding it during the
        // transaction would stop other threads in freshKey while the disk works.
        std::lock_guard<std::mutex> lock(block.mutex);
        const bool ours = block.device == databaseDevice && block.inode == databaseInode;
        // Low means that less than a quarter is left: with blocks of 100, 25 remaining keys are
        // enough and 24 are not.
        const bool low = !ours || block.end - block.next < kKeyBlock / 4;
        if (!low || !(force || (ours && block.used)))
            return B_OK;
    }
    assert(!writer().writeOpen);
    status_t status = beginWrite();
    if (status != B_OK)
        return status;
    // A converted volume has random keys: skip a block that holds one.
    NodeKey first = 0;
    // taken starts as true so that at least one block is reserved. Each further round reserves the
    // following block, until one contains no existing node.
    for (bool taken = true; taken && status == B_OK;) {
        Statement reserve(this, writer(), kReserveKeys);
        reserve.bind(1, kKeyBlock);
        if (reserve.step() == SQLITE_ROW)
            first = reserve.integer(0);
        status = reserve.status();
        if (status != B_OK)
            break;
        Statement used(this, writer(), kNodeInRange);
        used.bind(1, first);
        used.bind(2, first + kKeyBlock);
        taken = used.step() == SQLITE_ROW;
        status = used.status();
    }
    if (status != B_OK) {
        // No key of the blocks reserved here was handed out yet, so the reservations can be undone
        // with the transaction.
        rollbackWrite();
        return status;
    }
    // Durable before any key of it is: a key given twice could confuse two nodes.
    status = commitWrite();
    if (status == B_OK)
        status = syncLog(rootFolder);
    // first stays 0 when the statement returned no row. The block is then left alone, and freshKey
    // goes on with what remains or with random keys.
    if (status != B_OK || first <= 0)
        return status;
    // Another thread may have stored a block in the meantime. It is replaced and its remaining
    // keys go unused, which leaves a gap but gives no key twice.
    std::lock_guard<std::mutex> lock(block.mutex);
    block.device = databaseDevice;
    block.inode = databaseInode;
    block.next = first;
    block.end = first + kKeyBlock;
    return B_OK;
}

// A memo is valid only for the serial it was made with. A new serial therefore makes keyForWrite
// resolve each node again, even in the middle of a transaction.
void AttributeStore::renewKeys() {
    writer().keySerial = newTransactionSerial();
}

// Puts a fresh key on the node and returns the one that holds in the end, which may be a key that
// another thread wrote first or a computed one.
status_t AttributeStore::writeKey(const NodeHandle& node, NodeKey* key, bool replace) {
    for (int attempt = 0; attempt < 3; attempt++) {
        NodeKey fresh = freshKey();
        uint8 bytes[8];
        encodeKey(fresh, bytes);
        // XATTR_CREATE fails if the attribute exists, so of two threads that both found no key
        // only one succeeds, and the other adopts its key. With replace the old value is simply
        // overwritten.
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
        // The attribute exists but holds no sound key. For eight zero bytes the first attempt
        // fails with EEXIST, the value decodes to 0 and is refused, and the second attempt
        // overwrites it.
        replace = true;
    }
    return B_ERROR;
}

status_t AttributeStore::assignKey(const NodeHandle& node) {
    NodeKey key = 0;
    bool absent = false;
    status_t status = readNodeKey(node, &key, &absent);
    if (status != B_OK || !absent)
        return status;
    // refillKeys opens its own transaction and so cannot run inside another. Its status may be
    // ignored because freshKey falls back to random keys.
    if (!writer().writeOpen)
        refillKeys(true);
    return writeKey(node, &key, false);
}

// A missing row is not an error: found is false, the status is B_OK and the record stays as the
// caller passed it.
status_t AttributeStore::selectNode(Connection& connection, NodeKey key, NodeRecord* record,
                                    bool* found) {
    Statement query(this, connection, kSelectNode);
    query.bind(1, key);
    int result = query.step();
    *found = result == SQLITE_ROW;
    if (*found) {
        record->key = key;
        // The step through uint32 keeps a negative column value from being sign-extended: -1
        // becomes 4294967295, not a value with all upper bits set.
        record->device = static_cast<dev_t>(static_cast<uint32>(query.integer(0)));
        record->inode = static_cast<ino_t>(query.integer(1));
        record->directory = static_cast<ino_t>(query.integer(2));
        record->name = query.text(3);
        record->onVolume = query.integer(4) != 0;
        record->created = static_cast<time_t>(query.integer(5));
    }
    return query.status();
}

// Rebuilds the path from the recorded folder and name, then checks that this very node is still
// there. The path can be filled in even when the result is B_ENTRY_NOT_FOUND, so only the status
// counts.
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

// Answers for the recorded entry only: a node renamed on the host without its record following
// counts as no longer alive.
bool AttributeStore::originalIsAlive(const NodeRecord& record) {
    std::string path;
    return entryState(record, &path) == B_OK;
}

// Resolves without writing a key or a row. Say key 7 is recorded for inode 10 and a copy at inode
// 11 carries it too: reading inode 11 finds nothing while inode 10 is in place, and gets the
// attributes of key 7 once it is gone.
status_t AttributeStore::keyForRead(const NodeHandle& node, NodeKey* key) {
    bool absent = false;
    status_t status = readNodeKey(node, key, &absent);
    if (status != B_OK)
        return status;
    if (absent)
        return B_ENTRY_NOT_FOUND;
    NodeRecord record;
    bool found = false;
    // The writer's connection also sees rows that this thread has written but not yet committed.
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

// Settles which key the node's attributes are stored under and makes sure that its row exists. It
// needs an open write transaction, because it may delete, insert and update rows on the way.
status_t AttributeStore::keyForWrite(const NodeHandle& node, NodeKey* key, KeyMemo* memo) {
    Connection& connection = writer();
    assert(connection.writeOpen);
    // 1. Resolved before in this transaction.
    if (memo != NULL && memo->transaction == connection.keySerial) {
        *key = memo->key;
        return B_OK;
    }
    // 2. The key the node carries, or a fresh one.
    bool absent = false;
    status_t status = readNodeKey(node, key, &absent);
    if (status != B_OK)
        return status;
    if (absent) {
        // The attribute is set on the host and is not undone by a rollback. A node left with a key
        // but no row is handled by the next write, which finds no row and inserts one.
        status = writeKey(node, key, false);
        if (status != B_OK)
            return status;
    }
    // 3. A row recorded for another inode: a copy (a key of its own) or this node moved.
    NodeRecord record;
    bool found = false;
    status = selectNode(writer(), *key, &record, &found);
    if (status != B_OK)
        return status;
    bool adopted = false;
    if (found && !recordedAt(record, node.device, node.inode)) {
        if (originalIsAlive(record)) {
            // The copy still carries the original's key, so it has to be overwritten. Clearing
            // found afterwards makes touchNode insert a new row instead of changing the
            // original's.
            status = writeKey(node, key, true);
            if (status != B_OK)
                return status;
            found = false;
        } else {
            adopted = true; // touchNode records the new inode
        }
    }
    // 4. Rows of dead nodes at this inode go; the node's row and journal row are written.
    if (!found || adopted) {
        // A row already recorded for this inode needs no search. A new or adopted one may share
        // device and inode with rows left by earlier nodes; passing the key spares the adopted row
        // itself.
        status = forgetDeadNodesAt(node, *key);
        if (status != B_OK)
            return status;
    }
    if (adopted) {
        // If the key were still in the set, touchNode would return early and the row would keep
        // the old inode.
        connection.touched.erase(*key);
        renewKeys();
    }
    status = touchNode(node, *key, found ? &record : NULL);
    if (status == B_OK && memo != NULL) {
        // Filled in last, because the steps above can renew the serial; a memo taken before them
        // would already be out of date.
        memo->transaction = connection.keySerial;
        memo->key = *key;
    }
    return status;
}

// Brings the node's row up to date and journals the change, once per transaction for a node whose
// row is known. A node without a row goes through even if its key is in the set, since the row
// must be inserted.
status_t AttributeStore::touchNode(const NodeHandle& node, NodeKey key, const NodeRecord* known) {
    std::unordered_set<NodeKey>& touched = writer().touched;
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
    if (status != B_OK && status != B_ENTRY_NOT_FOUND)
        return status;
    // When the place is the same, the update is skipped but the journal row below is still
    // written.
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
    touched.insert(key);
    return addJournal(current, false);
}

// Fills in the folder, name and volume flag and leaves device and inode to the caller. When it
// returns B_ENTRY_NOT_FOUND none of them has changed.
status_t AttributeStore::placeRecord(NodeRecord* record, const std::string& path, bool trustCache) {
    // A node without a host path of its own (unlinked, or the host cannot tell) keeps its entry.
    if (path.empty() || path == "/")
        return B_ENTRY_NOT_FOUND;
    std::string folder = parentOf(path);
    struct stat st;
    if (stat(folder.c_str(), &st) != 0)
        return B_ENTRY_NOT_FOUND;
    record->directory = st.st_ino;
    record->name = leafOf(path);
    record->onVolume = isInside(folder, rootFolder);
    if (!record->onVolume) {
        cacheDirectory(rootFolder, st.st_dev, st.st_ino, folder);
        return B_OK;
    }
    std::string recorded;
    // The cached path must also equal the present one: after a rename the same inode may still be
    // cached under its old path, and the table needs the new one.
    if (trustCache && cachedDirectory(rootFolder, st.st_dev, st.st_ino, &recorded) &&
        recorded == folder)
        return B_OK;
    return recordDirectory(folder, st.st_dev, st.st_ino);
}

status_t AttributeStore::saveNode(const NodeRecord& record, bool fresh) {
    Statement save(this, writer(), fresh ? kInsertNode : kUpdateNode);
    save.bind(1, record.key);
    save.bind(2, deviceKey(record.device));
    save.bind(3, static_cast<int64>(record.inode));
    save.bind(4, static_cast<int64>(record.directory));
    save.bindText(5, record.name);
    save.bind(6, record.onVolume ? 1 : 0);
    // Only the insert takes the creation time, so an update leaves the stored one as it is.
    if (fresh)
        save.bind(7, static_cast<int64>(record.created));
    save.step();
    return save.status();
}

// Deletes the attributes, then the node's row, and journals the removal. A failure returns at
// once, so the caller must treat the transaction as failed and not keep half of it.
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
    // Once the key is out of the set and the serial is renewed, a later write in the same
    // transaction resolves the node afresh and gives it a row again.
    writer().touched.erase(record.key);
    renewKeys();
    return addJournal(record, true);
}

// An inode number belongs to one node at a time, so rows with other keys at this device and inode
// stem from nodes that are gone.
status_t AttributeStore::forgetDeadNodesAt(const NodeHandle& node, NodeKey keep) {
    // Collected first, because forgetNode deletes from the table that the query is reading.
    std::vector<NodeRecord> dead;
    {
        Statement query(this, writer(), kSelectNodesAtInode);
        query.bind(1, deviceKey(node.device));
        query.bind(2, static_cast<int64>(node.inode));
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

// Returns false only when lstat fails, with errno still set for the caller to report. A key that
// cannot be read just leaves hasKey false.
bool AttributeStore::inspectEntry(const std::string& path, EntryNode* entry) {
    if (lstat(path.c_str(), &entry->st) != 0)
        return false;
    entry->hasKey = keyOfEntry(path, entry->st, &entry->key);
    return true;
}

bool AttributeStore::keyOfEntry(const std::string& path, const struct stat& st, NodeKey* key) {
    // O_PATH needs no read permission on the file and does not block on a FIFO. Together with
    // O_NOFOLLOW it opens a symbolic link itself instead of its target.
    int fd = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool absent = true;
    // A computed key counts as carried too, because readNodeKey leaves absent false for it.
    bool carried = readNodeKey(NodeHandle(fd, true, st), key, &absent) == B_OK && !absent;
    ::close(fd);
    return carried;
}

} // namespace storage
