// Helpers of the looper and filter tests: a counter threads wait on, and quitting a looper the
// test no longer needs.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "BLooper.h"
#include "TestFiles.h"

namespace looper_testing {

// A counter that threads wait on without polling.
class Counter {
public:
    void raise() {
        std::lock_guard<std::mutex> lock(mutex);
        count++;
        changed.notify_all();
    }
    bool waitFor(int wanted) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::microseconds(testing_support::kLongWait),
                                [&] { return count >= wanted; });
    }
    int value() {
        std::lock_guard<std::mutex> lock(mutex);
        return count;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0; // guarded by mutex
};

// Quits a looper the test no longer needs, from the test's thread.
inline void quitLooper(BLooper* looper) {
    ASSERT_TRUE(looper->Lock());
    looper->Quit();
}

} // namespace looper_testing
