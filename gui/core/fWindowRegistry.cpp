// The live windows of the process.
#include "fWindowRegistry.h"

#include <unordered_map>

#include "BWindow.h"
#include "OS.h"

namespace fWindowRegistry {

namespace {

// The table behind every lookup here. Its mutex covers only the map, never the windows: both
// pointers are borrowed, so erasing an entry frees nothing, and a stored platform window can be
// closing.
struct Registry {
    std::mutex mutex;
    std::unordered_map<const fWindow*, BWindow*> windows; // guarded by mutex
};

// Never destroyed: windows that close while the process exits still find it.
Registry& registry() {
    static Registry* instance = new Registry;
    return *instance;
}

// The platform window may have died; the looper calls consult the looper registry, and the
// sanitizer's type check must not read the dead object.
__attribute__((no_sanitize("vptr"), noinline)) bool isLockedByMe(const BWindow* platformWindow) {
    return platformWindow->IsLocked();
}

__attribute__((no_sanitize("vptr"), noinline)) status_t lockWithin(BWindow* platformWindow,
                                                                   bigtime_t timeout) {
    return platformWindow->LockWithTimeout(timeout);
}

__attribute__((no_sanitize("vptr"), noinline)) void unlockLooper(BWindow* platformWindow) {
    platformWindow->Unlock();
}

} // namespace

void add(const fWindow* window, BWindow* platformWindow) {
    Registry& windows = registry();
    std::lock_guard<std::mutex> lock(windows.mutex);
    // Assigning replaces the platform window of a window object that is already registered, where
    // insert() would keep the old one.
    windows.windows[window] = platformWindow;
}

void remove(const fWindow* window) {
    Registry& windows = registry();
    std::lock_guard<std::mutex> lock(windows.mutex);
    // Erasing an absent key does nothing, so removing a window twice, or one never added, is
    // harmless.
    windows.windows.erase(window);
}

BWindow* platformWindowOf(const fWindow* window) {
    Registry& windows = registry();
    std::lock_guard<std::mutex> lock(windows.mutex);
    auto found = windows.windows.find(window);
    // The mutex is released on return, so the result can be outdated at once; callers lock the
    // platform window and then ask isLive().
    return found != windows.windows.end() ? found->second : nullptr;
}

bool isLive(const fWindow* window, const BWindow* platformWindow) {
    return window != nullptr && platformWindowOf(window) == platformWindow;
}

bool holdsOtherWindow(const BWindow* except) {
    Registry& windows = registry();
    std::lock_guard<std::mutex> lock(windows.mutex);
    // Only lock ownership is asked for under the registry's mutex; waiting for a window here would
    // block every other registry call.
    for (const auto& [window, platformWindow] : windows.windows) {
        if (platformWindow != except && isLockedByMe(platformWindow))
            return true;
    }
    return false;
}

status_t lockForSearch(BWindow* platformWindow) {
    if (platformWindow == nullptr)
        return B_BAD_VALUE;
    // A thread that holds only A and asks for B gets false from both tests, so the timeout is 0
    // and a busy B fails at once. Holding B already, it may wait, since the nested lock cannot
    // block.
    bool mayWait = isLockedByMe(platformWindow) || !holdsOtherWindow(platformWindow);
    return lockWithin(platformWindow, mayWait ? B_INFINITE_TIMEOUT : 0);
}

status_t lockWaiting(BWindow* platformWindow) {
    if (platformWindow == nullptr)
        return B_BAD_VALUE;
    return lockWithin(platformWindow, B_INFINITE_TIMEOUT);
}

void unlock(BWindow* platformWindow) {
    if (platformWindow != nullptr)
        unlockLooper(platformWindow);
}

std::mutex& familyMutex() {
    // Allocated once and never deleted, so threads still running during exit can lock it.
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

} // namespace fWindowRegistry
