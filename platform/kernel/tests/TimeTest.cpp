// Tests of the kernel clocks: the shared monotonic clock, sleeping and wall-clock seconds.
#include "OS.h"

#include "PythonOracle.h"

#include "SignalCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

namespace {

TEST(TimeTest, SystemTimeNeverGoesBack) {
    bigtime_t previous = system_time();
    EXPECT_GT(previous, 0);
    for (int i = 0; i < 10000; i++) {
        // Equal readings are allowed, because two calls can fall into the same microsecond.
        bigtime_t now = system_time();
        ASSERT_GE(now, previous);
        previous = now;
    }
}

TEST(TimeTest, SystemTimeIsTheClockOtherProcessesSee) {
    // The two readings enclose the one taken by the other process. That holds only if both use the
    // same clock, zero point and unit; the script divides nanoseconds by 1000 to get microseconds.
    bigtime_t before = system_time();
    bool ok = false;
    std::string output =
        testing_support::runPython("import time\n"
                                   "print(time.clock_gettime_ns(time.CLOCK_MONOTONIC) // 1000)\n",
                                   "", ok);
    bigtime_t after = system_time();
    ASSERT_TRUE(ok) << output;
    bigtime_t seen = strtoll(output.c_str(), nullptr, 10);
    EXPECT_GE(seen, before);
    EXPECT_LE(seen, after);
}

TEST(TimeTest, SnoozeWaitsAtLeastTheTimeGiven) {
    for (bigtime_t duration : {bigtime_t(1000), bigtime_t(20000), bigtime_t(60000)}) {
        SCOPED_TRACE(duration);
        bigtime_t start = system_time();
        EXPECT_EQ(snooze(duration), B_OK);
        // Only the lower bound is checked, since a busy machine may wake the thread much later.
        EXPECT_GE(system_time() - start, duration);
    }
}

TEST(TimeTest, SnoozeUntilWakesAtTheDeadline) {
    bigtime_t deadline = system_time() + 30000;
    EXPECT_EQ(snooze_until(deadline, B_SYSTEM_TIMEBASE), B_OK);
    EXPECT_GE(system_time(), deadline);
}

TEST(TimeTest, TimesAlreadyPassedReturnAtOnce) {
    // A generous bound: these must not sleep for the size of the number.
    bigtime_t start = system_time();
    EXPECT_EQ(snooze(0), B_OK);
    // Taken without its sign this would be 1,000 seconds, far above the 5 second bound checked
    // below.
    EXPECT_EQ(snooze(-1000000000), B_OK);
    EXPECT_EQ(snooze_until(0, B_SYSTEM_TIMEBASE), B_OK);
    EXPECT_EQ(snooze_until(system_time() - 1000000, B_SYSTEM_TIMEBASE), B_OK);
    EXPECT_LT(system_time() - start, 5000000);
}

TEST(TimeTest, UnknownTimeBaseGivesBadValue) {
    // The deadline lies ahead, so a call that ignored the time base would sleep and give B_OK
    // instead of the error.
    EXPECT_EQ(snooze_until(system_time() + 1000, 1), B_BAD_VALUE);
}

TEST(TimeTest, SignalInterruptsASnooze) {
    testing_support::installSignalCounter();

    std::atomic<bool> done{false};
    status_t result = B_ERROR;
    std::thread sleeper([&] {
        // The 60 second sleep outlasts the 30 seconds of sending, so a snooze that ignores signals
        // ends by itself and does not give B_INTERRUPTED. The plain result variable is read after
        // the join.
        result = snooze(60000000);
        done.store(true);
    });
    // The signal may land before the sleep starts, so it is sent until the sleep ends.
    bigtime_t deadline = system_time() + 30000000;
    while (!done.load() && system_time() < deadline) {
        pthread_kill(sleeper.native_handle(), SIGUSR1);
        snooze(10000);
    }
    sleeper.join();
    EXPECT_EQ(result, B_INTERRUPTED);
}

TEST(TimeTest, RealTimeClockGivesSecondsSince1970) {
    // The second may change during the call, so the value is enclosed by two readings instead of
    // compared with one.
    time_t before = time(nullptr);
    uint32 now = real_time_clock();
    time_t after = time(nullptr);
    EXPECT_GE(now, static_cast<uint32>(before));
    EXPECT_LE(now, static_cast<uint32>(after));
    EXPECT_GT(now, 1600000000u); // after September 2020
}

} // namespace
