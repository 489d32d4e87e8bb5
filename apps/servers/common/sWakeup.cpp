// sWakeup on an eventfd.
#include "sWakeup.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

// The counter starts at 0, so nothing is readable until a signal. Being non-blocking lets drain
// return on an empty counter and signal on a full one.
sWakeup::sWakeup() : eventDescriptor(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

sWakeup::~sWakeup() {
    if (eventDescriptor >= 0)
        close(eventDescriptor);
}

void sWakeup::signal() {
    if (eventDescriptor < 0)
        return;
    uint64_t one = 1;
    // A full counter already wakes the waiter; nothing more is needed then.
    while (write(eventDescriptor, &one, sizeof(one)) < 0 && errno == EINTR) {
    }
}

void sWakeup::drain() {
    if (eventDescriptor < 0)
        return;
    // One read takes the whole count and resets it: three signals read as 3, then 0.
    uint64_t count;
    while (read(eventDescriptor, &count, sizeof(count)) < 0 && errno == EINTR) {
    }
}

bool sWakeup::wait(bigtime_t timeout) {
    const bigtime_t deadline = system_time() + timeout;
    // poll ignores a negative descriptor, so without an eventfd the wait just lasts its timeout
    // and returns false.
    pollfd entry = {eventDescriptor, POLLIN, 0};
    for (;;) {
        bigtime_t left = deadline - system_time();
        // Rounded up, so 1500 microseconds wait 2 ms; rounding down would turn the last 500 into 0
        // and spin until the deadline.
        int milliseconds =
            left <= 0 ? 0 : static_cast<int>(std::min<bigtime_t>((left + 999) / 1000, INT_MAX));
        int result = poll(&entry, 1, milliseconds);
        if (result > 0) {
            drain();
            return true;
        }
        if (result == 0 && system_time() >= deadline)
            return false;
        if (result < 0 && errno != EINTR)
            return false;
    }
}
