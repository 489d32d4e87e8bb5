// Windows in the GUI tests.
#include "WindowSupport.h"

#include <atomic>

#include "BMessageFilter.h"
#include "BWindow.h"
#include "TestFiles.h"

namespace gui_testing {

using testing_support::waitUntil;

fWindow* showWindowWith(fObject* child, const char* title, fWindow* window) {
    if (window == nullptr)
        window = new fWindow;
    if (title != nullptr)
        window->setWindowTitle(title);
    window->setObject(child);
    window->showWindow();
    BWindow* platformWindow = window->getWindow();
    waitUntil([&] { return platformWindow->countDrawingPasses() > 0; });
    return window;
}

void syncWindow(fWindow* window) {
    class Marker : public BMessageFilter {
    public:
        Marker() : BMessageFilter(kSyncMarker) {}
        filter_result Filter(BMessage*, BHandler**) override {
            seen = true;
            return B_SKIP_MESSAGE;
        }
        std::atomic<bool> seen{false};
    };
    BWindow* platformWindow = window->getWindow();
    auto* marker = new Marker;
    platformWindow->AddCommonFilter(marker);
    platformWindow->PostMessage(kSyncMarker);
    waitUntil([&] { return marker->seen.load(); });
    platformWindow->RemoveCommonFilter(marker);
    delete marker;
}

void closeWindow(fWindow* window) {
    BWindow* platformWindow = window->getWindow();
    if (platformWindow->Lock())
        platformWindow->Quit();
}

} // namespace gui_testing
