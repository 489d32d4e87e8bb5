// A text display of 100,000 lines, 400 × 300, with the platform's fonts and the look add-on's
// bars (loaded from the build tree's add-on folder), in wall-clock time:
// - building the lines (addLine) in a window not yet shown;
// - a full redraw of the display under the window's lock, until the drawing is synchronised;
// - one page scrolled: an 'fSBI' route message posted to the vertical bar, through its 'fSVC'
//   route to the display, until the display's redraw has ended in the window's thread;
// - selecting a line by a click (a primary-button 'fMBD' processed by the display) and by index
//   (highlightRow, which redraws the row), under the window's lock.
// Usage: list_bench [samples]; samples defaults to 200. Medians and 99th percentiles.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "BMessage.h"
#include "BWindow.h"
#include "OS.h"
#include "ScratchFolder.h"
#include "fApplication.h"
#include "fDrawingContext.h"
#include "fEventCodes.h"
#include "fRow.h"
#include "fScrollBar.h"
#include "fTextDisplay.h"
#include "fWidgetCodes.h"
#include "fWindow.h"

namespace {

constexpr long kLines = 100000;
constexpr int32 kWidth = 400;
constexpr int32 kHeight = 300;
constexpr unsigned long kVerticalScrolled = 1;

// Notes when its redraw after a vertical scroll has ended.
class TimedDisplay : public fTextDisplay {
public:
    void messageReceived(unsigned long code, BMessage* message) override {
        fTextDisplay::messageReceived(code, message);
        if (code == kVerticalScrolled)
            scrolled.store(system_time());
    }
    std::atomic<bigtime_t> scrolled{0};
};

double percentile(std::vector<double> values, double share) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(share * static_cast<double>(values.size() - 1))];
}

void report(const char* what, const std::vector<double>& microseconds, const char* target) {
    printf("%-58s median %9.1f us  p99 %9.1f us  (target %s)\n", what,
           percentile(microseconds, 0.5), percentile(microseconds, 0.99), target);
}

std::string lineText(long index) {
    return "Line " + std::to_string(index) + ": Message-ID <" + std::to_string(index * 7919) +
           "@example.com> stored and routed";
}

} // namespace

int main(int argc, char** argv) {
    int samples = argc > 1 ? atoi(argv[1]) : 200;
    if (samples < 1)
        samples = 1;
    testing_support::ScratchVolume volume("kessaly-list-bench");
    setenv("KESSALY_USER_ADDONS_DIRECTORY", VORN_BUILD_ADDONS_DIRECTORY, 0);
    std::string signature = "application/x-vnd.Kessaly-list-bench-" + std::to_string(getpid());
    auto* application = new fApplication(signature.c_str());

    // Building, in a window not yet shown.
    auto* display = new TimedDisplay();
    auto* window = new fWindow;
    window->setObject(display);
    BWindow* platformWindow = window->getWindow();
    platformWindow->Lock();
    bigtime_t start = system_time();
    for (long line = 0; line < kLines; line++)
        display->addLine(lineText(line).c_str());
    bigtime_t built = system_time() - start;
    platformWindow->Unlock();
    printf("%-58s %9.1f ms  (target < 1 s)\n", "building 100,000 lines in an unshown window",
           static_cast<double>(built) / 1000);
    if (display->getVerticalBar() == nullptr) {
        fprintf(stderr, "list_bench: no scroll bars: the look add-on was not loaded\n");
        return 1;
    }

    window->showWindow();
    while (platformWindow->countDrawingPasses() == 0)
        snooze(1000);
    platformWindow->Lock();
    platformWindow->ResizeTo(kWidth - 1, kHeight - 1);
    platformWindow->Unlock();
    snooze(50000);
    platformWindow->Lock();
    printf("display %gx%g, %ld lines of %g pixels, %g visible\n", display->getSize().x,
           display->getSize().y, display->getContainer()->getRowCount(), display->getRowHeight(),
           display->getVisibleSize().y);
    fScrollBar* bar = display->getVerticalBar();
    bar->setKnobPosition(display->getTotalHeight() / 2);
    platformWindow->Unlock();
    snooze(50000);

    // A full redraw.
    std::vector<double> times;
    for (int sample = 0; sample < samples; sample++) {
        platformWindow->Lock();
        bigtime_t begin = system_time();
        display->redraw(display->getObjectFrame());
        display->getDrawingContext()->syncContext();
        times.push_back(static_cast<double>(system_time() - begin));
        platformWindow->Unlock();
    }
    report("full redraw of the display", times, "< 2 ms");

    // One page, alternately forward and back so the knob stays in the middle.
    times.clear();
    for (int sample = 0; sample < samples; sample++) {
        BMessage route(fEvents::RouteMessage);
        route.AddInt32(fFields::Action,
                       static_cast<int32>(sample % 2 == 0 ? fEvents::ScrollPageForward
                                                          : fEvents::ScrollPageBack));
        route.AddPointer(fFields::TargetPointer, bar);
        bigtime_t before = display->scrolled.load();
        bigtime_t begin = system_time();
        platformWindow->PostMessage(&route);
        while (display->scrolled.load() == before)
            sched_yield();
        times.push_back(static_cast<double>(display->scrolled.load() - begin));
    }
    report("one page: 'fSBI' to the bar until the redraw ended", times, "< 2 ms");

    // Selecting a visible line by a click and by index.
    long first = 0, count = 0;
    double offset = 0, rest = 0;
    platformWindow->Lock();
    display->getRowVisibilityInfos(first, count, offset, rest);
    fRectangle content = display->getContentRectangle();
    platformWindow->Unlock();
    std::vector<double> clicks, indexed;
    for (int sample = 0; sample < samples; sample++) {
        long row = first + 2 + sample % (count - 4);
        BMessage press;
        press.AddPoint(fFields::Location,
                       fPoint(content.left + 20, content.top - offset +
                                                     (static_cast<double>(row - first) + 0.5) *
                                                         display->getRowHeight()));
        press.AddInt32(fFields::MouseButton, 1);
        press.AddInt32(fFields::Clicks, 1);
        platformWindow->Lock();
        bigtime_t begin = system_time();
        display->processEvent(fEvents::MouseButtonDown, &press);
        clicks.push_back(static_cast<double>(system_time() - begin));
        fDataContainer::fRow* selected = display->getContainer()->getRow(row);
        begin = system_time();
        display->getContainer()->highlightRow(selected, !selected->isHighlighted());
        indexed.push_back(static_cast<double>(system_time() - begin));
        platformWindow->Unlock();
    }
    report("selecting a line by a click", clicks, "< 1 ms");
    report("selecting a line by index (highlightRow, redrawRow)", indexed, "< 1 ms");

    platformWindow->Lock();
    platformWindow->Quit();
    delete application;
    return 0;
}
