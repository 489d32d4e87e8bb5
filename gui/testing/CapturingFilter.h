// A message filter that keeps a copy of every message a route passes through it: how the GUI
// tests see the route messages an object's routes build and send.
#pragma once

#include <mutex>
#include <vector>

#include "BMessage.h"
#include "fMessageFilter.h"

namespace gui_testing {

class CapturingFilter : public fMessageFilter {
public:
    VORN_CLASS_INFO(CapturingFilter, fMessageFilter)
    // Changes nothing.
    bool filterMessage(BMessage* message) override;
    std::vector<BMessage> captured() const;
    size_t count() const;

private:
    mutable std::mutex mutex;
    std::vector<BMessage> messages; // guarded by mutex
};

} // namespace gui_testing
