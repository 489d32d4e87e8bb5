// The application object: shared fonts, the window list, and the dispatch of mouse samples and
// route messages to the windows.
#include "fApplication.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "BFont.h"
#include "BMessage.h"
#include "BMessageFilter.h"
#include "BWindow.h"
#include "InterfaceSettings.h"
#include "TypeConstants.h"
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

// Messages from other processes: route messages lose what only means something here, and
// hand-offs, which carry pointers, are never taken from outside.
class RemoteMessageFilter : public BMessageFilter {
public:
    RemoteMessageFilter() : BMessageFilter(B_ANY_DELIVERY, B_REMOTE_SOURCE) {}

    filter_result Filter(BMessage* message, BHandler**) override {
        if (message->what == kHandedOffRoute)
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
};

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
    AddCommonFilter(new RemoteMessageFilter);
    // 6. The factory's default style.
    fFactory::getFactory()->setDefaultStyle(kDefaultStyle);
}

fApplication::~fApplication() {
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
