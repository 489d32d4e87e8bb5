// Private to the platform layer: the units of the system_time() clock, the longest wait taken
// as finite, and the conversion to the host's timespec.
#pragma once

#include <ctime>

#include "SupportDefs.h"

namespace time_units {

constexpr bigtime_t kMicrosecondsPerSecond = 1000000;
constexpr bigtime_t kMicrosecondsPerMillisecond = 1000;
constexpr long kNanosecondsPerMicrosecond = 1000;

// A century. Longer waits and periods are taken as infinite (or as this), so adding one to a
// clock's reading can never overflow it, in microseconds or in nanoseconds.
constexpr bigtime_t kLongestFiniteWait = bigtime_t(100) * 365 * 24 * 3600 * kMicrosecondsPerSecond;

// A non-negative number of microseconds as a timespec.
inline timespec timespecOf(bigtime_t microseconds) {
    timespec result;
    result.tv_sec = static_cast<time_t>(microseconds / kMicrosecondsPerSecond);
    result.tv_nsec =
        static_cast<long>(microseconds % kMicrosecondsPerSecond) * kNanosecondsPerMicrosecond;
    return result;
}

inline bigtime_t microsecondsOf(const timespec& time) {
    return static_cast<bigtime_t>(time.tv_sec) * kMicrosecondsPerSecond +
           time.tv_nsec / kNanosecondsPerMicrosecond;
}

} // namespace time_units
