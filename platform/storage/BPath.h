// An absolute path, made from a string, an entry or an entry_ref. Paths in "/boot" name the boot
// volume's root folder; Path() always gives the host path, so the C library can use it.
#pragma once

#include <string>

#include "StorageDefs.h"
#include "SupportDefs.h"

class BEntry;
struct entry_ref;

class BPath {
public:
    BPath();
    // leaf, when given, is appended and must be relative. A path with "." or ".." components,
    // repeated or trailing slashes, a relative path, or normalize set has its folder resolved
    // through the host (which must exist).
    BPath(const char* path, const char* leaf = NULL, bool normalize = false);
    BPath(const BEntry* entry);
    BPath(const entry_ref* ref);
    BPath(const BPath& path) = default;
    virtual ~BPath();
    BPath& operator=(const BPath& path) = default;

    status_t InitCheck() const;
    status_t SetTo(const char* path, const char* leaf = NULL, bool normalize = false);
    status_t SetTo(const BEntry* entry);
    status_t SetTo(const entry_ref* ref);
    // B_BAD_VALUE for an absolute leaf.
    status_t Append(const char* leaf, bool normalize = false);
    void Unset();

    // NULL when not initialised.
    const char* Path() const;
    // The last component ("" for "/"); NULL when not initialised.
    const char* Leaf() const;
    // B_ENTRY_NOT_FOUND for "/".
    status_t GetParent(BPath* path) const;

private:
    std::string path;
    status_t status;
};
