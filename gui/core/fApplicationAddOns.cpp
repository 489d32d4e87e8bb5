// The application object's loading of look add-ons: the folders searched, the files tried, and
// the images kept.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "BPath.h"
#include "Errors.h"
#include "FindDirectory.h"
#include "fApplication.h"
#include "fFactory.h"
#include "image.h"

namespace {

constexpr const char* kLookFolder = "Vorn";
constexpr const char* kBesideExecutable = "add-ons";
constexpr const char* kAddOnSuffix = ".2";
constexpr const char* kMarker = "Plim";

// The network servers load these folders too: what others than we (or root) may change, a
// folder or a file, is never loaded.
bool trusted(const struct stat& status) {
    return (status.st_mode & (S_IWGRP | S_IWOTH)) == 0 &&
           (status.st_uid == geteuid() || status.st_uid == 0);
}

void reportUntrusted(const std::string& path) {
    fprintf(stderr,
            "fApplication::loadAddOn() Skipping %s: writable by others or owned by another "
            "user\n",
            path.c_str());
}

bool isAddOnName(const std::string& name) {
    size_t suffix = strlen(kAddOnSuffix);
    return name.size() >= suffix && name.compare(name.size() - suffix, suffix, kAddOnSuffix) == 0;
}

// Loads one file. An image with the marker stays; so does one that registered prototypes
// without it, which the factory holds for the life of the process. Any other is unloaded.
void tryAddOn(const std::string& path) {
    struct stat status;
    if (stat(path.c_str(), &status) != 0)
        return;
    if (!trusted(status)) {
        reportUntrusted(path);
        return;
    }
    fFactory* factory = fFactory::getFactory();
    unsigned long registeredBefore = factory->getRegistrationCount();
    image_id image = load_add_on(path.c_str());
    if (image < 0)
        return;
    void* marker = nullptr;
    if (get_image_symbol(image, kMarker, B_SYMBOL_TYPE_TEXT, &marker) == B_OK)
        return;
    if (factory->getRegistrationCount() != registeredBefore)
        return;
    unload_add_on(image);
}

} // namespace

void fApplication::loadAddOns() {
    // 1. The system, common and user add-on folders, each once.
    std::vector<std::string> scanned;
    for (directory_which which :
         {B_BEOS_ADDONS_DIRECTORY, B_COMMON_ADDONS_DIRECTORY, B_USER_ADDONS_DIRECTORY}) {
        BPath folder;
        if (find_directory(which, &folder) != B_OK)
            continue;
        std::string path = folder.Path();
        if (std::find(scanned.begin(), scanned.end(), path) != scanned.end())
            continue;
        scanned.push_back(path);
        loadAddOn(folder);
    }
    // 2. The "add-ons" folder beside the executable.
    app_info info;
    BPath executable, beside;
    struct stat status;
    if (GetAppInfo(&info) != B_OK || executable.SetTo(&info.ref) != B_OK ||
        executable.GetParent(&beside) != B_OK || beside.Append(kBesideExecutable) != B_OK ||
        stat(beside.Path(), &status) != 0 || !S_ISDIR(status.st_mode))
        return;
    loadAddOn(beside);
}

void fApplication::loadAddOn(const BPath& folder) {
    // 1. The look folder itself, never through a link, and only when nobody else may change it.
    std::string lookFolder = std::string(folder.Path()) + "/" + kLookFolder;
    int descriptor = open(lookFolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return;
    struct stat status;
    if (fstat(descriptor, &status) != 0 || !trusted(status)) {
        reportUntrusted(lookFolder);
        close(descriptor);
        return;
    }
    DIR* entries = fdopendir(descriptor);
    if (entries == nullptr) {
        close(descriptor);
        return;
    }
    // 2. Its entries in directory order; a link is judged by its own name.
    while (dirent* entry = readdir(entries)) {
        std::string name = entry->d_name;
        if (isAddOnName(name))
            tryAddOn(lookFolder + "/" + name);
    }
    closedir(entries);
}
