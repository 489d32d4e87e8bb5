// Main: the router's start, its engines' life, the pulse and the end.
#include "Main.h"

#include <cstdio>

#include "BAlert.h"
#include "BMessage.h"
#include "BVolume.h"
#include "BVolumeRoster.h"
#include "BWindow.h"
#include "Manipulator.h"
#include "Processor.h"
#include "Redirector.h"
#include "Remover.h"
#include "SettingsWrapper.h"
#include "TypeConstants.h"
#include "fFactory.h"
#include "fWindow.h"
#include "fs_index.h"

namespace {

const char* const kSignature = "application/x-vnd.Tarvenix-Orvane";
const char* const kSettingsName = "Orvane_settings";
const char* const kDescriptionName = "Orvane_gui";
const char* const kWindowName = "Main";
const char* const kAlertTitle = "Orvane 1.0b0";
const char* const kNoDescription = "Cannot find gui configuration file!";
const char* const kNoWindow = "Cannot create gui from configuration file!";
// In microseconds, so one pulse a second.
const bigtime_t kPulseRate = 1000000;
// The indices the suite's own queries need, whatever the settings say.
const char* const kRouterIndices[] = {"Kessaly:target", "Kessaly:status", "Kessaly:recipients",
                                      "Kessaly:folder"};
// What a reload posts to the application.
const uint32 kSettingsChanged = 0;

// Quits a looper from another thread; it is deleted once the message it handles is done.
template <class Looper> void endLooper(Looper* looper) {
    // Quit needs the looper locked, and no Unlock follows because the looper is gone after it.
    // NULL is accepted, so callers need not test their pointers.
    if (looper != NULL && looper->Lock())
        looper->Quit();
}

// One engine per rule, in the rules' order: kept when it binds to its rule, quit otherwise.
template <class Engine> void addRuleEngines(uint16 count, std::vector<Engine*>* engines) {
    // A position in the vector is not a rule number: if rule 1 of 0 to 2 does not bind, rules 0
    // and 2 end up at positions 0 and 1.
    for (uint16 index = 0; index < count; index++) {
        Engine* engine = new Engine();
        if (engine->Initialize(index))
            engines->push_back(engine);
        else
            endLooper(engine);
    }
}

} // namespace

// The processing lock starts at 1, so one holder at a time gets through.
Main::Main()
    : fApplication(kSignature), window(NULL), windowLooper(NULL), settingsWrapper(NULL),
      logger(NULL), processor(NULL), remover(NULL), processingLock(1) {}

Main::~Main() {}

// The cast gives NULL when there is no application object or it is of another class.
Main* Main::getMain() {
    return dynamic_cast<Main*>(be_app);
}

// The order matters. Settings come first because the indices and the rule engines are taken from
// them; the logger precedes the window because a failed start is logged; the window precedes the
// engines because an EnginePanel looks up its group and logger when it is made.
void Main::ReadyToRun() {
    SettingsWrapper* wrapper = new SettingsWrapper();
    settingsWrapper = wrapper;
    wrapper->initSettings(kSettingsName);
    logger = new Logger();
    openWindow();
    createIndieces();
    addClients();
    printf("Orvane is up and running.\n");
    SetPulseRate(kPulseRate);
}

// Both failures leave window and windowLooper NULL and the start goes on; an EnginePanel then
// works without a panel.
void Main::openWindow() {
    fFactory* factory = fFactory::getFactory();
    if (!factory->importGUIDescription(kDescriptionName)) {
        reportStartUpFailure(kNoDescription);
        return;
    }
    fClassInfo* made = factory->createInstance(kWindowName);
    fWindow* madeWindow = dynamic_cast<fWindow*>(made);
    if (madeWindow == NULL) {
        delete made;
        reportStartUpFailure(kNoWindow);
        return;
    }
    window = madeWindow;
    // The looper is kept separately so that EnginePanel can try its lock before it touches the
    // window.
    windowLooper = madeWindow->getWindow();
    window->showWindow();
}

void Main::reportStartUpFailure(const char* text) {
    logger->LogMessage("Error", "%s", text);
    printf("%s\n", text);
    // Go without an invoker returns at once, so the start does not wait for the alert.
    BAlert* alert =
        new BAlert(kAlertTitle, text, "No problem", NULL, NULL, B_WIDTH_AS_USUAL, B_WARNING_ALERT);
    alert->Go(static_cast<BInvoker*>(NULL));
}

// Without a boot volume no index is made at all; without settings only the fixed ones are.
void Main::createIndieces() {
    BVolumeRoster volumes;
    BVolume bootVolume;
    if (volumes.GetBootVolume(&bootVolume) != B_OK)
        return;
    const dev_t device = bootVolume.Device();
    Settings* settings = ObtainSettings();
    if (settings != NULL) {
        // The list ends at the first NULL name.
        for (uint32 index = 0; settings->GetIndex(index) != NULL; index++) {
            const char* name = settings->GetIndex(index);
            printf("Creating index for %s", name);
            status_t result = fs_create_index(device, name, B_STRING_TYPE, 0);
            if (result == B_FILE_EXISTS)
                printf(" exists\n");
            else if (result != B_OK)
                printf(" failed\n");
            else
                printf("\n");
        }
        settings->releaseSettings();
    }
    for (const char* name : kRouterIndices) {
        status_t result = fs_create_index(device, name, B_STRING_TYPE, 0);
        if (result != B_OK && result != B_FILE_EXISTS)
            printf("Creating index for %s failed\n", name);
    }
}

// Runs at the start and again on each reload, so it expects removeClients to have emptied both
// vectors.
void Main::addClients() {
    // The processor and the remover stay whatever their Initialize gives: they still get pulses.
    processor = new Processor();
    processor->Initialize();
    remover = new Remover();
    remover->Initialize();
    Settings* settings = ObtainSettings();
    if (settings == NULL)
        return;
    addRuleEngines(settings->GetRedirectorConfigurationCount(), &redirectors);
    addRuleEngines(settings->GetManipulatorConfigurationCount(), &manipulators);
    settings->releaseSettings();
}

// The pointers are dropped at once because the loopers delete themselves, and the next pulse must
// not reach them.
void Main::removeClients() {
    for (Manipulator* manipulator : manipulators)
        endLooper(manipulator);
    manipulators.clear();
    for (Redirector* redirector : redirectors)
        endLooper(redirector);
    redirectors.clear();
    endLooper(processor);
    processor = NULL;
    endLooper(remover);
    remover = NULL;
}

// Reloads and pulses are both handled in the application's thread, so the vectors are never
// rebuilt while a pulse walks through them.
void Main::DispatchMessage(BMessage* message, BHandler* handler) {
    switch (message->what) {
    case kSettingsChanged:
        removeClients();
        addClients();
        break;
    case B_PULSE:
        // PostMessage copies the message, so one pulse can serve every engine.
        if (processor != NULL)
            processor->PostMessage(message);
        if (remover != NULL)
            remover->PostMessage(message);
        for (Redirector* redirector : redirectors)
            redirector->PostMessage(message);
        for (Manipulator* manipulator : manipulators)
            manipulator->PostMessage(message);
        break;
    default:
        fApplication::DispatchMessage(message, handler);
        break;
    }
}

// The engines end first because they use the logger and the settings. Both pointers are cleared
// before their loopers quit, so later callers get NULL from GetLogger and ObtainSettings.
void Main::Quit() {
    removeClients();
    Logger* endingLogger = logger;
    logger = NULL;
    endLooper(endingLogger);
    SettingsWrapper* wrapper = settingsWrapper.exchange(NULL);
    endLooper(wrapper);
    fApplication::Quit();
}

// A result other than NULL is a use that the caller must give back with releaseSettings.
Settings* Main::ObtainSettings() const {
    // One read into a local keeps the test and the call on the same pointer even if Quit clears
    // the member in between.
    SettingsWrapper* wrapper = settingsWrapper;
    if (wrapper == NULL)
        return NULL;
    sSettings* current = wrapper->obtainSettingsPointer();
    Settings* settings = dynamic_cast<Settings*>(current);
    // Settings of another class are not returned, so their use is given back here.
    if (settings == NULL && current != NULL)
        current->releaseSettings();
    return settings;
}

// Only posts: the engines are replaced later, when DispatchMessage handles the message.
void Main::SettingsChanged() {
    PostMessage(kSettingsChanged);
}

// Each call needs a FreeProcessing, as in EnginePanel::runRescan, or the next rescan waits
// forever.
void Main::LockProcessing() {
    processingLock.obtain();
}

void Main::FreeProcessing() {
    processingLock.release();
}

// Nothing here resets the pointer when the window closes, so lock the looper before using it.
fWindow* Main::GetWindow() const {
    return window;
}

BLooper* Main::getWindowLooper() const {
    return windowLooper;
}

Logger* Main::GetLogger() const {
    return logger;
}
