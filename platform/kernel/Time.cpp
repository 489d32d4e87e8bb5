// The kernel's clocks: a monotonic microsecond clock shared by every process, sleeping, and
// wall-clock seconds.
#include "OS.h"

#include <cerrno>
#include <ctime>

#include "TimeUnits.h"

bigtime_t system_time() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return time_units::microsecondsOf(now);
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
    timespec deadline = time_units::timespecOf(time);
    int error = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
    if (error == EINTR)
        return B_INTERRUPTED;
    return error == 0 ? B_OK : B_ERROR;
}

uint32 real_time_clock() {
    return static_cast<uint32>(::time(nullptr));
}
