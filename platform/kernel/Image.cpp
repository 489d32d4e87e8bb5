// Add-on images over the dynamic loader: a registry from image ids to loader handles.
#include "image.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <map>
#include <mutex>
#include <string>
#include <unistd.h>

#include "Errors.h"

namespace {

struct ImageRegistry {
    // Held around dlopen and dlclose, as the loader holds its own lock: loads and unloads
    // happen one at a time, and an add-on's constructors may load add-ons on the same thread.
    // Taken before mutex.
    std::recursive_mutex loaderMutex;
    std::mutex mutex;
    std::map<image_id, void*> handles; // guarded by mutex
    image_id nextId = 1;               // guarded by mutex
};

// Never destroyed, so an add-on unloaded by a static destructor still finds it.
ImageRegistry& registry() {
    static ImageRegistry* instance = new ImageRegistry;
    return *instance;
}

// The symbol table entry and the loaded object that hold address, or false.
bool describeAddress(void* address, const ElfW(Sym) * *symbol, struct link_map** object) {
    Dl_info info;
    void* extra = nullptr;
    if (dladdr1(address, &info, &extra, RTLD_DL_SYMENT) == 0 || extra == nullptr)
        return false;
    *symbol = static_cast<const ElfW(Sym)*>(extra);
    extra = nullptr;
    if (dladdr1(address, &info, &extra, RTLD_DL_LINKMAP) == 0 || extra == nullptr)
        return false;
    *object = static_cast<struct link_map*>(extra);
    return true;
}

bool typeMatches(unsigned char elfType, int32 symbolType) {
    bool function = elfType == STT_FUNC || elfType == STT_GNU_IFUNC;
    bool object = elfType == STT_OBJECT || elfType == STT_COMMON;
    switch (symbolType) {
    case B_SYMBOL_TYPE_TEXT:
        return function;
    case B_SYMBOL_TYPE_DATA:
        return object;
    default:
        return function || object;
    }
}

} // namespace

image_id load_add_on(const char* path) {
    if (path == nullptr || path[0] == '\0')
        return B_BAD_VALUE;
    // The loader searches its library path for a bare name; an add-on path never means that.
    std::string file = path;
    if (file.find('/') == std::string::npos)
        file = "./" + file;
    if (access(file.c_str(), F_OK) != 0)
        return B_ENTRY_NOT_FOUND;

    ImageRegistry& images = registry();
    std::lock_guard<std::recursive_mutex> loading(images.loaderMutex);
    // Without the registry's lock: the add-on's constructors may load or unload add-ons.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return B_NOT_AN_EXECUTABLE;

    std::lock_guard<std::mutex> lock(images.mutex);
    image_id id = images.nextId;
    while (images.handles.count(id) != 0)
        id = id == INT32_MAX ? 1 : id + 1;
    images.nextId = id == INT32_MAX ? 1 : id + 1;
    images.handles[id] = handle;
    return id;
}

status_t unload_add_on(image_id image) {
    ImageRegistry& images = registry();
    std::lock_guard<std::recursive_mutex> loading(images.loaderMutex);
    void* handle = nullptr;
    {
        std::lock_guard<std::mutex> lock(images.mutex);
        auto found = images.handles.find(image);
        if (found == images.handles.end())
            return B_BAD_IMAGE_ID;
        handle = found->second;
        images.handles.erase(found);
    }
    // Without the registry's lock: the add-on's destructors run here.
    return dlclose(handle) == 0 ? B_OK : B_ERROR;
}

status_t get_image_symbol(image_id image, const char* name, int32 symbolType, void** location) {
    if (name == nullptr || location == nullptr)
        return B_BAD_VALUE;
    if (symbolType != B_SYMBOL_TYPE_DATA && symbolType != B_SYMBOL_TYPE_TEXT &&
        symbolType != B_SYMBOL_TYPE_ANY)
        return B_BAD_VALUE;

    ImageRegistry& images = registry();
    // Held through the look-up so that no other thread unloads the image meanwhile.
    std::lock_guard<std::mutex> lock(images.mutex);
    auto found = images.handles.find(image);
    if (found == images.handles.end())
        return B_BAD_IMAGE_ID;
    void* handle = found->second;

    struct link_map* imageObject = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &imageObject) != 0)
        return B_ERROR;
    void* address = dlsym(handle, name);
    if (address == nullptr)
        return B_ENTRY_NOT_FOUND;
    const ElfW(Sym)* symbol = nullptr;
    struct link_map* object = nullptr;
    // dlsym also answers with symbols of the libraries the image depends on.
    if (!describeAddress(address, &symbol, &object) || object != imageObject)
        return B_ENTRY_NOT_FOUND;
    if (!typeMatches(ELF64_ST_TYPE(symbol->st_info), symbolType))
        return B_ENTRY_NOT_FOUND;
    *location = address;
    return B_OK;
}
