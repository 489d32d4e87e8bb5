// Benchmarks of attribute queries over N stored messages (KESSALY_BENCH_FILES sets N, default
// 1000; 100000 gives a store of realistic size; see MessageVolume.h for what they hold): the
// queries the programs and users run, each beside the raw floor of the same selection with
// plain SQLite on the same database; a rescan of the live query roster holding every message;
// and the latency of a live query update from a commit in another process to the message here
// (median and 99th percentile as counters, in microseconds).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <spawn.h>
#include <sqlite3.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "BFile.h"
#include "BLooper.h"
#include "BMessage.h"
#include "BMessenger.h"
#include "BQuery.h"
#include "BVolume.h"
#include "BVolumeRoster.h"
#include "MessageVolume.h"
#include "TypeConstants.h"
#include "qQueryRoster.h"

extern char** environ;

namespace {

// The count comes from atol, so an unset variable, text without leading digits, zero and a
// negative number all end in 1000, while "5000x" gives 5000.
int64_t filesPerRun() {
    const char* files = getenv("KESSALY_BENCH_FILES");
    long count = files != nullptr ? atol(files) : 0;
    return count > 0 ? count : 1000;
}

// The function-local static is built on the first call and shared by all benchmarks of the run, so
// the store lives until the program exits. Callers run fill(N) before they query it; registering
// the benchmarks does not touch it.
bench_support::MessageVolume& volume() {
    static bench_support::MessageVolume instance;
    return instance;
}

// Times the whole path of a program's query: setting the predicate, Fetch, and turning the matches
// into entry_refs. Filling the store and finding the boot volume happen before the loop, so they
// stay out of the figure.
void runQuery(benchmark::State& state, const char* predicate) {
    const int64_t files = state.range(0);
    volume().fill(files);
    BVolume boot;
    BVolumeRoster().GetBootVolume(&boot);
    int64_t results = 0;
    for (auto _ : state) {
        // A fresh BQuery per pass, because a fetched one accepts no new predicate or Fetch until
        // it is cleared. Its construction and parsing are therefore part of the measured time.
        BQuery query;
        query.SetVolume(&boot);
        query.SetPredicate(predicate);
        if (query.Fetch() != B_OK) {
            state.SkipWithError("Fetch failed");
            return;
        }
        entry_ref ref;
        // Starting again from zero makes the counter the matches of one pass; without this it
        // would grow with the number of iterations the library picks.
        results = 0;
        while (query.GetNextRef(&ref) == B_OK)
            results++;
    }
    state.counters["results"] = static_cast<double>(results);
    state.counters["files"] = static_cast<double>(files);
}

// The floor: the node keys of the same selection, straight from the database with a cache
// that holds it, nothing resolved.
void runRawQuery(benchmark::State& state, const char* sql) {
    const int64_t files = state.range(0);
    volume().fill(files);
    std::string path = volume().folder() + "/.kessaly-attributes.db";
    sqlite3* database = nullptr;
    if (sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        state.SkipWithError("cannot open the database");
        // SQLite can hand out a connection even when opening fails, so it is closed here too;
        // closing a null handle does nothing.
        sqlite3_close(database);
        return;
    }
    // A negative cache_size counts KiB, so the page cache may grow to 256 MiB, and up to 1 GiB of
    // the file may be memory-mapped. The loop then measures the selection more than the reading of
    // pages.
    sqlite3_exec(database, "PRAGMA cache_size = -262144; PRAGMA mmap_size = 1073741824", nullptr,
                 nullptr, nullptr);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(database, sql, -1, &statement, nullptr) != SQLITE_OK) {
        // The error text belongs to the connection, so it has to be handed over before the close
        // below.
        state.SkipWithError(sqlite3_errmsg(database));
        sqlite3_close(database);
        return;
    }
    int64_t results = 0;
    for (auto _ : state) {
        results = 0;
        while (sqlite3_step(statement) == SQLITE_ROW)
            results++;
        // Reset rewinds the statement so the next pass steps through it from the first row. It
        // stays prepared throughout, so unlike runQuery the loop holds no parsing.
        sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
    sqlite3_close(database);
    state.counters["results"] = static_cast<double>(results);
    state.counters["files"] = static_cast<double>(files);
}

// A user's wildcard query: every subject is looked at.
void BM_QuerySubjectWildcard(benchmark::State& state) {
    runQuery(state, "Message822:Subject == *offer*");
}
void BM_RawSubjectWildcard(benchmark::State& state) {
    // A pattern that begins with * has no fixed prefix to narrow an index search with, so the
    // comparison runs over the rows of this attribute name.
    runRawQuery(state, "SELECT node FROM attributes WHERE name = 'Message822:Subject' AND "
                       "comparable GLOB '*offer*'");
}

// An "or" of two wildcards.
void BM_QueryFromOrToWildcard(benchmark::State& state) {
    runQuery(state, "(Message822:From==*7@example.com)||(Message822:To==*@example.net)");
}
void BM_RawFromOrToWildcard(benchmark::State& state) {
    // UNION drops duplicates, so a node that matches both by sender and by receiver counts once,
    // as it does in the "or" query; UNION ALL would count it twice.
    runRawQuery(state, "SELECT node FROM attributes WHERE name = 'Message822:From' AND "
                       "comparable GLOB '*7@example.com' UNION SELECT node FROM attributes "
                       "WHERE name = 'Message822:To' AND comparable GLOB '*@example.net'");
}

// A sending client's query with nothing to send: most messages are new, none is for smtp
// unsent.
void BM_QueryNewForTargetWithoutMatch(benchmark::State& state) {
    runQuery(state, "((Kessaly:status=New) && (BEOS:TYPE=message/rfc822)) && "
                    "(Kessaly:target == smtp)");
}
void BM_RawNewForTargetWithoutMatch(benchmark::State& state) {
    // An attribute is one row, so three conditions on a node take three rows of the same table
    // joined on node. A message without a matching target row drops out however well its status
    // and type fit, and a "results" counter of 0 is the expected outcome here.
    runRawQuery(state, "SELECT t.node FROM attributes t JOIN attributes s ON s.node = t.node AND "
                       "s.name = 'Kessaly:status' AND s.comparable = 'New' JOIN attributes m ON "
                       "m.node = t.node AND m.name = 'BEOS:TYPE' AND m.comparable = "
                       "'message/rfc822' WHERE t.name = 'Kessaly:target' AND t.comparable = "
                       "'smtp'");
}

// A mailbox server's login: the user's 10,000 new messages (with N = 100000).
void BM_QueryMailbox(benchmark::State& state) {
    runQuery(state, "((Kessaly:status == New) && (Kessaly:target == pop3user)) && "
                    "(BEOS:TYPE == message/rfc822)");
}
void BM_RawMailbox(benchmark::State& state) {
    runRawQuery(state, "SELECT t.node FROM attributes t JOIN attributes s ON s.node = t.node AND "
                       "s.name = 'Kessaly:status' AND s.comparable = 'New' JOIN attributes m ON "
                       "m.node = t.node AND m.name = 'BEOS:TYPE' AND m.comparable = "
                       "'message/rfc822' WHERE t.name = 'Kessaly:target' AND t.comparable = "
                       "'pop3user'");
}

// A numeric range.
void BM_QueryDateRange(benchmark::State& state) {
    // The range is half-open: 1600000100 matches and 1600000200 does not, which leaves 100
    // different whole seconds. The raw query below has to keep the same bounds for the two
    // counters to agree.
    runQuery(state, "(Message822:Date >= 1600000100) && (Message822:Date < 1600000200)");
}
void BM_RawDateRange(benchmark::State& state) {
    runRawQuery(state, "SELECT node FROM attributes WHERE name = 'Message822:Date' AND "
                       "comparable >= 1600000100 AND comparable < 1600000200");
}

// The roster of every message, rebuilt.
void BM_RosterRescan(benchmark::State& state) {
    const int64_t files = state.range(0);
    volume().fill(files);
    class Roster : public qQueryRoster {
    public:
        Roster() : qQueryRoster(0) {}
    };
    // On the heap because Quit, called at the end with the lock held, deletes a looper itself; a
    // roster on the stack or a delete afterwards would destroy it twice.
    Roster* roster = new Roster;
    // The query is set once, outside the loop, so an iteration is just a full rescan plus the
    // count of what the roster then holds.
    roster->SetQueryString("BEOS:TYPE == message/rfc822");
    uint32 held = 0;
    for (auto _ : state) {
        roster->SynchronusRescan();
        held = roster->CountQueryItems();
    }
    if (roster->Lock())
        roster->Quit();
    state.counters["entries"] = static_cast<double>(held);
}
void BM_RawRosterQuery(benchmark::State& state) {
    runRawQuery(state, "SELECT node FROM attributes WHERE name = 'BEOS:TYPE' AND comparable = "
                       "'message/rfc822'");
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
    // Here count is the total number of updates since the start, not of new ones, and must be at
    // least 1 because times[count - 1] is read. An update that came before the call is found at
    // once, and its own arrival time is returned rather than the time of waiting. After 10 seconds
    // the result is false and *when is left alone.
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
    // The helper must not keep our ends of the pipes: with its own copy of the writing end of
    // toHelper open, it would not see the end of its input when we close ours.
    posix_spawn_file_actions_addclose(&actions, toHelper[1]);
    posix_spawn_file_actions_addclose(&actions, fromHelper[0]);
    char helper[] = QUERY_TEST_HELPER;
    char serve[] = "serve";
    char* argv[] = {helper, serve, nullptr};
    pid_t pid = -1;
    // posix_spawn returns the error number instead of setting errno, and takes the helper as a
    // path without searching PATH.
    int spawned = posix_spawn(&pid, helper, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The ends now used by the helper are closed here. If this process kept the writing end of
    // fromHelper, a helper that died would leave fscanf waiting instead of giving it an end of
    // file.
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
    // The target has to be set before Fetch, since that is what makes the query live. The looper
    // is already running by then, so updates are dispatched as they come.
    query.SetTarget(BMessenger(arrivals));
    query.Fetch();

    std::vector<double> latencies;
    size_t updates = 0;
    for (auto _ : state) {
        // The status alternates with the count of updates: New at 0, Old at 1, New at 2. The file
        // thus enters or leaves the query each time; writing the same status twice would leave the
        // query's result as it was and the wait without its update.
        fprintf(commands, "%s %s\n", path.c_str(), updates % 2 == 0 ? "New" : "Old");
        // A stdio stream on a pipe is fully buffered, so without the flush the helper would not
        // get the command and both sides would wait.
        fflush(commands);
        long long committed = 0;
        std::chrono::steady_clock::time_point arrival;
        // The helper's reply is read first, then the update is awaited. The count rises just
        // before the wait, so the first iteration waits for update 1, which is times[0].
        if (fscanf(replies, "%lld", &committed) != 1 || !arrivals->waitFor(++updates, &arrival)) {
            state.SkipWithError("no update");
            break;
        }
        // The subtraction holds only if the helper reports nanoseconds of the same steady clock.
        // An arrival at 5,000,350,000 and a commit at 5,000,000,000 differ by 350,000 ns, or
        // 0.00035 s, which the counters show as 350 microseconds.
        double latency = static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                 arrival.time_since_epoch())
                                                 .count() -
                                             committed) /
                         1e9;
        latencies.push_back(latency);
        state.SetIterationTime(latency > 0 ? latency : 0);
    }
    // The order matters: the query is cleared while its target still exists, and commands is
    // closed before waitpid, since a helper reading its input learns of the end only through that
    // close.
    query.Clear();
    fclose(commands);
    fclose(replies);
    waitpid(pid, nullptr, 0);
    if (arrivals->Lock())
        arrivals->Quit();
    if (latencies.empty())
        return;
    // With 200 sorted values the median is the one at index 100, the upper of the two middle ones,
    // and the 99th percentile the one at index 198. An empty list has returned above, as there
    // would be nothing to index.
    std::sort(latencies.begin(), latencies.end());
    state.counters["median_us"] = latencies[latencies.size() / 2] * 1e6;
    state.counters["p99_us"] =
        latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)] * 1e6;
}

// The argument is worked out during static initialization, so the variable must be in the
// environment before the program starts. A query and its raw counterpart get the same N.
BENCHMARK(BM_QuerySubjectWildcard)->Arg(filesPerRun())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawSubjectWildcard)->Arg(filesPerRun())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryFromOrToWildcard)->Arg(filesPerRun())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawFromOrToWildcard)->Arg(filesPerRun())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryNewForTargetWithoutMatch)->Arg(filesPerRun())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawNewForTargetWithoutMatch)->Arg(filesPerRun())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryMailbox)->Arg(filesPerRun())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawMailbox)->Arg(filesPerRun())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryDateRange)->Arg(filesPerRun())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawDateRange)->Arg(filesPerRun())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RosterRescan)->Arg(filesPerRun())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawRosterQuery)->Arg(filesPerRun())->Unit(benchmark::kMillisecond);
// Manual time makes the library report the latencies passed to SetIterationTime instead of the
// round trip through the helper. The fixed 200 iterations give 100 entries into the query and 100
// exits, and enough values for a 99th percentile.
BENCHMARK(BM_LiveUpdateLatencyAcrossProcesses)
    ->Arg(filesPerRun())
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);

} // namespace
