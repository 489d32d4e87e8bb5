// BPath: absolute host paths, normalised through the host when needed.
#include "BPath.h"

#include "AttributeStore.h"
#include "BEntry.h"
#include "StorageSupport.h"

// Turns a string, an entry or an entry_ref into one stored absolute path with a status. The
// constructors hand over to SetTo, so their failures show up in InitCheck. Every SetTo starts with
// Unset, so a failed call leaves an empty path and the error, not the earlier path. Append goes
// back through SetTo and thus follows the same rules.
BPath::BPath() : status(B_NO_INIT) {}

BPath::BPath(const char* path, const char* leaf, bool normalize) : status(B_NO_INIT) {
    SetTo(path, leaf, normalize);
}

BPath::BPath(const BEntry* entry) : status(B_NO_INIT) {
    SetTo(entry);
}

BPath::BPath(const entry_ref* ref) : status(B_NO_INIT) {
    SetTo(ref);
}

BPath::~BPath() {}

status_t BPath::InitCheck() const {
    return status;
}

status_t BPath::SetTo(const char* given, const char* leaf, bool normalize) {
    Unset();
    if (given == NULL || given[0] == '\0' || (leaf != NULL && leaf[0] == '/'))
        return status = B_BAD_VALUE;
    std::string full = storage::hostPath(given);
    if (leaf != NULL && leaf[0] != '\0')
        full = storage::joinPath(full, leaf);
    // The relative test looks at the string as given, before hostPath and joinPath have worked on
    // it.
    if (normalize || given[0] != '/' || storage::needsNormalizing(full)) {
        std::string normalized;
        status_t result = storage::normalizePath(full, &normalized);
        if (result != B_OK)
            return status = result;
        full = normalized;
    }
    path = full;
    return status = B_OK;
}

status_t BPath::SetTo(const BEntry* entry) {
    Unset();
    if (entry == NULL)
        return status = B_BAD_VALUE;
    if (entry->InitCheck() != B_OK)
        return status = entry->InitCheck();
    path = entry->path;
    return status = B_OK;
}

status_t BPath::SetTo(const entry_ref* ref) {
    Unset();
    std::string resolved;
    status_t result = storage::pathOfRef(ref, &resolved);
    if (result != B_OK)
        return status = result;
    path = resolved;
    return status = B_OK;
}

status_t BPath::Append(const char* leaf, bool normalize) {
    if (status != B_OK)
        return status;
    if (leaf == NULL || leaf[0] == '/')
        return B_BAD_VALUE;
    // The copy is needed because SetTo clears path before it reads its argument.
    std::string base = path;
    return SetTo(base.c_str(), leaf, normalize);
}

void BPath::Unset() {
    path.clear();
    status = B_NO_INIT;
}

const char* BPath::Path() const {
    return status == B_OK ? path.c_str() : NULL;
}

const char* BPath::Leaf() const {
    if (status != B_OK)
        return NULL;
    size_t slash = path.rfind('/');
    // For "/a/b" the last slash is at 2, so the result points at offset 3, "b". The pointer leads
    // into path and is good only until this object changes.
    return path.c_str() + (path == "/" ? path.size() : slash + 1);
}

status_t BPath::GetParent(BPath* parent) const {
    if (parent == NULL)
        return B_BAD_VALUE;
    if (status != B_OK)
        return status;
    if (path == "/")
        return B_ENTRY_NOT_FOUND;
    std::string folder = storage::parentOf(path);
    // The folder is worked out before parent is written, so parent may be this same object.
    parent->path = folder;
    parent->status = B_OK;
    return B_OK;
}
