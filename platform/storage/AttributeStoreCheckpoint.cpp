// The log checkpoint, off the writers' path: a commit that leaves the log longer than
// kCheckpointFrames asks the process's checkpoint thread to copy it into the database while the
// writers go on, then to copy what they added meanwhile while holding them back for that short
// moment (the process's writers wait before they begin, rather than race it for SQLite's lock),
// so that the next writer starts the log over. Only a log past kLogFrameLimit (the
// checkpoints falling behind, as busy writers keep that moment from coming) makes the
// committing writer wait for a checkpoint, so the log stays bounded.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sqlite3.h>
#include <string>
#include <thread>

#include "AttributeStorePrivate.h"
#include "PerProcess.h"

namespace storage {

namespace {

constexpr int kCheckpointFrames = 1000;
constexpr int kLogFrameLimit = 8 * kCheckpointFrames;
// How long the last step may wait for a writer to finish; a busy one leaves it to the next time.
constexpr int kRestartWaitMilliseconds = 200;
// How long a writer past the limit waits for the checkpoint.
constexpr auto kLimitWait = std::chrono::seconds(2);

class Checkpointer {
public:
    // Returns the number of the checkpoint that will serve the request.
    uint64 request(const std::string& root) {
        std::lock_guard<std::mutex> lock(mutex);
        if (!started) {
            started = true;
            std::thread([this] { run(); }).detach();
        }
        wanted = root;
        wake.notify_one();
        return begun + 1;
    }

    void waitFor(uint64 checkpoint) {
        std::unique_lock<std::mutex> lock(mutex);
        finished.wait_for(lock, kLimitWait, [&] { return ended >= checkpoint; });
    }

    void waitWhileRestarting() {
        if (!restarting.load())
            return;
        std::unique_lock<std::mutex> lock(mutex);
        restarted.wait(lock, [this] { return !restarting.load(); });
    }

private:
    void run() {
        std::unique_lock<std::mutex> lock(mutex);
        while (true) {
            wake.wait(lock, [this] { return !wanted.empty(); });
            std::string root;
            root.swap(wanted);
            const uint64 number = ++begun;
            lock.unlock();
            checkpoint(root);
            lock.lock();
            ended = number;
            finished.notify_all();
        }
    }

    // A connection of its own, opened for this checkpoint only, so no folder a test removes
    // stays open here. A log another checkpoint holds is left to the next request.
    void checkpoint(const std::string& root) {
        sqlite3* database = NULL;
        std::string path = joinPath(root, kDatabaseName);
        if (sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                            NULL) == SQLITE_OK) {
            sqlite3_busy_timeout(database, kRestartWaitMilliseconds);
            // A connection finds the log at its first read.
            int frames = 0;
            if (sqlite3_exec(database, "SELECT 1 FROM sqlite_master LIMIT 1", NULL, NULL, NULL) ==
                    SQLITE_OK &&
                sqlite3_wal_checkpoint_v2(database, NULL, SQLITE_CHECKPOINT_PASSIVE, &frames,
                                          NULL) == SQLITE_OK &&
                frames > 0) {
                restarting.store(true);
                sqlite3_wal_checkpoint_v2(database, NULL, SQLITE_CHECKPOINT_RESTART, NULL, NULL);
                std::lock_guard<std::mutex> lock(mutex);
                restarting.store(false);
                restarted.notify_all();
            }
        }
        sqlite3_close_v2(database);
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable finished;
    std::condition_variable restarted;
    std::atomic<bool> restarting{false}; // the last step runs: writers of this process wait
    std::string wanted;   // guarded by mutex: the root to checkpoint next, empty for none
    uint64 begun = 0;     // guarded by mutex: checkpoints started
    uint64 ended = 0;     // guarded by mutex: the last one done
    bool started = false; // guarded by mutex
};

Checkpointer& checkpointer() {
    return perProcess<Checkpointer>();
}

int afterCommit(void* root, sqlite3*, const char*, int frames) {
    if (frames < kCheckpointFrames)
        return SQLITE_OK;
    Checkpointer& background = checkpointer();
    uint64 checkpoint = background.request(*static_cast<const std::string*>(root));
    if (frames >= kLogFrameLimit)
        background.waitFor(checkpoint);
    return SQLITE_OK;
}

} // namespace

void waitForCheckpointRestart() {
    checkpointer().waitWhileRestarting();
}

void checkpointInBackground(sqlite3* database, const std::string* root) {
    // Replaces SQLite's own checkpoint at commit.
    sqlite3_wal_hook(database, afterCommit, const_cast<std::string*>(root));
}

} // namespace storage
