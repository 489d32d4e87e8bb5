// Tests of the kernel threads: suspended start, exit values, ids, names and bounded bookkeeping.
#include "OS.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr bigtime_t kLongWait = 10000000; // a wait that only ends early when the test fails

// The exit value travels inside the data pointer itself, packed by asData(), so no memory has to
// outlive the spawning test. The detour through intptr_t keeps the sign: -7 widens to a
// pointer-sized -7 and narrows back to -7.
status_t returnData(void* data) {
    return static_cast<status_t>(reinterpret_cast<intptr_t>(data));
}

// The flag lives on the test's stack, so the test has to wait for this thread before it returns.
status_t setFlag(void* data) {
    static_cast<std::atomic<bool>*>(data)->store(true);
    return B_OK;
}

// Stores the id as the thread itself sees it, for comparison with the one spawn_thread() gave its
// creator.
status_t reportOwnId(void* data) {
    static_cast<std::atomic<thread_id>*>(data)->store(find_thread(nullptr));
    return B_OK;
}

// Runs until the flag is set, so the thread stays alive while the test looks at it.
status_t waitForFlag(void* data) {
    auto* flag = static_cast<std::atomic<bool>*>(data);
    // The deadline, 10 seconds ahead in microseconds, ends the thread even when a test returns
    // early without setting the flag.
    bigtime_t deadline = system_time() + kLongWait;
    while (!flag->load() && system_time() < deadline)
        snooze(1000);
    return B_OK;
}

void* asData(status_t value) {
    return reinterpret_cast<void*>(static_cast<intptr_t>(value));
}

// A failed lookup becomes a readable text, so a comparison with the expected name fails clearly
// and the unfilled buffer is not read.
std::string nameOf(thread_id thread) {
    char name[B_OS_NAME_LENGTH];
    if (get_thread_name(thread, name) != B_OK)
        return "(no thread)";
    return name;
}

TEST(ThreadTest, WaitGivesTheExitValue) {
    // Zero, both signs and both ends of the 32-bit range show a value that loses its sign or its
    // upper bits on the way out.
    for (status_t value : {status_t(B_OK), status_t(42), status_t(-7), status_t(B_ERROR),
                           status_t(INT32_MIN), status_t(INT32_MAX)}) {
        SCOPED_TRACE(value);
        thread_id thread = spawn_thread(returnData, "exit value", B_NORMAL_PRIORITY, asData(value));
        ASSERT_GT(thread, 0);
        EXPECT_EQ(resume_thread(thread), B_OK);
        status_t exitValue = ~value; // anything but the expected value
        EXPECT_EQ(wait_for_thread(thread, &exitValue), B_OK);
        EXPECT_EQ(exitValue, value);
    }
}

TEST(ThreadTest, SpawnGivesDistinctPositiveIds) {
    std::vector<thread_id> threads;
    for (int i = 0; i < 20; i++) {
        // None of these threads is resumed here, so all 20 ids are held at the same time and a
        // reused one would show in the comparison below.
        thread_id thread = spawn_thread(returnData, "ids", B_LOW_PRIORITY + i, asData(i));
        ASSERT_GT(thread, 0);
        for (thread_id earlier : threads)
            EXPECT_NE(thread, earlier);
        threads.push_back(thread);
    }
    // Waiting also starts a suspended thread, so this loop lets the threads run and end without
    // resume_thread().
    for (thread_id thread : threads)
        EXPECT_EQ(wait_for_thread(thread, nullptr), B_OK);
}

TEST(ThreadTest, ThreadStaysSuspendedUntilResumed) {
    std::atomic<bool> ran{false};
    thread_id thread = spawn_thread(setFlag, "suspended", B_NORMAL_PRIORITY, &ran);
    ASSERT_GT(thread, 0);
    // Gives a wrongly started thread 50 milliseconds to set the flag. A slow machine can hide an
    // error here but cannot make a correct kernel fail.
    snooze(50000);
    EXPECT_FALSE(ran.load());
    EXPECT_EQ(resume_thread(thread), B_OK);
    EXPECT_EQ(wait_for_thread(thread, nullptr), B_OK);
    EXPECT_TRUE(ran.load());
}

TEST(ThreadTest, WaitResumesAThreadNeverResumed) {
    // There is no resume_thread() on purpose: the wait has to start the thread itself, or it would
    // have nothing to wait for.
    thread_id thread = spawn_thread(returnData, "never resumed", B_NORMAL_PRIORITY, asData(5));
    status_t exitValue = 0;
    EXPECT_EQ(wait_for_thread(thread, &exitValue), B_OK);
    EXPECT_EQ(exitValue, 5);
}

TEST(ThreadTest, ResumingARunningThreadGivesBadThreadState) {
    std::atomic<bool> stop{false};
    // waitForFlag keeps the thread alive across both resume calls. A function that returns at once
    // could end before the second call, which would then test an ended thread.
    thread_id thread = spawn_thread(waitForFlag, "running", B_NORMAL_PRIORITY, &stop);
    ASSERT_EQ(resume_thread(thread), B_OK);
    EXPECT_EQ(resume_thread(thread), B_BAD_THREAD_STATE);
    stop.store(true);
    EXPECT_EQ(wait_for_thread(thread, nullptr), B_OK);
}

TEST(ThreadTest, NullFunctionGivesBadValue) {
    EXPECT_EQ(spawn_thread(nullptr, "nothing", B_NORMAL_PRIORITY, nullptr), B_BAD_VALUE);
}

TEST(ThreadTest, UnknownIdsGiveBadThreadId) {
    // This id was valid once. After a successful wait it has to be as unknown as the ids in the
    // list below that were not given out.
    thread_id waited = spawn_thread(returnData, "waited", B_NORMAL_PRIORITY, nullptr);
    ASSERT_EQ(wait_for_thread(waited, nullptr), B_OK);
    char name[B_OS_NAME_LENGTH];
    for (thread_id thread : {waited, thread_id(-1), thread_id(0), thread_id(INT32_MAX)}) {
        SCOPED_TRACE(thread);
        EXPECT_EQ(wait_for_thread(thread, nullptr), B_BAD_THREAD_ID);
        EXPECT_EQ(resume_thread(thread), B_BAD_THREAD_ID);
        EXPECT_EQ(rename_thread(thread, "other"), B_BAD_THREAD_ID);
        EXPECT_EQ(get_thread_name(thread, name), B_BAD_THREAD_ID);
    }
}

TEST(ThreadTest, FindThreadNullGivesTheCallersId) {
    thread_id self = find_thread(nullptr);
    EXPECT_GT(self, 0);
    EXPECT_EQ(find_thread(nullptr), self);

    std::atomic<thread_id> spawnedSees{0};
    thread_id spawned = spawn_thread(reportOwnId, "reporter", B_NORMAL_PRIORITY, &spawnedSees);
    // The wait starts the reporter and returns after it has ended, so its store is in place when
    // the value is compared.
    ASSERT_EQ(wait_for_thread(spawned, nullptr), B_OK);
    EXPECT_EQ(spawnedSees.load(), spawned);

    // Threads the kernel did not start get their own ids too.
    thread_id foreign = 0;
    // The join comes before the value is read, so a plain variable is enough here.
    std::thread([&] { foreign = find_thread(nullptr); }).join();
    EXPECT_GT(foreign, 0);
    EXPECT_NE(foreign, self);
    EXPECT_NE(foreign, spawned);
}

TEST(ThreadTest, WaitingForOneselfGivesBadThreadId) {
    // Such a wait could not end, as the caller would have to finish first; it must be refused
    // instead of blocking.
    EXPECT_EQ(wait_for_thread(find_thread(nullptr), nullptr), B_BAD_THREAD_ID);
}

TEST(ThreadTest, FindThreadByNameGivesTheFirstLiveSpawnedThread) {
    // Two flags let the first twin end while the second one and the loner go on.
    std::atomic<bool> stopFirst{false};
    std::atomic<bool> stopOthers{false};
    thread_id first = spawn_thread(waitForFlag, "twin", B_NORMAL_PRIORITY, &stopFirst);
    thread_id second = spawn_thread(waitForFlag, "twin", B_NORMAL_PRIORITY, &stopOthers);
    thread_id other = spawn_thread(waitForFlag, "loner", B_NORMAL_PRIORITY, &stopOthers);
    // Only the second twin is started, yet the lookup must give the first: the order of spawning
    // decides, not the order of starting.
    resume_thread(second);
    EXPECT_EQ(find_thread("twin"), first); // a suspended thread is alive as well
    EXPECT_EQ(find_thread("loner"), other);
    EXPECT_EQ(find_thread("nobody"), B_NAME_NOT_FOUND);

    stopFirst.store(true);
    ASSERT_EQ(wait_for_thread(first, nullptr), B_OK);
    // With the first twin gone, the same name now leads to the next live thread that carries it.
    EXPECT_EQ(find_thread("twin"), second);
    stopOthers.store(true);
    ASSERT_EQ(wait_for_thread(second, nullptr), B_OK);
    ASSERT_EQ(wait_for_thread(other, nullptr), B_OK);
    EXPECT_EQ(find_thread("twin"), B_NAME_NOT_FOUND);
}

TEST(ThreadTest, RenameChangesTheNameThatIsFound) {
    std::atomic<bool> stop{false};
    thread_id thread = spawn_thread(waitForFlag, "before", B_NORMAL_PRIORITY, &stop);
    EXPECT_EQ(nameOf(thread), "before");
    EXPECT_EQ(rename_thread(thread, "after"), B_OK);
    EXPECT_EQ(nameOf(thread), "after");
    EXPECT_EQ(find_thread("after"), thread);
    EXPECT_EQ(find_thread("before"), B_NAME_NOT_FOUND);
    EXPECT_EQ(rename_thread(thread, nullptr), B_BAD_VALUE);
    EXPECT_EQ(get_thread_name(thread, nullptr), B_BAD_VALUE);
    // The flag is set before the wait, because the wait starts this still suspended thread, which
    // would otherwise run until its own deadline.
    stop.store(true);
    EXPECT_EQ(wait_for_thread(thread, nullptr), B_OK);
}

TEST(ThreadTest, NamesAreKeptUpToTheLengthLimit) {
    const std::string longName(50, 'n');
    // One less than the limit, since the terminating zero takes a place in the buffer too.
    const std::string kept(B_OS_NAME_LENGTH - 1, 'n');
    // The cases cover a short name, an empty one, a null one that counts as empty, one that just
    // fits and one that is cut. The pointers lead into the two strings above, which must outlive
    // the loop.
    struct Case {
        const char* name;
        std::string kept;
    } cases[] = {
        {"looper", "looper"},     {"", ""}, {nullptr, ""}, {kept.c_str(), kept},
        {longName.c_str(), kept},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kept);
        thread_id thread = spawn_thread(returnData, c.name, B_NORMAL_PRIORITY, nullptr);
        // The name is read before the wait, as the id is unknown afterwards.
        EXPECT_EQ(nameOf(thread), c.kept);
        EXPECT_EQ(wait_for_thread(thread, nullptr), B_OK);
    }

    std::atomic<bool> stop{false};
    thread_id thread = spawn_thread(waitForFlag, "short", B_NORMAL_PRIORITY, &stop);
    EXPECT_EQ(rename_thread(thread, longName.c_str()), B_OK);
    EXPECT_EQ(nameOf(thread), kept);
    EXPECT_EQ(find_thread(longName.c_str()), thread); // looked up by its kept part
    stop.store(true);
    EXPECT_EQ(wait_for_thread(thread, nullptr), B_OK);
}

TEST(ThreadTest, EndedThreadsNobodyWaitsForAreForgotten) {
    // Well over the 1,024 ended threads that the kernel keeps for a late wait.
    constexpr int kBatches = 30;
    // 30 batches of 100 make 3,000 ended threads, 1,976 more than are kept, so the first is surely
    // dropped while the last is still there.
    constexpr int kBatchSize = 100;
    thread_id firstId = 0;
    thread_id lastId = 0;
    for (int batch = 0; batch < kBatches; batch++) {
        for (int i = 0; i < kBatchSize; i++) {
            thread_id thread = spawn_thread(returnData, "transient", B_NORMAL_PRIORITY, asData(9));
            ASSERT_GT(thread, 0);
            ASSERT_EQ(resume_thread(thread), B_OK);
            // Ids are positive, so 0 can stand for a first id that is not set yet.
            if (firstId == 0)
                firstId = thread;
            lastId = thread;
        }
        // Keep few threads alive at once.
        bigtime_t deadline = system_time() + 6 * kLongWait;
        // Ended threads are not found by name, so the loop is over once the whole batch has ended.
        while (find_thread("transient") != B_NAME_NOT_FOUND) {
            ASSERT_LT(system_time(), deadline);
            snooze(1000);
        }
    }
    EXPECT_EQ(wait_for_thread(firstId, nullptr), B_BAD_THREAD_ID);
    status_t exitValue = 0;
    EXPECT_EQ(wait_for_thread(lastId, &exitValue), B_OK);
    EXPECT_EQ(exitValue, 9);
}

} // namespace
