// EnginePanel: the panel's place in the main window, its counter, and the bracket around a full
// rescan.
#include "EnginePanel.h"

#include <cassert>
#include <cstdio>

#include "BLooper.h"
#include "Main.h"
#include "Settings.h"
#include "fFactory.h"
#include "fGroup.h"
#include "fLabel.h"
#include "fWindow.h"

namespace {

const char* const kGroupName = "MainGroup";

// The main window may be gone: these consult the looper registry first, and the sanitizer's
// type check must not read the dead object (nor may they be inlined into checked code).
__attribute__((no_sanitize("vptr"), noinline)) bool lockWindow(BLooper* window) {
    return window->Lock();
}

__attribute__((no_sanitize("vptr"), noinline)) void unlockWindow(BLooper* window) {
    window->Unlock();
}

Main* application() {
    Main* main = Main::getMain();
    assert(main != NULL);
    return main;
}

} // namespace

EnginePanel::EnginePanel(const char* templateName, const char* counter)
    : counterName(counter), logger(application()->GetLogger()), initialized(false), settings(NULL),
      windowLooper(NULL), group(NULL), panel(NULL), shown(false), count(0), shownCount(0) {
    fWindow* window = application()->GetWindow();
    BLooper* looper = application()->getWindowLooper();
    // A window that closed cannot be locked any more.
    if (window == NULL || looper == NULL || !lockWindow(looper))
        return;
    fGroup* mainGroup = dynamic_cast<fGroup*>(window->findObject(kGroupName));
    fClassInfo* made =
        mainGroup != NULL ? fFactory::getFactory()->createInstance(templateName) : NULL;
    panel = dynamic_cast<fObject*>(made);
    if (panel == NULL) {
        delete made;
    } else {
        group = mainGroup;
        windowLooper = looper;
    }
    unlockWindow(looper);
}

EnginePanel::~EnginePanel() {
    if (panel != NULL) {
        if (!shown) {
            // Never in the window: nobody else knows it.
            delete panel;
        } else if (lockWindow(windowLooper)) {
            group->removeObject(panel);
            delete panel;
            unlockWindow(windowLooper);
        }
    }
    forgetSettings();
}

Settings* EnginePanel::obtainSettings() {
    forgetSettings();
    settings = application()->ObtainSettings();
    return settings;
}

void EnginePanel::forgetSettings() {
    if (settings != NULL)
        settings->releaseSettings();
    settings = NULL;
}

void EnginePanel::show() {
    if (panel != NULL && lockWindow(windowLooper)) {
        group->addObject(panel);
        panel->setEnabled(false);
        shown = true;
        unlockWindow(windowLooper);
    }
    initialized = true;
}

bool EnginePanel::counted() {
    if (!initialized)
        return false;
    count++;
    return true;
}

void EnginePanel::showCount() {
    if (count == shownCount || !shown)
        return;
    if (!lockWindow(windowLooper))
        return;
    fLabel* label = dynamic_cast<fLabel*>(panel->findObject(counterName));
    if (label != NULL)
        label->setValue(static_cast<long>(count));
    unlockWindow(windowLooper);
    shownCount = count;
}

void EnginePanel::runRescan(const std::string& startLine, const char* endLine,
                            const std::function<void()>& rescan) {
    application()->LockProcessing();
    fputs(startLine.c_str(), stdout);
    rescan();
    fputs(endLine, stdout);
    application()->FreeProcessing();
}
