// Windows in the GUI tests.
#include "WindowSupport.h"

#include <atomic>

#include <gtest/gtest.h>

#include "BMessageFilter.h"
#include "BWindow.h"
#include "TestFiles.h"

namespace gui_testing {

using testing_support::waitUntil;

namespace {

// Within the test's own time limit, far beyond what any window needs.
constexpr bigtime_t kWindowWait = 6 * testing_support::kLongWait;

} // namespace

// A null title leaves the window's own title alone. The child is set before the window is shown,
// so the first drawing pass already includes it.
fWindow* showWindowWith(fObject* child, const char* title, fWindow* window) {
    if (window == nullptr)
        window = new fWindow;
    if (title != nullptr)
        window->setWindowTitle(title);
    window->setObject(child);
    window->showWindow();
    waitForFirstDrawing(window);
    return window;
}

// The passes are counted, so one that finished before this call is not missed. Running out of time
// records a failure and returns.
void waitForFirstDrawing(fWindow* window) {
    BWindow* platformWindow = window->getWindow();
    EXPECT_TRUE(waitUntil([&] { return platformWindow->countDrawingPasses() > 0; }, kWindowWait))
        << "the window was never drawn";
}

void syncWindow(fWindow* window) {
    class Marker : public BMessageFilter {
    public:
        Marker() : BMessageFilter(kSyncMarker) {}
        filter_result Filter(BMessage*, BHandler**) override {
            seen = true;
            // Skipping keeps the marker from reaching any handler.
            return B_SKIP_MESSAGE;
        }
        // Set in the window's thread and read in the test's, hence atomic.
        std::atomic<bool> seen{false};
    };
    BWindow* platformWindow = window->getWindow();
    auto* marker = new Marker;
    // The filter goes in before the marker is posted, or the marker could pass unseen.
    platformWindow->AddCommonFilter(marker);
    platformWindow->PostMessage(kSyncMarker);
    EXPECT_TRUE(waitUntil([&] { return marker->seen.load(); }, kWindowWait))
        << "the window thread never reached the marker";
    // A removed filter belongs to the caller again, so it is taken out first and then deleted.
    platformWindow->RemoveCommonFilter(marker);
    delete marker;
}

void closeWindow(fWindow* window) {
    BWindow* platformWindow = window->getWindow();
    // Quit must be called with the lock held and gives it up along with the window, so no Unlock
    // follows. The fWindow pointer is dead afterwards.
    if (platformWindow->Lock())
        platformWindow->Quit();
}

} // namespace gui_testing
