// The client programs' application shell.
#include "Main.h"

#include <cassert>
#include <cstdio>
#include <strings.h>

#include "BAlert.h"
#include "BMessage.h"
#include "ClientProgram.h"
#include "Settings.h"
#include "SettingsWrapper.h"
#include "ShellClient.h"
#include "fFactory.h"
#include "fWindow.h"

namespace {

// Starts a client program, hands pulses to its clients, rebuilds them when the settings change and
// takes everything down at the end. The start-up order matters: the logger reads the settings, and
// a window failure is reported through the logger. Reload, quit request and quit all begin with
// removeClients, because clients must have ended before the things they use go away. Code that
// obtains the settings holds a use of them and has to release it.
constexpr bigtime_t kPulseRate = 1000000;
constexpr uint32 kSettingsChanged = 0;
constexpr const char* kMainWindow = "Main";

} // namespace

Main::Main(const ClientProgram& program)
    : fApplication(program.signature), program(program), targetGuard("targetGuard", 1) {}

Main::~Main() {}

Main* Main::getMain() {
    return dynamic_cast<Main*>(be_app);
}

void Main::ReadyToRun() {
    // 1. The settings, which the logger reads at once.
    auto* wrapper = new SettingsWrapper(program);
    wrapper->initSettings(program.settingsName);
    // Stored only after initSettings has returned, so another thread calling ObtainSettings gets
    // NULL rather than a half-prepared watcher.
    settingsWrapper = wrapper;
    // 2. The logger.
    logger = new Logger();
    // 3 and 4. The window.
    fFactory* factory = fFactory::getFactory();
    if (!factory->importGUIDescription(program.descriptionName)) {
        reportWindowFailure("Cannot find gui configuration file!");
    } else {
        fClassInfo* made = factory->createInstance(kMainWindow);
        auto* built = dynamic_cast<fWindow*>(made);
        // A description without a fitting "Main" window gives NULL here. The window pointer then
        // stays NULL and start-up continues with the clients.
        if (built != nullptr) {
            window = built;
            built->showWindow();
        } else {
            delete made;
            reportWindowFailure("Cannot create gui from configuration file!");
        }
    }
    // 5 and 6. The clients, and their seconds.
    addClients();
    SetPulseRate(kPulseRate);
    // Set last, so a thread that reads true knows that the clients have been added.
    started = true;
}

void Main::reportWindowFailure(const char* text) {
    // Needs the logger, so this may be called only after ReadyToRun has made it. The text is
    // passed as an argument to "%s", so a percent sign in it is not taken as a format.
    getLogger()->LogMessage("Error", "%s", text);
    printf("%s\n", text);
    fflush(stdout);
    auto* alert = new BAlert(program.alertTitle, text, "No problem", nullptr, nullptr,
                             B_WIDTH_AS_USUAL, B_WARNING_ALERT);
    alert->Go(nullptr);
}

void Main::DispatchMessage(BMessage* message, BHandler* handler) {
    switch (message->what) {
    case kSettingsChanged:
        removeClients();
        addClients();
        return;
    case B_PULSE:
        // Each client's looper is posted its own copy, and the original pulse is not passed on to
        // fApplication.
        for (ShellClient* client : clients) {
            BMessage copy(*message);
            client->getLooper()->PostMessage(&copy);
        }
        return;
    default:
        fApplication::DispatchMessage(message, handler);
    }
}

bool Main::QuitRequested() {
    removeClients();
    return fApplication::QuitRequested();
}

void Main::Quit() {
    removeClients();
    // The exchange makes getLogger() return NULL from here on and lets a repeated Quit skip this
    // step. The lock is taken because a looper must be locked when it is told to quit. The logger
    // goes before the settings watcher because it reads the settings.
    if (Logger* ending = logger.exchange(nullptr); ending != nullptr && ending->Lock())
        ending->Quit();
    if (SettingsWrapper* ending = settingsWrapper.exchange(nullptr);
        ending != nullptr && ending->Lock())
        ending->Quit();
    BApplication::Quit();
}

Settings* Main::ObtainSettings() const {
    // Read once into a local, so the pointer tested is also the pointer used, even if Quit clears
    // the member in between.
    SettingsWrapper* wrapper = settingsWrapper;
    if (wrapper == nullptr)
        return nullptr;
    sSettings* current = wrapper->obtainSettingsPointer();
    auto* settings = dynamic_cast<Settings*>(current);
    // Settings of another class are not handed out, but the use just obtained still has to be
    // given back or it would be held for good.
    if (settings == nullptr && current != nullptr)
        current->releaseSettings();
    return settings;
}

void Main::SettingsChanged() {
    PostMessage(kSettingsChanged);
}

fWindow* Main::getMainWindow() const {
    return window;
}

Logger* Main::getLogger() const {
    return logger;
}

const ClientProgram& Main::getProgram() const {
    return program;
}

size_t Main::countClients() const {
    return clients.size();
}

bool Main::hasStarted() const {
    return started;
}

void Main::addClients() {
    Settings* settings = ObtainSettings();
    if (settings == nullptr)
        return;
    const uint16 count = settings->GetConfigurationCount();
    for (uint16 index = 0; index < count; index++) {
        ShellClient* client = program.newClient();
        // Only clients that initialise join the list; a failed one is ended at once and gets no
        // pulses. The settings use is held until the loop is done, so the count belongs to one
        // settings object throughout.
        if (client->Initialize(index))
            clients.push_back(client);
        else
            client->getLooper()->Quit();
    }
    settings->releaseSettings();
}

void Main::removeClients() {
    while (!clients.empty()) {
        ShellClient* client = clients.front();
        clients.erase(clients.begin());
        // Returns once the client's thread has ended; the client is gone then.
        client->getLooper()->Quit();
    }
    if (!program.targetLocks)
        return;
    // Reached only after the loop has ended every client, so no thread can still hold or look up
    // one of the semaphores deleted here.
    targetGuard.obtain();
    targetLocks.clear();
    targetGuard.release();
}

sSemaphore* Main::getTargetSemaphoreByName(const char* target) const {
    for (const auto& lock : targetLocks) {
        // Case is ignored, so "Mail.example" and "mail.EXAMPLE" share one lock.
        if (strcasecmp(lock->getName(), target) == 0)
            return lock.get();
    }
    return nullptr;
}

bool Main::LockTarget(const char* target) {
    assert(program.targetLocks);
    targetGuard.obtain();
    sSemaphore* lock = getTargetSemaphoreByName(target);
    if (lock == nullptr) {
        // The list owns the semaphores through pointers, so growing it does not move them, and the
        // address taken here stays good after the guard is released.
        targetLocks.push_back(std::make_unique<sSemaphore>(target, 1));
        lock = targetLocks.back().get();
    }
    targetGuard.release();
    // The semaphore starts at 1: the first caller gets it, and a second one gets false at once
    // until FreeTarget. The guard is already released, so it protects only the list.
    return lock->obtainEtc(1, 0) == B_OK;
}

void Main::FreeTarget(const char* target) {
    assert(program.targetLocks);
    targetGuard.obtain();
    // An unknown name is ignored. Call this only after LockTarget returned true: an extra release
    // would raise the count to 2 and let two clients in together.
    if (sSemaphore* lock = getTargetSemaphoreByName(target))
        lock->release();
    targetGuard.release();
}
