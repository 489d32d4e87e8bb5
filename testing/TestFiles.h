// Helpers every area's tests share: waiting for another thread or process, and reading a
// file whole.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "OS.h"

namespace testing_support {

// Waits that only run out when the test fails.
constexpr bigtime_t kLongWait = 20000000;

// Polls condition every few milliseconds until it holds or timeout passed.
inline bool waitUntil(const std::function<bool()>& condition, bigtime_t timeout = kLongWait) {
    bigtime_t deadline = system_time() + timeout;
    for (;;) {
        if (condition())
            return true;
        if (system_time() >= deadline)
            return false;
        snooze(5000);
    }
}

// The whole content; empty when the file cannot be read.
inline std::string readFile(const std::string& path) {
    std::string content;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return content;
    char buffer[4096];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof(buffer))) > 0)
        content.append(buffer, static_cast<size_t>(got));
    close(fd);
    return content;
}

} // namespace testing_support
