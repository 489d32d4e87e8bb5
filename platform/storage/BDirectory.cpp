// BDirectory: folders opened by descriptor, listed in name order for determinism.
#include "BDirectory.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "BEntry.h"
#include "BFile.h"
#include "StorageSupport.h"

// Represents a folder by an open descriptor plus directoryPath, the text from which its entries'
// paths are built. Each SetTo first unsets the object, then opens the folder through openFolder
// unless its arguments are refused. GetNextEntry and GetNextRef walk one sorted snapshot of the
// names, made on the first call, and share nextEntry, so names added later do not show until
// Rewind or a new SetTo. CountEntries reads the folder afresh and leaves that walk alone.
BDirectory::BDirectory() : nextEntry(0), listed(false) {}

BDirectory::BDirectory(const char* path) : nextEntry(0), listed(false) {
    SetTo(path);
}

BDirectory::BDirectory(const entry_ref* ref) : nextEntry(0), listed(false) {
    SetTo(ref);
}

BDirectory::BDirectory(const BEntry* entry) : nextEntry(0), listed(false) {
    SetTo(entry);
}

BDirectory::BDirectory(const BDirectory* dir, const char* path) : nextEntry(0), listed(false) {
    SetTo(dir, path);
}

BDirectory::~BDirectory() {}

status_t BDirectory::openFolder(const std::string& path, bool traverse) {
    // O_DIRECTORY refuses other nodes, O_NOFOLLOW a link (ELOOP), before anything is opened.
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (traverse ? 0 : O_NOFOLLOW));
    if (fd < 0)
        return storage::statusFromErrno(errno == ELOOP ? ENOTDIR : errno);
    std::string canonical;
    status_t result = adopt(fd, false, &canonical);
    if (result != B_OK)
        return result;
    directoryPath = canonical.empty() ? storage::cleanPath(path) : canonical;
    node_ref node;
    GetNodeRef(&node);
    storage::noteFolder(directoryPath, node.device, node.node);
    return B_OK;
}

status_t BDirectory::SetTo(const char* path) {
    Unset();
    if (path == NULL || path[0] == '\0')
        return status = B_BAD_VALUE;
    return status = openFolder(storage::hostPath(path), true);
}

status_t BDirectory::SetTo(const entry_ref* ref) {
    Unset();
    std::string path;
    status_t result = storage::pathOfRef(ref, &path);
    if (result != B_OK)
        return status = result;
    // A ref names the node itself, so a link there is refused; the SetTo calls that take a path
    // follow it.
    return status = openFolder(path, false);
}

status_t BDirectory::SetTo(const BEntry* entry) {
    Unset();
    if (entry == NULL)
        return status = B_BAD_VALUE;
    if (entry->InitCheck() != B_OK)
        return status = entry->InitCheck();
    return status = openFolder(entry->path, false);
}

status_t BDirectory::SetTo(const BDirectory* dir, const char* path) {
    Unset();
    if (dir == NULL || path == NULL)
        return status = B_BAD_VALUE;
    if (dir->InitCheck() != B_OK)
        return status = dir->InitCheck();
    return status = openFolder(dir->pathFor(path), true);
}

void BDirectory::Unset() {
    BNode::Unset();
    directoryPath.clear();
    listing.clear();
    nextEntry = 0;
    listed = false;
}

std::string BDirectory::pathFor(const char* path) const {
    // An absolute path ignores the folder, and an empty one means the folder itself.
    if (path[0] == '/')
        return storage::hostPath(path);
    return path[0] == '\0' ? directoryPath : storage::joinPath(directoryPath, path);
}

status_t BDirectory::GetEntry(BEntry* entry) const {
    if (entry == NULL)
        return B_BAD_VALUE;
    if (status != B_OK)
        return status;
    return entry->setToHostPath(directoryPath, false);
}

bool BDirectory::Contains(const char* path, int32 nodeFlags) const {
    if (status != B_OK || path == NULL || path[0] == '\0')
        return false;
    std::string normalized;
    if (storage::normalizePath(pathFor(path), &normalized) != B_OK || normalized == directoryPath ||
        !storage::isInside(normalized, directoryPath))
        return false;
    struct stat st;
    if (lstat(normalized.c_str(), &st) != 0)
        return false;
    // lstat looks at a link, not at its target: a link to a folder matches B_SYMLINK_NODE and not
    // B_DIRECTORY_NODE. Sockets, devices and pipes count as files.
    int32 kind = S_ISDIR(st.st_mode)   ? B_DIRECTORY_NODE
                 : S_ISLNK(st.st_mode) ? B_SYMLINK_NODE
                                       : B_FILE_NODE;
    return (nodeFlags & kind) != 0;
}

status_t BDirectory::listEntries(std::vector<std::string>* names) const {
    names->clear();
    // Opening "." anew gives a descriptor with its own read position, so each listing starts at
    // the beginning, and closedir leaves the object's own descriptor open.
    int fd = openat(descriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return storage::statusFromErrno(errno);
    DIR* folder = fdopendir(fd);
    if (folder == NULL) {
        status_t result = storage::statusFromErrno(errno);
        // fdopendir takes over fd only when it succeeds, and closedir then closes it. errno is
        // read first because close may change it.
        close(fd);
        return result;
    }
    // readdir returns NULL both at the end and on an error, and only errno tells them apart, so an
    // older value must not remain.
    errno = 0;
    while (struct dirent* entry = readdir(folder)) {
        std::string name = entry->d_name;
        if (name != "." && name != ".." &&
            !storage::AttributeStore::isStoreFile(directoryPath, entry->d_name))
            names->push_back(name);
    }
    status_t result = errno != 0 ? storage::statusFromErrno(errno) : B_OK;
    closedir(folder);
    std::sort(names->begin(), names->end());
    return result;
}

status_t BDirectory::ensureListed() {
    if (listed)
        return B_OK;
    // On failure listed stays false, so the next call reads the folder again; listEntries first
    // clears whatever names it had gathered.
    status_t result = listEntries(&listing);
    if (result != B_OK)
        return result;
    listed = true;
    nextEntry = 0;
    return B_OK;
}

status_t BDirectory::GetNextEntry(BEntry* entry, bool traverse) {
    if (entry == NULL)
        return B_BAD_VALUE;
    if (status != B_OK)
        return status;
    status_t result = ensureListed();
    if (result != B_OK)
        return result;
    while (nextEntry < listing.size()) {
        // Names that cannot be set are passed over: with a, b and c listed and b failing, the
        // second call returns c and leaves nextEntry at 3.
        const std::string& name = listing[nextEntry++];
        // openFolder noted this folder already.
        if (entry->setInFolder(directoryPath, name, traverse, false) == B_OK)
            return B_OK;
    }
    entry->Unset();
    return B_ENTRY_NOT_FOUND;
}

status_t BDirectory::GetNextRef(entry_ref* ref) {
    if (ref == NULL)
        return B_BAD_VALUE;
    if (status != B_OK)
        return status;
    status_t result = ensureListed();
    if (result != B_OK)
        return result;
    if (nextEntry >= listing.size())
        return B_ENTRY_NOT_FOUND;
    node_ref folder;
    GetNodeRef(&folder);
    ref->device = folder.device;
    ref->directory = folder.node;
    // The ref comes from the listing alone, without a look at whether the entry still exists. The
    // position moves on even when set_name fails.
    return ref->set_name(listing[nextEntry++].c_str());
}

status_t BDirectory::Rewind() {
    if (status != B_OK)
        return status;
    listing.clear();
    listed = false;
    nextEntry = 0;
    return B_OK;
}

int32 BDirectory::CountEntries() const {
    if (status != B_OK)
        return status;
    std::vector<std::string> names;
    status_t result = listEntries(&names);
    return result == B_OK ? static_cast<int32>(names.size()) : result;
}

status_t BDirectory::CreateDirectory(const char* path, BDirectory* dir) {
    if (path == NULL || path[0] == '\0')
        return B_BAD_VALUE;
    if (status != B_OK)
        return status;
    std::string full = pathFor(path);
    if (mkdir(full.c_str(), 0755) != 0)
        return storage::statusFromErrno(errno);
    // If opening it fails, the new folder stays on disk although an error is returned.
    return dir != NULL ? dir->SetTo(full.c_str()) : B_OK;
}

status_t BDirectory::CreateFile(const char* path, BFile* file, bool failIfExists) {
    if (path == NULL || path[0] == '\0')
        return B_BAD_VALUE;
    if (status != B_OK)
        return status;
    // Without failIfExists an existing file is opened and emptied; with it, the call fails
    // instead.
    uint32 mode = B_READ_WRITE | B_CREATE_FILE | B_ERASE_FILE |
                  (failIfExists ? static_cast<uint32>(B_FAIL_IF_EXISTS) : 0);
    std::string full = pathFor(path);
    BFile local;
    // Without a caller's object the local one opens the file and closes it on return; the file
    // itself stays.
    BFile* target = file != NULL ? file : &local;
    return target->SetTo(full.c_str(), mode);
}
