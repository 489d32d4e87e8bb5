// Loads the display module once, beside the platform library, when a display is named.
#include "Presenter.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

std::once_flag loadOnce;
std::atomic<Presenter*> active{nullptr};
// The loaded presenter, kept after it is lost: it is never deleted.
std::atomic<Presenter*> made{nullptr};
std::atomic<bool> loaded{false};

// The folder of the library this code is in; the module is built and installed beside it.
std::string platformFolder() {
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&presenter::current), &info) == 0 || info.dli_fname == NULL)
        return ".";
    std::string path = info.dli_fname;
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

void load() {
    const char* display = getenv("DISPLAY");
    const char* headless = getenv("KESSALY_HEADLESS");
    if (display == NULL || *display == '\0' || (headless != NULL && strcmp(headless, "1") == 0))
        return;
    std::string path = platformFolder() + "/" + presenter::kModuleName;
    // Never closed: its thread and its presenter stay for the life of the process.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == NULL) {
        fprintf(stderr, "kessaly: no display module, windows stay headless: %s\n", dlerror());
        return;
    }
    loaded = true;
    auto factory = reinterpret_cast<presenter::Factory>(dlsym(module, presenter::kFactoryName));
    if (factory == NULL) {
        fprintf(stderr,
                "kessaly: the display module %s has no entry point, windows stay "
                "headless\n",
                path.c_str());
        return;
    }
    // The factory explains its own failure.
    made = factory(display);
    active = made.load();
}

} // namespace

namespace presenter {

Presenter* current() {
    std::call_once(loadOnce, load);
    return active.load();
}

bool moduleLoaded() {
    return loaded.load();
}

void lost(Presenter* presenter) {
    Presenter* expected = presenter;
    active.compare_exchange_strong(expected, nullptr);
}

} // namespace presenter
