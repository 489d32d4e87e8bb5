// Shared syncs of folders and of the store's log, the background syncs of batches, and the
// reports tests and benchmarks read.
#include "DurableSync.h"

#include <atomic>
#include <cassert>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "PerProcess.h"
#include "StorageSupport.h"

namespace storage {

namespace {

constexpr int kSyncThreads = 8;
const char kLogSuffix[] = "-wal";
const char kDatabaseName[] = ".kessaly-attributes.db";

std::atomic<SyncObserver> observer{NULL};
std::atomic<int64> logSyncs{0};
std::atomic<int64> transactions{0};
std::atomic<int64> stores{0};

void report(SyncEvent::Kind kind, bool ended, const std::string& path, status_t status = B_OK) {
    if (observer.load() == NULL)
        return;
    SyncEvent event{kind, ended, path, status, {}};
    reportSync(event);
}

// One target (a folder, the log) that threads want synced "after now". The first thread to
// find no sync running starts one; a thread that arrives while one runs waits for the next, as
// the running one may have started before its writes.
class SharedSync {
public:
    status_t sync(const std::function<status_t()>& run) {
        std::unique_lock<std::mutex> lock(mutex);
        const uint64 target = started + 1;
        waiters[target]++;
        while (finished < target) {
            if (running) {
                changed.wait(lock);
                continue;
            }
            // Nothing runs, so nothing started after target - 1 ended: this one is target.
            assert(started == finished && started + 1 == target);
            running = true;
            const uint64 mine = ++started;
            lock.unlock();
            status_t status = run();
            lock.lock();
            running = false;
            finished = mine;
            results[mine] = status;
            changed.notify_all();
        }
        status_t status = results[target];
        if (--waiters[target] == 0) {
            waiters.erase(target);
            results.erase(target);
        }
        return status;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    uint64 started = 0;                 // guarded by mutex
    uint64 finished = 0;                // guarded by mutex
    bool running = false;               // guarded by mutex
    std::map<uint64, int32> waiters;    // guarded by mutex: per sync, threads still to read it
    std::map<uint64, status_t> results; // guarded by mutex
};

status_t syncPath(const std::string& path, bool dataOnly) {
    int fd;
    do {
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return statusFromErrno(errno);
    int result;
    do {
        result = dataOnly ? fdatasync(fd) : fsync(fd);
    } while (result != 0 && errno == EINTR);
    status_t status = result == 0 ? B_OK : statusFromErrno(errno);
    close(fd);
    return status;
}

// The process's shared syncs and what it knows to be durable.
struct Syncs {
    std::mutex mutex;
    std::map<std::string, std::unique_ptr<SharedSync>> folders; // guarded by mutex
    std::map<std::string, std::unique_ptr<SharedSync>> logs;    // guarded by mutex
    std::map<std::string, ino_t> durableEntries;                // guarded by mutex
    std::map<std::string, ino_t> logInodes;                     // guarded by mutex

    SharedSync& folderSync(const std::string& folder) { return entry(folders, folder); }
    SharedSync& logSync(const std::string& root) { return entry(logs, root); }

private:
    SharedSync& entry(std::map<std::string, std::unique_ptr<SharedSync>>& table,
                      const std::string& key) {
        std::lock_guard<std::mutex> lock(mutex);
        std::unique_ptr<SharedSync>& sync = table[key];
        if (!sync)
            sync.reset(new SharedSync);
        return *sync;
    }
};

Syncs& syncs() {
    return perProcess<Syncs>();
}

// Whether this process made the entry of the folder durable before, the folder being the same
// (one made anew at the path is new again).
bool knownDurable(const std::string& folder, ino_t inode) {
    Syncs& all = syncs();
    std::lock_guard<std::mutex> lock(all.mutex);
    auto known = all.durableEntries.find(folder);
    return known != all.durableEntries.end() && known->second == inode;
}

void noteDurable(const std::string& folder, ino_t inode) {
    Syncs& all = syncs();
    std::lock_guard<std::mutex> lock(all.mutex);
    all.durableEntries[folder] = inode;
}

// ---- Background syncs ----

struct SyncJob {
    int fd;
    std::shared_ptr<PendingSyncs::State> owner;
};

class SyncPool {
public:
    void submit(SyncJob job) {
        std::lock_guard<std::mutex> lock(mutex);
        if (workers == 0) {
            for (; workers < kSyncThreads; workers++)
                std::thread([this] { work(); }).detach();
        }
        queue.push_back(std::move(job));
        wake.notify_one();
    }

private:
    void work();

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<SyncJob> queue; // guarded by mutex
    int workers = 0;           // guarded by mutex
};

SyncPool& syncPool() {
    return perProcess<SyncPool>();
}

} // namespace

struct PendingSyncs::State {
    std::mutex mutex;
    std::condition_variable done;
    int32 outstanding = 0;   // guarded by mutex
    status_t failure = B_OK; // guarded by mutex
};

namespace {

void SyncPool::work() {
    std::unique_lock<std::mutex> lock(mutex);
    while (true) {
        wake.wait(lock, [this] { return !queue.empty(); });
        SyncJob job = std::move(queue.front());
        queue.pop_front();
        lock.unlock();
        status_t status = syncFile(job.fd);
        close(job.fd);
        {
            std::lock_guard<std::mutex> ownerLock(job.owner->mutex);
            if (job.owner->failure == B_OK)
                job.owner->failure = status;
            assert(job.owner->outstanding > 0);
            if (--job.owner->outstanding == 0)
                job.owner->done.notify_all();
        }
        lock.lock();
    }
}

} // namespace

PendingSyncs::PendingSyncs(bool early) : state(std::make_shared<State>()), startEarly(early) {}

PendingSyncs::~PendingSyncs() {
    for (int fd : held)
        close(fd);
}

void PendingSyncs::start(int fd) {
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->outstanding++;
    }
    syncPool().submit(SyncJob{fd, state});
}

status_t PendingSyncs::add(int fd, const std::string& folder) {
    int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return statusFromErrno(errno);
    added++;
    folders.insert(folder);
    if (startEarly)
        start(copy);
    else
        held.push_back(copy);
    return B_OK;
}

status_t PendingSyncs::wait() {
    for (int fd : held)
        start(fd);
    held.clear();
    status_t status = B_OK;
    {
        std::unique_lock<std::mutex> lock(state->mutex);
        state->done.wait(lock, [this] { return state->outstanding == 0; });
        status = state->failure;
    }
    // The entries of every folder once, after its files.
    for (const std::string& folder : folders) {
        if (status == B_OK)
            status = syncFolderEntries(folder);
    }
    return status;
}

status_t syncFile(int fd) {
    const bool observed = observer.load() != NULL;
    const std::string path = observed ? pathOfDescriptor(fd) : std::string();
    if (observed)
        report(SyncEvent::File, false, path);
    int result;
    do {
        result = fsync(fd);
    } while (result != 0 && errno == EINTR);
    status_t status = result == 0 ? B_OK : statusFromErrno(errno);
    if (observed)
        report(SyncEvent::File, true, path, status);
    return status;
}

status_t syncFolderEntries(const std::string& folder) {
    if (folder.empty())
        return B_BAD_VALUE;
    status_t status = syncs().folderSync(folder).sync([&]() {
        report(SyncEvent::Folder, false, folder);
        status_t result = syncPath(folder, false);
        report(SyncEvent::Folder, true, folder, result);
        return result;
    });
    // The folder's own entry, once per process, and with it those above it.
    struct stat st;
    if (status != B_OK || folder == "/")
        return status;
    if (stat(folder.c_str(), &st) != 0)
        return statusFromErrno(errno);
    if (knownDurable(folder, st.st_ino))
        return B_OK;
    status = syncFolderEntries(parentOf(folder));
    if (status == B_OK)
        noteDurable(folder, st.st_ino);
    return status;
}

status_t syncLog(const std::string& root) {
    const std::string path = joinPath(root, kDatabaseName) + kLogSuffix;
    return syncs().logSync(root).sync([&]() -> status_t {
        report(SyncEvent::Log, false, root);
        struct stat st;
        status_t result = B_OK;
        if (stat(path.c_str(), &st) != 0) {
            // No log: every commit sits in the database file, synced by the checkpoint that
            // emptied the log.
            result = errno == ENOENT ? B_OK : statusFromErrno(errno);
        } else {
            result = syncPath(path, true);
            bool newLog = false;
            {
                Syncs& all = syncs();
                std::lock_guard<std::mutex> lock(all.mutex);
                newLog = all.logInodes[root] != st.st_ino;
            }
            // A log made since the last sync needs its entry too.
            if (result == B_OK && newLog)
                result = syncPath(root, false);
            if (result == B_OK && newLog) {
                Syncs& all = syncs();
                std::lock_guard<std::mutex> lock(all.mutex);
                all.logInodes[root] = st.st_ino;
            }
        }
        logSyncs++;
        report(SyncEvent::Log, true, root, result);
        return result;
    });
}

void setSyncObserver(SyncObserver newObserver) {
    observer.store(newObserver);
}

bool syncObserved() {
    return observer.load() != NULL;
}

void reportSync(const SyncEvent& event) {
    SyncObserver current = observer.load();
    if (current != NULL)
        current(event);
}

DurableCommitCounts durableCommitCounts() {
    DurableCommitCounts counts;
    counts.logSyncs = logSyncs.load();
    counts.transactions = transactions.load();
    counts.stores = stores.load();
    return counts;
}

void countDurableCommit(int64 stored) {
    transactions++;
    stores += stored;
}

} // namespace storage
