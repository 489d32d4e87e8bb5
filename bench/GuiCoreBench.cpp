// The GUI core's two costs to watch, in wall-clock time:
// - a status panel of about 30 objects in a shown window: from a change of one leaf's limits
//   (updateIfNeeded) to the end of the full redraw into the surface, in the calling thread under
//   the window lock;
// - a description file of 100 objects (window, groups, named leaves with weights, 30 routes):
//   importing it, and createInstance("Main") to the configured, unshown window and its deletion.
// - a key: a B_KEY_DOWN posted to a shown window until its focus object's keyDown runs, and a
//   route raised there until it reaches an object in a second window (found through the
//   application's window list).
// Usage: gui_core_bench [samples]; samples defaults to 200. Medians are printed.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sched.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "BMessage.h"
#include "BPath.h"
#include "BWindow.h"
#include "FindDirectory.h"
#include "InputDevices.h"
#include "InterfaceDefs.h"
#include "OS.h"
#include "ScratchFolder.h"
#include "TestFiles.h"
#include "fApplication.h"
#include "fBuilder.h"
#include "fDrawingContext.h"
#include "fEventCodes.h"
#include "fEventRoute.h"
#include "fFactory.h"
#include "fHorizontalGroup.h"
#include "fVerticalGroup.h"
#include "fWindow.h"

namespace {

constexpr int kRows = 6;
constexpr int kLeavesPerRow = 4;
constexpr const char* kLeafText = "Messages: 12";

// About what a label or a lamp costs: fills its frame, strokes a border, draws a short text.
class fBenchLeaf : public fObject {
public:
    fBenchLeaf() = default;
    explicit fBenchLeaf(fClassInfoDummy1) : fObject(fClassInfoDummy2()) {
        fFactory::getFactory()->registerClass(this, "f");
    }
    VORN_CLASS_INFO(fBenchLeaf, fObject)

    void calculateMinimumSize() override { setMinimumSize(fPoint(width, 14)); }
    void calculatePreferredSize() override { setPreferredSize(fPoint(width, 14)); }
    void calculateMaximumSize() override { setMaximumSize(fPoint(4000, 4000)); }

    void setWidth(double newWidth) {
        width = newWidth;
        updateIfNeeded();
    }

    void drawObject(const fRegion& region, bool remember) override {
        if (!preDrawObject(region, remember))
            return;
        fDrawingContext* context = getDrawingContext();
        fRectangle frame = getObjectFrame();
        frame.insetBy(getHorizontalBorder(), getVerticalBorder());
        context->setFrontColor(fColor(200, 220, 255, 255));
        context->fillRectangle(frame, fDrawingContext::FrontPattern);
        context->setFrontColor(fColor(40, 40, 40, 255));
        context->drawRectangle(frame, fDrawingContext::FrontPattern);
        context->drawText(kLeafText, frame.getLeftBottom() + fPoint(2, -3));
        postDrawObject();
        drawn++;
    }

    double width = 80;
    int drawn = 0;
};

[[maybe_unused]] fClassInfo* const leafPrototype = makePrototype<fBenchLeaf>();

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void report(const char* what, const std::vector<double>& microseconds, const char* target) {
    printf("%-58s median %8.3f ms  (min %.3f, max %.3f; target %s)\n", what,
           median(microseconds) / 1000,
           *std::min_element(microseconds.begin(), microseconds.end()) / 1000,
           *std::max_element(microseconds.begin(), microseconds.end()) / 1000, target);
}

// --- Layout and redraw ---

void benchLayoutAndRedraw(int samples) {
    // Weight 0 across the panel: every change of a preferred width lays out and redraws the
    // whole window.
    auto* panel = new fVerticalGroup;
    panel->setHorizontalWeight(0);
    std::vector<fBenchLeaf*> leaves;
    for (int row = 0; row < kRows; row++) {
        auto* line = new fHorizontalGroup;
        line->setHorizontalWeight(0);
        for (int column = 0; column < kLeavesPerRow; column++) {
            auto* leaf = new fBenchLeaf;
            leaf->setHorizontalWeight(0);
            line->addObject(leaf);
            leaves.push_back(leaf);
        }
        panel->addObject(line);
    }
    auto* window = new fWindow;
    window->setObject(panel);
    window->showWindow();
    BWindow* platformWindow = window->getWindow();
    while (platformWindow->countDrawingPasses() == 0)
        snooze(1000);

    fBenchLeaf* changed = leaves[leaves.size() / 2];
    std::vector<double> times;
    int drawnPerChange = 0;
    for (int sample = 0; sample < samples; sample++) {
        platformWindow->Lock();
        int before = leaves.front()->drawn;
        bigtime_t start = system_time();
        changed->setWidth(sample % 2 == 0 ? 90 : 80);
        bigtime_t end = system_time();
        drawnPerChange = leaves.front()->drawn - before;
        platformWindow->Unlock();
        times.push_back(static_cast<double>(end - start));
        // The window's thread catches up with the resize it was told of.
        snooze(2000);
    }
    report("limit change to full redraw (31 objects, lock held)", times, "< 2 ms");
    printf("  each leaf drawn %d times per change; window %gx%g\n", drawnPerChange,
           window->getSize().x, window->getSize().y);
    platformWindow->Lock();
    platformWindow->Quit();
}

// --- Factory ---

std::string descriptionText() {
    std::string text = "#define Main Window (\n  Title \"Bench\",\n  Child VerticalGroup (\n";
    int leaf = 0, routes = 0;
    // 1 window, 1 + 4 groups, 64 leaves and 30 routes.
    for (int row = 0; row < 4; row++) {
        text += row == 0 ? "    Child HorizontalGroup (\n" : ",\n    Child HorizontalGroup (\n";
        for (int column = 0; column < 16; column++, leaf++) {
            text += column == 0 ? "" : ",\n";
            text += "      Child BenchLeaf ( Name \"leaf" + std::to_string(leaf) +
                    "\", HorizontalWeight " + std::to_string(50 + column * 5);
            if (routes < 30 && column % 2 == 0) {
                text += ", EventRoute EventRoute ( Event 'fBUT', Action 'fDSB', TargetName \"leaf" +
                        std::to_string(leaf + 1) + "\" )";
                routes++;
            }
            text += " )";
        }
        text += " )";
    }
    text += "\n  )\n)\n";
    return text;
}

void benchFactory(int samples) {
    BPath settings;
    find_directory(B_USER_SETTINGS_DIRECTORY, &settings, true);
    std::string folder = std::string(settings.Path()) + "/Vorn";
    mkdir(folder.c_str(), 0700);
    std::string path = folder + "/bench_gui";
    std::ofstream(path) << descriptionText();

    std::vector<double> imports;
    for (int sample = 0; sample < samples; sample++) {
        fBuilder builder;
        bigtime_t start = system_time();
        bool read = builder.importGUIDescription(path.c_str());
        imports.push_back(static_cast<double>(system_time() - start));
        if (!read) {
            fprintf(stderr, "gui_core_bench: the description file does not parse\n");
            exit(1);
        }
    }
    fFactory::getFactory()->importGUIDescription("bench_gui");

    {
        auto* window = dynamic_cast<fWindow*>(fFactory::getFactory()->createInstance("Main"));
        int leaves = 0;
        for (int leaf = 0; leaf < 64; leaf++)
            leaves +=
                window != nullptr && window->findObject(("leaf" + std::to_string(leaf)).c_str())
                    ? 1
                    : 0;
        printf("  the window holds %d of 64 leaves\n", leaves);
        if (window != nullptr && window->getWindow()->Lock())
            window->getWindow()->Quit();
    }
    std::vector<double> creations, deletions, both;
    for (int sample = 0; sample < samples; sample++) {
        bigtime_t start = system_time();
        auto* window = dynamic_cast<fWindow*>(fFactory::getFactory()->createInstance("Main"));
        bigtime_t made = system_time();
        if (window == nullptr) {
            fprintf(stderr, "gui_core_bench: no window \"Main\"\n");
            exit(1);
        }
        BWindow* platformWindow = window->getWindow();
        platformWindow->Lock();
        platformWindow->Quit();
        bigtime_t end = system_time();
        creations.push_back(static_cast<double>(made - start));
        deletions.push_back(static_cast<double>(end - made));
        both.push_back(static_cast<double>(end - start));
    }
    report("import of the 100-object description file", imports, "-");
    report("createInstance(\"Main\") of it, configured and unshown", creations, "-");
    report("deletion of that window", deletions, "-");
    report("createInstance and deletion", both, "< 5 ms");
}

// --- Keys and routes ---

constexpr uint32 kKeyEvent = 'fBKY';

// A fixed-size object named name that draws nothing.
class fBenchSpot : public fObject {
public:
    explicit fBenchSpot(const char* name = nullptr) : fObject(name) {
        recalculateSizeLimits();
        setSize(getPreferredSize());
    }
    VORN_CLASS_INFO(fBenchSpot, fObject)

    void calculateMinimumSize() override { setMinimumSize(kSpotSize); }
    void calculatePreferredSize() override { setPreferredSize(kSpotSize); }
    void calculateMaximumSize() override { setMaximumSize(kSpotSize); }
    void drawObject(const fRegion& region, bool remember) override {
        if (preDrawObject(region, remember))
            postDrawObject();
    }

private:
    static inline const fPoint kSpotSize{40, 20};
};

// The focus object: notes when its keyDown runs and raises kKeyEvent, which its route carries
// to the receiver in the other window.
class fBenchKeyTarget : public fBenchSpot {
public:
    fBenchKeyTarget() : fBenchSpot("Keys") {}
    VORN_CLASS_INFO(fBenchKeyTarget, fBenchSpot)

    bool keyDown(const char*, long) override {
        keyDownAt = system_time();
        processEvent(kKeyEvent, nullptr);
        return true;
    }

    std::atomic<bigtime_t> keyDownAt{0};
};

// The route's target: notes when the route's message reaches it.
class fBenchReceiver : public fBenchSpot {
public:
    fBenchReceiver() : fBenchSpot("Receiver") {}
    VORN_CLASS_INFO(fBenchReceiver, fBenchSpot)

    void messageReceived(unsigned long code, BMessage*) override {
        if (code == kKeyEvent)
            receivedAt = system_time();
    }

    std::atomic<bigtime_t> receivedAt{0};
};

fWindow* showBenchWindow(fObject* child, fPoint where) {
    auto* window = new fWindow;
    window->moveWindowTo(where);
    window->setObject(child);
    window->showWindow();
    BWindow* platformWindow = window->getWindow();
    while (platformWindow->countDrawingPasses() == 0)
        snooze(1000);
    return window;
}

void benchKeyAndRoute(int samples) {
    auto* receiver = new fBenchReceiver;
    fWindow* second = showBenchWindow(receiver, fPoint(400, 300));
    auto* keys = new fBenchKeyTarget;
    auto* route = new fEventRoute(kKeyEvent);
    route->setAction(kKeyEvent);
    route->setTargetName("Receiver");
    keys->addEventRoute(route);
    fWindow* first = showBenchWindow(keys, fPoint(100, 100));
    BWindow* platformWindow = first->getWindow();

    // The focus, asked for as an object does.
    BMessage request(fEvents::RouteMessage);
    request.AddInt32(fFields::Action, static_cast<int32>(fEvents::RequestFocus));
    request.AddPointer(fFields::TargetPointer, first);
    request.AddPointer(fFields::SourcePointer, keys);
    platformWindow->PostMessage(&request);
    bool focused = testing_support::waitUntil([&] {
        platformWindow->Lock();
        bool answer = first->getFocusObject() == keys;
        platformWindow->Unlock();
        return answer;
    });
    if (!focused) {
        fprintf(stderr, "gui_core_bench: the key target did not get the focus\n");
        exit(1);
    }

    std::vector<double> toKeyDown, toReceiver, total;
    for (int sample = 0; sample < samples; sample++) {
        keys->keyDownAt = 0;
        receiver->receivedAt = 0;
        BMessage key;
        input_devices::makeKeyMessage(&key, B_KEY_DOWN, "k");
        bigtime_t start = system_time();
        platformWindow->PostMessage(&key);
        while (receiver->receivedAt == 0)
            sched_yield();
        bigtime_t keyDown = keys->keyDownAt, received = receiver->receivedAt;
        toKeyDown.push_back(static_cast<double>(keyDown - start));
        toReceiver.push_back(static_cast<double>(received - keyDown));
        total.push_back(static_cast<double>(received - start));
    }
    report("B_KEY_DOWN posted until the focus object's keyDown", toKeyDown, "-");
    report("route from there to an object in a second window", toReceiver, "-");
    report("key posted until the second window's object has it", total, "-");
    for (fWindow* window : {first, second}) {
        window->getWindow()->Lock();
        window->getWindow()->Quit();
    }
}

} // namespace

int main(int argc, char** argv) {
    int samples = argc > 1 ? atoi(argv[1]) : 200;
    if (samples < 1)
        samples = 1;
    testing_support::ScratchVolume volume("kessaly-gui-bench");
    std::string signature = "application/x-vnd.Kessaly-gui-bench-" + std::to_string(getpid());
    auto* application = new fApplication(signature.c_str());
    // Routes between windows may pass through the application's loop, which ends when the
    // last of the two windows closes.
    application->Unlock();
    std::thread loop([&] { application->Run(); });
    benchKeyAndRoute(samples);
    loop.join();
    benchLayoutAndRedraw(samples);
    benchFactory(samples);
    delete application;
    return 0;
}
