// One object of a type per process for the storage kit's shared machinery (syncs, checkpoints,
// key blocks, the group commit): made on first use and never destroyed, so threads still
// running at exit find it. A child made by fork() gets a fresh one on its first use: it has
// none of the parent's threads and may have inherited their locks held, so it leaves the
// parent's object alone.
#pragma once

#include <atomic>
#include <pthread.h>

namespace storage {

template <typename T> T& perProcess() {
    static std::atomic<T*> object{nullptr};
    [[maybe_unused]] static const bool forgottenInChildren =
        pthread_atfork(nullptr, nullptr, [] { object.store(nullptr); }) == 0;
    T* current = object.load();
    if (current != nullptr)
        return *current;
    T* made = new T;
    if (object.compare_exchange_strong(current, made))
        return *made;
    delete made;
    return *current;
}

} // namespace storage
