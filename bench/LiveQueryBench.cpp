// Latency of live query updates under load: writer processes toggle messages in and out of a
// live query's predicate at a fixed rate while this process collects the updates; each update
// is matched to the commit it reports and the delay from the commit to its arrival here is
// summed up as median, 99th percentile and maximum. A round with four writers at 2,000 changes/s
// in all, then one with a single writer.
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
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <spawn.h>
#include <string>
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
        int file = static_cast<int>(change % kFilesPerWriter);
        matching[file] = !matching[file];
        Change made{inodes[file], matching[file] ? B_ENTRY_CREATED : B_ENTRY_REMOVED,
                    monotonicNanoseconds(), 0};
        if (!setStatus(*nodes[file], matching[file] ? "New" : "Read"))
            return 1;
        made.committed = monotonicNanoseconds();
        changes.push_back(made);
    }
    FILE* out = fopen(log.c_str(), "wb");
    if (out == nullptr)
        return 1;
    fwrite(changes.data(), sizeof(Change), changes.size(), out);
    return fclose(out) == 0 ? 0 : 1;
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
    query.Clear();
    if (collector->Lock())
        collector->Quit();
    return ok ? 0 : 1;
}
