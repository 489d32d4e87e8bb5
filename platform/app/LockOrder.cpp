// The check of the order in which threads take looper locks.
#include "LockOrder.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace lock_order {

namespace {

// Checks each newly granted looper lock against the locks its thread already holds. acquired looks
// up every such pair in reverse in a process-wide map, aborts on a match, and otherwise records
// the pair and adds the looper to the thread's own list; released takes it off again. The list
// needs no lock, being per thread, while the map is guarded by its mutex.
struct HeldLooper {
    uint64 serial;
    std::string name;
};

// What every thread has seen: the first of each pair was held when the second was taken.
struct Seen {
    std::mutex mutex;
    // The key holds serials and the value the names, both with the held looper first.
    std::map<std::pair<uint64, uint64>, std::pair<std::string, std::string>> pairs; // by mutex
};

// Never destroyed: loopers lock and unlock while the process exits.
Seen& seen() {
    static Seen* instance = new Seen;
    return *instance;
}

thread_local std::vector<HeldLooper> heldByThisThread;

[[noreturn]] void reportInversion(const std::string& held, const std::string& taken,
                                  const std::pair<std::string, std::string>& before) {
    fprintf(stderr,
            "Lock order violated: \"%s\" taken while holding \"%s\", but \"%s\" was taken while "
            "holding \"%s\" before\n",
            taken.c_str(), held.c_str(), before.second.c_str(), before.first.c_str());
    abort();
}

} // namespace

bool enabled() {
    static const bool on = [] {
        const char* value = getenv("KESSALY_LOCK_ORDER_CHECK");
        return value != nullptr && *value != '\0' && strcmp(value, "0") != 0;
    }();
    return on;
}

uint64 nextSerial() {
    static std::atomic<uint64> next{1};
    return next.fetch_add(1);
}

void acquired(uint64 serial, const std::string& name) {
    if (!enabled())
        return;
    // A thread's first looper forms no pair, so it skips the shared mutex.
    if (!heldByThisThread.empty()) {
        Seen& pairs = seen();
        std::lock_guard<std::mutex> lock(pairs.mutex);
        for (const HeldLooper& held : heldByThisThread) {
            // If a thread holding 1 took 2, the key (1, 2) exists; a thread holding 2 that takes 1
            // looks up just that key.
            auto reverse = pairs.pairs.find({serial, held.serial});
            if (reverse != pairs.pairs.end())
                reportInversion(held.name, name, reverse->second);
            pairs.pairs.try_emplace({held.serial, serial}, held.name, name);
        }
    }
    heldByThisThread.push_back({serial, name});
}

void released(uint64 serial) {
    if (!enabled())
        return;
    // Loopers may be released in any order, so the entry is searched for, not popped.
    auto found = std::find_if(heldByThisThread.begin(), heldByThisThread.end(),
                              [serial](const HeldLooper& held) { return held.serial == serial; });
    if (found != heldByThisThread.end())
        heldByThisThread.erase(found);
}

} // namespace lock_order
