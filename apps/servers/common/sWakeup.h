// A wake-up signal that one thread waits for in poll and any thread raises: an eventfd.
// Signals raised before a wait are not lost; one drain clears them all.
#pragma once

#include "OS.h"

class sWakeup {
public:
    sWakeup();
    ~sWakeup();
    sWakeup(const sWakeup&) = delete;
    sWakeup& operator=(const sWakeup&) = delete;

    // Any thread; never blocks.
    void signal();
    // Clears every signal raised so far.
    void drain();
    // Waits until a signal is raised or timeout microseconds passed (a signal raised earlier
    // ends it at once); true when signalled. Clears the signals.
    bool wait(bigtime_t timeout);
    // The descriptor to poll for POLLIN; -1 when it could not be made (then nothing wakes).
    int descriptor() const { return eventDescriptor; }

private:
    const int eventDescriptor;
};
