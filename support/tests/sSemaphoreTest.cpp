// Tests of the kernel semaphore class: try-lock, time-outs, names, interrupted waits, deletion.
#include "sSemaphore.h"

#include "SignalCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr bigtime_t kLongWait = 10000000; // a wait that only ends early when the test fails

::testing::AssertionResult countReaches(const sSemaphore& semaphore, int32 expected) {
    // Another thread changes the count, so it is read again every 1000 microseconds until it
    // matches or ten seconds have passed. A negative count stands for threads in the queue: -1
    // means that one thread waits for one unit.
    bigtime_t deadline = system_time() + kLongWait;
    int32 count = 0;
    do {
        if (!semaphore.getCount(&count))
            return ::testing::AssertionFailure() << "getCount failed";
        if (count == expected)
            return ::testing::AssertionSuccess();
        snooze(1000);
    } while (system_time() < deadline);
    return ::testing::AssertionFailure() << "count stayed " << count << ", expected " << expected;
}

::testing::AssertionResult becomesTrue(const std::atomic<bool>& flag) {
    // The deadline turns a flag that stays false into a failed assertion instead of an endless
    // loop.
    bigtime_t deadline = system_time() + kLongWait;
    while (!flag.load()) {
        if (system_time() >= deadline)
            return ::testing::AssertionFailure() << "still false";
        snooze(1000);
    }
    return ::testing::AssertionSuccess();
}

// Reads the kernel semaphore behind the object.
class KernelView : public sSemaphore {
public:
    using sSemaphore::sSemaphore;
    // The id is negative when the kernel refused to create the semaphore.
    sem_id kernelSemaphore() const { return semaphore; }
};

std::string kernelName(const KernelView& semaphore) {
    char name[B_OS_NAME_LENGTH];
    // A bad id has no name, so the caller gets a fixed text to compare instead of an unfilled
    // buffer.
    if (get_sem_name(semaphore.kernelSemaphore(), name) != B_OK)
        return "(no semaphore)";
    return name;
}

using testing_support::installSignalCounter;
using testing_support::signalsHandled;

TEST(sSemaphoreTest, ZeroTimeoutObtainIsATryLock) {
    sSemaphore lock(1);
    EXPECT_EQ(lock.obtainEtc(1, 0), B_OK);
    // With a time-out of 0 a held semaphore must answer B_WOULD_BLOCK. B_TIMED_OUT is the answer
    // after a real wait, as the next test shows.
    EXPECT_EQ(lock.obtainEtc(1, 0), B_WOULD_BLOCK);
    EXPECT_EQ(lock.obtainEtc(1, 0), B_WOULD_BLOCK);
    EXPECT_EQ(lock.release(), B_OK);
    EXPECT_EQ(lock.obtainEtc(1, 0), B_OK);
}

TEST(sSemaphoreTest, ObtainEtcTimesOutWhenHeld) {
    sSemaphore lock(1);
    ASSERT_EQ(lock.obtain(), B_OK);
    constexpr bigtime_t timeout = 50000;
    // The clock is read before the call, so the measured time covers the whole wait. Both values
    // are in microseconds, which makes the time-out 50 ms.
    bigtime_t start = system_time();
    EXPECT_EQ(lock.obtainEtc(1, timeout), B_TIMED_OUT);
    EXPECT_GE(system_time() - start, timeout);
}

TEST(sSemaphoreTest, CountsFollowObtainAndRelease) {
    sSemaphore semaphore("units", 2);
    int32 count = -1;
    ASSERT_TRUE(semaphore.getCount(&count));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(semaphore.obtainEtc(2, kLongWait), B_OK);
    // The count goes from 2 to 0 with the obtain above and to 3 here. The flag lets the releasing
    // thread keep the processor.
    EXPECT_EQ(semaphore.releaseEtc(3, B_DO_NOT_RESCHEDULE), B_OK);
    ASSERT_TRUE(semaphore.getCount(&count));
    EXPECT_EQ(count, 3);
    // Asking for 4 units when 3 are free must fail as a whole, without waiting.
    EXPECT_EQ(semaphore.obtainEtc(4, 0), B_WOULD_BLOCK);
    EXPECT_EQ(semaphore.obtainEtc(0, 0), B_BAD_VALUE);
}

TEST(sSemaphoreTest, NamesReachTheKernelAndAreKept) {
    struct Case {
        const char* name;
        const char* inKernel;
        const char* kept; // NULL: no name kept
    } cases[] = {
        {nullptr, "sSemaphore", nullptr},
        {"smtp send lock", "smtp send lock", "smtp send lock"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inKernel);
        KernelView semaphore(c.name, 1);
        EXPECT_EQ(kernelName(semaphore), c.inKernel);
        // A missing name and an empty name differ: null gives the kernel the default name and
        // getName returns null, while "" is kept as an empty text.
        if (c.kept == nullptr) {
            EXPECT_EQ(semaphore.getName(), nullptr);
        } else {
            ASSERT_NE(semaphore.getName(), nullptr);
            EXPECT_STREQ(semaphore.getName(), c.kept);
        }
    }
}

TEST(sSemaphoreTest, UnnamedConstructorUsesTheKernelNameSSemaphore) {
    KernelView semaphore(3);
    EXPECT_EQ(kernelName(semaphore), "sSemaphore");
    EXPECT_EQ(semaphore.getName(), nullptr);
    int32 count = 0;
    ASSERT_TRUE(semaphore.getCount(&count));
    EXPECT_EQ(count, 3);
}

TEST(sSemaphoreTest, NameIsACopy) {
    char name[] = "router lock";
    sSemaphore semaphore(name, 1);
    // Changing the caller's buffer after construction shows whether the object still points into
    // it.
    name[0] = 'X';
    ASSERT_NE(semaphore.getName(), nullptr);
    EXPECT_STREQ(semaphore.getName(), "router lock");
    EXPECT_NE(semaphore.getName(), name);
}

TEST(sSemaphoreTest, FailedCreationGivesBadSemIdEverywhere) {
    // The kernel refuses counts above INT32_MAX.
    KernelView semaphore(0x80000000u);
    EXPECT_LT(semaphore.kernelSemaphore(), 0);
    // The count stays unset because a failed getCount promises no value; just its return value is
    // checked.
    int32 count;
    EXPECT_FALSE(semaphore.getCount(&count));
    EXPECT_EQ(semaphore.obtain(), B_BAD_SEM_ID);
    EXPECT_EQ(semaphore.obtainEtc(1, 0), B_BAD_SEM_ID);
    EXPECT_EQ(semaphore.release(), B_BAD_SEM_ID);
    EXPECT_EQ(semaphore.releaseEtc(1, 0), B_BAD_SEM_ID);
}

TEST(sSemaphoreTest, InterruptedObtainGoesOnWaitingUntilReleased) {
    installSignalCounter();
    struct Case {
        const char* how;
        bool withTimeout;
    } cases[] = {{"obtain", false}, {"obtainEtc", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // Starting with no units forces the waiter to block until the release below.
        sSemaphore lock(0);
        std::atomic<bool> done{false};
        // A plain variable is enough here, since it is read after join, when the waiter has
        // finished writing.
        status_t result = B_ERROR;
        std::thread waiter([&] {
            result = c.withTimeout ? lock.obtainEtc(1, kLongWait) : lock.obtain();
            done.store(true);
        });
        // The signal must not be sent before the waiter is in the queue, or it would interrupt
        // nothing.
        ASSERT_TRUE(countReaches(lock, -1));
        // A queued waiter always takes the signal inside its wait, so once the handler has run
        // the wait has been interrupted.
        int before = signalsHandled.load();
        pthread_kill(waiter.native_handle(), SIGUSR1);
        bigtime_t deadline = system_time() + kLongWait;
        while (signalsHandled.load() == before && system_time() < deadline)
            snooze(1000);
        EXPECT_EQ(signalsHandled.load(), before + 1);
        // The same -1 as before the signal shows that the interrupted wait was started again
        // inside the call.
        EXPECT_TRUE(countReaches(lock, -1)); // waiting again
        EXPECT_FALSE(done.load());
        EXPECT_EQ(lock.release(), B_OK);
        EXPECT_TRUE(becomesTrue(done));
        waiter.join();
        EXPECT_EQ(result, B_OK);
    }
}

TEST(sSemaphoreTest, DeletingTheObjectWakesAWaiterWithBadSemId) {
    auto lock = std::make_unique<KernelView>("doomed", 0);
    // The id is copied now because the object that holds it is gone when the last check needs it.
    sem_id kernelSemaphore = lock->kernelSemaphore();
    status_t result = B_OK;
    // The waiter gets its own raw pointer, so it does not read the unique_ptr while reset changes
    // it.
    std::thread waiter([&, semaphore = lock.get()] { result = semaphore->obtain(); });
    // The object may be deleted once the waiter is queued in the kernel. Deleting earlier could
    // let the thread call obtain on freed memory.
    ASSERT_TRUE(countReaches(*lock, -1));
    lock.reset();
    waiter.join();
    EXPECT_EQ(result, B_BAD_SEM_ID);
    int32 count;
    EXPECT_EQ(get_sem_count(kernelSemaphore, &count), B_BAD_SEM_ID);
}

TEST(sSemaphoreTest, ManyThreadsKeepASharedCounterExact) {
    sSemaphore lock("counter lock", 1);
    constexpr int kThreads = 8;
    constexpr int kRounds = 2000;
    int counter = 0; // guarded by lock
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; i++) {
                // A failed assertion in the lambda ends this thread's work, not the test, and the
                // final sum then comes out too low.
                ASSERT_EQ(lock.obtain(), B_OK);
                counter++;
                ASSERT_EQ(lock.release(), B_OK);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Eight threads with 2000 rounds must give 16000. Two increments that overlap would lose one
    // and lower the sum.
    EXPECT_EQ(counter, kThreads * kRounds);
}

} // namespace
