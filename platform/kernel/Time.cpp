// The kernel's clocks: a monotonic microsecond clock shared by every process, sleeping, and
// wall-clock seconds.
#include "OS.h"

#include <cerrno>
#include <ctime>

namespace {

timespec toTimespec(bigtime_t microseconds) {
    timespec result;
    result.tv_sec = static_cast<time_t>(microseconds / 1000000);
    result.tv_nsec = static_cast<long>(microseconds % 1000000) * 1000;
    return result;
}

} // namespace

bigtime_t system_time() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<bigtime_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

status_t snooze(bigtime_t microseconds) {
    if (microseconds <= 0)
        return B_OK;
    bigtime_t now = system_time();
    if (microseconds > B_INFINITE_TIMEOUT - now)
        microseconds = B_INFINITE_TIMEOUT - now;
    return snooze_until(now + microseconds, B_SYSTEM_TIMEBASE);
}

status_t snooze_until(bigtime_t time, int timeBase) {
    if (timeBase != B_SYSTEM_TIMEBASE)
        return B_BAD_VALUE;
    if (time <= 0)
        return B_OK;
    // An absolute deadline keeps the wake-up time exact however often the sleep is resumed.
    timespec deadline = toTimespec(time);
    int error = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
    if (error == EINTR)
        return B_INTERRUPTED;
    return error == 0 ? B_OK : B_ERROR;
}

uint32 real_time_clock() {
    return static_cast<uint32>(::time(nullptr));
}
