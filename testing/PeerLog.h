// The log of the second processes some tests start: one line appended per event to the file
// an environment variable names, so the test reads what happened in the other process.
#pragma once

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace testing_support {

// Appends line and a line feed to the file named by the variable; nothing when it is unset.
inline void appendPeerLogLine(const char* variable, const std::string& line) {
    const char* path = getenv(variable);
    if (path == nullptr || path[0] == '\0')
        return;
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    std::string text = line + "\n";
    ssize_t ignored = write(fd, text.data(), text.size());
    (void)ignored;
    close(fd);
}

} // namespace testing_support
