// Threads on pthreads with the kernel's ids and names: each starts suspended and hands its exit
// value to whoever waits for it.
#include "OS.h"

#include <cassert>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <pthread.h>

namespace {

// Ended threads nobody waited for are kept this long, so a late wait_for_thread still finds
// the exit value, and forgotten after that.
constexpr size_t kKeptEndedThreads = 1024;

enum class ThreadState { Suspended, Running, Ended };

struct ThreadRecord {
    thread_id id = 0;
    bool spawned = false;
    thread_func function = nullptr;
    void* data = nullptr;
    // Guarded by the registry's mutex.
    char name[B_OS_NAME_LENGTH] = {};
    ThreadState state = ThreadState::Running;
    status_t exitValue = B_OK;
    std::condition_variable stateChanged;
};

struct ThreadRegistry {
    std::mutex mutex;
    // Guarded by mutex: live threads and ended ones not yet waited for, by id.
    std::map<thread_id, std::shared_ptr<ThreadRecord>> threads;
    // Guarded by mutex: ended threads in the order they ended, oldest first.
    std::deque<std::shared_ptr<ThreadRecord>> ended;
    thread_id nextId = 1; // guarded by mutex
};

// Never destroyed, so threads still running while the process exits find it intact.
ThreadRegistry& registry() {
    static ThreadRegistry* instance = new ThreadRegistry;
    return *instance;
}

void copyName(char* destination, const char* name) {
    size_t length = name == nullptr ? 0 : strnlen(name, B_OS_NAME_LENGTH - 1);
    if (length > 0)
        memcpy(destination, name, length);
    destination[length] = '\0';
}

// Called with the registry's mutex held.
thread_id allocateId(ThreadRegistry& threads) {
    thread_id id = threads.nextId;
    while (threads.threads.count(id) != 0)
        id = id == INT32_MAX ? 1 : id + 1;
    threads.nextId = id == INT32_MAX ? 1 : id + 1;
    return id;
}

// Called with the registry's mutex held.
void forget(ThreadRegistry& threads, const std::shared_ptr<ThreadRecord>& record) {
    auto found = threads.threads.find(record->id);
    if (found != threads.threads.end() && found->second == record)
        threads.threads.erase(found);
}

// Called with the registry's mutex held.
std::shared_ptr<ThreadRecord> findLive(ThreadRegistry& threads, thread_id id) {
    auto found = threads.threads.find(id);
    if (found == threads.threads.end() || found->second->state == ThreadState::Ended)
        return nullptr;
    return found->second;
}

// The calling thread's record. Threads the kernel did not spawn get one on first use, which
// leaves the registry when they end.
struct CurrentThread {
    std::shared_ptr<ThreadRecord> record;

    ~CurrentThread() {
        if (record == nullptr || record->spawned)
            return;
        ThreadRegistry& threads = registry();
        std::lock_guard<std::mutex> lock(threads.mutex);
        record->state = ThreadState::Ended;
        record->stateChanged.notify_all();
        forget(threads, record);
    }
};

thread_local CurrentThread currentThread;

void* runThread(void* argument) {
    auto* handOver = static_cast<std::shared_ptr<ThreadRecord>*>(argument);
    std::shared_ptr<ThreadRecord> record = std::move(*handOver);
    delete handOver;
    assert(record->spawned);
    currentThread.record = record;

    ThreadRegistry& threads = registry();
    {
        std::unique_lock<std::mutex> lock(threads.mutex);
        // The host keeps 15 bytes of a name; debuggers and ps show them.
        char hostName[16] = {};
        memcpy(hostName, record->name, sizeof(hostName) - 1);
        pthread_setname_np(pthread_self(), hostName);
        record->stateChanged.wait(lock, [&] { return record->state != ThreadState::Suspended; });
    }
    status_t exitValue = record->function(record->data);

    std::lock_guard<std::mutex> lock(threads.mutex);
    // Only this thread ends its record, and it runs from resume until here.
    assert(record->state == ThreadState::Running);
    record->exitValue = exitValue;
    record->state = ThreadState::Ended;
    record->stateChanged.notify_all();
    threads.ended.push_back(record);
    while (threads.ended.size() > kKeptEndedThreads) {
        forget(threads, threads.ended.front());
        threads.ended.pop_front();
    }
    return nullptr;
}

} // namespace

thread_id spawn_thread(thread_func function, const char* name, int32 priority, void* data) {
    (void)priority;
    if (function == nullptr)
        return B_BAD_VALUE;
    auto record = std::make_shared<ThreadRecord>();
    record->spawned = true;
    record->function = function;
    record->data = data;
    record->state = ThreadState::Suspended;
    copyName(record->name, name);

    ThreadRegistry& threads = registry();
    std::lock_guard<std::mutex> lock(threads.mutex);
    record->id = allocateId(threads);
    threads.threads.emplace(record->id, record);

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // Nobody joins: wait_for_thread waits on the record, which outlives the thread.
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    auto* handOver = new std::shared_ptr<ThreadRecord>(record);
    pthread_t thread;
    int error = pthread_create(&thread, &attributes, runThread, handOver);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        delete handOver;
        forget(threads, record);
        return B_NO_MORE_THREADS;
    }
    return record->id;
}

status_t resume_thread(thread_id id) {
    ThreadRegistry& threads = registry();
    std::lock_guard<std::mutex> lock(threads.mutex);
    std::shared_ptr<ThreadRecord> record = findLive(threads, id);
    if (record == nullptr)
        return B_BAD_THREAD_ID;
    if (record->state != ThreadState::Suspended)
        return B_BAD_THREAD_STATE;
    record->state = ThreadState::Running;
    record->stateChanged.notify_all();
    return B_OK;
}

status_t wait_for_thread(thread_id id, status_t* exitValue) {
    ThreadRegistry& threads = registry();
    std::unique_lock<std::mutex> lock(threads.mutex);
    auto found = threads.threads.find(id);
    // Waiting for oneself would never end.
    if (found == threads.threads.end() || found->second == currentThread.record)
        return B_BAD_THREAD_ID;
    std::shared_ptr<ThreadRecord> record = found->second;
    if (record->state == ThreadState::Suspended) {
        record->state = ThreadState::Running;
        record->stateChanged.notify_all();
    }
    record->stateChanged.wait(lock, [&] { return record->state == ThreadState::Ended; });
    forget(threads, record);
    if (exitValue != nullptr)
        *exitValue = record->exitValue;
    return B_OK;
}

thread_id find_thread(const char* name) {
    if (name == nullptr) {
        if (currentThread.record != nullptr)
            return currentThread.record->id;
        auto record = std::make_shared<ThreadRecord>();
        pthread_getname_np(pthread_self(), record->name, B_OS_NAME_LENGTH);
        ThreadRegistry& threads = registry();
        std::lock_guard<std::mutex> lock(threads.mutex);
        record->id = allocateId(threads);
        threads.threads.emplace(record->id, record);
        currentThread.record = record;
        return record->id;
    }

    char wanted[B_OS_NAME_LENGTH];
    copyName(wanted, name);
    ThreadRegistry& threads = registry();
    std::lock_guard<std::mutex> lock(threads.mutex);
    for (const auto& [id, record] : threads.threads) {
        if (record->spawned && record->state != ThreadState::Ended &&
            strcmp(record->name, wanted) == 0)
            return id;
    }
    return B_NAME_NOT_FOUND;
}

status_t rename_thread(thread_id id, const char* newName) {
    if (newName == nullptr)
        return B_BAD_VALUE;
    ThreadRegistry& threads = registry();
    std::lock_guard<std::mutex> lock(threads.mutex);
    std::shared_ptr<ThreadRecord> record = findLive(threads, id);
    if (record == nullptr)
        return B_BAD_THREAD_ID;
    copyName(record->name, newName);
    return B_OK;
}

status_t get_thread_name(thread_id id, char* name) {
    if (name == nullptr)
        return B_BAD_VALUE;
    ThreadRegistry& threads = registry();
    std::lock_guard<std::mutex> lock(threads.mutex);
    std::shared_ptr<ThreadRecord> record = findLive(threads, id);
    if (record == nullptr)
        return B_BAD_THREAD_ID;
    memcpy(name, record->name, B_OS_NAME_LENGTH);
    return B_OK;
}
