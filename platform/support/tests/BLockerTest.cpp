// Tests of the recursive lock: recursion, ownership per thread, time-outs and exclusion.
#include "BLocker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

// The unit is microseconds, so this is 10 seconds.
constexpr bigtime_t kLongWait = 10000000; // a wait that only ends early when the test fails

// Walks the depth up to 4 and back to 0, checking the three queries against it. A free lock
// reports depth 0 and B_ERROR as its holder, both before first use and after the last Unlock().
TEST(BLockerTest, LockIsRecursive) {
    BLocker locker("recursive");
    EXPECT_FALSE(locker.IsLocked());
    EXPECT_EQ(locker.CountLocks(), 0);
    EXPECT_EQ(locker.LockingThread(), B_ERROR);

    for (int32 depth = 1; depth <= 3; depth++) {
        EXPECT_TRUE(locker.Lock());
        EXPECT_EQ(locker.CountLocks(), depth);
    }
    EXPECT_EQ(locker.LockWithTimeout(0), B_OK); // the holder never waits for itself
    EXPECT_EQ(locker.CountLocks(), 4);
    EXPECT_TRUE(locker.IsLocked());
    EXPECT_EQ(locker.LockingThread(), find_thread(nullptr));

    // Unlock() comes before the check, so the first pass takes the depth from 4 to 3 and the
    // fourth leaves it at 0.
    for (int32 depth = 3; depth >= 0; depth--) {
        locker.Unlock();
        EXPECT_EQ(locker.CountLocks(), depth);
    }
    EXPECT_FALSE(locker.IsLocked());
    EXPECT_EQ(locker.LockingThread(), B_ERROR);
    locker.Unlock(); // unlocking a free lock is ignored
    EXPECT_EQ(locker.CountLocks(), 0);
}

TEST(BLockerTest, IsLockedOnlyForTheHoldingThread) {
    BLocker locker;
    ASSERT_TRUE(locker.Lock());
    thread_id holder = find_thread(nullptr);
    // Both start with values the test rejects, so it cannot pass unless the other thread stores
    // its answers.
    bool lockedThere = true;
    thread_id holderSeenThere = 0;
    // join() makes the thread's writes visible here, so plain variables are enough.
    std::thread([&] {
        lockedThere = locker.IsLocked();
        holderSeenThere = locker.LockingThread();
    }).join();
    EXPECT_FALSE(lockedThere);
    EXPECT_EQ(holderSeenThere, holder);
    EXPECT_TRUE(locker.IsLocked());
    locker.Unlock();
}

// Each attempt needs a thread of its own: the holder would just lock recursively and get B_OK.
TEST(BLockerTest, LockWithTimeoutTimesOutWhileAnotherThreadHoldsIt) {
    BLocker locker;
    ASSERT_TRUE(locker.Lock());
    // Zero and negative time-outs fail without a minimum wait: for -5 the lower bound is max(-5,
    // 0) = 0. For 50000 the call must last at least 50 ms. No upper bound is checked, as a loaded
    // machine may wake the thread late.
    for (bigtime_t timeout : {bigtime_t(0), bigtime_t(-5), bigtime_t(50000)}) {
        SCOPED_TRACE(timeout);
        status_t result = B_OK;
        bigtime_t waited = 0;
        std::thread([&] {
            bigtime_t start = system_time();
            result = locker.LockWithTimeout(timeout);
            waited = system_time() - start;
        }).join();
        EXPECT_EQ(result, B_TIMED_OUT);
        EXPECT_GE(waited, std::max<bigtime_t>(timeout, 0));
    }
    EXPECT_EQ(locker.CountLocks(), 1);
    locker.Unlock();
}

// The lock is held twice, so the first Unlock() must leave the waiter blocked and only the second
// may let it in.
TEST(BLockerTest, WaiterGetsTheLockOnceTheLastUnlockFreesIt) {
    BLocker locker;
    ASSERT_TRUE(locker.Lock());
    ASSERT_TRUE(locker.Lock());
    std::atomic<bool> waiting{false};
    std::atomic<bool> acquired{false};
    thread_id waiterId = 0;
    std::thread waiter([&] {
        waiterId = find_thread(nullptr);
        waiting.store(true);
        EXPECT_EQ(locker.LockWithTimeout(kLongWait), B_OK);
        acquired.store(true);
        EXPECT_TRUE(locker.IsLocked());
        locker.Unlock();
    });
    // The flag is set just before the waiter calls LockWithTimeout(), so it shows that the thread
    // runs, not that it already blocks.
    while (!waiting.load())
        snooze(1000);
    locker.Unlock();
    // Gives the waiter 20 ms to get in wrongly. A waiter that is slow to start cannot make the
    // next check fail, since acquired is then still false.
    snooze(20000);
    EXPECT_FALSE(acquired.load()); // still held once
    locker.Unlock();
    waiter.join();
    EXPECT_TRUE(acquired.load());
    EXPECT_EQ(locker.CountLocks(), 0);
}

TEST(BLockerTest, UnlockByAnotherThreadIsIgnored) {
    BLocker locker;
    ASSERT_TRUE(locker.Lock());
    std::thread([&] { locker.Unlock(); }).join();
    EXPECT_TRUE(locker.IsLocked());
    EXPECT_EQ(locker.CountLocks(), 1);
    status_t otherResult = B_OK;
    // Checks real exclusion as well as the reported depth: a third thread still cannot get in.
    std::thread([&] { otherResult = locker.LockWithTimeout(0); }).join();
    EXPECT_EQ(otherResult, B_TIMED_OUT);
    locker.Unlock();
    EXPECT_FALSE(locker.IsLocked());
}

// Even threads enter through Lock() and odd ones through LockWithTimeout(), so the two ways in
// must exclude each other as well.
TEST(BLockerTest, ManyThreadsKeepASharedCounterExact) {
    BLocker locker("counter");
    constexpr int kThreads = 8;
    constexpr int kRounds = 5000;
    int counter = 0; // guarded by locker
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        // t is copied because the loop changes it while the threads run; the rest is shared by
        // reference and outlives them through the joins below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; i++) {
                if (t % 2 == 0) {
                    ASSERT_TRUE(locker.Lock());
                } else {
                    ASSERT_EQ(locker.LockWithTimeout(kLongWait), B_OK);
                }
                ASSERT_TRUE(locker.Lock()); // recursion under contention
                // A plain int, so two threads inside at once could lose an increment and the total
                // would miss 8 * 5000 = 40000.
                counter++;
                // Two unlocks match the two locks of the round; with one, the thread would keep
                // the lock and block the others.
                locker.Unlock();
                locker.Unlock();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(counter, kThreads * kRounds);
}

} // namespace
