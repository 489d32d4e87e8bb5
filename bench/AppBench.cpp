// Benchmarks of messaging: the round trip of a message to another process by signature, one
// acknowledged message to another process, and messages per second through a local looper.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ftw.h>
#include <mutex>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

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

// A temporary volume root, this process's application running in a thread, and the peer
// program running as a second process.
class TwoProcesses {
public:
    TwoProcesses() {
        char pattern[] = "/tmp/kessaly-bench-XXXXXX";
        if (mkdtemp(pattern) == NULL)
            return;
        root = pattern;
        setenv("KESSALY_ROOT", root.c_str(), 1);
        status_t error;
        client = new EchoClient(&error);
        if (error != B_OK)
            return;
        client->Unlock();
        loop = std::thread([this] { client->Run(); });

        std::vector<std::string> variables;
        for (char** entry = environ; *entry != NULL; entry++)
            variables.push_back(*entry);
        variables.push_back(std::string("KESSALY_PEER_SIGNATURE=") + kPeerSignature);
        std::vector<char*> envp;
        for (std::string& variable : variables)
            envp.push_back(variable.data());
        envp.push_back(NULL);
        char* arguments[] = {const_cast<char*>(APP_PEER_PATH), NULL};
        if (posix_spawn(&peer, APP_PEER_PATH, NULL, NULL, arguments, envp.data()) != 0) {
            peer = -1;
            return;
        }
        bigtime_t deadline = system_time() + kTimeout;
        while (!be_roster->IsRunning(kPeerSignature) && system_time() < deadline)
            snooze(5000);
        ready = be_roster->IsRunning(kPeerSignature);
    }

    ~TwoProcesses() {
        if (peer > 0) {
            kill(peer, SIGTERM);
            waitpid(peer, NULL, 0);
        }
        if (client != NULL) {
            if (loop.joinable()) {
                client->Quit();
                loop.join();
            }
            delete client;
        }
        if (!root.empty())
            nftw(root.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    }

    bool ready = false;
    EchoClient* client = NULL;

private:
    std::string root;
    std::thread loop;
    pid_t peer = -1;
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
