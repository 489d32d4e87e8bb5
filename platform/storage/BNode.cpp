// BNode: open nodes, their attributes through the attribute store, and flock-based locking.
#include "BNode.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "BEntry.h"
#include "DurableSync.h"
#include "StorageSupport.h"

// Holds a node by an open descriptor and reaches its attributes through the calling thread's
// attribute store. SetTo closes the old node, opens the new one with openPath, and lets adopt fill
// in the handle; the status is set last and guards the other calls. Attribute reads first look up
// the key the node carries and then open the store, while writes go to the store directly, since a
// node may have no key yet. Unset clears the handle, key memo, name cursor and lock flag together,
// as they all belong to one node.
BNode::BNode() : status(B_NO_INIT), locked(false) {}

BNode::BNode(const char* path) : status(B_NO_INIT), locked(false) {
    SetTo(path);
}

BNode::BNode(const entry_ref* ref) : status(B_NO_INIT), locked(false) {
    SetTo(ref);
}

BNode::BNode(const BEntry* entry) : status(B_NO_INIT), locked(false) {
    SetTo(entry);
}

BNode::~BNode() {
    // Derived parts are gone by now, so only this class's Unset can run; it closes the descriptor.
    BNode::Unset();
}

status_t BNode::SetTo(const char* path) {
    Unset();
    if (path == NULL || path[0] == '\0')
        return status = B_BAD_VALUE;
    // Only this form follows a final link; the ref and entry forms pass false and hold the link
    // itself.
    return status = openPath(storage::hostPath(path), true);
}

status_t BNode::SetTo(const entry_ref* ref) {
    Unset();
    std::string path;
    status_t result = storage::pathOfRef(ref, &path);
    if (result != B_OK)
        return status = result;
    return status = openPath(path, false);
}

status_t BNode::SetTo(const BEntry* entry) {
    Unset();
    if (entry == NULL)
        return status = B_BAD_VALUE;
    if (entry->InitCheck() != B_OK)
        return status = entry->InitCheck();
    return status = openPath(entry->path, false);
}

status_t BNode::openPath(const std::string& path, bool traverse) {
    // O_NONBLOCK keeps a FIFO from blocking the open; links and nodes that may not be read
    // are held by an O_PATH descriptor, which still reaches their attributes.
    int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (traverse ? 0 : O_NOFOLLOW);
    int fd = open(path.c_str(), flags);
    bool pathOnly = false;
    // With O_NOFOLLOW a link fails with ELOOP, an unreadable node with EACCES, and a socket with
    // ENXIO. Other errors, such as a missing node, are reported without a second try.
    if (fd < 0 && (errno == ELOOP || errno == EACCES || errno == EPERM || errno == ENXIO)) {
        fd = open(path.c_str(), O_PATH | O_CLOEXEC | (traverse ? 0 : O_NOFOLLOW));
        pathOnly = true;
    }
    if (fd < 0)
        return storage::statusFromErrno(errno);
    return adopt(fd, pathOnly);
}

// Owns the descriptor from the call on and closes it if fstat fails. The old handle is overwritten
// without being closed, so callers must call Unset first. Setting the status is left to them.
status_t BNode::adopt(int fd, bool pathOnly, std::string* hostPath) {
    struct stat st;
    if (fstat(fd, &st) != 0) {
        status_t result = storage::statusFromErrno(errno);
        close(fd);
        return result;
    }
    handle = storage::NodeHandle(fd, pathOnly, st);
    // A remembered key belongs to the previous node and must not be used for this one.
    keyMemo = storage::KeyMemo();
    std::string path = storage::pathOfDescriptor(fd);
    // The path can be empty when the host cannot tell it, and the root has no parent folder to
    // note.
    if (!path.empty() && path != "/")
        storage::noteFolder(storage::parentOf(path));
    if (hostPath != NULL)
        *hostPath = path;
    return B_OK;
}

void BNode::Unset() {
    if (handle.fd >= 0)
        close(handle.fd); // also drops a lock held through it
    // The closed number must not stay in the handle: a later Unset, such as the destructor's,
    // could close a descriptor that has since been given to another file.
    handle = storage::NodeHandle();
    keyMemo = storage::KeyMemo();
    attributeCursor.clear();
    locked = false;
    status = B_NO_INIT;
}

status_t BNode::InitCheck() const {
    return status;
}

status_t BNode::GetStat(struct stat* st) const {
    if (st == NULL)
        return B_BAD_VALUE;
    if (status != B_OK)
        return status;
    // Asks the descriptor, not a path, so it still describes the same node after a rename or
    // removal.
    return fstat(handle.fd, st) == 0 ? B_OK : storage::statusFromErrno(errno);
}

status_t BNode::GetNodeRef(node_ref* ref) const {
    if (ref == NULL)
        return B_BAD_VALUE;
    if (status != B_OK)
        return status;
    *ref = node_ref(handle.device, handle.inode);
    return B_OK;
}

status_t BNode::GetModificationTime(time_t* mtime) const {
    if (mtime == NULL)
        return B_BAD_VALUE;
    struct stat st;
    status_t result = GetStat(&st);
    if (result == B_OK)
        *mtime = st.st_mtime;
    return result;
}

status_t BNode::GetCreationTime(time_t* ctime) const {
    if (ctime == NULL)
        return B_BAD_VALUE;
    struct stat st;
    status_t result = GetStat(&st);
    if (result != B_OK)
        return result;
    *ctime = storage::AttributeStore::creationTime(handle, st);
    return B_OK;
}

status_t BNode::Sync() {
    if (status != B_OK)
        return status;
    // The host cannot sync an O_PATH descriptor, so such a node reports success without any work.
    if (handle.pathOnly)
        return B_OK;
    return storage::syncFile(handle.fd);
}

status_t BNode::AssignKey() {
    if (status != B_OK)
        return status;
    status_t result = B_OK;
    storage::AttributeStore* store = storage::AttributeStore::forCurrentThread(&result);
    return store != NULL ? store->assignKey(handle) : result;
}

status_t BNode::Lock() {
    if (status != B_OK)
        return status;
    // flock does not accept an O_PATH descriptor, so links and unreadable nodes cannot be locked.
    if (handle.pathOnly)
        return B_PERMISSION_DENIED;
    // LOCK_NB makes a held lock fail at once instead of waiting. flock ties the lock to the open
    // file, not the process, so two objects on one node exclude each other even within one
    // program.
    if (flock(handle.fd, LOCK_EX | LOCK_NB) != 0)
        return storage::statusFromErrno(errno);
    locked = true;
    return B_OK;
}

status_t BNode::Unlock() {
    if (status != B_OK)
        return status;
    // The host accepts unlocking a file that is not locked, so the flag is what detects this case.
    // It stays set if the unlock below fails.
    if (!locked)
        return B_BAD_VALUE;
    if (flock(handle.fd, LOCK_UN) != 0)
        return storage::statusFromErrno(errno);
    locked = false;
    return B_OK;
}

storage::AttributeStore* BNode::attributeStore(storage::NodeKey* key, status_t* result) const {
    if (status != B_OK) {
        *result = status;
        return NULL;
    }
    // Receives the key when the caller passed NULL and only wants to know that there is one.
    storage::NodeKey carried = 0;
    *result = storage::AttributeStore::nodeKey(handle, key != NULL ? key : &carried);
    // The key comes first, so a node without one returns its error before a store is opened.
    return *result == B_OK ? storage::AttributeStore::forCurrentThread(result) : NULL;
}

storage::AttributeStore* BNode::attributeStore(const char* name, storage::NodeKey* key,
                                               status_t* result) const {
    *result = status == B_OK ? storage::AttributeStore::checkName(name) : B_OK;
    return *result == B_OK ? attributeStore(key, result) : NULL;
}

ssize_t BNode::WriteAttr(const char* name, type_code type, off_t offset, const void* buffer,
                         size_t length) {
    if (status != B_OK)
        return status;
    // The length is also the return value, and beyond SSIZE_MAX it would turn negative and look
    // like an error.
    if (length > static_cast<size_t>(SSIZE_MAX))
        return B_BAD_VALUE;
    status_t result = B_OK;
    // The attributeStore helper is not used because it fails for a node without a key, which is
    // the normal state before the first attribute is written.
    storage::AttributeStore* store = storage::AttributeStore::forCurrentThread(&result);
    if (store == NULL)
        return result;
    result = store->writeAttribute(handle, name, type, offset, buffer, length, &keyMemo);
    return result == B_OK ? static_cast<ssize_t>(length) : result;
}

ssize_t BNode::ReadAttr(const char* name, type_code, off_t offset, void* buffer,
                        size_t length) const {
    storage::NodeKey key = 0;
    status_t result = B_OK;
    storage::AttributeStore* store = attributeStore(name, &key, &result);
    if (store == NULL)
        return result;
    ssize_t bytesRead = 0;
    // bytesRead can be less than length when the value ends sooner.
    result = store->readAttribute(handle, key, name, offset, buffer, length, &bytesRead);
    return result == B_OK ? bytesRead : result;
}

status_t BNode::RemoveAttr(const char* name) {
    // The store finds the key again inside its transaction; asking first spares opening a
    // store for a node without attributes.
    status_t result = B_OK;
    storage::AttributeStore* store = attributeStore(name, NULL, &result);
    if (store == NULL)
        return result;
    return store->removeAttribute(handle, name, &keyMemo);
}

status_t BNode::GetAttrInfo(const char* name, attr_info* info) const {
    storage::NodeKey key = 0;
    status_t result = B_OK;
    storage::AttributeStore* store = attributeStore(name, &key, &result);
    if (store == NULL)
        return result;
    return store->attributeInfo(handle, key, name, info);
}

status_t BNode::GetNextAttrName(char* buffer) {
    if (buffer == NULL)
        return B_BAD_VALUE;
    storage::NodeKey key = 0;
    status_t result = B_OK;
    storage::AttributeStore* store = attributeStore(&key, &result);
    if (store == NULL)
        return result;
    std::string name;
    // The cursor is a name, not an index, so changes between calls do not shift it. With "a" and
    // "c" stored, the first call gives "a"; if "b" is then added, the next gives "b".
    result = store->nextAttributeName(handle, key, attributeCursor, &name);
    if (result != B_OK)
        return result;
    // Stored names are shorter than B_ATTR_NAME_LENGTH: longer ones are refused on writing.
    memcpy(buffer, name.c_str(), name.size() + 1);
    // Moves on only after success, so at the end it keeps the last name and further calls find
    // nothing until RewindAttrs, unless a later name is added.
    attributeCursor = name;
    return B_OK;
}

status_t BNode::RewindAttrs() {
    if (status != B_OK)
        return status;
    attributeCursor.clear();
    return B_OK;
}
