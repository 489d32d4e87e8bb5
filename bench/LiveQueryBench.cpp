// Latency of live query updates under load: writer processes toggle messages in and out of a
// live query's predicate at a fixed rate while this process collects the updates; each update
// is matched to the commit it reports and the delay from the commit to its arrival here is
// summed up as median, 99th percentile and maximum. A round with four writers at 2,000 changes/s
// in all, then one with a single writer, then the floor of that one: a writer process committing
// rows with plain SQLite and rewriting a byte of a file after each commit, and a thread here
// that sleeps on the file with inotify and reads the new rows.
//
// Usage: live_query_bench [N [seconds [single-writer rate]]]: N background messages in the store
// (default 1000; 100000 is a store of realistic size), seconds per round (default 20), the
// single writer's changes per second (default 200).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sqlite3.h>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "AppDefs.h"
#include "BLooper.h"
#include "BMessage.h"
#include "BMessenger.h"
#include "BNode.h"
#include "BQuery.h"
#include "MessageVolume.h"
#include "NodeMonitor.h"
#include "TypeConstants.h"

extern char** environ;

namespace {

constexpr int kFilesPerWriter = 200;
constexpr char kLivePredicate[] = "(Kessaly:status == New) && (Kessaly:target == live)";
// After the writers stop, updates still on their way get this long.
constexpr int kDrainMilliseconds = 3000;

int64_t monotonicNanoseconds() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// One change a writer made: the node, whether it entered the predicate, and the clock just
// before the write and just after its commit.
struct Change {
    int64_t inode;
    int32_t opcode;
    int64_t before;
    int64_t committed;
};

std::string writerFile(const std::string& root, int writer, int file) {
    return root + "/live/w" + std::to_string(writer) + "-" + std::to_string(file);
}

bool setStatus(BNode& node, const char* status) {
    return node.WriteAttr("Kessaly:status", B_STRING_TYPE, 0, status, strlen(status) + 1) ==
           static_cast<ssize_t>(strlen(status) + 1);
}

// Makes change after change at rate changes/s for the given seconds, each by make (false stops
// it all), then writes them to the log file. 0 when everything was made and logged.
template <typename Make>
int makePacedChanges(double rate, double seconds, const std::string& log, Make make) {
    std::vector<Change> changes;
    const int64_t start = monotonicNanoseconds();
    const int64_t end = start + static_cast<int64_t>(seconds * 1e9);
    for (long change = 0;; change++) {
        int64_t due = start + static_cast<int64_t>(static_cast<double>(change) * 1e9 / rate);
        if (due >= end)
            break;
        int64_t now = monotonicNanoseconds();
        if (due > now)
            std::this_thread::sleep_for(std::chrono::nanoseconds(due - now));
        Change made{};
        if (!make(change, &made))
            return 1;
        changes.push_back(made);
    }
    FILE* out = fopen(log.c_str(), "wb");
    if (out == nullptr)
        return 1;
    fwrite(changes.data(), sizeof(Change), changes.size(), out);
    return fclose(out) == 0 ? 0 : 1;
}

// The writer process: toggles its files round-robin at rate changes/s for the given seconds,
// then writes its changes to the log file.
int runWriter(const std::string& root, int writer, double rate, double seconds,
              const std::string& log) {
    std::vector<std::unique_ptr<BNode>> nodes;
    std::vector<int64_t> inodes;
    std::vector<bool> matching(kFilesPerWriter, false);
    for (int i = 0; i < kFilesPerWriter; i++) {
        std::string path = writerFile(root, writer, i);
        nodes.emplace_back(new BNode(path.c_str()));
        struct stat st;
        if (nodes.back()->InitCheck() != B_OK || stat(path.c_str(), &st) != 0)
            return 1;
        inodes.push_back(static_cast<int64_t>(st.st_ino));
    }
    return makePacedChanges(rate, seconds, log, [&](long change, Change* made) {
        int file = static_cast<int>(change % kFilesPerWriter);
        matching[file] = !matching[file];
        *made = {inodes[file], matching[file] ? B_ENTRY_CREATED : B_ENTRY_REMOVED,
                 monotonicNanoseconds(), 0};
        if (!setStatus(*nodes[file], matching[file] ? "New" : "Read"))
            return false;
        made->committed = monotonicNanoseconds();
        return true;
    });
}

// An update as it arrived.
struct Arrival {
    int64_t inode;
    int32_t opcode;
    int64_t time;
};

class Collector : public BLooper {
public:
    Collector() : BLooper("live-query-bench") {}
    void MessageReceived(BMessage* message) override {
        if (message->what != B_QUERY_UPDATE)
            return;
        Arrival arrival{0, 0, monotonicNanoseconds()};
        message->FindInt32("opcode", &arrival.opcode);
        message->FindInt64("node", &arrival.inode);
        std::lock_guard<std::mutex> lock(mutex);
        arrivals.push_back(arrival);
    }
    std::vector<Arrival> take() {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<Arrival> taken;
        taken.swap(arrivals);
        return taken;
    }

private:
    std::mutex mutex;
    std::vector<Arrival> arrivals; // guarded by mutex
};

pid_t spawnWriter(const char* self, const std::string& root, int writer, double rate,
                  double seconds, const std::string& log) {
    std::vector<std::string> arguments = {
        self, "write", root, std::to_string(writer), std::to_string(rate), std::to_string(seconds),
        log};
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, self, nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    return pid;
}

std::vector<Change> readLog(const std::string& log) {
    std::vector<Change> changes;
    FILE* in = fopen(log.c_str(), "rb");
    if (in == nullptr)
        return changes;
    Change change;
    while (fread(&change, sizeof(change), 1, in) == 1)
        changes.push_back(change);
    fclose(in);
    unlink(log.c_str());
    return changes;
}

// Each update belongs to the latest change of its node and direction that had begun when it
// arrived; a change no update belongs to was not reported on its own (the node changed back
// before the watcher looked).
void summarise(const char* round, std::vector<Change> changes, std::vector<Arrival> arrivals,
               double seconds) {
    std::map<std::pair<int64_t, int32_t>, std::vector<const Change*>> byNode;
    std::sort(changes.begin(), changes.end(),
              [](const Change& a, const Change& b) { return a.before < b.before; });
    for (const Change& change : changes)
        byNode[{change.inode, change.opcode}].push_back(&change);
    std::vector<int64_t> latencies;
    size_t unmatched = 0;
    for (const Arrival& arrival : arrivals) {
        auto found = byNode.find({arrival.inode, arrival.opcode});
        if (found == byNode.end()) {
            unmatched++;
            continue;
        }
        const std::vector<const Change*>& list = found->second;
        auto after = std::upper_bound(
            list.begin(), list.end(), arrival.time,
            [](int64_t time, const Change* change) { return time < change->before; });
        if (after == list.begin()) {
            unmatched++;
            continue;
        }
        const Change* change = *(after - 1);
        latencies.push_back(std::max<int64_t>(0, arrival.time - change->committed));
    }
    if (latencies.empty()) {
        printf("%s: no update arrived\n", round);
        return;
    }
    std::sort(latencies.begin(), latencies.end());
    auto at = [&](double fraction) {
        size_t index = static_cast<size_t>(fraction * static_cast<double>(latencies.size() - 1));
        return static_cast<double>(latencies[index]) / 1e6;
    };
    printf("%s: %zu changes (%.0f/s), %zu updates, %zu changes not reported on their own, "
           "%zu updates unmatched\n",
           round, changes.size(), static_cast<double>(changes.size()) / seconds, latencies.size(),
           changes.size() > latencies.size() ? changes.size() - latencies.size() : 0, unmatched);
    printf("%s: commit to update p50 %.3f ms, p99 %.3f ms, max %.3f ms\n", round, at(0.5), at(0.99),
           at(1.0));
    fflush(stdout);
}

// ---- The floor ----

// The floor's writer process: commits one row per change at rate changes/s, each followed by
// the one-byte rewrite of the signal file, and logs the changes (the row id as the node).
int runFloorWriter(const std::string& database, const std::string& signal, double rate,
                   double seconds, const std::string& log) {
    sqlite3* connection = nullptr;
    if (sqlite3_open(database.c_str(), &connection) != SQLITE_OK)
        return 1;
    sqlite3_busy_timeout(connection, 5000);
    sqlite3_exec(connection, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    if (sqlite3_prepare_v2(connection, "INSERT INTO changes(id) VALUES(?)", -1, &insert, nullptr) !=
        SQLITE_OK)
        return 1;
    int result = makePacedChanges(rate, seconds, log, [&](long change, Change* made) {
        *made = {change + 1, B_ENTRY_CREATED, monotonicNanoseconds(), 0};
        sqlite3_bind_int64(insert, 1, made->inode);
        if (sqlite3_step(insert) != SQLITE_DONE)
            return false;
        sqlite3_reset(insert);
        made->committed = monotonicNanoseconds();
        int fd = open(signal.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ssize_t written = pwrite(fd, "c", 1, 0);
            (void)written;
            close(fd);
        }
        return true;
    });
    sqlite3_finalize(insert);
    sqlite3_close(connection);
    return result;
}

// The floor's reader: each time the signal file changes, the rows added since the last look.
void readFloor(const std::string& database, const std::string& signal,
               const std::atomic<bool>& stop, std::vector<Arrival>* arrivals) {
    sqlite3* connection = nullptr;
    sqlite3_stmt* select = nullptr;
    int notify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (sqlite3_open_v2(database.c_str(), &connection, SQLITE_OPEN_READONLY, nullptr) !=
            SQLITE_OK ||
        sqlite3_prepare_v2(connection, "SELECT id FROM changes WHERE id > ? ORDER BY id", -1,
                           &select, nullptr) != SQLITE_OK ||
        notify < 0 || inotify_add_watch(notify, signal.c_str(), IN_MODIFY) < 0) {
        fprintf(stderr, "the floor's reader did not start\n");
        return;
    }
    int64_t seen = 0;
    alignas(struct inotify_event) char buffer[4096];
    while (!stop.load()) {
        struct pollfd ready = {notify, POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0)
            continue;
        while (read(notify, buffer, sizeof(buffer)) > 0) {
        }
        sqlite3_bind_int64(select, 1, seen);
        while (sqlite3_step(select) == SQLITE_ROW) {
            seen = sqlite3_column_int64(select, 0);
            arrivals->push_back({seen, B_ENTRY_CREATED, monotonicNanoseconds()});
        }
        sqlite3_reset(select);
    }
    close(notify);
    sqlite3_finalize(select);
    sqlite3_close(connection);
}

bool runFloor(const char* self, const std::string& root, double rate, double seconds) {
    const std::string database = root + "-floor.db";
    const std::string signal = root + "-floor.signal";
    const std::string log = root + "-floor.log";
    sqlite3* connection = nullptr;
    if (sqlite3_open(database.c_str(), &connection) != SQLITE_OK ||
        sqlite3_exec(connection,
                     "PRAGMA journal_mode = WAL; CREATE TABLE changes(id INTEGER PRIMARY KEY)",
                     nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_close(connection);
        return false;
    }
    int fd = open(signal.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0)
        close(fd);
    std::atomic<bool> stop(false);
    std::vector<Arrival> arrivals;
    std::thread reader(readFloor, database, signal, std::cref(stop), &arrivals);
    std::vector<std::string> arguments = {
        self, "floor", database, signal, std::to_string(rate), std::to_string(seconds), log};
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    bool ok = posix_spawn(&pid, self, nullptr, nullptr, argv.data(), environ) == 0;
    int status = 0;
    ok = ok && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(kDrainMilliseconds));
    stop = true;
    reader.join();
    sqlite3_close(connection);
    char name[64];
    snprintf(name, sizeof(name), "floor, plain SQLite, %.0f changes/s", rate);
    summarise(name, readLog(log), arrivals, seconds);
    for (const char* suffix : {"", "-wal", "-shm"})
        unlink((database + suffix).c_str());
    unlink(signal.c_str());
    return ok;
}

// Writers firstWriter .. firstWriter + writers - 1, each on files of its own that start out not
// matching.
bool runRound(const char* self, const std::string& root, Collector* collector, int firstWriter,
              int writers, double totalRate, double seconds) {
    collector->take();
    std::vector<pid_t> pids;
    std::vector<std::string> logs;
    for (int writer = firstWriter; writer < firstWriter + writers; writer++) {
        logs.push_back(root + "-writer" + std::to_string(writer) + ".log");
        pid_t pid = spawnWriter(self, root, writer, totalRate / writers, seconds, logs.back());
        if (pid < 0)
            return false;
        pids.push_back(pid);
    }
    bool ok = true;
    for (pid_t pid : pids) {
        int status = 0;
        ok = waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 && ok;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kDrainMilliseconds));
    std::vector<Change> changes;
    for (const std::string& log : logs) {
        std::vector<Change> part = readLog(log);
        changes.insert(changes.end(), part.begin(), part.end());
    }
    char name[64];
    snprintf(name, sizeof(name), "%d writer%s, %.0f changes/s", writers, writers == 1 ? "" : "s",
             totalRate);
    summarise(name, changes, collector->take(), seconds);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 7 && strcmp(argv[1], "write") == 0)
        return runWriter(argv[2], atoi(argv[3]), atof(argv[4]), atof(argv[5]), argv[6]);
    if (argc == 7 && strcmp(argv[1], "floor") == 0)
        return runFloorWriter(argv[2], argv[3], atof(argv[4]), atof(argv[5]), argv[6]);
    long messages = argc > 1 ? strtol(argv[1], nullptr, 10) : 1000;
    double seconds = argc > 2 ? atof(argv[2]) : 20;
    double singleRate = argc > 3 ? atof(argv[3]) : 200;
    if (messages < 0 || seconds <= 0 || singleRate <= 0) {
        fprintf(stderr, "usage: %s [N [seconds [single-writer rate]]]\n", argv[0]);
        return 2;
    }
    char self[4096];
    ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length <= 0)
        return 1;
    self[length] = '\0';

    bench_support::MessageVolume volume;
    const int64_t fillStart = monotonicNanoseconds();
    volume.fill(messages);
    printf("store filled with %ld messages in %.1f s\n", messages,
           static_cast<double>(monotonicNanoseconds() - fillStart) / 1e9);
    const std::string& root = volume.folder();
    std::filesystem::create_directory(root + "/live");
    constexpr int kWriters = 5; // four in the first round, one in the second
    for (int writer = 0; writer < kWriters; writer++) {
        for (int file = 0; file < kFilesPerWriter; file++) {
            BFile node(writerFile(root, writer, file).c_str(), B_WRITE_ONLY | B_CREATE_FILE);
            node.WriteAttr("BEOS:TYPE", B_MIME_STRING_TYPE, 0, "message/rfc822", 15);
            node.WriteAttr("Kessaly:target", B_STRING_TYPE, 0, "live", 5);
            setStatus(node, "Read");
        }
    }

    Collector* collector = new Collector;
    collector->Run();
    BVolume boot;
    BVolumeRoster().GetBootVolume(&boot);
    BQuery query;
    query.SetVolume(&boot);
    query.SetPredicate(kLivePredicate);
    query.SetTarget(BMessenger(collector));
    if (query.Fetch() != B_OK) {
        fprintf(stderr, "the live query did not start\n");
        return 1;
    }
    bool ok = runRound(self, root, collector, 0, kWriters - 1, 2000, seconds);
    ok = runRound(self, root, collector, kWriters - 1, 1, singleRate, seconds) && ok;
    ok = runFloor(self, root, singleRate, seconds) && ok;
    query.Clear();
    if (collector->Lock())
        collector->Quit();
    return ok ? 0 : 1;
}
