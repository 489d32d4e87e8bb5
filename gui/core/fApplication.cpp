// The application object: shared fonts, mouse input, the window list, and the dispatch of mouse
// samples, route messages and alarm ticks. The loading of look add-ons is in
// fApplicationAddOns.cpp.
#include "fApplication.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "BFont.h"
#include "BMessage.h"
#include "BMessageFilter.h"
#include "BMessenger.h"
#include "BRoster.h"
#include "BView.h"
#include "BWindow.h"
#include "InterfaceSettings.h"
#include "TypeConstants.h"
#include "fAlarm.h"
#include "fColor.h"
#include "fEventCodes.h"
#include "fFactory.h"
#include "fFont.h"
#include "fObject.h"
#include "fWindow.h"
#include "fWindowRegistry.h"

namespace {

constexpr const char* kDefaultStyle = "Be";

// A route message handed from a thread that found a window busy to the application's thread:
// the message itself and the rule for its target, a name or a pointer.
constexpr uint32 kHandedOffRoute = 'fRHO';
constexpr const char* kRouteField = "route";
constexpr const char* kNameField = "name";
constexpr const char* kPointerField = "pointer";

// The mouse tracking application, outside the suite, and what it is told.
constexpr const char* kTrackerSignature = "application/x-vnd.Tarvenix.Skelvin";
constexpr const char* kTrackerTargetField = "Target";
constexpr bigtime_t kTrackerTimeout = 1000000;

// The library's own mouse thread and its hidden window.
constexpr const char* kMouseThreadName = "fMouseThread";
constexpr const char* kMouseWindowName = "fMouseThreadWindow";
const BRect kMouseWindowFrame(0, 0, 1, 1);
constexpr bigtime_t kMouseCycle = 40000;
// Without a button change the position is compared every third cycle only.
constexpr int64 kMoveCycles = 3;
constexpr int32 kMouseButtonBits = 32;

// Messages from other processes: route messages lose what only means something here,
// hand-offs, which carry pointers, and alarm ticks are never taken from outside, and mouse samples
// only from the tracking application while registered with it.
class RemoteMessageFilter : public BMessageFilter {
public:
    explicit RemoteMessageFilter(const std::atomic<bool>& registered)
        : BMessageFilter(B_ANY_DELIVERY, B_REMOTE_SOURCE), registered(registered) {}

    filter_result Filter(BMessage* message, BHandler**) override {
        if (message->what == kHandedOffRoute || message->what == fEvents::AlarmTick)
            return B_SKIP_MESSAGE;
        if (message->what == fEvents::MouseSample && !registered)
            return B_SKIP_MESSAGE;
        if (message->what == fEvents::RouteMessage)
            stripForeignFields(message);
        return B_DISPATCH_MESSAGE;
    }

private:
    static void stripForeignFields(BMessage* message) {
        const char* name = nullptr;
        type_code type;
        while (message->GetInfo(B_POINTER_TYPE, 0, &name, &type) == B_OK) {
            std::string field = name;
            message->RemoveName(field.c_str());
        }
        message->RemoveName(fFields::TargetSignature);
    }

    const std::atomic<bool>& registered;
};

// The pointer as the mouse thread polls it, in screen coordinates.
struct PointerState {
    BPoint where;
    uint32 buttons = 0;
};

PointerState pollPointer(BView* view) {
    PointerState state;
    view->GetMouse(&state.where, &state.buttons, true);
    state.where = view->ConvertToScreen(state.where);
    return state;
}

// Adds 'fMBD' or 'fMBU' with its button number for each button that changed; whether one did.
bool addButtonChanges(BMessage* sample, uint32 before, uint32 now) {
    bool changed = false;
    for (int32 bit = 0; bit < kMouseButtonBits; bit++) {
        uint32 mask = uint32(1) << bit;
        if ((before & mask) == (now & mask))
            continue;
        uint32 event = (now & mask) != 0 ? fEvents::MouseButtonDown : fEvents::MouseButtonUp;
        sample->AddInt32(fFields::Event, static_cast<int32>(event));
        sample->AddInt32(fFields::MouseButton, bit + 1);
        changed = true;
    }
    return changed;
}

// Copies the platform font into the shared font, which objects may already point at.
void setSharedFont(fFont*& shared, const BFont* platformFont) {
    if (shared == nullptr)
        shared = new fFont(platformFont);
    else
        *shared = fFont(platformFont);
}

// A listed window may have quit since the list was copied; these calls consult the looper
// registry, and the sanitizer's type check must not read the dead object.
__attribute__((no_sanitize("vptr"), noinline)) status_t postTo(BLooper* looper, BMessage* message) {
    return looper->PostMessage(message);
}

__attribute__((no_sanitize("vptr"), noinline)) void quitLocked(BWindow* platformWindow) {
    platformWindow->Quit();
}

} // namespace

fApplication::fApplication(const char* signature) : BApplication(signature) {
    // 2. The shared fonts and colour, which every object and drawing state copies.
    setSharedFont(fFont::PlainFont, be_plain_font);
    setSharedFont(fFont::BoldFont, be_bold_font);
    setSharedFont(fFont::FixedFont, be_fixed_font);
    fColor::KeyboardNavigation = keyboard_navigation_color();
    AddCommonFilter(new RemoteMessageFilter(registeredWithTracker));
    // 3. The mouse tracking application, or else 4. the library's own mouse thread, flagged
    // running before it starts so that a destructor coming first still stops it.
    registeredWithTracker = registerWithTracker(signature);
    if (!registeredWithTracker) {
        mouseThreadRunning = true;
        mouseThreadId = spawn_thread(startMouseThread, kMouseThreadName, B_DISPLAY_PRIORITY, this);
        if (mouseThreadId < 0 || resume_thread(mouseThreadId) != B_OK) {
            mouseThreadRunning = false;
            mouseThreadId = -1;
        } else {
            // Until its window is off the registry, quitting the application's windows would
            // quit the thread's window too and end the thread.
            mouseWindowHidden.wait(false);
        }
    }
    // 5. The look add-ons.
    loadAddOns();
    // 6. The factory's default style.
    fFactory::getFactory()->setDefaultStyle(kDefaultStyle);
}

fApplication::~fApplication() {
    // 1. The mouse thread sees the flag at its next cycle.
    if (mouseThreadId >= 0) {
        mouseThreadRunning = false;
        status_t ignored;
        wait_for_thread(mouseThreadId, &ignored);
    }
    // 2. Registered or not, the tracking application hears that this one ends.
    unregisterFromTracker();
    destroying = true;
    // 3. Every window still listed quits through its platform window, which deletes the window
    // object; none is skipped, since the list is copied first.
    for (const ListedWindow& listed : listedWindows()) {
        if (fWindowRegistry::lockWaiting(listed.platformWindow) != B_OK)
            continue;
        if (isListed(listed))
            quitLocked(listed.platformWindow);
        else
            fWindowRegistry::unlock(listed.platformWindow);
    }
}

// --- Mouse input ---

bool fApplication::registerWithTracker(const char* signature) {
    status_t launched = be_roster->Launch(kTrackerSignature);
    if (launched != B_OK && launched != B_ALREADY_RUNNING)
        return false;
    BMessenger tracker(kTrackerSignature);
    if (!tracker.IsValid())
        return false;
    BMessage registration(fEvents::RegisterWithTracker);
    registration.AddString(kTrackerTargetField, signature);
    return tracker.SendMessage(&registration, nullptr, kTrackerTimeout) == B_OK;
}

void fApplication::unregisterFromTracker() {
    app_info info;
    if (GetAppInfo(&info) != B_OK)
        return;
    BMessenger tracker(kTrackerSignature);
    if (!tracker.IsValid())
        return;
    BMessage deregistration(fEvents::UnregisterFromTracker);
    deregistration.AddString(kTrackerTargetField, info.signature);
    tracker.SendMessage(&deregistration, nullptr, kTrackerTimeout);
}

status_t fApplication::startMouseThread(void* data) {
    auto* application = static_cast<fApplication*>(data);
    application->mouseThread();
    application->mouseThreadRunning = false;
    return B_OK;
}

void fApplication::mouseThread() {
    // 1. A hidden window of the thread's own, locked since it was made, whose view reads the
    // pointer. The platform application quits the windows it knows; this one quits below.
    auto* window =
        new BWindow(kMouseWindowFrame, kMouseWindowName, B_BORDERED_WINDOW, 0, B_CURRENT_WORKSPACE);
    unregisterWindow(window);
    mouseWindowHidden = true;
    mouseWindowHidden.notify_all();
    auto* view = new BView(window->Bounds(), nullptr, B_FOLLOW_NONE, 0);
    window->AddChild(view);
    window->MoveTo(0, 0);
    PointerState previous = pollPointer(view);
    window->Unlock();

    // 2. One reused sample per cycle.
    BMessage sample;
    int64 cycle = 0;
    while (mouseThreadRunning) {
        sample.MakeEmpty();
        sample.what = fEvents::MouseSample;
        cycle++;
        snooze(kMouseCycle);
        if (!window->Lock())
            break;
        PointerState now = pollPointer(view);
        window->Unlock();
        bool buttonsChanged = addButtonChanges(&sample, previous.buttons, now.buttons);
        previous.buttons = now.buttons;
        if (!buttonsChanged && cycle % kMoveCycles != 0)
            continue;
        sample.AddInt64(fFields::TimeStamp, system_time());
        sample.AddInt32(fFields::Workspace, current_workspace());
        bool moved = now.where != previous.where;
        if (moved) {
            previous.where = now.where;
            sample.AddInt32(fFields::Event, static_cast<int32>(fEvents::MouseMoved));
            cycle = 0;
        }
        sample.AddPoint(fFields::Location, now.where);
        if (buttonsChanged || moved)
            PostMessage(&sample);
    }
    // 3.
    if (window->Lock())
        window->Quit();
}

fApplication* fApplication::getApplication() {
    return dynamic_cast<fApplication*>(be_app);
}

// --- The window list ---

void fApplication::addWindow(fWindow* window) {
    if (window == nullptr)
        return;
    std::lock_guard<std::mutex> lock(windowsMutex);
    for (const ListedWindow& listed : windows) {
        if (listed.window == window)
            return;
    }
    windows.push_back({window, window->getWindow()});
}

bool fApplication::removeWindow(fWindow* window) {
    bool listed = false, empty = false;
    {
        std::lock_guard<std::mutex> lock(windowsMutex);
        auto found = std::find_if(windows.begin(), windows.end(), [&](const ListedWindow& entry) {
            return entry.window == window;
        });
        if (found != windows.end()) {
            windows.erase(found);
            listed = true;
        }
        empty = windows.empty();
    }
    // Only a closing window's leaving ends the program; window is the caller and alive.
    if (listed && empty && window->destroying && !destroying)
        PostMessage(B_QUIT_REQUESTED);
    return listed;
}

std::vector<fApplication::ListedWindow> fApplication::listedWindows() const {
    std::lock_guard<std::mutex> lock(windowsMutex);
    return windows;
}

bool fApplication::isListed(const ListedWindow& listed) const {
    std::lock_guard<std::mutex> lock(windowsMutex);
    for (const ListedWindow& entry : windows) {
        if (entry.window == listed.window && entry.platformWindow == listed.platformWindow)
            return true;
    }
    return false;
}

template <class Search>
fApplication::RouteTarget fApplication::searchWindows(Search search, bool reportBusy) const {
    // The application's own thread may wait for any window; others follow the window rule.
    bool mayWait = find_thread(nullptr) == Thread();
    for (const ListedWindow& listed : listedWindows()) {
        status_t locked = mayWait ? fWindowRegistry::lockWaiting(listed.platformWindow)
                                  : fWindowRegistry::lockForSearch(listed.platformWindow);
        if (locked == B_TIMED_OUT && reportBusy)
            return {nullptr, true};
        if (locked != B_OK)
            continue;
        bool found = isListed(listed) &&
                     fWindowRegistry::isLive(listed.window, listed.platformWindow) &&
                     search(*listed.window);
        fWindowRegistry::unlock(listed.platformWindow);
        if (found)
            return {listed.platformWindow, false};
    }
    return {};
}

bool fApplication::isOwnSignature(const char* name) const {
    app_info info;
    return name != nullptr && GetAppInfo(&info) == B_OK && strcmp(info.signature, name) == 0;
}

// --- Finding objects ---

fApplication::RouteTarget fApplication::locate(const char* name, const fObject* pointer,
                                               bool reportBusy) const {
    auto* self = const_cast<fApplication*>(this);
    if (name != nullptr) {
        // A window's own name is the first thing its findObject compares.
        RouteTarget found = searchWindows(
            [&](const fWindow& window) { return window.findObject(name) != nullptr; }, reportBusy);
        if (found.looper == nullptr && !found.busy && isOwnSignature(name))
            found.looper = self;
        return found;
    }
    // A window that is the object itself needs no lock to be recognised.
    for (const ListedWindow& listed : listedWindows()) {
        if (listed.window == pointer)
            return {listed.platformWindow, false};
    }
    RouteTarget found = searchWindows(
        [&](const fWindow& window) { return window.findObject(pointer); }, reportBusy);
    if (found.looper == nullptr && !found.busy && pointer != nullptr &&
        static_cast<const void*>(pointer) == static_cast<const void*>(this))
        found.looper = self;
    return found;
}

BLooper* fApplication::locateObject(const fObject* object) const {
    return locate(nullptr, object, false).looper;
}

BLooper* fApplication::locateObject(const char* name) const {
    if (name == nullptr)
        return nullptr;
    return locate(name, nullptr, false).looper;
}

fApplication::RouteTarget fApplication::locateRouteTarget(const char* name,
                                                          const fObject* pointer) const {
    return locate(name, pointer, true);
}

bool fApplication::handOffRoute(const BMessage& message, const char* name, const fObject* pointer) {
    BMessage request(kHandedOffRoute);
    if (request.AddMessage(kRouteField, &message) != B_OK)
        return false;
    if (name != nullptr)
        request.AddString(kNameField, name);
    else
        request.AddPointer(kPointerField, pointer);
    return PostMessage(&request) == B_OK;
}

// --- Dispatch ---

void fApplication::DispatchMessage(BMessage* message, BHandler* handler) {
    switch (message->what) {
    case fEvents::MouseSample:
        forwardMouseSample(message);
        return;
    case fEvents::RouteMessage:
        dispatchRouteMessage(message);
        return;
    case kHandedOffRoute:
        resolveHandedOffRoute(message);
        return;
    case fEvents::AlarmTick:
        fAlarm::deliverTick(message, nullptr);
        return;
    default:
        BApplication::DispatchMessage(message, handler);
        return;
    }
}

void fApplication::forwardMouseSample(BMessage* sample) {
    for (const ListedWindow& listed : listedWindows()) {
        if (fWindowRegistry::lockWaiting(listed.platformWindow) != B_OK)
            continue;
        postTo(listed.platformWindow, sample);
        fWindowRegistry::unlock(listed.platformWindow);
    }
}

void fApplication::dispatchRouteMessage(BMessage* message) {
    void* pointer = nullptr;
    const char* name = nullptr;
    BLooper* looper = nullptr;
    if (message->FindPointer(fFields::TargetPointer, &pointer) == B_OK)
        looper = locateObject(static_cast<const fObject*>(pointer));
    else if (message->FindString(fFields::TargetName, &name) == B_OK)
        looper = locateObject(name);
    deliverRouteMessage(looper, message);
}

void fApplication::resolveHandedOffRoute(BMessage* request) {
    BMessage route;
    if (request->FindMessage(kRouteField, &route) != B_OK)
        return;
    const char* name = nullptr;
    void* pointer = nullptr;
    if (request->FindString(kNameField, &name) != B_OK &&
        request->FindPointer(kPointerField, &pointer) != B_OK)
        return;
    // This thread waits for every window it searches.
    BLooper* looper = locate(name, static_cast<const fObject*>(pointer), false).looper;
    if (looper != nullptr)
        deliverRouteMessage(looper, &route);
}

void fApplication::deliverRouteMessage(BLooper* looper, BMessage* message) {
    if (looper != nullptr && looper != this)
        postTo(looper, message);
    else
        BApplication::DispatchMessage(message, this);
}
