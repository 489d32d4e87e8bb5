// Helpers of the window tests: waiting for the window thread, and quitting a window.
#pragma once

#include <functional>

#include "BWindow.h"
#include "OS.h"

namespace window_test {

// Generous: only proves that something happens at all.
inline bool waitUntil(const std::function<bool()>& condition) {
    for (int i = 0; i < 10000; i++) {
        if (condition())
            return true;
        snooze(1000);
    }
    return condition();
}

// Quits a window from the test thread; returns once it is deleted.
inline void quit(BWindow* window) {
    if (window->Lock())
        window->Quit();
}

} // namespace window_test
