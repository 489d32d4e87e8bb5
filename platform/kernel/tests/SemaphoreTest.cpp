// Tests of the kernel semaphores: counts, time-outs, arrival order, deletion and interruption.
#include "OS.h"

#include "SignalCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr bigtime_t kLongWait = 10000000; // a wait that only ends early when the test fails

// Polls until the semaphore's count reaches the value, which tells that waiters have queued.
::testing::AssertionResult countReaches(sem_id sem, int32 expected) {
    // The loop reads the count before it looks at the clock, so a count already reached returns
    // without sleeping. Otherwise it polls about once a millisecond and gives up after ten
    // seconds, so a waiter that never queues fails the test instead of hanging it.
    bigtime_t deadline = system_time() + kLongWait;
    int32 count = 0;
    do {
        if (get_sem_count(sem, &count) != B_OK)
            return ::testing::AssertionFailure() << "get_sem_count failed";
        if (count == expected)
            return ::testing::AssertionSuccess();
        snooze(1000);
    } while (system_time() < deadline);
    return ::testing::AssertionFailure() << "count stayed " << count << ", expected " << expected;
}

using testing_support::installSignalCounter;
using testing_support::signalsHandled;

TEST(SemaphoreTest, CreateKeepsNameUpToTheLengthLimit) {
    // Sixty characters are meant to exceed the limit. The kept name is one shorter than
    // B_OS_NAME_LENGTH, which leaves room for the terminating null in the buffer below.
    const std::string longName(60, 'x');
    struct Case {
        const char* name;
        std::string kept;
    } cases[] = {
        {"send lock", "send lock"},
        {nullptr, ""},
        {"", ""},
        {longName.c_str(), std::string(B_OS_NAME_LENGTH - 1, 'x')},
    };
    for (const Case& c : cases) {
        sem_id sem = create_sem(1, c.name);
        ASSERT_GT(sem, 0);
        // get_sem_name takes no buffer size, so the caller must supply B_OS_NAME_LENGTH bytes.
        char name[B_OS_NAME_LENGTH];
        ASSERT_EQ(get_sem_name(sem, name), B_OK);
        EXPECT_EQ(name, c.kept);
        EXPECT_EQ(delete_sem(sem), B_OK);
    }
}

TEST(SemaphoreTest, CreateTakesTheInitialCount) {
    for (int32 initial : {0, 1, 7, INT32_MAX}) {
        sem_id sem = create_sem(initial, "count");
        ASSERT_GT(sem, 0);
        // Starts at a value no case expects, so a call that reports success without writing the
        // count is caught.
        int32 count = -1;
        EXPECT_EQ(get_sem_count(sem, &count), B_OK);
        EXPECT_EQ(count, initial);
        delete_sem(sem);
    }
}

TEST(SemaphoreTest, NegativeCountGivesBadValue) {
    EXPECT_EQ(create_sem(-1, "negative"), B_BAD_VALUE);
    EXPECT_EQ(create_sem(INT32_MIN, "negative"), B_BAD_VALUE);
}

TEST(SemaphoreTest, IdsAreNotReusedSoon) {
    sem_id first = create_sem(0, "first");
    ASSERT_GT(first, 0);
    ASSERT_EQ(delete_sem(first), B_OK);
    // Each new semaphore is deleted before the next is made, so an id handed out again as soon as
    // it is free would show up within the hundred rounds.
    for (int i = 0; i < 100; i++) {
        sem_id later = create_sem(0, "later");
        EXPECT_NE(later, first);
        delete_sem(later);
    }
}

TEST(SemaphoreTest, BadIdsGiveBadSemId) {
    sem_id deleted = create_sem(1, "deleted");
    ASSERT_EQ(delete_sem(deleted), B_OK);
    char name[B_OS_NAME_LENGTH];
    int32 count;
    // Covers an id that was once valid, a negative one, zero and the largest. The other arguments
    // are valid, so the id alone must cause the error.
    for (sem_id sem : {deleted, sem_id(-1), sem_id(0), sem_id(INT32_MAX)}) {
        SCOPED_TRACE(sem);
        EXPECT_EQ(delete_sem(sem), B_BAD_SEM_ID);
        EXPECT_EQ(acquire_sem(sem), B_BAD_SEM_ID);
        EXPECT_EQ(acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, 0), B_BAD_SEM_ID);
        EXPECT_EQ(release_sem(sem), B_BAD_SEM_ID);
        EXPECT_EQ(release_sem_etc(sem, 2, 0), B_BAD_SEM_ID);
        EXPECT_EQ(get_sem_count(sem, &count), B_BAD_SEM_ID);
        EXPECT_EQ(get_sem_name(sem, name), B_BAD_SEM_ID);
    }
}

TEST(SemaphoreTest, CountsBelowOneGiveBadValue) {
    sem_id sem = create_sem(5, "units");
    for (int32 units : {0, -1, INT32_MIN}) {
        SCOPED_TRACE(units);
        EXPECT_EQ(acquire_sem_etc(sem, units, 0, 0), B_BAD_VALUE);
        EXPECT_EQ(release_sem_etc(sem, units, 0), B_BAD_VALUE);
    }
    // The refused calls must not have changed anything, so the count is still the initial 5.
    int32 count;
    EXPECT_EQ(get_sem_count(sem, &count), B_OK);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(get_sem_count(sem, nullptr), B_BAD_VALUE);
    EXPECT_EQ(get_sem_name(sem, nullptr), B_BAD_VALUE);
    delete_sem(sem);
}

// The first release brings the count to INT32_MAX. The second would overflow it, so it must be
// refused and leave the count as it was.
TEST(SemaphoreTest, ReleaseBeyondTheLargestCountGivesBadValue) {
    sem_id sem = create_sem(INT32_MAX - 1, "full");
    EXPECT_EQ(release_sem(sem), B_OK);
    EXPECT_EQ(release_sem(sem), B_BAD_VALUE);
    int32 count;
    EXPECT_EQ(get_sem_count(sem, &count), B_OK);
    EXPECT_EQ(count, INT32_MAX);
    delete_sem(sem);
}

TEST(SemaphoreTest, ZeroTimeoutIsATryLock) {
    sem_id sem = create_sem(1, "try");
    EXPECT_EQ(acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, 0), B_OK);
    bigtime_t start = system_time();
    // A zero relative time-out reports B_WOULD_BLOCK, not B_TIMED_OUT. Failed tries must leave no
    // claim behind, or the unit released below would not be free for the last acquire.
    EXPECT_EQ(acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, 0), B_WOULD_BLOCK);
    EXPECT_EQ(acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, 0), B_WOULD_BLOCK);
    EXPECT_LT(system_time() - start, kLongWait); // answered without waiting for a release
    EXPECT_EQ(release_sem(sem), B_OK);
    EXPECT_EQ(acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, 0), B_OK);
    delete_sem(sem);
}

// Of 5 units, 3 are taken and 2 remain. The next request for 3 is refused whole and takes none, so
// the request for 2 still succeeds, and releasing 4 leaves a count of 4.
TEST(SemaphoreTest, MultiUnitRequestsTakeTheirUnits) {
    sem_id sem = create_sem(5, "units");
    EXPECT_EQ(acquire_sem_etc(sem, 3, 0, 0), B_OK);
    EXPECT_EQ(acquire_sem_etc(sem, 3, B_RELATIVE_TIMEOUT, 0), B_WOULD_BLOCK);
    EXPECT_EQ(acquire_sem_etc(sem, 2, B_RELATIVE_TIMEOUT, 0), B_OK);
    EXPECT_EQ(release_sem_etc(sem, 4, B_DO_NOT_RESCHEDULE), B_OK);
    int32 count;
    EXPECT_EQ(get_sem_count(sem, &count), B_OK);
    EXPECT_EQ(count, 4);
    delete_sem(sem);
}

TEST(SemaphoreTest, RelativeTimeoutGivesTimedOutAfterWaiting) {
    sem_id sem = create_sem(0, "timeout");
    constexpr bigtime_t timeout = 50000;
    bigtime_t start = system_time();
    EXPECT_EQ(acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, timeout), B_TIMED_OUT);
    // Only the lower bound is checked, since a busy machine may wake the thread late. The
    // monotonic clock keeps the difference meaningful if the wall clock is changed.
    EXPECT_GE(system_time() - start, timeout);
    int32 count;
    EXPECT_EQ(get_sem_count(sem, &count), B_OK);
    EXPECT_EQ(count, 0); // the timed-out waiter left the queue
    delete_sem(sem);
}

// Unlike a zero relative time-out, a deadline in the past gives B_TIMED_OUT. The deadline matters
// only when the units are not free, so even a deadline of 0 succeeds after the release.
TEST(SemaphoreTest, AbsoluteTimeoutEndsAtTheDeadline) {
    sem_id sem = create_sem(0, "deadline");
    bigtime_t deadline = system_time() + 50000;
    EXPECT_EQ(acquire_sem_etc(sem, 1, B_ABSOLUTE_TIMEOUT, deadline), B_TIMED_OUT);
    EXPECT_GE(system_time(), deadline);
    // A deadline already passed does not wait.
    EXPECT_EQ(acquire_sem_etc(sem, 1, B_ABSOLUTE_TIMEOUT, system_time() - 1000), B_TIMED_OUT);
    ASSERT_EQ(release_sem(sem), B_OK);
    EXPECT_EQ(acquire_sem_etc(sem, 1, B_ABSOLUTE_TIMEOUT, 0), B_OK); // free units need no wait
    delete_sem(sem);
}

TEST(SemaphoreTest, WaitWithTimeoutGetsUnitsReleasedMeanwhile) {
    sem_id sem = create_sem(0, "release");
    status_t result = B_ERROR;
    std::thread waiter([&] { result = acquire_sem_etc(sem, 2, B_RELATIVE_TIMEOUT, kLongWait); });
    // A count of -2 proves that the waiter has queued for its two units. Releasing earlier could
    // let it succeed without ever waiting, and the test would miss the wake-up.
    ASSERT_TRUE(countReaches(sem, -2));
    EXPECT_EQ(release_sem_etc(sem, 2, 0), B_OK);
    // The result is a plain variable written by the waiter, so it may be read only after the join.
    waiter.join();
    EXPECT_EQ(result, B_OK);
    delete_sem(sem);
}

// A negative count is the free units minus all units wanted: 1 - 3 = -2, then -3 with the second
// waiter. Releasing 3 makes 4 units, exactly the 3 + 1 wanted, and the count ends at 0.
TEST(SemaphoreTest, CountIsNegativeWhileThreadsWait) {
    sem_id sem = create_sem(1, "waiting");
    std::vector<std::thread> waiters;
    waiters.emplace_back([&] { EXPECT_EQ(acquire_sem_etc(sem, 3, 0, 0), B_OK); });
    ASSERT_TRUE(countReaches(sem, -2)); // one free unit, three wanted
    waiters.emplace_back([&] { EXPECT_EQ(acquire_sem(sem), B_OK); });
    ASSERT_TRUE(countReaches(sem, -3));
    EXPECT_EQ(release_sem_etc(sem, 3, 0), B_OK);
    for (std::thread& waiter : waiters)
        waiter.join();
    int32 count;
    EXPECT_EQ(get_sem_count(sem, &count), B_OK);
    EXPECT_EQ(count, 0);
    delete_sem(sem);
}

TEST(SemaphoreTest, BigRequestAtTheHeadIsNotOvertaken) {
    sem_id sem = create_sem(0, "fifo");
    // With a long time-out each, so that a wrongly served order fails instead of hanging.
    status_t bigResult = B_ERROR;
    status_t smallResult = B_ERROR;
    std::thread big([&] { bigResult = acquire_sem_etc(sem, 3, B_RELATIVE_TIMEOUT, kLongWait); });
    // Waiting for the count here fixes the arrival order: the big request is in the queue before
    // the small one's thread starts.
    ASSERT_TRUE(countReaches(sem, -3));
    std::thread small(
        [&] { smallResult = acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, kLongWait); });
    ASSERT_TRUE(countReaches(sem, -4));

    EXPECT_EQ(release_sem(sem), B_OK); // enough for the small request, which must wait its turn
    // The head now has its 3 units. The count went from -4 to -3 with the first release and
    // reaches -1 with this one, which is the small request's single unit.
    EXPECT_EQ(release_sem_etc(sem, 2, 0), B_OK);
    big.join();
    EXPECT_EQ(bigResult, B_OK);
    int32 count;
    EXPECT_EQ(get_sem_count(sem, &count), B_OK);
    EXPECT_EQ(count, -1); // the small request still waits

    EXPECT_EQ(release_sem(sem), B_OK);
    small.join();
    EXPECT_EQ(smallResult, B_OK);
    delete_sem(sem);
}

// The count is -2 although one unit is free, because the queued request needs 3. A newcomer that
// took the free unit could keep a big request waiting without end.
TEST(SemaphoreTest, NewcomerDoesNotPassAQueuedWaiter) {
    sem_id sem = create_sem(1, "fifo");
    status_t bigResult = B_ERROR;
    std::thread big([&] { bigResult = acquire_sem_etc(sem, 3, B_RELATIVE_TIMEOUT, kLongWait); });
    ASSERT_TRUE(countReaches(sem, -2));
    // The free unit is the queued waiter's to come.
    EXPECT_EQ(acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, 0), B_WOULD_BLOCK);
    // Two more units join the free one to make the 3 that the big request needs. Had the newcomer
    // taken that unit, the big request would time out.
    EXPECT_EQ(release_sem_etc(sem, 2, 0), B_OK);
    big.join();
    EXPECT_EQ(bigResult, B_OK);
    delete_sem(sem);
}

TEST(SemaphoreTest, HeadLeavingTheQueueLetsTheNextWaiterThrough) {
    // The handler must be in place before the signal is sent, since SIGUSR1 by default ends the
    // whole process.
    installSignalCounter();
    sem_id sem = create_sem(1, "fifo");
    status_t bigResult = B_ERROR;
    status_t smallResult = B_ERROR;
    std::thread big([&] { bigResult = acquire_sem_etc(sem, 3, B_RELATIVE_TIMEOUT, kLongWait); });
    ASSERT_TRUE(countReaches(sem, -2));
    std::thread small(
        [&] { smallResult = acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, kLongWait); });
    ASSERT_TRUE(countReaches(sem, -3));
    // Sent to the big request's thread alone. Nothing is released in this test, so the head's
    // leaving must itself let the next waiter be served: one unit is free and the small request
    // needs just one.
    pthread_kill(big.native_handle(), SIGUSR1);
    big.join();
    small.join();
    EXPECT_EQ(bigResult, B_INTERRUPTED);
    EXPECT_EQ(smallResult, B_OK); // took the unit that was free all along
    delete_sem(sem);
}

TEST(SemaphoreTest, ReleaseServesSeveralWaitersInOrder) {
    sem_id sem = create_sem(0, "fifo");
    std::vector<std::thread> waiters;
    // Sized before the threads start, so each can write its own element without the vector moving.
    std::vector<status_t> results(3, B_ERROR);
    for (int i = 0; i < 3; i++) {
        waiters.emplace_back([&, i] { results[i] = acquire_sem(sem); });
        ASSERT_TRUE(countReaches(sem, -(i + 1)));
    }
    // One release must wake all three waiters. If it served only the head, the other two would
    // stay asleep and the joins would never return.
    EXPECT_EQ(release_sem_etc(sem, 3, 0), B_OK);
    for (std::thread& waiter : waiters)
        waiter.join();
    for (status_t result : results)
        EXPECT_EQ(result, B_OK);
    delete_sem(sem);
}

TEST(SemaphoreTest, DeleteWakesEveryWaiterWithBadSemId) {
    sem_id sem = create_sem(0, "doomed");
    constexpr int kWaiters = 3;
    // Starts as B_OK, which is not the expected status, so a waiter that never stored its result
    // is noticed.
    std::vector<status_t> results(kWaiters, B_OK);
    std::vector<std::thread> waiters;
    // Bounded waits, so that a waiter left asleep fails the test instead of hanging it.
    for (int i = 0; i < kWaiters; i++) {
        // The first waiter uses an absolute deadline and the others a relative time-out, so
        // deletion is tried against both kinds of wait.
        uint32 flags = i == 0 ? B_ABSOLUTE_TIMEOUT : B_RELATIVE_TIMEOUT;
        bigtime_t timeout = i == 0 ? system_time() + kLongWait : kLongWait;
        waiters.emplace_back(
            [&, i, flags, timeout] { results[i] = acquire_sem_etc(sem, i + 1, flags, timeout); });
    }
    // The waiters ask for 1, 2 and 3 units, so -6 means that all of them are queued before the
    // semaphore is deleted.
    ASSERT_TRUE(countReaches(sem, -6));
    EXPECT_EQ(delete_sem(sem), B_OK);
    for (std::thread& waiter : waiters)
        waiter.join();
    for (status_t result : results)
        EXPECT_EQ(result, B_BAD_SEM_ID);
    int32 count;
    EXPECT_EQ(get_sem_count(sem, &count), B_BAD_SEM_ID);
}

// One semaphore serves all three kinds of wait. This works because an interrupted waiter takes its
// request with it: the count returns to 0, and the next round can again wait for -1.
TEST(SemaphoreTest, SignalInterruptsAWaitWithInterrupted) {
    installSignalCounter();
    sem_id sem = create_sem(0, "interrupted");
    struct Case {
        const char* how;
        uint32 flags;
        bigtime_t timeout;
    } cases[] = {
        {"without time-out", 0, 0},
        {"with relative time-out", B_RELATIVE_TIMEOUT, kLongWait},
        {"with absolute time-out", B_ABSOLUTE_TIMEOUT, B_INFINITE_TIMEOUT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // The counter is shared with the other tests that send signals, so only the increase
        // during this round is compared.
        int before = signalsHandled.load();
        status_t result = B_ERROR;
        std::thread waiter([&] { result = acquire_sem_etc(sem, 1, c.flags, c.timeout); });
        ASSERT_TRUE(countReaches(sem, -1));
        pthread_kill(waiter.native_handle(), SIGUSR1);
        waiter.join();
        EXPECT_EQ(result, B_INTERRUPTED);
        // Shows that the handler really ran, once, and that the wait did not end for some other
        // reason.
        EXPECT_EQ(signalsHandled.load(), before + 1);
        int32 count;
        EXPECT_EQ(get_sem_count(sem, &count), B_OK);
        EXPECT_EQ(count, 0); // the interrupted waiter left the queue
    }
    delete_sem(sem);
}

// A semaphore with a single unit works as a lock. The counter is a plain int, so if two threads
// were ever let in together, updates could be lost and the total would fall short of 8 * 2000 =
// 16000.
TEST(SemaphoreTest, ManyThreadsKeepASharedCounterExact) {
    sem_id lock = create_sem(1, "counter lock");
    constexpr int kThreads = 8;
    constexpr int kRounds = 2000;
    int counter = 0; // guarded by lock
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; i++) {
                // Half the threads also take the path through a time-out.
                status_t result = t % 2 == 0
                                      ? acquire_sem(lock)
                                      : acquire_sem_etc(lock, 1, B_RELATIVE_TIMEOUT, kLongWait);
                // Inside the lambda a failed ASSERT leaves only this thread's function. The rounds
                // it skips then also show in the final total.
                ASSERT_EQ(result, B_OK);
                counter++;
                ASSERT_EQ(release_sem(lock), B_OK);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(counter, kThreads * kRounds);
    delete_sem(lock);
}

} // namespace
