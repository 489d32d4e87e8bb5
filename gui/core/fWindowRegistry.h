// The live windows of the process, by window object and platform window, for code that must
// reach a window from another thread without trusting a pointer that may have died, and for
// the rule that keeps window locks from deadlocking: no thread waits for a window's lock while
// it holds another window's, except a parent window's holder for a child window's lock (and a
// menu's owner for its pop-up's).
//
// A window object is live from the moment its platform window exists until its destruction
// begins. Its window object may be used once its platform window is locked and it is still
// registered with that platform window: destruction runs under that lock, or once nobody else
// can take it.
#pragma once

#include <mutex>

#include "SupportDefs.h"

class BWindow;
class fWindow;

namespace fWindowRegistry {

void add(const fWindow* window, BWindow* platformWindow);
void remove(const fWindow* window);
// The platform window of a live window object, or null; window is not dereferenced.
BWindow* platformWindowOf(const fWindow* window);
// Whether window is live with that platform window.
bool isLive(const fWindow* window, const BWindow* platformWindow);

// Whether the calling thread holds the lock of a live window other than except.
bool holdsOtherWindow(const BWindow* except);
// Locks platformWindow (which may have died) for a search: waiting when the calling thread
// holds no other window's lock, with one try otherwise. B_OK once locked, B_TIMED_OUT when the
// one try found it busy, B_BAD_VALUE when it is closing or gone.
status_t lockForSearch(BWindow* platformWindow);
// Locks a platform window (which may have died), waiting, for the callers that may always wait:
// the holder of a parent window's lock locking a child window, and the application's thread and
// destructor, for which no window's thread ever waits. B_OK once locked, B_BAD_VALUE when it is
// closing or gone.
status_t lockWaiting(BWindow* platformWindow);
// Unlocks a platform window that may have died.
void unlock(BWindow* platformWindow);

// Guards every window's list of child windows and every child window's link to its parent. Held
// only briefly: no window lock is waited for under it, and no call leaves the library under it.
std::mutex& familyMutex();

} // namespace fWindowRegistry
