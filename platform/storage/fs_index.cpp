// The volume's declared attribute indices, kept in the attribute store's "indices" table.
#include "fs_index.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "AttributeStore.h"
#include "StorageSupport.h"

// Gives C-style access to the attribute indices of the boot volume. Each call that takes a device
// first gets the calling thread's store through storeFor, which refuses other devices, and then
// hands the work to that store. A listing copies the names when it is opened and walks them with a
// position, so reading and rewinding no longer touch the store. The caller must close the listing,
// which also ends the life of the entry last returned.
struct fs_index_dir {
    std::vector<std::string> names;
    size_t next = 0;
    struct dirent entry;
};

namespace {

// The store, when device is the boot volume's.
storage::AttributeStore* storeFor(dev_t device, status_t* status) {
    storage::AttributeStore* store = storage::AttributeStore::forCurrentThread(status);
    // sameDevice compares the low 32 bits, so a device number that has travelled as an int32 still
    // matches.
    if (store != NULL && !storage::sameDevice(device, store->device())) {
        *status = B_BAD_VALUE;
        return NULL;
    }
    return store;
}

} // namespace

status_t fs_create_index(dev_t device, const char* name, uint32 type, uint32 flags) {
    status_t status = B_OK;
    storage::AttributeStore* store = storeFor(device, &status);
    return store == NULL ? status : store->createIndex(name, type, flags);
}

status_t fs_remove_index(dev_t device, const char* name) {
    status_t status = B_OK;
    storage::AttributeStore* store = storeFor(device, &status);
    return store == NULL ? status : store->removeIndex(name);
}

status_t fs_stat_index(dev_t device, const char* name, index_info* info) {
    status_t status = B_OK;
    storage::AttributeStore* store = storeFor(device, &status);
    return store == NULL ? status : store->statIndex(name, info);
}

fs_index_dir* fs_open_index_dir(dev_t device) {
    status_t status = B_OK;
    storage::AttributeStore* store = storeFor(device, &status);
    if (store == NULL) {
        errno = status == B_BAD_VALUE ? EINVAL : EIO;
        return NULL;
    }
    fs_index_dir* dir = new (std::nothrow) fs_index_dir;
    if (dir == NULL) {
        errno = ENOMEM;
        return NULL;
    }
    // The half-built listing must be freed here, since the caller gets NULL and has nothing to
    // close.
    if (store->indexNames(&dir->names) != B_OK) {
        delete dir;
        errno = EIO;
        return NULL;
    }
    return dir;
}

struct dirent* fs_read_index_dir(fs_index_dir* dir) {
    if (dir == NULL || dir->next >= dir->names.size())
        return NULL;
    const std::string& name = dir->names[dir->next++];
    memset(&dir->entry, 0, sizeof(dir->entry));
    // Index names are shorter than B_ATTR_NAME_LENGTH, which d_name holds.
    size_t length = std::min(name.size(), sizeof(dir->entry.d_name) - 1);
    // The length stops one byte short of d_name, and the memset above has zeroed the rest, so the
    // name ends in a NUL.
    memcpy(dir->entry.d_name, name.data(), length);
    dir->entry.d_reclen = sizeof(dir->entry);
    dir->entry.d_type = DT_UNKNOWN;
    return &dir->entry;
}

// Goes back over the names copied at opening; indices created or removed since then do not show up
// until a new listing is opened.
void fs_rewind_index_dir(fs_index_dir* dir) {
    if (dir != NULL)
        dir->next = 0;
}

status_t fs_close_index_dir(fs_index_dir* dir) {
    if (dir == NULL)
        return B_BAD_VALUE;
    delete dir;
    return B_OK;
}
