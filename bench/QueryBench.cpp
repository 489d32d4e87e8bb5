// Benchmarks of attribute queries: a one-time query over N stored messages of about 20
// attributes each (KESSALY_BENCH_FILES sets N, default 1000; 100000 gives a store of realistic
// size), and the latency of a live query update from a commit in another process to the
// message here (median and 99th percentile as counters, in microseconds).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "BAttributeBatch.h"
#include "BFile.h"
#include "BLooper.h"
#include "BMessage.h"
#include "BMessenger.h"
#include "BQuery.h"
#include "BVolume.h"
#include "BVolumeRoster.h"
#include "ScratchFolder.h"
#include "TypeConstants.h"

extern char** environ;

namespace {

constexpr int kAttributesPerFile = 20;
constexpr int kTargets = 10;

int64_t filesPerRun() {
    const char* files = getenv("KESSALY_BENCH_FILES");
    long count = files != nullptr ? atol(files) : 0;
    return count > 0 ? count : 1000;
}

// One temporary volume for the process, filled with messages once per size. Without one there
// is nothing to measure.
class BenchVolume {
public:
    BenchVolume() : scratch("kessaly-query-bench"), root(scratch.root()) {
        if (!scratch.wasMade()) {
            fprintf(stderr, "cannot make a temporary volume: %s\n", strerror(scratch.error()));
            abort();
        }
        std::filesystem::create_directory(root + "/mail");
    }

    // Messages 0 .. count-1: one in a hundred "New", the rest "Old"; targets in turn.
    void fill(int64_t count) {
        for (; stored < count; stored++) {
            std::string path = root + "/mail/message." + std::to_string(stored);
            BFile file(path.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
            BAttributeBatch batch(&file);
            std::string target = "target" + std::to_string(stored % kTargets);
            std::string subject = stored % 50 == 0 ? "A special offer " : "Message ";
            subject += std::to_string(stored);
            writeString(file, "BEOS:TYPE", "message/rfc822", B_MIME_STRING_TYPE);
            writeString(file, "Kessaly:status", stored % 100 == 0 ? "New" : "Old");
            writeString(file, "Kessaly:target", target);
            writeString(file, "Kessaly:source", "");
            writeString(file, "Kessaly:folder", "None");
            writeString(file, "Message822:Subject", subject);
            writeString(file, "Message822:From",
                        "sender" + std::to_string(stored) + "@example.com");
            writeString(file, "Message822:To", "someone@example.org");
            int32 date = static_cast<int32>(1600000000 + stored);
            file.WriteAttr("Message822:Date", B_TIME_TYPE, 0, &date, sizeof(date));
            for (int i = 9; i < kAttributesPerFile; i++)
                writeString(file, "Message822:X-Header-" + std::to_string(i),
                            "value " + std::to_string(stored));
        }
    }

    const std::string& folder() const { return root; }

private:
    static void writeString(BFile& file, const std::string& name, const std::string& value,
                            type_code type = B_STRING_TYPE) {
        file.WriteAttr(name.c_str(), type, 0, value.c_str(), value.size() + 1);
    }

    testing_support::ScratchVolume scratch;
    std::string root;
    int64_t stored = 0;
};

BenchVolume& volume() {
    static BenchVolume instance;
    return instance;
}

void runQuery(benchmark::State& state, const char* predicate) {
    const int64_t files = state.range(0);
    volume().fill(files);
    BVolume boot;
    BVolumeRoster().GetBootVolume(&boot);
    int64_t results = 0;
    for (auto _ : state) {
        BQuery query;
        query.SetVolume(&boot);
        query.SetPredicate(predicate);
        if (query.Fetch() != B_OK) {
            state.SkipWithError("Fetch failed");
            return;
        }
        entry_ref ref;
        results = 0;
        while (query.GetNextRef(&ref) == B_OK)
            results++;
    }
    state.counters["results"] = static_cast<double>(results);
    state.counters["files"] = static_cast<double>(files);
}

// The query of a sending client: few results, found through the attribute index.
void BM_QueryNewMessagesForTarget(benchmark::State& state) {
    runQuery(state, "((Kessaly:status=New) && (BEOS:TYPE=message/rfc822)) && "
                    "(Kessaly:target == target0)");
}

// A user's wildcard query: every subject is looked at.
void BM_QuerySubjectWildcard(benchmark::State& state) {
    runQuery(state, "Message822:Subject == *offer*");
}

// An "or" of two wildcards: every node is looked at.
void BM_QueryFromOrToWildcard(benchmark::State& state) {
    runQuery(state, "(Message822:From==*7@example.com)||(Message822:To==*@example.net)");
}

// A numeric range.
void BM_QueryDateRange(benchmark::State& state) {
    runQuery(state, "(Message822:Date >= 1600000100) && (Message822:Date < 1600000200)");
}

// Collects the arrival time of each update.
class Arrivals : public BLooper {
public:
    Arrivals() : BLooper("arrivals") {}
    void MessageReceived(BMessage*) override {
        std::lock_guard<std::mutex> lock(mutex);
        times.push_back(std::chrono::steady_clock::now());
        arrived.notify_all();
    }
    bool waitFor(size_t count, std::chrono::steady_clock::time_point* when) {
        std::unique_lock<std::mutex> lock(mutex);
        if (!arrived.wait_for(lock, std::chrono::seconds(10),
                              [&] { return times.size() >= count; }))
            return false;
        *when = times[count - 1];
        return true;
    }

private:
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::chrono::steady_clock::time_point> times; // guarded by mutex
};

// From the commit in the helper process to the update's dispatch in this one.
void BM_LiveUpdateLatencyAcrossProcesses(benchmark::State& state) {
    volume().fill(state.range(0));
    std::string path = volume().folder() + "/mail/latency";
    {
        BFile file(path.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
        file.WriteAttr("BEOS:TYPE", B_MIME_STRING_TYPE, 0, "message/rfc822", 15);
        file.WriteAttr("Kessaly:target", B_STRING_TYPE, 0, "latency", 8);
        file.WriteAttr("Kessaly:status", B_STRING_TYPE, 0, "Old", 4);
    }
    int toHelper[2];
    int fromHelper[2];
    if (pipe(toHelper) != 0 || pipe(fromHelper) != 0) {
        state.SkipWithError("pipe failed");
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toHelper[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromHelper[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, toHelper[1]);
    posix_spawn_file_actions_addclose(&actions, fromHelper[0]);
    char helper[] = QUERY_TEST_HELPER;
    char serve[] = "serve";
    char* argv[] = {helper, serve, nullptr};
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, helper, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(toHelper[0]);
    close(fromHelper[1]);
    if (spawned != 0) {
        state.SkipWithError("cannot start the helper");
        return;
    }
    FILE* commands = fdopen(toHelper[1], "w");
    FILE* replies = fdopen(fromHelper[0], "r");

    Arrivals* arrivals = new Arrivals;
    arrivals->Run();
    BVolume boot;
    BVolumeRoster().GetBootVolume(&boot);
    BQuery query;
    query.SetVolume(&boot);
    query.SetPredicate("((Kessaly:status=New) && (BEOS:TYPE=message/rfc822)) && "
                       "(Kessaly:target == latency)");
    query.SetTarget(BMessenger(arrivals));
    query.Fetch();

    std::vector<double> latencies;
    size_t updates = 0;
    for (auto _ : state) {
        fprintf(commands, "%s %s\n", path.c_str(), updates % 2 == 0 ? "New" : "Old");
        fflush(commands);
        long long committed = 0;
        std::chrono::steady_clock::time_point arrival;
        if (fscanf(replies, "%lld", &committed) != 1 || !arrivals->waitFor(++updates, &arrival)) {
            state.SkipWithError("no update");
            break;
        }
        double latency = static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                 arrival.time_since_epoch())
                                                 .count() -
                                             committed) /
                         1e9;
        latencies.push_back(latency);
        state.SetIterationTime(latency > 0 ? latency : 0);
    }
    query.Clear();
    fclose(commands);
    fclose(replies);
    waitpid(pid, nullptr, 0);
    if (arrivals->Lock())
        arrivals->Quit();
    if (latencies.empty())
        return;
    std::sort(latencies.begin(), latencies.end());
    state.counters["median_us"] = latencies[latencies.size() / 2] * 1e6;
    state.counters["p99_us"] =
        latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)] * 1e6;
}

BENCHMARK(BM_QueryNewMessagesForTarget)->Arg(filesPerRun())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuerySubjectWildcard)->Arg(filesPerRun())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryFromOrToWildcard)->Arg(filesPerRun())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryDateRange)->Arg(filesPerRun())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiveUpdateLatencyAcrossProcesses)
    ->Arg(filesPerRun())
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);

} // namespace
