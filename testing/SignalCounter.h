// A SIGUSR1 handler for tests that interrupt blocking calls: it only counts, and is installed
// without SA_RESTART, as a program's own handler would be.
#pragma once

#include <atomic>
#include <csignal>
#include <cstring>

namespace testing_support {

inline std::atomic<int> signalsHandled{0};

inline void countSignal(int) {
    signalsHandled.fetch_add(1);
}

inline void installSignalCounter() {
    struct sigaction action;
    memset(&action, 0, sizeof(action));
    action.sa_handler = countSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGUSR1, &action, nullptr);
}

} // namespace testing_support
