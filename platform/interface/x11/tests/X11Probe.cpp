// A program with one window, for the tests that need a process of their own: it reports
// whether the display module was loaded, then draws again each time it reads a line, and
// reports each pass.
#include <cstdio>
#include <iostream>
#include <string>

#include "BView.h"
#include "BWindow.h"
#include "OS.h"
#include "Presenter.h"

namespace {

constexpr bigtime_t kPassWait = 10000000;

bool waitForPass(BWindow* window, int32 passes) {
    bigtime_t deadline = system_time() + kPassWait;
    while (window->countDrawingPasses() <= passes) {
        if (system_time() > deadline)
            return false;
        snooze(5000);
    }
    return true;
}

} // namespace

int main() {
    auto* window = new BWindow(BRect(20, 20, 219, 119), "Probe", B_TITLED_WINDOW, 0);
    auto* view = new BView(window->Bounds(), "view", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
    view->SetViewColor(40, 120, 60);
    window->AddChild(view);
    window->Show();
    if (!waitForPass(window, 0))
        return 1;
    printf("loaded %d\n", presenter::moduleLoaded() ? 1 : 0);
    fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
        int32 passes = window->countDrawingPasses();
        if (!window->Lock())
            return 1;
        view->Invalidate();
        window->Sync();
        window->Unlock();
        if (!waitForPass(window, passes))
            return 1;
        printf("drawn %d\n", static_cast<int>(window->countDrawingPasses()));
        fflush(stdout);
    }
    if (window->Lock())
        window->Quit();
    return 0;
}
