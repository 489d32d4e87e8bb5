// Tests of a remote messenger's time-outs: each call returns within its own time-out whatever
// other copies of the messenger or other threads are doing, and a target that is gone never
// answers B_OK. The bounds carry a generous slack: they prove that a call gives up, not how
// fast it is.
#include "BMessenger.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ApplicationTestSupport.h"

using namespace application_testing;

namespace {

// What a call may take beyond its time-out on a loaded machine or under a sanitizer.
constexpr bigtime_t kSlack = 500000;
constexpr bigtime_t kShortTimeout = 100000;
constexpr bigtime_t kTimedSendTimeout = 200000;
// Longer than any bounded call plus its slack, so a call that waits behind an unbounded one
// for the whole pause is seen to overrun.
constexpr bigtime_t kStoppedPause = 3000000;
// Ends the pause of a target stopped in a directed test, so a call that ignores its time-out
// still returns and the test reports it instead of hanging.
constexpr bigtime_t kStoppedTargetLife = 5000000;

BMessage noop() {
    BMessage message('NOOP');
    message.AddInt32("payload", 1);
    return message;
}

// A running peer, stopped with SIGSTOP, that a watchdog kills after kStoppedTargetLife; and a
// copy of a messenger to it sending with no time-out, which holds the shared connection until
// the target dies.
class StoppedTargetTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(peer.startRunning(kPeerSignature));
        status_t result = B_ERROR;
        messenger = BMessenger(kPeerSignature, -1, &result);
        ASSERT_EQ(B_OK, result);
        ASSERT_TRUE(messenger.IsValid());
        ASSERT_TRUE(peer.stop());
        watchdog = std::thread([this] {
            std::unique_lock<std::mutex> lock(mutex);
            if (!released.wait_for(lock, std::chrono::microseconds(kStoppedTargetLife),
                                   [this] { return done; }))
                kill(peer.pid(), SIGKILL);
        });
        BMessenger untimedCopy(messenger);
        untimed = std::thread([this, untimedCopy] {
            BMessage message = noop();
            untimedResult = untimedCopy.SendMessage(&message, NULL, B_INFINITE_TIMEOUT);
        });
        // Lets the untimed send take the connection and start waiting.
        snooze(kShortTimeout);
    }

    void TearDown() override {
        {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        released.notify_all();
        if (watchdog.joinable())
            watchdog.join();
        if (peer.pid() > 0)
            kill(peer.pid(), SIGKILL);
        if (untimed.joinable()) {
            untimed.join();
            // The target died before it could answer.
            EXPECT_EQ(B_BAD_PORT_ID, untimedResult.load());
        }
    }

    TemporaryRoot root;
    PeerProcess peer;
    BMessenger messenger;
    std::thread untimed;
    std::atomic<status_t> untimedResult{B_OK};

private:
    std::mutex mutex;
    std::condition_variable released;
    bool done = false; // guarded by mutex
    std::thread watchdog;
};

TEST_F(StoppedTargetTest, TimedSendGivesUpWhileAnotherCopyWaitsWithoutTimeOut) {
    BMessenger timedCopy(messenger);
    BMessage message = noop();
    bigtime_t start = system_time();
    EXPECT_EQ(B_TIMED_OUT, timedCopy.SendMessage(&message, NULL, kShortTimeout));
    EXPECT_LT(system_time() - start, kShortTimeout + kSlack);
}

TEST_F(StoppedTargetTest, IsValidGivesUpWhileAnotherCopyWaitsWithoutTimeOut) {
    BMessenger copy(messenger);
    bigtime_t start = system_time();
    // Either answer may be right for a process that is stopped; the call must end in time.
    copy.IsValid();
    EXPECT_LT(system_time() - start, application_port::kQueryTimeout + kSlack);
}

// One running instance of the peer, the messenger made to it, and whether the process is
// known to be gone (killed and reaped).
struct Instance {
    BMessenger messenger;
    std::atomic<bool> gone{false};
};

// What the threads of the loop saw: how many calls they made and every broken rule.
class CallRecord {
public:
    void note(const char* kind, bigtime_t took, bigtime_t bound, bool wrongResult,
              const std::string& what) {
        std::lock_guard<std::mutex> lock(mutex);
        calls++;
        if (bound > 0 && took >= bound)
            faults.push_back(std::string(kind) + " took " + std::to_string(took) + " us");
        if (wrongResult)
            faults.push_back(std::string(kind) + ": " + what);
    }

    int64 count() {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }

    std::vector<std::string> broken() {
        std::lock_guard<std::mutex> lock(mutex);
        return faults;
    }

private:
    std::mutex mutex;
    int64 calls = 0;                 // guarded by mutex
    std::vector<std::string> faults; // guarded by mutex
};

bool isTransportResult(status_t status) {
    return status == B_OK || status == B_BAD_PORT_ID || status == B_TIMED_OUT;
}

TEST(BMessengerTimeoutTest,
     CallsFromManyThreadsKeepTheirTimeOutsWhileTheTargetStopsDiesAndRestarts) {
    TemporaryRoot root;
    std::mutex mutex;
    std::shared_ptr<Instance> current; // guarded by mutex
    std::atomic<bool> stopping{false};
    CallRecord record;

    auto startInstance = [&](PeerProcess& peer) {
        if (!peer.startRunning(kPeerSignature))
            return false;
        auto instance = std::make_shared<Instance>();
        status_t result = B_ERROR;
        instance->messenger = BMessenger(kPeerSignature, -1, &result);
        if (result != B_OK)
            return false;
        std::lock_guard<std::mutex> lock(mutex);
        current = instance;
        return true;
    };

    // Each thread makes one kind of call, over and over, through its own copy of the current
    // instance's messenger.
    using Call = std::function<void(const Instance&)>;
    auto send = [&](const char* kind, bigtime_t timeout) -> Call {
        return [&record, kind, timeout](const Instance& instance) {
            BMessenger copy(instance.messenger);
            BMessage message = noop();
            bool goneBefore = instance.gone.load();
            bigtime_t start = system_time();
            status_t status = copy.SendMessage(&message, NULL, timeout);
            bigtime_t took = system_time() - start;
            bool wrong = !isTransportResult(status) || (goneBefore && status == B_OK);
            record.note(kind, took, timeout == B_INFINITE_TIMEOUT ? 0 : timeout + kSlack, wrong,
                        "status " + std::to_string(status) + (goneBefore ? " after death" : ""));
        };
    };
    Call isValid = [&record](const Instance& instance) {
        BMessenger copy(instance.messenger);
        bool goneBefore = instance.gone.load();
        bigtime_t start = system_time();
        bool valid = copy.IsValid();
        bigtime_t took = system_time() - start;
        record.note("IsValid", took, application_port::kQueryTimeout + kSlack, goneBefore && valid,
                    "true after death");
    };
    std::vector<Call> calls = {send("untimed send", B_INFINITE_TIMEOUT),
                               send("timed send", kTimedSendTimeout),
                               send("timed send", kTimedSendTimeout),
                               send("short send", kShortTimeout),
                               isValid,
                               isValid};

    std::vector<std::unique_ptr<PeerProcess>> peers;
    peers.push_back(std::make_unique<PeerProcess>());
    ASSERT_TRUE(startInstance(*peers.back()));
    std::vector<std::thread> threads;
    for (const Call& call : calls) {
        threads.emplace_back([&, call] {
            while (!stopping.load()) {
                std::shared_ptr<Instance> instance;
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    instance = current;
                }
                call(*instance);
                snooze(1000);
            }
        });
    }

    // Each round: the instance runs, is stopped long enough for every bounded call to overrun
    // if it waited out the pause, is killed, and a new one starts.
    constexpr int kRounds = 2;
    constexpr bigtime_t kRunningPause = 300000;
    bool cycled = true;
    for (int round = 0; round < kRounds && cycled; round++) {
        PeerProcess& peer = *peers.back();
        std::shared_ptr<Instance> instance;
        {
            std::lock_guard<std::mutex> lock(mutex);
            instance = current;
        }
        snooze(kRunningPause);
        cycled = peer.stop();
        snooze(kStoppedPause);
        kill(peer.pid(), SIGKILL);
        int status;
        cycled = peer.waitForExit(&status) && cycled;
        instance->gone.store(cycled);
        snooze(kRunningPause);
        peers.push_back(std::make_unique<PeerProcess>());
        cycled = cycled && startInstance(*peers.back());
    }
    snooze(kRunningPause);
    stopping.store(true);
    // The untimed sender may be waiting on the last instance; it answers, so nothing hangs.
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_TRUE(cycled);
    EXPECT_GT(record.count(), int64(calls.size()));
    std::vector<std::string> broken = record.broken();
    EXPECT_TRUE(broken.empty()) << broken.size() << " broken calls, the first: "
                                << (broken.empty() ? "" : broken.front());
}

} // namespace
