// Building, showing and updating a client's status panel.
#include "ClientPanel.h"

#include <climits>
#include <cstdio>

#include "BWindow.h"
#include "Logger.h"
#include "Main.h"
#include "OS.h"
#include "fFactory.h"
#include "fFrame.h"
#include "fGauge.h"
#include "fGroup.h"
#include "fLabel.h"
#include "fObject.h"
#include "fWindow.h"

namespace {

// The constructor looks up the main window and its group and makes the panel from a template. The
// window pointer is stored last, so a non-null window means that group and panel are set too.
// Changes to the panel's objects go through Update, which holds the platform window's lock for its
// own lifetime and turns its setters into no-ops without it. Updates take effect only after
// attach() has succeeded.
const char* const kMainGroup = "MainGroup";

// The widgets count in long; larger values show as the largest.
long shown(uint64 value) {
    // Comparing as uint64 avoids a sign mix-up. Where long has 32 bits, 3000000000 shows as
    // 2147483647 instead of a negative number.
    return value > static_cast<uint64>(LONG_MAX) ? LONG_MAX : static_cast<long>(value);
}

} // namespace

ClientPanel::ClientPanel(const char* templateName)
    : window(NULL), group(NULL), panel(NULL), attached(false), progressShown(0) {
    Main* main = Main::getMain();
    fWindow* mainWindow = main != NULL ? main->getMainWindow() : NULL;
    if (mainWindow == NULL || mainWindow->getWindow() == NULL)
        return;
    if (!mainWindow->getWindow()->Lock())
        return;
    group = dynamic_cast<fGroup*>(mainWindow->findObject(kMainGroup));
    mainWindow->getWindow()->Unlock();
    fFactory* factory = fFactory::getFactory();
    if (group == NULL || factory == NULL)
        return;
    fClassInfo* made = factory->createInstance(templateName);
    panel = dynamic_cast<fObject*>(made);
    // The cast gives NULL both when nothing was made and when the object is of another class.
    // Deleting covers both cases, and clearing the group leaves the panel wholly absent.
    if (panel == NULL) {
        delete made;
        group = NULL;
        return;
    }
    window = mainWindow;
}

ClientPanel::~ClientPanel() {
    if (panel == NULL)
        return;
    // A panel that was never attached is unknown to the window and is deleted without the lock. An
    // attached one must leave the group first, or the group would keep a pointer to a deleted
    // object.
    if (attached) {
        if (!window->getWindow()->Lock())
            return; // the window owns it and goes with it
        group->removeObject(panel);
        window->getWindow()->Unlock();
    }
    delete panel;
}

bool ClientPanel::isPresent() const {
    return window != NULL;
}

bool ClientPanel::attach() {
    if (window == NULL || !window->getWindow()->Lock())
        return false;
    group->addObject(panel);
    attached = true;
    window->getWindow()->Unlock();
    return true;
}

ClientPanel::Update::Update(const ClientPanel& panel)
    : panel(panel),
      locked(panel.window != NULL && panel.attached && panel.window->getWindow()->Lock()) {}

ClientPanel::Update::~Update() {
    if (locked)
        panel.window->getWindow()->Unlock();
}

bool ClientPanel::Update::isLocked() const {
    return locked;
}

fObject* ClientPanel::Update::find(const char* name) const {
    // Returning NULL without the lock is what makes the setters harmless: their casts of NULL give
    // NULL and they do nothing.
    return locked ? panel.panel->findObject(name) : NULL;
}

void ClientPanel::Update::setFrameText(const char* name, const char* text) {
    if (fFrame* frame = dynamic_cast<fFrame*>(find(name)))
        frame->setText(text);
}

void ClientPanel::Update::setLabelText(const char* name, const char* text) {
    if (fLabel* label = dynamic_cast<fLabel*>(find(name)))
        label->setText(text);
}

void ClientPanel::Update::setLabelNumber(const char* name, uint64 value) {
    if (fLabel* label = dynamic_cast<fLabel*>(find(name)))
        label->setValue(shown(value));
}

void ClientPanel::Update::setGauge(const char* name, uint64 total, uint64 value) {
    if (fGauge* gauge = dynamic_cast<fGauge*>(find(name))) {
        // Total and value are clamped separately, so two amounts above LONG_MAX show as equal.
        gauge->setTotalValue(shown(total));
        gauge->setValue(shown(value));
    }
}

void ClientPanel::Update::setGaugeValue(const char* name, uint64 value) {
    if (fGauge* gauge = dynamic_cast<fGauge*>(find(name)))
        gauge->setValue(shown(value));
}

void ClientPanel::Update::setEnabled(bool enabled) {
    if (locked)
        panel.panel->setEnabled(enabled);
}

void ClientPanel::showStep(const char* action, const char* state) {
    // One Update covers both labels, so the window is not unlocked between the new action and its
    // state.
    Update update(*this);
    update.setLabelText("Action", action);
    update.setLabelText("State", state);
}

void ClientPanel::reportConnectingDone(Logger* logger, const char* host, bool ok,
                                       const char* state) {
    // Printing and logging come before showStep, so the window's lock is not held meanwhile.
    if (!ok) {
        printf("Failed opening connection to \"%s\".\n", host);
        fflush(stdout);
        if (logger != NULL)
            logger->LogMessage("Error", "Connection to \"%s\" failed", host);
    }
    showStep(ok ? "Connected." : "Failed.", state);
}

void ClientPanel::reportOpeningSessionDone(Logger* logger, bool ok, const char* state) {
    if (!ok) {
        printf("Failed opening session, server responded: \"%s\".\n", state);
        fflush(stdout);
        if (logger != NULL)
            logger->LogMessage("Error", "Failed opening session, \"%s\"", state);
    }
    showStep("Session opened.", state);
}

bool ClientPanel::progressDue() {
    const bigtime_t now = system_time();
    // Zero stands for "nothing shown yet" and is due at once. Times are in microseconds: after
    // progress shown at 1000000, a call at 1049999 is refused and one at 1050000 is due. A refused
    // call does not move the mark.
    if (progressShown != 0 && now - progressShown < progressInterval)
        return false;
    progressShown = now;
    return true;
}

void ClientPanel::restartProgress() {
    progressShown = 0;
}
