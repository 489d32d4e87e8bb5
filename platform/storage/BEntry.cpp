// BEntry: entries named by canonical folder and leaf, with removal and renaming that keep the
// attribute store in step.
#include "BEntry.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "AttributeStore.h"
#include "BDirectory.h"
#include "BPath.h"
#include "StorageSupport.h"

// Reduces each way of naming an entry to one canonical host path and a status, which the other
// methods then work from. The SetTo forms check their input and end in setInFolder, directly when
// the folder is already canonical, otherwise through setToHostPath, which normalizes first. No
// descriptor is kept: queries look the path up anew, so they report what is there at that moment.
// Remove and Rename go through the attribute store. The root has no leaf to split off, so "/" is
// handled apart throughout.
BEntry::BEntry() : status(B_NO_INIT) {}

BEntry::BEntry(const char* path, bool traverse) : status(B_NO_INIT) {
    SetTo(path, traverse);
}

BEntry::BEntry(const entry_ref* ref, bool traverse) : status(B_NO_INIT) {
    SetTo(ref, traverse);
}

BEntry::BEntry(const BDirectory* dir, const char* path, bool traverse) : status(B_NO_INIT) {
    SetTo(dir, path, traverse);
}

BEntry::~BEntry() {}

// Does not require the leaf to exist: without traverse a missing name still gives B_OK. The path
// is assigned only on success, so the SetTo forms call Unset beforehand to leave nothing stale
// after an error.
status_t BEntry::setInFolder(const std::string& parent, const std::string& leaf, bool traverse,
                             bool noteParent) {
    // A leaf of exactly B_FILE_NAME_LENGTH bytes is refused too, because GetName needs one byte
    // more for the terminator.
    if (leaf.size() >= B_FILE_NAME_LENGTH)
        return status = B_NAME_TOO_LONG;
    std::string full = storage::joinPath(parent, leaf);
    if (traverse) {
        struct stat st;
        // lstat sees the link itself; a missing leaf or one that is no link falls through and is
        // named as it stands.
        if (lstat(full.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            char resolved[PATH_MAX];
            // realpath follows the whole chain of links and fails when the final target is
            // missing, so a dangling link gives an error here.
            if (realpath(full.c_str(), resolved) == NULL)
                return status = storage::statusFromErrno(errno);
            full = resolved;
            // The folder noted is the target's, not the link's: a link /a/l to /b/c/f stores
            // "/b/c/f" and notes "/b/c". A link to the root has no parent to note.
            if (full != "/")
                storage::noteFolder(storage::parentOf(full));
            path = full;
            return status = B_OK;
        }
    }
    if (noteParent)
        storage::noteFolder(parent);
    path = full;
    return status = B_OK;
}

status_t BEntry::setToHostPath(const std::string& hostPath, bool traverse) {
    Unset();
    std::string normalized;
    status_t result = storage::normalizePath(hostPath, &normalized);
    if (result != B_OK)
        return status = result;
    // The root cannot be split into folder and leaf, so it is stored whole and skips setInFolder.
    if (normalized == "/") {
        path = normalized;
        return status = B_OK;
    }
    return setInFolder(storage::parentOf(normalized), storage::leafOf(normalized), traverse);
}

status_t BEntry::SetTo(const char* given, bool traverse) {
    if (given == NULL || given[0] == '\0') {
        Unset();
        return status = B_BAD_VALUE;
    }
    return setToHostPath(storage::hostPath(given), traverse);
}

status_t BEntry::SetTo(const entry_ref* ref, bool traverse) {
    Unset();
    std::string resolved;
    status_t result = storage::pathOfRef(ref, &resolved);
    if (result != B_OK)
        return status = result;
    // pathOfRef gives the canonical path of the folder, which it has just found where the ref
    // says; only "." and ".." still need resolving.
    if (strcmp(ref->name, ".") != 0 && strcmp(ref->name, "..") != 0)
        return setInFolder(storage::parentOf(resolved), ref->name, traverse, false);
    // GetRef names the root by ".", so a ref to the root comes back this way and is normalized to
    // "/".
    return setToHostPath(resolved, traverse);
}

status_t BEntry::SetTo(const BDirectory* dir, const char* given, bool traverse) {
    Unset();
    if (dir == NULL || given == NULL)
        return status = B_BAD_VALUE;
    // The folder must be valid even when the path turns out to be absolute and does not use it.
    if (dir->InitCheck() != B_OK)
        return status = dir->InitCheck();
    if (given[0] == '/')
        return SetTo(given, traverse);
    // An empty path names the folder itself, whereas the form without a folder refuses it.
    if (given[0] == '\0')
        return setToHostPath(dir->directoryPath, traverse);
    return setToHostPath(storage::joinPath(dir->directoryPath, given), traverse);
}

void BEntry::Unset() {
    path.clear();
    status = B_NO_INIT;
}

status_t BEntry::InitCheck() const {
    return status;
}

// A dangling link counts as existing, since lstat does not follow it. Any lstat failure, such as a
// denied folder, also reads as false.
bool BEntry::Exists() const {
    struct stat st;
    return status == B_OK && lstat(path.c_str(), &st) == 0;
}

status_t BEntry::GetStat(struct stat* st) const {
    if (st == NULL)
        return B_BAD_VALUE;
    if (status != B_OK)
        return status;
    return lstat(path.c_str(), st) == 0 ? B_OK : storage::statusFromErrno(errno);
}

status_t BEntry::GetModificationTime(time_t* mtime) const {
    if (mtime == NULL)
        return B_BAD_VALUE;
    struct stat st;
    status_t result = GetStat(&st);
    if (result == B_OK)
        *mtime = st.st_mtime;
    return result;
}

status_t BEntry::GetCreationTime(time_t* ctime) const {
    if (ctime == NULL)
        return B_BAD_VALUE;
    // One call where the file system keeps birth times; the store is asked only otherwise.
    struct statx details;
    // statx can succeed without supplying a birth time, so the mask must be checked as well; zero
    // seconds also counts as unknown. An unset entry skips the call and gets its error from
    // GetStat below.
    if (status == B_OK &&
        statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &details) == 0 &&
        (details.stx_mask & STATX_BTIME) != 0 && details.stx_btime.tv_sec != 0) {
        *ctime = static_cast<time_t>(details.stx_btime.tv_sec);
        return B_OK;
    }
    struct stat st;
    status_t result = GetStat(&st);
    if (result != B_OK)
        return result;
    // O_PATH needs no read permission on the node, and with O_NOFOLLOW it holds a link itself
    // instead of its target.
    int fd = open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return storage::statusFromErrno(errno);
    *ctime = storage::AttributeStore::creationTime(storage::NodeHandle(fd, true, st), st);
    // The handle only borrows the descriptor, so it is closed here, once the store has finished
    // with it.
    close(fd);
    return B_OK;
}

status_t BEntry::GetNodeRef(node_ref* ref) const {
    if (ref == NULL)
        return B_BAD_VALUE;
    struct stat st;
    status_t result = GetStat(&st);
    if (result == B_OK)
        *ref = node_ref(st.st_dev, st.st_ino);
    return result;
}

// An entry that is missing or unset answers false, as does a link to a regular file; the two tests
// below work alike.
bool BEntry::IsFile() const {
    struct stat st;
    return GetStat(&st) == B_OK && S_ISREG(st.st_mode);
}

bool BEntry::IsDirectory() const {
    struct stat st;
    return GetStat(&st) == B_OK && S_ISDIR(st.st_mode);
}

bool BEntry::IsSymLink() const {
    struct stat st;
    return GetStat(&st) == B_OK && S_ISLNK(st.st_mode);
}

// A ref holds the folder's device and inode plus the leaf, so it can be made for an entry that
// does not exist yet. For "/a/b" it holds the ids of "/a" and the name "b"; for "/" the root's own
// ids and ".".
status_t BEntry::GetRef(entry_ref* ref) const {
    if (ref == NULL)
        return B_BAD_VALUE;
    if (status != B_OK)
        return status;
    std::string folder = path == "/" ? path : storage::parentOf(path);
    struct stat st;
    if (stat(folder.c_str(), &st) != 0)
        return storage::statusFromErrno(errno);
    storage::noteFolder(folder, st.st_dev, st.st_ino);
    ref->device = st.st_dev;
    ref->directory = st.st_ino;
    return ref->set_name(path == "/" ? "." : storage::leafOf(path).c_str());
}

status_t BEntry::GetPath(BPath* result) const {
    if (result == NULL)
        return B_BAD_VALUE;
    return result->SetTo(this);
}

status_t BEntry::GetParent(BEntry* entry) const {
    if (entry == NULL)
        return B_BAD_VALUE;
    if (status != B_OK)
        return status;
    if (path == "/")
        return B_ENTRY_NOT_FOUND;
    // This copy is taken before entry changes, so entry may be this same object.
    std::string folder = storage::parentOf(path);
    // For "/a" the parent is the root and is stored directly; for "/a/b" the call below receives
    // "/" and "a".
    if (folder == "/") {
        entry->path = folder;
        return entry->status = B_OK;
    }
    // The folder is canonical already, so its own folder is too.
    return entry->setInFolder(storage::parentOf(folder), storage::leafOf(folder), false);
}

status_t BEntry::GetParent(BDirectory* dir) const {
    if (dir == NULL)
        return B_BAD_VALUE;
    if (status != B_OK)
        return status;
    if (path == "/")
        return B_ENTRY_NOT_FOUND;
    return dir->SetTo(storage::parentOf(path).c_str());
}

status_t BEntry::GetName(char* buffer) const {
    if (buffer == NULL)
        return B_BAD_VALUE;
    if (status != B_OK)
        return status;
    std::string leaf = path == "/" ? path : storage::leafOf(path);
    // The extra byte copies the terminator. The root gives "/" as its name.
    memcpy(buffer, leaf.c_str(), leaf.size() + 1);
    return B_OK;
}

status_t BEntry::Remove() {
    if (status != B_OK)
        return status;
    return storage::AttributeStore::removeEntry(path);
}

status_t BEntry::Rename(const char* given, bool clobber) {
    if (given == NULL || given[0] == '\0')
        return B_BAD_VALUE;
    if (status != B_OK)
        return status;
    if (path == "/")
        return B_NOT_ALLOWED;
    // A relative name starts from the entry's own folder, not the working directory: "/a/b"
    // renamed to "c" becomes "/a/c".
    std::string target = given[0] == '/' ? storage::hostPath(given)
                                         : storage::joinPath(storage::parentOf(path), given);
    std::string normalized;
    status_t result = storage::normalizePath(target, &normalized);
    if (result != B_OK)
        return result;
    // The object changes only after the store has renamed the entry, so up to here a failure
    // leaves it naming the old place.
    result = storage::AttributeStore::renameEntry(path, normalized, clobber);
    if (result != B_OK)
        return result;
    // No traverse, so that a renamed link is named itself and not its target.
    return setInFolder(storage::parentOf(normalized), storage::leafOf(normalized), false);
}
