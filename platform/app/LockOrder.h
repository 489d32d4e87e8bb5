// The order in which threads take looper locks, checked while the environment variable
// KESSALY_LOCK_ORDER_CHECK is set (to anything but "0") when the first lock is taken. A thread
// that takes looper B while it holds looper A records the pair (A, B); a thread that later takes
// A while it holds B writes both loopers' names to standard error and aborts, since two threads
// doing so at once would wait for each other. The looper lock is our own (a mutex and a
// condition), which the thread sanitizer's deadlock detector does not see, so this check is
// what finds such orders in the tests.
//
// Only locks that were granted count, and a lock taken again by its holder adds nothing. Every
// thread keeps the loopers it holds; the pairs seen are kept for the process's life, by the
// loopers' serial numbers, which are never reused.
#pragma once

#include <string>

#include "SupportDefs.h"

namespace lock_order {

// Whether the check is on; read once.
bool enabled();
// A new serial number for a looper.
uint64 nextSerial();
// The calling thread was granted the looper's lock (its first level).
void acquired(uint64 serial, const std::string& name);
// The calling thread gave up the last level of the looper's lock.
void released(uint64 serial);

} // namespace lock_order
