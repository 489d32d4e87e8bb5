// The route-message capture of the GUI tests.
#include "CapturingFilter.h"

namespace gui_testing {

// Returns false whether or not a message was stored; null is skipped.
bool CapturingFilter::filterMessage(BMessage* message) {
    if (message == nullptr)
        return false;
    std::lock_guard<std::mutex> lock(mutex);
    messages.push_back(*message);
    return false;
}

// Returns a copy made under the lock, so callers can walk it while further messages arrive.
std::vector<BMessage> CapturingFilter::captured() const {
    std::lock_guard<std::mutex> lock(mutex);
    return messages;
}

size_t CapturingFilter::count() const {
    std::lock_guard<std::mutex> lock(mutex);
    return messages.size();
}

} // namespace gui_testing
