// An open folder: its entries (sorted by name, without "." and ".."), and creation of files and
// folders in it. Being a node, it has attributes too.
#pragma once

#include <string>
#include <vector>

#include "BNode.h"

class BEntry;
class BFile;

class BDirectory : public BNode {
public:
    BDirectory();
    // A path follows links; an entry or ref that is a link fails (B_NOT_A_DIRECTORY).
    BDirectory(const char* path);
    BDirectory(const entry_ref* ref);
    BDirectory(const BEntry* entry);
    BDirectory(const BDirectory* dir, const char* path);
    virtual ~BDirectory();

    // B_ENTRY_NOT_FOUND for a missing folder, B_NOT_A_DIRECTORY for another kind of node.
    status_t SetTo(const char* path);
    status_t SetTo(const entry_ref* ref);
    status_t SetTo(const BEntry* entry);
    status_t SetTo(const BDirectory* dir, const char* path);
    void Unset() override;

    status_t GetEntry(BEntry* entry) const;
    // True when path (relative to this folder, or absolute) names an entry below the folder
    // whose kind is in nodeFlags (B_FILE_NODE, B_SYMLINK_NODE, B_DIRECTORY_NODE).
    bool Contains(const char* path, int32 nodeFlags = B_ANY_NODE) const;

    // The entries as listed at the first call after construction or Rewind, by name;
    // B_ENTRY_NOT_FOUND after the last. With traverse a link gives its target (a dangling
    // link is skipped).
    status_t GetNextEntry(BEntry* entry, bool traverse = false);
    status_t GetNextRef(entry_ref* ref);
    status_t Rewind();
    // Entries now in the folder; does not disturb GetNextEntry.
    int32 CountEntries() const;

    // path relative to this folder, or absolute. B_FILE_EXISTS when something is there.
    // dir and file may be NULL.
    status_t CreateDirectory(const char* path, BDirectory* dir);
    status_t CreateFile(const char* path, BFile* file, bool failIfExists = false);

private:
    friend class BEntry;
    friend class BFile;

    status_t openFolder(const std::string& path, bool traverse);
    status_t listEntries(std::vector<std::string>* names) const;
    // Lists the entries for GetNextEntry and GetNextRef unless they were listed already.
    status_t ensureListed();
    std::string pathFor(const char* path) const;

    std::string directoryPath; // canonical host path
    std::vector<std::string> listing;
    size_t nextEntry;
    bool listed;
};
