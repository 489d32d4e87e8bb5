// A named entry in a folder: a file, folder or link that may or may not exist yet. Its folder
// must exist; the entry keeps naming the same place when the node there changes.
#pragma once

#include <string>
#include <sys/stat.h>
#include <time.h>

#include "StorageDefs.h"
#include "SupportDefs.h"
#include "entry_ref.h"
#include "node_ref.h"

class BDirectory;
class BPath;

class BEntry {
public:
    BEntry();
    // traverse resolves a link at the entry to what it points to (which must exist).
    BEntry(const char* path, bool traverse = false);
    BEntry(const entry_ref* ref, bool traverse = false);
    // path relative to the folder (or absolute).
    BEntry(const BDirectory* dir, const char* path, bool traverse = false);
    BEntry(const BEntry& entry) = default;
    virtual ~BEntry();
    BEntry& operator=(const BEntry& entry) = default;

    status_t SetTo(const char* path, bool traverse = false);
    status_t SetTo(const entry_ref* ref, bool traverse = false);
    status_t SetTo(const BDirectory* dir, const char* path, bool traverse = false);
    void Unset();
    status_t InitCheck() const;
    bool Exists() const;

    // Of the entry itself (a link is not followed).
    status_t GetStat(struct stat* st) const;
    status_t GetModificationTime(time_t* mtime) const;
    // The host's birth time, else when the kit first stored the node's attributes, else the
    // earlier of modification and status change time.
    status_t GetCreationTime(time_t* ctime) const;
    status_t GetNodeRef(node_ref* ref) const;
    bool IsFile() const;
    bool IsDirectory() const;
    bool IsSymLink() const;

    status_t GetRef(entry_ref* ref) const;
    status_t GetPath(BPath* path) const;
    // B_ENTRY_NOT_FOUND for "/".
    status_t GetParent(BEntry* entry) const;
    status_t GetParent(BDirectory* dir) const;
    // buffer holds B_FILE_NAME_LENGTH bytes.
    status_t GetName(char* buffer) const;

    // Unlinks the entry (or removes the empty folder) and drops the node's attributes. The
    // object keeps naming the now missing entry.
    status_t Remove();
    // path relative to the entry's folder, or absolute; the object then names the new place.
    // Without clobber an existing entry there gives B_FILE_EXISTS.
    status_t Rename(const char* path, bool clobber = false);

private:
    friend class BPath;
    friend class BNode;
    friend class BFile;
    friend class BDirectory;

    // parent must be the canonical path of an existing folder; noteParent records it (callers
    // that noted it already pass false).
    status_t setInFolder(const std::string& parent, const std::string& leaf, bool traverse,
                         bool noteParent = true);
    status_t setToHostPath(const std::string& path, bool traverse);

    std::string path; // canonical folder + "/" + leaf, or "/"
    status_t status;
};
