// Folders: the process's cache of folders seen, the folder table of the volume, and the paths
// of entry_refs.
#include <cstring>
#include <map>
#include <mutex>
#include <sqlite3.h>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "AttributeStorePrivate.h"

namespace storage {

namespace {

// The folders the kit has seen, shared by the threads of the process: for folders inside the
// root, those already recorded in the database with that path; for others, the only record.
struct DirectoryCache {
    std::mutex mutex;
    // The root that the cached paths belong to. Lookups for another root find nothing, and the
    // first folder cached for another root empties the map.
    std::string root;                                     // guarded by mutex
    std::map<std::pair<int64, int64>, std::string> paths; // guarded by mutex
};

// The cache is never deleted, so threads still running while static objects are destroyed at exit
// can go on using it.
DirectoryCache& directoryCache() {
    static DirectoryCache* cache = new DirectoryCache;
    return *cache;
}

} // namespace

// Returns the path as it was last seen, without looking at the disk. Callers that need the folder
// to be there now check it with folderIsAt.
bool cachedDirectory(const std::string& root, dev_t device, ino_t inode, std::string* path) {
    DirectoryCache& cache = directoryCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    if (cache.root != root)
        return false;
    auto found = cache.paths.find({deviceKey(device), static_cast<int64>(inode)});
    if (found == cache.paths.end())
        return false;
    *path = found->second;
    return true;
}

void cacheDirectory(const std::string& root, dev_t device, ino_t inode, const std::string& path) {
    DirectoryCache& cache = directoryCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    if (cache.root != root) {
        cache.paths.clear();
        cache.root = root;
    }
    cache.paths[{deviceKey(device), static_cast<int64>(inode)}] = path;
}

// For a folder inside the root, being cached means that its row exists. After rows were moved,
// deleted or rolled back that may be untrue, and a stale entry would make noteDirectory skip a
// write that is needed.
void forgetCachedDirectories() {
    DirectoryCache& cache = directoryCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    cache.paths.clear();
}

// Compares inode and device as well, because a different folder may have taken the path since it
// was noted.
bool folderIsAt(const std::string& path, dev_t device, ino_t inode) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_ino == inode && sameDevice(st.st_dev, device);
}

status_t AttributeStore::recordDirectory(const std::string& path, dev_t device, ino_t inode) {
    Statement upsert(this, writer(), kUpsertDirectory);
    upsert.bind(1, deviceKey(device));
    upsert.bind(2, static_cast<int64>(inode));
    upsert.bindText(3, path);
    upsert.step();
    // Cached only once the row is written; caching after a failure would make later calls believe
    // that the folder is in the table.
    if (upsert.status() == B_OK)
        cacheDirectory(rootFolder, device, inode, path);
    return upsert.status();
}

// Deletes the row only. The cache is not touched, so callers have to empty it themselves, before
// or after.
status_t AttributeStore::forgetDirectory(dev_t device, ino_t inode) {
    Statement forget(this, writer(), kDeleteDirectory);
    forget.bind(1, deviceKey(device));
    forget.bind(2, static_cast<int64>(inode));
    forget.step();
    return forget.status();
}

// Goes from cheap to costly: the cache, then a read of the table, and a write transaction only if
// neither holds this path. A folder known under another path was renamed and goes through again.
void AttributeStore::noteDirectory(const std::string& path, dev_t device, ino_t inode) {
    std::string known;
    if (cachedDirectory(rootFolder, device, inode, &known) && known == path)
        return;
    if (!isInside(path, rootFolder)) {
        cacheDirectory(rootFolder, device, inode, path);
        return;
    }
    {
        // Another process may have recorded it already; a read costs less than a write.
        Statement query(this, writer(), kSelectDirectory);
        query.bind(1, deviceKey(device));
        query.bind(2, static_cast<int64>(inode));
        // A row with another path does not count as a match: it falls through to the upsert, which
        // replaces the old path.
        if (query.step() == SQLITE_ROW && query.text(0) == path) {
            cacheDirectory(rootFolder, device, inode, path);
            return;
        }
    }
    // The status is dropped. If the upsert fails nothing is cached, so the next note of the same
    // folder tries again.
    inWriteTransaction([&]() { return recordDirectory(path, device, inode); });
}

status_t AttributeStore::directoryPath(dev_t device, ino_t directory, std::string* path) {
    std::string candidate;
    // Another process may have moved the folder since it was cached. A path that fails the check
    // is passed over, and the table, which that process may have updated, is asked next.
    if (cachedDirectory(rootFolder, device, directory, &candidate) &&
        folderIsAt(candidate, device, directory)) {
        *path = candidate;
        return B_OK;
    }
    {
        Statement query(this, reader(), kSelectDirectory);
        query.bind(1, deviceKey(device));
        query.bind(2, static_cast<int64>(directory));
        if (query.step() == SQLITE_ROW) {
            candidate = query.text(0);
            if (folderIsAt(candidate, device, directory)) {
                cacheDirectory(rootFolder, device, directory, candidate);
                *path = candidate;
                return B_OK;
            }
        }
    }
    // The root and "/" may never have been noted by anyone, so they are compared directly. For any
    // other unknown folder an inode number alone gives no path, and the search ends with
    // B_ENTRY_NOT_FOUND.
    for (const std::string& known : {rootFolder, std::string("/")}) {
        if (folderIsAt(known, device, directory)) {
            *path = known;
            return B_OK;
        }
    }
    return B_ENTRY_NOT_FOUND;
}

void noteFolder(const std::string& folder, dev_t device, ino_t inode) {
    std::string root = rootPath();
    if (!isInside(folder, root)) {
        // Nothing to share with other processes: keep it out of the database (and do not
        // create a root folder just for it).
        cacheDirectory(root, device, inode, folder);
        return;
    }
    AttributeStore* store = AttributeStore::forCurrentThread();
    // Without a store the folder goes unnoted and the caller is not told.
    if (store != NULL)
        store->noteDirectory(folder, device, inode);
}

void noteFolder(const std::string& folder) {
    struct stat st;
    if (!folder.empty() && stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        noteFolder(folder, st.st_dev, st.st_ino);
}

std::vector<std::string> foldersSeen(dev_t device) {
    std::vector<std::string> folders;
    std::string root = rootPath();
    DirectoryCache& cache = directoryCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    if (cache.root != root)
        return folders;
    // The paths are copied while the lock is held and are not checked against the disk, so some
    // may be out of date.
    for (const auto& [key, path] : cache.paths) {
        if (key.first == deviceKey(device))
            folders.push_back(path);
    }
    return folders;
}

status_t pathOfRef(const entry_ref* ref, std::string* path) {
    // The name has to be a single leaf; a slash in it would lead to an entry outside the folder
    // that the ref names.
    if (ref == NULL || ref->name == NULL || ref->name[0] == '\0' || strchr(ref->name, '/') != NULL)
        return B_BAD_VALUE;
    std::string folder;
    std::string root = rootPath();
    // A cached folder that is still in place answers without opening a store.
    if (!cachedDirectory(root, ref->device, ref->directory, &folder) ||
        !folderIsAt(folder, ref->device, ref->directory)) {
        status_t status = B_OK;
        AttributeStore* store = AttributeStore::forCurrentThread(&status);
        if (store == NULL)
            return status;
        status = store->directoryPath(ref->device, ref->directory, &folder);
        if (status != B_OK)
            return status;
    }
    // The dots are resolved on the text of the path: in "/a/b", "." gives "/a/b" and ".." gives
    // "/a", while "/" is its own parent.
    if (strcmp(ref->name, ".") == 0)
        *path = folder;
    else if (strcmp(ref->name, "..") == 0)
        *path = folder == "/" ? folder : parentOf(folder);
    else
        *path = joinPath(folder, ref->name);
    return B_OK;
}

} // namespace storage
