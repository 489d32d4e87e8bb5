// Menus of the look add-on (loaded from the build tree's add-on folder) with the platform's
// DejaVu fonts, in a headless window: a bar whose first menu holds 20 items with shortcuts and
// whose second opens a tree three levels deep. In wall-clock time:
// - opening: from the press delivered to the bar item (its 'fMBD' event in the root window,
//   under the root window's lock) to the end of the pop-up window's first drawing pass;
// - a Down step in the open menu (the key delivered to the highlighted item) to the end of the
//   pop-up's redraw;
// - a pointer sample ('fTHR' with a movement) over the open three-level tree, handled by the
//   root window, alternating between two items of the deepest level (each entering one
//   moves the highlight there and redraws both in their pop-up).
// Usage: menu_bench [samples]; samples defaults to 1000. Medians and 99th percentiles.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "BMessage.h"
#include "BWindow.h"
#include "InterfaceDefs.h"
#include "InterfaceSettings.h"
#include "OS.h"
#include "ScratchFolder.h"
#include "fApplication.h"
#include "fEventCodes.h"
#include "fFactory.h"
#include "fMenuBar.h"
#include "fMenuItem.h"
#include "fMenuWindow.h"
#include "fVerticalGroup.h"
#include "fWindow.h"

namespace {

constexpr int kItems = 20;
constexpr bigtime_t kPassWait = 200000;
const char kDown[] = {B_DOWN_ARROW, 0};

template <class T> T* make(const char* name) {
    auto* made = dynamic_cast<T*>(fFactory::getFactory()->createInstance(name));
    if (made == nullptr) {
        fprintf(stderr, "menu_bench: no \"%s\": the look add-on was not loaded\n", name);
        exit(1);
    }
    return made;
}

fMenuItem* item(const std::string& text, fMenu* submenu = nullptr) {
    auto* entry = make<fMenuItem>("MenuItem");
    entry->setText(text.c_str());
    if (submenu != nullptr)
        entry->setSubMenu(submenu);
    return entry;
}

struct Menus {
    fWindow* window = nullptr;
    fMenuBar* bar = nullptr;
    fMenuItem* file = nullptr;      // 20 items with shortcuts
    fMenuItem* tree = nullptr;      // three levels
    std::vector<fMenuItem*> levels; // the items of the tree that open the next level
};

Menus showMenus() {
    Menus menus;
    menus.bar = make<fMenuBar>("MenuBar");
    menus.file = make<fMenuItem>("MenuBarItem");
    menus.file->setText("File");
    auto* list = make<fMenuWindow>("MenuWindow");
    for (int index = 0; index < kItems; index++) {
        fMenuItem* entry = item("Entry number " + std::to_string(index));
        entry->setMenuItemShortCut(static_cast<char>('A' + index), B_SHIFT_KEY);
        list->addMenuItem(entry);
    }
    menus.file->setSubMenu(list);
    menus.bar->addMenuItem(menus.file);
    // The tree: each level's first item opens the next.
    fMenuWindow* deepest = make<fMenuWindow>("MenuWindow");
    for (int index = 0; index < 5; index++)
        deepest->addMenuItem(item("Deepest " + std::to_string(index)));
    fMenuWindow* middle = make<fMenuWindow>("MenuWindow");
    fMenuItem* toDeepest = item("Deeper", deepest);
    middle->addMenuItem(toDeepest);
    for (int index = 0; index < 4; index++)
        middle->addMenuItem(item("Middle " + std::to_string(index)));
    fMenuWindow* top = make<fMenuWindow>("MenuWindow");
    fMenuItem* toMiddle = item("Further", middle);
    top->addMenuItem(toMiddle);
    for (int index = 0; index < 4; index++)
        top->addMenuItem(item("Top " + std::to_string(index)));
    menus.tree = make<fMenuItem>("MenuBarItem");
    menus.tree->setText("Tree");
    menus.tree->setSubMenu(top);
    menus.bar->addMenuItem(menus.tree);
    menus.levels = {toMiddle, toDeepest};

    auto* group = new fVerticalGroup;
    group->addObject(menus.bar);
    menus.window = new fWindow;
    menus.window->setObject(group);
    menus.window->moveWindowTo(fPoint(40, 30));
    menus.window->showWindow();
    BWindow* platformWindow = menus.window->getWindow();
    while (platformWindow->countDrawingPasses() == 0 || !platformWindow->IsActive())
        snooze(1000);
    platformWindow->Lock();
    platformWindow->ResizeTo(399, menus.window->getSize().y - 1);
    platformWindow->Unlock();
    snooze(20000);
    return menus;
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

BWindow* popupOf(const fMenuItem* owner) {
    return dynamic_cast<fMenuWindow*>(owner->getSubMenu())->getPopupWindow()->getWindow();
}

// A primary-button press on item, as the root window delivers it.
void pressItem(Menus& menus, fMenuItem* target) {
    BMessage press(fEvents::RouteMessage);
    fRectangle frame = target->getObjectFrame();
    press.AddPoint(fFields::Location,
                   BPoint(static_cast<float>(frame.left + 2), static_cast<float>(frame.top + 2)));
    press.AddInt32(fFields::MouseButton, 1);
    press.AddInt32(fFields::Clicks, 1);
    press.AddInt32(fFields::Action, static_cast<int32>(fEvents::MouseButtonDown));
    (void)menus;
    target->processEvent(fEvents::MouseButtonDown, &press);
}

// Waits until the pop-up drew a pass after before; false after kPassWait.
bool waitForPass(BWindow* popup, int32 before) {
    bigtime_t deadline = system_time() + kPassWait;
    while (popup->countDrawingPasses() == before) {
        if (system_time() > deadline)
            return false;
        sched_yield();
    }
    return true;
}

void benchOpening(Menus& menus, int samples) {
    BWindow* root = menus.window->getWindow();
    BWindow* popup = popupOf(menus.file);
    std::vector<double> times;
    for (int sample = 0; sample < samples; sample++) {
        int32 before = popup->countDrawingPasses();
        bigtime_t start = system_time();
        root->Lock();
        pressItem(menus, menus.file);
        root->Unlock();
        if (waitForPass(popup, before))
            times.push_back(static_cast<double>(system_time() - start));
        // The second press closes it again.
        root->Lock();
        pressItem(menus, menus.file);
        root->Unlock();
        while (!popup->IsHidden())
            snooze(200);
    }
    report("opening: press on the bar item to the pop-up's first pass", times, "< 2 ms");
}

void benchDownStep(Menus& menus, int samples) {
    BWindow* root = menus.window->getWindow();
    BWindow* popup = popupOf(menus.file);
    auto* list = dynamic_cast<fMenuWindow*>(menus.file->getSubMenu());
    root->Lock();
    pressItem(menus, menus.file);
    fMenuItem* first = dynamic_cast<fMenuItem*>(list->getObject(0));
    popup->Lock();
    first->setHighlighted(true);
    list->setHighlightedItem(first);
    popup->Unlock();
    root->Unlock();
    snooze(20000);
    std::vector<double> times;
    for (int sample = 0; sample < samples; sample++) {
        int32 before = popup->countDrawingPasses();
        bigtime_t start = system_time();
        root->Lock();
        list->keyDown(kDown, 1);
        root->Unlock();
        if (waitForPass(popup, before))
            times.push_back(static_cast<double>(system_time() - start));
    }
    root->Lock();
    pressItem(menus, menus.file);
    root->Unlock();
    report("Down step in the open menu to the end of its redraw", times, "reported");
}

void benchPointer(Menus& menus, int samples) {
    BWindow* root = menus.window->getWindow();
    root->Lock();
    pressItem(menus, menus.tree);
    // As the pointer entering them would: highlighted, each opens the next level.
    for (fMenuItem* level : menus.levels)
        level->mouseEntered(fPoint());
    root->Unlock();
    snooze(50000);
    // Screen points over two items of the deepest level, so the whole tree stays open.
    std::vector<BPoint> points;
    auto* deepest = dynamic_cast<fMenuWindow*>(menus.levels.back()->getSubMenu());
    BRect frame = deepest->getPopupWindow()->getWindow()->Frame();
    for (unsigned long index : {1ul, 3ul}) {
        fRectangle itemFrame =
            dynamic_cast<fMenuItem*>(deepest->getObject(index))->getObjectFrame();
        points.emplace_back(static_cast<float>(frame.left + itemFrame.left + 5),
                            static_cast<float>(frame.top + itemFrame.top + 3));
    }
    std::vector<double> times;
    for (int sample = 0; sample < samples; sample++) {
        BMessage moved(fEvents::MouseSample);
        moved.AddInt32(fFields::Event, static_cast<int32>(fEvents::MouseMoved));
        moved.AddInt64(fFields::TimeStamp, system_time());
        moved.AddInt32(fFields::Workspace, current_workspace());
        moved.AddPoint(fFields::Location, points[static_cast<size_t>(sample) % points.size()]);
        bigtime_t start = system_time();
        root->Lock();
        menus.window->handleMouseEvents(&moved);
        root->Unlock();
        times.push_back(static_cast<double>(system_time() - start));
    }
    root->Lock();
    fObject* under = menus.window->getObjectUnderPointer();
    root->Unlock();
    report("pointer sample over an open three-level tree", times, "reported");
    printf("  last object under the pointer: %s\n",
           under != nullptr ? under->getClassName() : "none");
}

} // namespace

int main(int argc, char** argv) {
    int samples = argc > 1 ? atoi(argv[1]) : 1000;
    if (samples < 1)
        samples = 1;
    testing_support::ScratchVolume volume("kessaly-menu-bench");
    setenv("KESSALY_USER_ADDONS_DIRECTORY", VORN_BUILD_ADDONS_DIRECTORY, 0);
    std::string signature = "application/x-vnd.Kessaly-menu-bench-" + std::to_string(getpid());
    auto* application = new fApplication(signature.c_str());
    Menus menus = showMenus();
    printf("bar %gx%g, a menu of %d items with shortcuts, a tree three levels deep\n",
           menus.bar->getSize().x, menus.bar->getSize().y, kItems);
    benchOpening(menus, samples);
    benchDownStep(menus, samples);
    benchPointer(menus, samples);
    BWindow* platformWindow = menus.window->getWindow();
    platformWindow->Lock();
    platformWindow->Quit();
    delete application;
    return 0;
}
