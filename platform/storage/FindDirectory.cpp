// find_directory: the standard folders below the boot volume's root, or where the environment
// puts them.
#include "FindDirectory.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "BPath.h"
#include "BVolume.h"
#include "StorageSupport.h"

namespace {

// Turns a directory constant into a host path through one table, which both find_directory()
// overloads reach by way of folderPath(). A row pairs an environment variable with a default path;
// whichever applies is converted to a host path, cleaned and, on request, created. The overloads
// differ in their argument checks and in how they hand over the result.
struct StandardFolder {
    directory_which which;
    const char* variable;
    const char* path;
};

const StandardFolder kFolders[] = {
    {B_BEOS_ADDONS_DIRECTORY, "KESSALY_BEOS_ADDONS_DIRECTORY", "/boot/system/add-ons"},
    {B_COMMON_ADDONS_DIRECTORY, "KESSALY_COMMON_ADDONS_DIRECTORY", "/boot/common/add-ons"},
    {B_COMMON_SETTINGS_DIRECTORY, "KESSALY_COMMON_SETTINGS_DIRECTORY", "/boot/system/settings"},
    {B_USER_DIRECTORY, "KESSALY_USER_DIRECTORY", "/boot/home"},
    {B_USER_CONFIG_DIRECTORY, "KESSALY_USER_CONFIG_DIRECTORY", "/boot/home/config"},
    {B_USER_ADDONS_DIRECTORY, "KESSALY_USER_ADDONS_DIRECTORY", "/boot/home/config/add-ons"},
    {B_USER_SETTINGS_DIRECTORY, "KESSALY_USER_SETTINGS_DIRECTORY", "/boot/home/config/settings"},
};

status_t folderPath(directory_which which, bool create, std::string* path) {
    for (const StandardFolder& folder : kFolders) {
        if (folder.which != which)
            continue;
        const char* override = getenv(folder.variable);
        // A variable set to the empty string counts as unset, so the default path is used.
        const char* given = override != NULL && override[0] != '\0' ? override : folder.path;
        *path = storage::cleanPath(storage::hostPath(given));
        return create ? storage::createDirectories(*path) : B_OK;
    }
    return B_BAD_VALUE;
}

} // namespace

status_t find_directory(directory_which which, BPath* path, bool create, BVolume* volume) {
    if (path == NULL)
        return B_BAD_VALUE;
    // NULL skips this check. SetTo() accepts only the boot volume's device, so B_OK is enough to
    // tell that volume.
    if (volume != NULL && volume->InitCheck() != B_OK)
        return B_BAD_VALUE;
    std::string found;
    status_t result = folderPath(which, create, &found);
    if (result != B_OK)
        return result;
    return path->SetTo(found.c_str());
}

status_t find_directory(directory_which which, dev_t, bool create, char* path, int32 length) {
    if (path == NULL || length <= 0)
        return B_BAD_VALUE;
    std::string found;
    status_t result = folderPath(which, create, &found);
    if (result != B_OK)
        return result;
    // The size leaves out the NUL: a path of 10 characters needs a length of 11 and is refused at
    // 10. With create set, the folder has been made by then even so.
    if (found.size() >= static_cast<size_t>(length))
        return B_NAME_TOO_LONG;
    memcpy(path, found.c_str(), found.size() + 1);
    return B_OK;
}
