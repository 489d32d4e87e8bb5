// Helpers of the timed benchmark programs: whole reads and writes on the pipes to a second
// process, and percentiles of the times measured.
#pragma once

#include <algorithm>
#include <cstddef>
#include <unistd.h>
#include <vector>

#include "OS.h"

namespace bench_support {

// False when the pipe ends or fails before size bytes were read.
inline bool readAll(int fd, void* data, size_t size) {
    char* bytes = static_cast<char*>(data);
    while (size > 0) {
        ssize_t got = read(fd, bytes, size);
        if (got <= 0)
            return false;
        bytes += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

inline bool writeAll(int fd, const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t wrote = write(fd, bytes, size);
        if (wrote <= 0)
            return false;
        bytes += wrote;
        size -= static_cast<size_t>(wrote);
    }
    return true;
}

// The value below which fraction of the values lie (nearest rank); values must not be empty.
inline bigtime_t percentile(std::vector<bigtime_t> values, double fraction) {
    std::sort(values.begin(), values.end());
    size_t index = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

} // namespace bench_support
