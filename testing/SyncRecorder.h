// Records, in one order, the syncs and commits the attribute store reports (DurableSync.h) and
// the moments a test notes, so a test can check what reached the disk before what. One
// recorder at a time.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DurableSync.h"

namespace testing_support {

class SyncRecorder {
public:
    // A store event, or (kind Note) one the test noted.
    struct Entry {
        enum Kind { File, Folder, Log, Commit, Note };
        Kind kind;
        bool ended;
        std::string path;
        status_t status;
        std::vector<int64_t> nodes;
    };

    SyncRecorder() {
        current() = this;
        storage::setSyncObserver(&observe);
    }
    ~SyncRecorder() {
        storage::setSyncObserver(nullptr);
        current() = nullptr;
    }
    SyncRecorder(const SyncRecorder&) = delete;
    SyncRecorder& operator=(const SyncRecorder&) = delete;

    void note(const std::string& what) {
        std::lock_guard<std::mutex> lock(mutex);
        entries.push_back({Entry::Note, true, what, B_OK, {}});
    }

    // Runs before an event is recorded, in the thread that syncs (it may sleep there, or fill
    // the disk).
    void setHook(std::function<void(const storage::SyncEvent&)> newHook) {
        std::lock_guard<std::mutex> lock(mutex);
        hook = std::move(newHook);
    }

    std::vector<Entry> all() {
        std::lock_guard<std::mutex> lock(mutex);
        return entries;
    }

    // Position of the first entry at or after from that matches, or -1.
    static long find(const std::vector<Entry>& entries, size_t from,
                     const std::function<bool(const Entry&)>& matches) {
        for (size_t i = from; i < entries.size(); i++) {
            if (matches(entries[i]))
                return static_cast<long>(i);
        }
        return -1;
    }
    static long count(const std::vector<Entry>& entries,
                      const std::function<bool(const Entry&)>& matches) {
        return std::count_if(entries.begin(), entries.end(), matches);
    }

private:
    static SyncRecorder*& current() {
        static SyncRecorder* recorder = nullptr;
        return recorder;
    }

    static void observe(const storage::SyncEvent& event) {
        SyncRecorder* recorder = current();
        if (recorder == nullptr)
            return;
        std::function<void(const storage::SyncEvent&)> run;
        {
            std::lock_guard<std::mutex> lock(recorder->mutex);
            run = recorder->hook;
        }
        if (run)
            run(event);
        std::lock_guard<std::mutex> lock(recorder->mutex);
        recorder->entries.push_back({static_cast<Entry::Kind>(event.kind), event.ended, event.path,
                                     event.status,
                                     std::vector<int64_t>(event.nodes.begin(), event.nodes.end())});
    }

    std::mutex mutex;
    std::vector<Entry> entries;                          // guarded by mutex
    std::function<void(const storage::SyncEvent&)> hook; // guarded by mutex
};

// A hook for a recorder: holds each thread whose file content was synced until count of them
// are there (then runs whenAll, once), so that they reach their commit together. Gives up
// waiting after two seconds.
class Gathering {
public:
    explicit Gathering(int count, std::function<void()> whenAll = nullptr)
        : expected(count), allThere(std::move(whenAll)) {}

    void atSync(const storage::SyncEvent& event) {
        if (event.kind != storage::SyncEvent::File || !event.ended)
            return;
        std::unique_lock<std::mutex> lock(mutex);
        if (++arrived == expected) {
            if (allThere)
                allThere();
            complete.notify_all();
        }
        complete.wait_for(lock, std::chrono::seconds(2), [&] { return arrived >= expected; });
    }

private:
    std::mutex mutex;
    std::condition_variable complete;
    const int expected;
    int arrived = 0; // guarded by mutex
    std::function<void()> allThere;
};

} // namespace testing_support
