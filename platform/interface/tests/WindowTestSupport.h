// Helpers of the window tests: waiting for the window thread, and quitting a window.
#pragma once

#include "BWindow.h"
#include "TestFiles.h"

namespace window_test {

using testing_support::waitUntil;

// Quits a window from the test thread; returns once it is deleted.
inline void quit(BWindow* window) {
    if (window->Lock())
        window->Quit();
}

} // namespace window_test
