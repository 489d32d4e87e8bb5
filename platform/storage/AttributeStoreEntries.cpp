// Removing and renaming entries through the kit, so the rows of the nodes and folders follow.
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sqlite3.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "AttributeStorePrivate.h"

namespace storage {

namespace {

// errno is read right after the failing call, before anything else can change it. rmdir refuses a
// folder that still has entries, so such a folder comes back as an error and stays as it was.
status_t removeFromHost(const std::string& path, bool folder) {
    int result = folder ? rmdir(path.c_str()) : unlink(path.c_str());
    return result == 0 ? B_OK : statusFromErrno(errno);
}

status_t renameOnHost(const std::string& from, const std::string& to, bool clobber) {
    // With RENAME_NOREPLACE the kernel checks the target and renames in one step, so a file that
    // appears at the new name in the meantime is not overwritten.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), clobber ? 0 : RENAME_NOREPLACE) ==
        0)
        return B_OK;
    // With clobber the flags are 0, so EINVAL cannot come from an unsupported flag and is returned
    // as it is, for example for a folder moved into itself. Without clobber the same error falls
    // through, and the plain rename below reports it again.
    if (errno != EINVAL || clobber)
        return statusFromErrno(errno);
    // File systems without RENAME_NOREPLACE.
    struct stat st;
    // lstat, not stat: a symbolic link whose target is gone still occupies the name.
    if (lstat(to.c_str(), &st) == 0)
        return B_FILE_EXISTS;
    return rename(from.c_str(), to.c_str()) == 0 ? B_OK : statusFromErrno(errno);
}

} // namespace

// Looks at the entry before anything is removed, because its key, type and link count can no
// longer be read through the path afterwards.
status_t AttributeStore::removeEntry(const std::string& path) {
    EntryNode entry;
    if (!inspectEntry(path, &entry))
        return statusFromErrno(errno);
    const bool folder = S_ISDIR(entry.st.st_mode);
    // Without a key there is no node row to delete, and only a folder inside the root can have a
    // row in the folder table. Everything else is left to the host, without opening a store.
    if (!entry.hasKey && !(folder && isInside(path, rootPath())))
        return removeFromHost(path, folder);
    status_t status = B_OK;
    AttributeStore* store = forCurrentThread(&status);
    if (store == NULL)
        return status;
    return store->removeInspected(path, entry);
}

status_t AttributeStore::removeInspected(const std::string& path, const EntryNode& entry) {
    const struct stat& st = entry.st;
    const bool folder = S_ISDIR(st.st_mode);
    return inWriteTransaction([&]() -> status_t {
        // The host goes first: if it refuses, the callback returns before it has touched a row.
        status_t status = removeFromHost(path, folder);
        if (status != B_OK)
            return status;
        // The link count was read before the removal, so 1 means this was the last name. With 2,
        // another hard link still leads to the node and its rows must stay. Folders are exempt
        // because their link count is often above 1 without any hard link.
        if (entry.hasKey && (folder || st.st_nlink <= 1)) {
            NodeRecord record;
            bool found = false;
            status = selectNode(writer(), entry.key, &record, &found);
            if (status != B_OK)
                return status;
            // A copy can carry the key of its original. Deleting by key alone would take the
            // original's attributes when the copy is removed, so the row must also name this
            // device and inode.
            if (found && recordedAt(record, st.st_dev, st.st_ino)) {
                status = forgetNode(record);
                if (status != B_OK)
                    return status;
            }
        }
        if (folder) {
            status = forgetDirectory(st.st_dev, st.st_ino);
            // Deleting the row leaves the process's cache as it was. A folder created later at the
            // same path with the same inode number would then pass for recorded and get no row.
            forgetCachedDirectories();
            return status;
        }
        return B_OK;
    });
}

// Rewrites the rows of the folders below the old path. The row of the moved folder itself is left
// to the caller.
status_t AttributeStore::moveDirectoryPaths(dev_t device, const std::string& from,
                                            const std::string& to) {
    // The rows are collected first and changed afterwards, because an update made while the query
    // still runs could alter what it returns.
    std::vector<std::pair<int64, std::string>> below;
    {
        Statement query(this, writer(), kDirectoriesBelow);
        query.bind(1, deviceKey(device));
        // For "/a/b" the bounds are "/a/b/" and "/a/b0": "/a/b/c" lies between them, while "/a/b"
        // itself and its neighbour "/a/bc" do not.
        query.bindText(2, from + "/");
        query.bindText(3, from + "0"); // '0' follows '/': the range holds every path below
        while (query.step() == SQLITE_ROW)
            below.emplace_back(query.integer(0), query.text(1));
        if (query.status() != B_OK)
            return query.status();
    }
    for (const auto& [inode, path] : below) {
        // The remainder keeps its leading slash: moving "/a/b" to "/x" turns "/a/b/c/d" into "/x"
        // plus "/c/d".
        std::string moved = to + path.substr(from.size());
        // The folder table covers the root only, so a folder that was moved out of it loses its
        // row instead of getting a new path.
        if (isInside(moved, rootFolder)) {
            Statement update(this, writer(), kUpdateDirectoryPath);
            update.bind(1, deviceKey(device));
            update.bind(2, inode);
            update.bindText(3, moved);
            update.step();
            if (update.status() != B_OK)
                return update.status();
        } else {
            status_t status = forgetDirectory(device, static_cast<ino_t>(inode));
            if (status != B_OK)
                return status;
        }
    }
    forgetCachedDirectories();
    return B_OK;
}

status_t AttributeStore::renameEntry(const std::string& from, const std::string& to, bool clobber) {
    EntryNode source, target;
    if (!inspectEntry(from, &source))
        return statusFromErrno(errno);
    // A target that cannot be inspected counts as absent. That decides only which rows are
    // handled: without clobber, renameOnHost tests the name again.
    const bool targetExists = inspectEntry(to, &target);
    if (targetExists && !clobber)
        return B_FILE_EXISTS;
    std::string root = rootPath();
    // Either end is enough: a folder entering the root needs a row, and one leaving it must lose
    // its own.
    const bool recordedFolder =
        S_ISDIR(source.st.st_mode) && (isInside(from, root) || isInside(to, root));
    if (!source.hasKey && !(targetExists && target.hasKey) && !recordedFolder)
        return renameOnHost(from, to, clobber);
    status_t status = B_OK;
    AttributeStore* store = forCurrentThread(&status);
    if (store == NULL)
        return status;
    return store->renameInspected(from, to, clobber, source, targetExists ? &target : NULL);
}

status_t AttributeStore::renameInspected(const std::string& from, const std::string& to,
                                         bool clobber, const EntryNode& source,
                                         const EntryNode* target) {
    const bool folder = S_ISDIR(source.st.st_mode);
    return inWriteTransaction([&]() -> status_t {
        status_t status = renameOnHost(from, to, clobber);
        if (status != B_OK)
            return status;
        // The moved node's record follows it.
        if (source.hasKey) {
            NodeRecord record;
            bool found = false;
            status = selectNode(writer(), source.key, &record, &found);
            if (status != B_OK)
                return status;
            if (found && recordedAt(record, source.st.st_dev, source.st.st_ino)) {
                // The rename keeps device and inode, so only the folder, name and volume flag of
                // the record change. Passing false writes the new parent's row even if the cache
                // already lists it.
                status = placeRecord(&record, to, false);
                if (status == B_OK)
                    status = saveNode(record, false);
                renewKeys();
                // insert reports whether the key was new to the set, so a node already journalled
                // in this transaction does not get a second row.
                if (status == B_OK && writer().touched.insert(record.key).second)
                    status = addJournal(record, false);
                // B_ENTRY_NOT_FOUND means that the new place could not be determined. The record
                // then keeps its old entry and the rename still counts.
                if (status != B_OK && status != B_ENTRY_NOT_FOUND)
                    return status;
            }
        }
        // A folder's recorded paths, and those of every folder below it.
        if (folder) {
            // Paths below go first, since this call also empties the cache; recordDirectory then
            // puts the moved folder back into it under its new path.
            status = moveDirectoryPaths(source.st.st_dev, from, to);
            if (status == B_OK && isInside(to, rootFolder))
                status = recordDirectory(to, source.st.st_dev, source.st.st_ino);
            else if (status == B_OK)
                status = forgetDirectory(source.st.st_dev, source.st.st_ino);
            if (status != B_OK)
                return status;
        }
        // A node the rename replaced loses its rows, unless other links keep it alive.
        if (target != NULL && target->hasKey &&
            (S_ISDIR(target->st.st_mode) || target->st.st_nlink <= 1) &&
            !(target->st.st_ino == source.st.st_ino &&
              sameDevice(target->st.st_dev, source.st.st_dev))) {
            // Source and target are different nodes here. Renaming one hard link onto another of
            // the same inode changes nothing on the host, so the rows of that node had to be
            // spared.
            NodeRecord record;
            bool found = false;
            status = selectNode(writer(), target->key, &record, &found);
            if (status != B_OK)
                return status;
            if (found && recordedAt(record, target->st.st_dev, target->st.st_ino))
                return forgetNode(record);
        }
        return B_OK;
    });
}

} // namespace storage
