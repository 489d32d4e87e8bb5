// Benchmarks of messaging: the round trip of a message to another process by signature, one
// acknowledged message to another process, messages per second through a local looper, and the
// longest calls to a messenger whose target stops, dies and restarts.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ftw.h>
#include <memory>
#include <mutex>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ApplicationPort.h"
#include "BApplication.h"
#include "BHandler.h"
#include "BLooper.h"
#include "BMessage.h"
#include "BMessenger.h"
#include "BRoster.h"
#include "OS.h"

extern char** environ;

namespace {

constexpr const char* kPeerSignature = "application/x-vnd.Kessaly-bench-peer";
constexpr const char* kClientSignature = "application/x-vnd.Kessaly-bench-client";
constexpr bigtime_t kTimeout = 5000000;

// Counts the echoes the peer sends back.
class EchoClient : public BApplication {
public:
    explicit EchoClient(status_t* error) : BApplication(kClientSignature, error) {}

    void MessageReceived(BMessage* message) override {
        if (message->what != 'ECHR')
            return;
        std::lock_guard<std::mutex> lock(mutex);
        replies++;
        changed.notify_all();
    }

    bool waitForReplies(uint64 wanted) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), [&] { return replies >= wanted; });
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    uint64 replies = 0; // guarded by mutex
};

int removeEntry(const char* path, const struct stat*, int, FTW*) {
    remove(path);
    return 0;
}

// A temporary volume root for one benchmark, removed afterwards.
class TemporaryRoot {
public:
    TemporaryRoot() {
        char pattern[] = "/tmp/kessaly-bench-XXXXXX";
        if (mkdtemp(pattern) == NULL)
            return;
        folder = pattern;
        setenv("KESSALY_ROOT", folder.c_str(), 1);
    }
    ~TemporaryRoot() {
        if (!folder.empty())
            nftw(folder.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
    TemporaryRoot(const TemporaryRoot&) = delete;
    TemporaryRoot& operator=(const TemporaryRoot&) = delete;

    bool made() const { return !folder.empty(); }

private:
    std::string folder;
};

// One run of the peer program as a second process; asked to quit, if still running, when the
// object goes.
class PeerProgram {
public:
    PeerProgram() = default;
    ~PeerProgram() { terminate(); }
    PeerProgram(const PeerProgram&) = delete;
    PeerProgram& operator=(const PeerProgram&) = delete;

    // True once the roster finds the new process running under the peer signature.
    bool start() {
        std::vector<std::string> variables;
        for (char** entry = environ; *entry != NULL; entry++)
            variables.push_back(*entry);
        variables.push_back(std::string("KESSALY_PEER_SIGNATURE=") + kPeerSignature);
        std::vector<char*> envp;
        for (std::string& variable : variables)
            envp.push_back(variable.data());
        envp.push_back(NULL);
        char* arguments[] = {const_cast<char*>(APP_PEER_PATH), NULL};
        if (posix_spawn(&pid, APP_PEER_PATH, NULL, NULL, arguments, envp.data()) != 0) {
            pid = -1;
            return false;
        }
        bigtime_t deadline = system_time() + kTimeout;
        while (be_roster->TeamFor(kPeerSignature) != pid && system_time() < deadline)
            snooze(5000);
        return be_roster->TeamFor(kPeerSignature) == pid;
    }

    // Stops the process and waits until it stopped: the signal takes effect some time after
    // kill returns.
    void stop() {
        kill(pid, SIGSTOP);
        int status;
        while (waitpid(pid, &status, WUNTRACED) < 0 && errno == EINTR) {
        }
    }

    // Kills the process and reaps it: once this returns, the process is gone.
    void killNow() { end(SIGKILL); }
    void terminate() { end(SIGTERM); }

private:
    void end(int signalNumber) {
        if (pid <= 0)
            return;
        kill(pid, signalNumber);
        kill(pid, SIGCONT);
        waitpid(pid, NULL, 0);
        pid = -1;
    }

    pid_t pid = -1;
};

// A temporary volume root, this process's application running in a thread, and the peer
// program running as a second process.
class TwoProcesses {
public:
    TwoProcesses() {
        if (!root.made())
            return;
        status_t error;
        client = new EchoClient(&error);
        if (error != B_OK)
            return;
        client->Unlock();
        loop = std::thread([this] { client->Run(); });
        ready = peer.start();
    }

    ~TwoProcesses() {
        peer.terminate();
        if (client != NULL) {
            if (loop.joinable()) {
                client->Quit();
                loop.join();
            }
            delete client;
        }
    }

    bool ready = false;
    EchoClient* client = NULL;

private:
    TemporaryRoot root;
    std::thread loop;
    PeerProgram peer;
};

void BM_RoundTripToAnotherProcess(benchmark::State& state) {
    TwoProcesses processes;
    if (!processes.ready) {
        state.SkipWithError("the peer did not start");
        return;
    }
    BMessenger peer(kPeerSignature);
    BMessage echo('ECHO');
    echo.AddString("replyTo", kClientSignature);
    uint64 sent = 0;
    for (auto _ : state) {
        if (peer.SendMessage(&echo, NULL, kTimeout) != B_OK ||
            !processes.client->waitForReplies(++sent)) {
            state.SkipWithError("an echo was lost");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RoundTripToAnotherProcess)->UseRealTime();

void BM_AcknowledgedSendToAnotherProcess(benchmark::State& state) {
    TwoProcesses processes;
    if (!processes.ready) {
        state.SkipWithError("the peer did not start");
        return;
    }
    BMessenger peer(kPeerSignature);
    BMessage message('NOOP');
    message.AddInt32("payload", 1);
    for (auto _ : state) {
        if (peer.SendMessage(&message, NULL, kTimeout) != B_OK) {
            state.SkipWithError("a send failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AcknowledgedSendToAnotherProcess)->UseRealTime();

// How long calls to a remote messenger take when the target stops answering. The counters are
// the longest single call of each kind, in milliseconds, beside its time-out.
constexpr bigtime_t kShortTimeout = 100000;
constexpr bigtime_t kTimedSendTimeout = 200000;
// Ends a stopped target's pause, so a call that ignores its time-out still returns.
constexpr bigtime_t kStoppedTargetLife = 3000000;

double milliseconds(bigtime_t microseconds) {
    return static_cast<double>(microseconds) / 1000.0;
}

// One copy of a messenger sends with no time-out to a stopped target; another sends with
// 100 ms.
void BM_TimedSendBehindAnUntimedOneToAStoppedTarget(benchmark::State& state) {
    TemporaryRoot root;
    bigtime_t worst = 0;
    for (auto _ : state) {
        PeerProgram peer;
        if (!root.made() || !peer.start()) {
            state.SkipWithError("the peer did not start");
            return;
        }
        BMessenger messenger(kPeerSignature);
        BMessage message('NOOP');
        peer.stop();
        std::thread untimed([&] {
            BMessage untimedMessage('NOOP');
            BMessenger(messenger).SendMessage(&untimedMessage);
        });
        std::thread watchdog([&] {
            snooze(kStoppedTargetLife);
            peer.killNow();
        });
        snooze(kShortTimeout);
        bigtime_t start = system_time();
        BMessenger(messenger).SendMessage(&message, NULL, kShortTimeout);
        worst = std::max(worst, system_time() - start);
        watchdog.join();
        untimed.join();
    }
    state.counters["timeout_ms"] = milliseconds(kShortTimeout);
    state.counters["worst_call_ms"] = milliseconds(worst);
}
BENCHMARK(BM_TimedSendBehindAnUntimedOneToAStoppedTarget)->Iterations(3)->UseRealTime();

// Threads send (with no time-out, 200 ms and 100 ms) and ask IsValid through copies of one
// messenger while the target runs, is stopped, killed and started again.
void BM_MessengerCallsWhileTheTargetStopsDiesAndRestarts(benchmark::State& state) {
    constexpr int kRounds = 3;
    constexpr bigtime_t kRunning = 300000;
    constexpr bigtime_t kStopped = 2500000;
    enum Kind { kTimedSend, kShortSend, kIsValid, kUntimedSend, kKinds };
    TemporaryRoot root;
    std::mutex mutex;
    BMessenger current;                        // guarded by mutex
    std::atomic<bigtime_t> worst[kKinds] = {}; // the longest call of each kind
    std::atomic<bool> stopping{false};

    auto work = [&](Kind kind) {
        BMessage message('NOOP');
        while (!stopping.load()) {
            BMessenger copy;
            {
                std::lock_guard<std::mutex> lock(mutex);
                copy = current;
            }
            bigtime_t start = system_time();
            if (kind == kTimedSend)
                copy.SendMessage(&message, NULL, kTimedSendTimeout);
            else if (kind == kShortSend)
                copy.SendMessage(&message, NULL, kShortTimeout);
            else if (kind == kIsValid)
                copy.IsValid();
            else
                copy.SendMessage(&message);
            bigtime_t took = system_time() - start;
            bigtime_t seen = worst[kind].load();
            while (took > seen && !worst[kind].compare_exchange_weak(seen, took)) {
            }
            snooze(1000);
        }
    };

    for (auto _ : state) {
        std::vector<std::unique_ptr<PeerProgram>> peers;
        std::vector<std::thread> threads;
        for (int round = 0; round < kRounds; round++) {
            peers.push_back(std::make_unique<PeerProgram>());
            if (!root.made() || !peers.back()->start()) {
                state.SkipWithError("the peer did not start");
                break;
            }
            {
                std::lock_guard<std::mutex> lock(mutex);
                current = BMessenger(kPeerSignature);
            }
            if (threads.empty()) {
                for (Kind kind :
                     {kTimedSend, kTimedSend, kShortSend, kIsValid, kIsValid, kUntimedSend})
                    threads.emplace_back(work, kind);
            }
            snooze(kRunning);
            peers.back()->stop();
            snooze(kStopped);
            peers.back()->killNow();
            snooze(kRunning);
        }
        // A last instance that answers, so the untimed sender ends.
        peers.push_back(std::make_unique<PeerProgram>());
        if (peers.back()->start()) {
            std::lock_guard<std::mutex> lock(mutex);
            current = BMessenger(kPeerSignature);
        }
        snooze(kRunning);
        stopping.store(true);
        for (std::thread& thread : threads)
            thread.join();
    }
    state.counters["timed_send_ms"] = milliseconds(kTimedSendTimeout);
    state.counters["worst_timed_send_ms"] = milliseconds(worst[kTimedSend].load());
    state.counters["short_send_ms"] = milliseconds(kShortTimeout);
    state.counters["worst_short_send_ms"] = milliseconds(worst[kShortSend].load());
    state.counters["is_valid_ms"] = milliseconds(application_port::kQueryTimeout);
    state.counters["worst_is_valid_ms"] = milliseconds(worst[kIsValid].load());
    state.counters["worst_untimed_send_ms"] = milliseconds(worst[kUntimedSend].load());
}
BENCHMARK(BM_MessengerCallsWhileTheTargetStopsDiesAndRestarts)->Iterations(1)->UseRealTime();

// Counts what it is sent and wakes whoever waits for a total, without polling.
class CountingHandler : public BHandler {
public:
    void MessageReceived(BMessage*) override {
        std::lock_guard<std::mutex> lock(mutex);
        if (++count == wanted)
            changed.notify_one();
    }

    // True once total messages in all were dispatched.
    bool waitForTotal(int64 total) {
        std::unique_lock<std::mutex> lock(mutex);
        wanted = total;
        return changed.wait_for(lock, std::chrono::seconds(5), [&] { return count >= total; });
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    int64 count = 0;  // guarded by mutex
    int64 wanted = 0; // guarded by mutex
};

void BM_MessagesThroughALocalLooper(benchmark::State& state) {
    // Each iteration posts a batch and waits until the looper dispatched all of it, so the
    // rate is the looper's, not the queue's.
    constexpr int64 kBatch = 100;
    auto* looper = new BLooper("bench");
    CountingHandler handler;
    looper->AddHandler(&handler);
    looper->Run();
    BMessenger messenger(&handler);
    BMessage message('TEST');
    int64 sent = 0;
    for (auto _ : state) {
        int64 posted = 0;
        while (posted < kBatch && messenger.SendMessage(&message) == B_OK)
            posted++;
        sent += posted;
        if (posted < kBatch) {
            state.SkipWithError("a post failed");
            break;
        }
        if (!handler.waitForTotal(sent)) {
            state.SkipWithError("messages were not dispatched");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    looper->Lock();
    looper->RemoveHandler(&handler);
    looper->Quit();
}
BENCHMARK(BM_MessagesThroughALocalLooper)->UseRealTime();

} // namespace
