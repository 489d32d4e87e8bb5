// Tests of the atomic helpers: the previous value they return, the value they leave, and
// exact counts when many threads use them at once.
#include "SupportDefs.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// The four 32-bit helpers share one signature, so a table of function pointers puts them through
// the same checks. In the "and" row, 0x0ff0 & 0x00ff leaves 0x00f0 while the call returns 0x0ff0.
TEST(AtomicTest, OperationsReturnThePreviousValueAndStoreTheResult) {
    struct Case {
        const char* name;
        int32 (*operation)(int32*, int32);
        int32 initial;
        int32 operand;
        int32 stored;
    } cases[] = {
        {"add", atomic_add, 5, 3, 8},
        {"add negative", atomic_add, 5, -7, -2},
        {"add wraps", atomic_add, INT32_MAX, 1, INT32_MIN},
        {"and", atomic_and, 0x0ff0, 0x00ff, 0x00f0},
        {"and all bits", atomic_and, -1, 0x1234, 0x1234},
        {"or", atomic_or, 0x0f00, 0x00f0, 0x0ff0},
        {"or sign bit", atomic_or, 1, INT32_MIN, INT32_MIN | 1},
        {"set", atomic_set, 17, -4, -4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32 value = c.initial;
        // A helper that returned the new value would fail here: adding 3 to 5 must return 5 and
        // leave 8.
        EXPECT_EQ(c.operation(&value, c.operand), c.initial);
        EXPECT_EQ(value, c.stored);
        EXPECT_EQ(atomic_get(&value), c.stored);
    }
}

// The second row goes from 2^40 by -2^41 to -2^40, so a sum cut to 32 bits would fail.
TEST(AtomicTest, SixtyFourBitAddReturnsThePreviousValue) {
    struct Case {
        int64 initial;
        int64 operand;
        int64 stored;
    } cases[] = {
        {0, 1, 1},
        {int64(1) << 40, -(int64(1) << 41), -(int64(1) << 40)},
        {INT32_MAX, 1, int64(INT32_MAX) + 1}, // carries past 32 bits
    };
    for (const Case& c : cases) {
        int64 value = c.initial;
        EXPECT_EQ(atomic_add64(&value, c.operand), c.initial);
        EXPECT_EQ(value, c.stored);
        EXPECT_EQ(atomic_get64(&value), c.stored);
    }
}

TEST(AtomicTest, ConcurrentUpdatesLoseNothing) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 20000;
    int32 counter = 0;
    int64 wideCounter = 0;
    int32 bits = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        // The thread number is captured by value because the loop changes t while threads are
        // starting.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; i++) {
                atomic_add(&counter, 1);
                atomic_add64(&wideCounter, 3);
            }
            // Each thread sets a bit of its own, so eight threads leave 0xff and a lost update
            // leaves a gap.
            atomic_or(&bits, 1 << t);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // The joins come first, so no thread still writes. The totals are 160000 here and 480000 for
    // the adds of three.
    EXPECT_EQ(atomic_get(&counter), kThreads * kRounds);
    EXPECT_EQ(atomic_get64(&wideCounter), int64(3) * kThreads * kRounds);
    EXPECT_EQ(atomic_get(&bits), (1 << kThreads) - 1);
}

} // namespace
