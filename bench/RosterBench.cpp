// Latency of the live query roster across processes: from StoreMessage in one process to
// addEntryReference in another, with N messages already in the store.
// Usage: roster_bench [N [samples [matching]]]; N defaults to 1000, samples to 200; matching 1
// makes the N messages match the roster's query too, so the roster holds them all.
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <memory>
#include <mutex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "BenchSupport.h"
#include "OS.h"
#include "mMessage822.h"
#include "qQuery.h"
#include "qQueryRoster.h"

namespace {

using bench_support::percentile;
using bench_support::readAll;
using bench_support::writeAll;

bool storeMessage(const std::string& subject, const char* target) {
    mMessage822 message;
    message.AddLine(("Subject: " + subject).c_str());
    // The empty line ends the header; without it the next line would count as a header line.
    message.AddLine("");
    message.AddLine("body line");
    message.setTarget(target);
    return message.StoreMessage();
}

// The storing process: on every byte from go, stores one message and answers with the time
// taken just before StoreMessage.
[[noreturn]] void storeOnRequest(int go, int done) {
    char request;
    int sample = 0;
    while (readAll(go, &request, 1)) {
        bigtime_t start = system_time();
        // A failure travels as -1 in place of the start time, so the answer keeps one fixed size
        // and the parent needs just a sign check.
        if (!storeMessage("sample " + std::to_string(sample++), "bench-target"))
            start = -1;
        if (!writeAll(done, &start, sizeof(start)))
            break;
    }
    // _exit skips the exit handlers and stdio buffers copied by fork. With stdout redirected, the
    // parent's first printf may still be buffered, and a plain exit would print it a second time.
    _exit(0);
}

class TimingRoster : public qQueryRoster {
public:
    TimingRoster() : qQueryRoster(0) {}

    // Records when a match reaches the roster, during the rescan as well as for live updates. Both
    // land in the same list, which is why main has to remember how many the rescan brought.
    bool addEntryReference(const entry_ref*) override {
        std::lock_guard<std::mutex> lock(mutex);
        arrivals.push_back(system_time());
        changed.notify_all();
        return true;
    }

    // The time of the index-th arrival, waiting up to timeout for it; -1 when it did not come.
    bigtime_t arrival(size_t index, bigtime_t timeout) {
        std::unique_lock<std::mutex> lock(mutex);
        if (!changed.wait_for(lock, std::chrono::microseconds(timeout),
                              [&] { return arrivals.size() > index; }))
            return -1;
        return arrivals[index];
    }

    size_t arrivalCount() {
        std::lock_guard<std::mutex> lock(mutex);
        return arrivals.size();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<bigtime_t> arrivals; // guarded by mutex
};

// Returning 0 tells nftw to go on, so an entry that cannot be removed does not end the walk.
int removeEntry(const char* path, const struct stat*, int, FTW*) {
    remove(path);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    long count = argc > 1 ? strtol(argv[1], NULL, 10) : 1000;
    long samples = argc > 2 ? strtol(argv[2], NULL, 10) : 200;
    bool matching = argc > 3 && strtol(argv[3], NULL, 10) != 0;
    if (count < 0 || samples <= 0) {
        fprintf(stderr, "usage: %s [N [samples [matching]]]\n", argv[0]);
        return 2;
    }
    char folder[] = "/tmp/kessaly-roster-bench-XXXXXX";
    if (mkdtemp(folder) == NULL) {
        perror("mkdtemp");
        return 1;
    }
    // Set before the first message is stored and before the fork, so both processes work on the
    // scratch folder.
    setenv("KESSALY_ROOT", folder, 1);

    bigtime_t fillStart = system_time();
    for (long i = 0; i < count; i++) {
        if (!storeMessage("background " + std::to_string(i),
                          matching ? "bench-target" : "bench-other")) {
            fprintf(stderr, "storing background message %ld failed\n", i);
            return 1;
        }
    }
    printf("store filled with %ld messages in %.1f s\n", count,
           static_cast<double>(system_time() - fillStart) / 1e6);

    // The storing process is forked before this one starts any thread.
    int goPipe[2];
    int donePipe[2];
    if (pipe(goPipe) != 0 || pipe(donePipe) != 0) {
        perror("pipe");
        return 1;
    }
    pid_t child = fork();
    if (child < 0) {
        perror("fork");
        return 1;
    }
    if (child == 0) {
        // The child gives up its copy of the writing end of goPipe; otherwise its own descriptor
        // would keep readAll from seeing the end and waitpid below would not return.
        close(goPipe[1]);
        close(donePipe[0]);
        storeOnRequest(goPipe[0], donePipe[1]);
    }
    close(goPipe[0]);
    // Likewise, once this copy is closed, a child that dies makes the parent's readAll fail
    // instead of block.
    close(donePipe[1]);

    TimingRoster* roster = new TimingRoster();
    std::unique_ptr<char[]> status(
        qQuery::BuildQueryString("Kessaly:status", "New", qQuery::Equal));
    std::unique_ptr<char[]> target(
        qQuery::BuildQueryString("Kessaly:target", "bench-target", qQuery::Equal));
    std::unique_ptr<char[]> predicate(
        qQuery::AppendQueryString(status.get(), target.get(), qQuery::And));
    roster->SetQueryString(predicate.get());
    bigtime_t rescanStart = system_time();
    roster->SynchronusRescan();
    // The arrivals so far belong to the background messages, so live ones are numbered from here:
    // with 1000 held, sample 0 is arrival 1000 and sample 5 is arrival 1005.
    size_t held = roster->arrivalCount();
    printf("rescan of %zu matching messages took %.3f s\n", held,
           static_cast<double>(system_time() - rescanStart) / 1e6);

    std::vector<bigtime_t> latencies;
    for (long sample = 0; sample < samples; sample++) {
        char request = 'g';
        bigtime_t start;
        // One message is under way at a time: the next request goes out only after the previous
        // arrival, so samples do not queue behind each other. The start is the child's
        // system_time, comparable with ours because both processes read the same system clock.
        if (!writeAll(goPipe[1], &request, 1) || !readAll(donePipe[0], &start, sizeof(start)) ||
            start < 0) {
            fprintf(stderr, "the storing process failed at sample %ld\n", sample);
            break;
        }
        // Waits up to 30 seconds, given in microseconds.
        bigtime_t arrived = roster->arrival(held + static_cast<size_t>(sample), 30000000);
        if (arrived < 0) {
            fprintf(stderr, "sample %ld never arrived\n", sample);
            break;
        }
        latencies.push_back(arrived - start);
    }
    // Closing the pipe ends the child's loop, so it has to come before waitpid.
    close(goPipe[1]);
    waitpid(child, NULL, 0);
    roster->Lock();
    roster->Quit();

    if (!latencies.empty()) {
        printf("N=%ld matching=%d samples=%zu: median %" PRId64 " us, 99th percentile %" PRId64
               " us, max %" PRId64 " us\n",
               count, matching ? 1 : 0, latencies.size(), percentile(latencies, 0.5),
               percentile(latencies, 0.99), percentile(latencies, 1.0));
    }
    // FTW_DEPTH visits a folder after its contents, since remove takes only empty ones; FTW_PHYS
    // keeps the walk from following symbolic links out of the folder.
    nftw(folder, removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    // A run that broke off early still prints the figures it has, but exits with 1.
    return latencies.size() == static_cast<size_t>(samples) ? 0 : 1;
}
