// The platform window of a library window locked for a scope, when there is one and it can be
// locked; the menus take the root window's and their pop-ups' locks this way, in that order.
#pragma once

#include "BWindow.h"
#include "fWindow.h"

class fWindowLock {
public:
    explicit fWindowLock(const fWindow* window)
        : platformWindow(window != nullptr ? window->getWindow() : nullptr),
          locked(platformWindow != nullptr && platformWindow->Lock()) {}
    ~fWindowLock() {
        if (locked)
            platformWindow->Unlock();
    }
    fWindowLock(const fWindowLock&) = delete;
    fWindowLock& operator=(const fWindowLock&) = delete;

    bool isLocked() const { return locked; }

private:
    BWindow* platformWindow;
    bool locked;
};
