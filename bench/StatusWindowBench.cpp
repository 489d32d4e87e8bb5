// A status window as the programs build it, with the platform's own fonts: 10 lamps, 3 gauges
// and 12 labels in two client panels, each a "Frame" of the look add-on (loaded from the build
// tree's add-on folder) round a column, shown headless. In wall-clock time:
// - a full redraw: the window's drawObject over its whole frame after a layout (the remember
//   flag), under its lock, until Sync returns;
// - one gauge's setValue, which draws the gauge at once, under the lock (and with Sync);
// - a counter label's setValue to a text of the same width: until Sync returns, and, when the
//   change queued a drawing pass of the window's thread, until that pass has ended.
// Usage: status_bench [samples]; samples defaults to 2000. Medians and 99th percentiles.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "BWindow.h"
#include "OS.h"
#include "ScratchFolder.h"
#include "fApplication.h"
#include "fFactory.h"
#include "fFrame.h"
#include "fGauge.h"
#include "fHorizontalGroup.h"
#include "fLabel.h"
#include "fVerticalGroup.h"
#include "fVornLED.h"
#include "fWindow.h"

namespace {

constexpr int kColumns = 2;
// Per column: lamps, gauges and labels (10, 3 and 12 in all).
constexpr int kLampsPerColumn = 5;
constexpr int kGaugesPerColumn[kColumns] = {2, 1};
constexpr int kLabelsPerColumn = 6;
constexpr bigtime_t kPassWait = 50000;

struct StatusWindow {
    fWindow* window = nullptr;
    std::vector<fGauge*> gauges;
    std::vector<fLabel*> counters;
    std::vector<fVornLED*> lamps;
};

// One client's group: a caption and its counter per row, its gauges and its lamps.
fVerticalGroup* column(StatusWindow& status, int index) {
    auto* group = new fVerticalGroup;
    for (int row = 0; row < kLabelsPerColumn / 2; row++) {
        auto* line = new fHorizontalGroup;
        line->addObject(new fLabel(row == 0 ? "Messages" : row == 1 ? "Bytes" : "State"));
        auto* counter = new fLabel(12L);
        line->addObject(counter);
        status.counters.push_back(counter);
        group->addObject(line);
    }
    for (int gauge = 0; gauge < kGaugesPerColumn[index]; gauge++) {
        auto* bar = new fGauge(100L);
        group->addObject(bar);
        status.gauges.push_back(bar);
    }
    auto* lights = new fHorizontalGroup;
    for (int lamp = 0; lamp < kLampsPerColumn; lamp++) {
        auto* light = new fVornLED(static_cast<fLED::Color>(lamp % 4));
        lights->addObject(light);
        status.lamps.push_back(light);
    }
    group->addObject(lights);
    return group;
}

// The panel's frame from the look add-on, captioned; null without the add-on.
fFrame* panel(int index) {
    auto* frame = dynamic_cast<fFrame*>(fFactory::getFactory()->createInstance("Frame"));
    if (frame != nullptr)
        frame->setText(index == 0 ? "smtp.example.com" : "pop.example.com");
    return frame;
}

StatusWindow showStatusWindow() {
    StatusWindow status;
    auto* columns = new fHorizontalGroup;
    for (int index = 0; index < kColumns; index++) {
        fFrame* frame = panel(index);
        if (frame == nullptr) {
            fprintf(stderr, "status_bench: no \"Frame\": the look add-on was not loaded\n");
            exit(1);
        }
        frame->setObject(column(status, index));
        columns->addObject(frame);
    }
    status.window = new fWindow;
    status.window->setObject(columns);
    status.window->showWindow();
    BWindow* platformWindow = status.window->getWindow();
    while (platformWindow->countDrawingPasses() == 0)
        snooze(1000);
    // A size to fill, and half the lamps lit.
    platformWindow->Lock();
    platformWindow->ResizeTo(399, 239);
    for (size_t lamp = 0; lamp < status.lamps.size(); lamp += 2)
        status.lamps[lamp]->activate();
    platformWindow->Unlock();
    snooze(20000);
    return status;
}

double percentile(std::vector<double> values, double share) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    size_t index = static_cast<size_t>(share * static_cast<double>(values.size() - 1));
    return values[index];
}

void report(const char* what, const std::vector<double>& microseconds, const char* target) {
    printf("%-62s median %8.1f us  p99 %8.1f us  (target %s)\n", what,
           percentile(microseconds, 0.5), percentile(microseconds, 0.99), target);
}

void benchFullRedraw(StatusWindow& status, int samples) {
    BWindow* platformWindow = status.window->getWindow();
    std::vector<double> times;
    for (int sample = 0; sample < samples; sample++) {
        bigtime_t start = system_time();
        platformWindow->Lock();
        status.window->drawObject(fRegion(status.window->getObjectFrame()), true);
        platformWindow->Sync();
        platformWindow->Unlock();
        times.push_back(static_cast<double>(system_time() - start));
    }
    report("full redraw, remember flag, until Sync", times, "< 1 ms");
}

void benchGauge(StatusWindow& status, int samples) {
    BWindow* platformWindow = status.window->getWindow();
    fGauge* gauge = status.gauges.front();
    std::vector<double> times, synced;
    platformWindow->Lock();
    for (int sample = 0; sample < samples; sample++) {
        bigtime_t start = system_time();
        gauge->setValue(sample % 101);
        bigtime_t set = system_time();
        platformWindow->Sync();
        times.push_back(static_cast<double>(set - start));
        synced.push_back(static_cast<double>(system_time() - start));
    }
    platformWindow->Unlock();
    report("gauge setValue, drawn at once", times, "< 50 us");
    report("  ... and Sync", synced, "-");
}

void benchCounter(StatusWindow& status, int samples) {
    BWindow* platformWindow = status.window->getWindow();
    fLabel* counter = status.counters.front();
    std::vector<double> synced, passed;
    for (int sample = 0; sample < samples; sample++) {
        int32 passes = platformWindow->countDrawingPasses();
        bigtime_t start = system_time();
        platformWindow->Lock();
        // 12 and 13 are as wide in the proportional font's digits.
        counter->setValue(sample % 2 == 0 ? 13L : 12L);
        platformWindow->Sync();
        platformWindow->Unlock();
        bigtime_t end = system_time();
        synced.push_back(static_cast<double>(end - start));
        while (platformWindow->countDrawingPasses() == passes && system_time() - end < kPassWait)
            sched_yield();
        if (platformWindow->countDrawingPasses() != passes)
            passed.push_back(static_cast<double>(system_time() - start));
    }
    report("counter label setValue (same width), until Sync", synced, "reported");
    if (passed.empty())
        printf("  no drawing pass of the window's thread followed a change\n");
    else
        report("  ... until the window's drawing pass ended", passed, "reported");
}

} // namespace

int main(int argc, char** argv) {
    int samples = argc > 1 ? atoi(argv[1]) : 2000;
    if (samples < 1)
        samples = 1;
    testing_support::ScratchVolume volume("kessaly-status-bench");
    // The build tree's look add-on, unless a folder is named already.
    setenv("KESSALY_USER_ADDONS_DIRECTORY", VORN_BUILD_ADDONS_DIRECTORY, 0);
    std::string signature = "application/x-vnd.Kessaly-status-bench-" + std::to_string(getpid());
    auto* application = new fApplication(signature.c_str());
    StatusWindow status = showStatusWindow();
    printf("window %gx%g: 2 frames, %zu lamps, %zu gauges, %zu counters and as many captions\n",
           status.window->getSize().x, status.window->getSize().y, status.lamps.size(),
           status.gauges.size(), status.counters.size());
    benchFullRedraw(status, samples);
    benchGauge(status, samples);
    benchCounter(status, samples);
    BWindow* platformWindow = status.window->getWindow();
    platformWindow->Lock();
    platformWindow->Quit();
    delete application;
    return 0;
}
