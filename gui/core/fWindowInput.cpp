// The window's message filter: window messages, route messages handed to their target
// objects, mouse samples, and the window's own codes.
#include <cstring>

#include "AppDefs.h"
#include "BMessage.h"
#include "fEventCodes.h"
#include "fMenu.h"
#include "fWindow.h"

fWindow::fWindowFilter::fWindowFilter(fWindow* owner)
    : BMessageFilter(B_ANY_DELIVERY, B_ANY_SOURCE), window(owner) {}

fWindow::fWindowFilter::~fWindowFilter() {
    // Cleared first: the window's destructor tells by it who deletes it.
    fWindow* owned = window;
    window = nullptr;
    delete owned;
}

filter_result fWindow::fWindowFilter::Filter(BMessage* message, BHandler** target) {
    if (window == nullptr)
        return BMessageFilter::Filter(message, target);
    return window->Filter(message, target);
}

fWindow::FilterHandler fWindow::filterHandler(uint32 what) {
    struct Entry {
        uint32 what;
        FilterHandler handler;
    };
    static const Entry entries[] = {
        {B_WINDOW_ACTIVATED, &fWindow::filterActivation},
        {B_QUIT_REQUESTED, &fWindow::filterQuitRequest},
        {B_WINDOW_MOVED, &fWindow::filterMove},
        {B_WINDOW_RESIZED, &fWindow::filterResize},
        {fEvents::RouteMessage, &fWindow::filterRouteMessage},
        {fEvents::MouseSample, &fWindow::filterMouseSample},
    };
    for (const Entry& entry : entries) {
        if (entry.what == what)
            return entry.handler;
    }
    return nullptr;
}

filter_result fWindow::Filter(BMessage* message, BHandler**) {
    if (FilterHandler handler = filterHandler(message->what))
        return (this->*handler)(message);
    if (message->IsSystem())
        return B_DISPATCH_MESSAGE;
    return MessageReceived(message);
}

filter_result fWindow::filterActivation(BMessage* message) {
    bool active = false;
    message->FindBool("active", &active);
    setWindowActivated(active);
    return B_DISPATCH_MESSAGE;
}

filter_result fWindow::filterQuitRequest(BMessage*) {
    return quitRequested() ? B_DISPATCH_MESSAGE : B_SKIP_MESSAGE;
}

filter_result fWindow::filterMove(BMessage* message) {
    BPoint where;
    if (message->FindPoint("where", &where) == B_OK)
        setPosition(fPoint(where));
    return B_DISPATCH_MESSAGE;
}

filter_result fWindow::filterResize(BMessage* message) {
    int32 width = 0, height = 0;
    message->FindInt32("width", &width);
    message->FindInt32("height", &height);
    // The platform reports frame sizes, one less than the pixel counts.
    setSize(fPoint(static_cast<double>(width) + 1, static_cast<double>(height) + 1));
    return B_DISPATCH_MESSAGE;
}

filter_result fWindow::filterRouteMessage(BMessage* message) {
    int32 action;
    if (message->FindInt32(fFields::Action, &action) != B_OK)
        return B_DISPATCH_MESSAGE;
    unsigned long code = static_cast<uint32>(action);

    const char* name = nullptr;
    if (message->FindString(fFields::TargetName, &name) == B_OK) {
        if (fObject* target = findObject(name)) {
            target->processEvent(code, message);
            return B_SKIP_MESSAGE;
        }
        const char* windowTitle = getWindowTitle();
        if (windowTitle != nullptr && strcmp(windowTitle, name) == 0 &&
            handleWindowMessages(code, message))
            return B_SKIP_MESSAGE;
        return MessageReceived(message);
    }

    void* pointer = nullptr;
    if (message->FindPointer(fFields::TargetPointer, &pointer) == B_OK) {
        // Compared only, until the window shows it holds that object.
        auto* target = static_cast<fObject*>(pointer);
        if (target == this) {
            handleWindowMessages(code, message);
            return B_SKIP_MESSAGE;
        }
        if (findObject(target)) {
            target->processEvent(code, message);
            return B_SKIP_MESSAGE;
        }
    }
    return MessageReceived(message);
}

filter_result fWindow::filterMouseSample(BMessage* message) {
    handleMouseEvents(message);
    return B_SKIP_MESSAGE;
}

void fWindow::handleMouseEvents(BMessage*) {}

void fWindow::mouseMoved(const fPoint&, fObject*) {}

bool fWindow::handleWindowMessages(unsigned long code, BMessage*) {
    switch (static_cast<uint32>(code)) {
    case fEvents::CloseMenu:
        if (activeMenu != nullptr)
            activeMenu->hideMenu();
        return false;
    case fEvents::HideWindow:
        if (!platformWindow->IsHidden())
            hideWindow();
        return false;
    case fEvents::ShowWindow:
        if (platformWindow->IsHidden())
            showWindow();
        return false;
    default:
        return false;
    }
}

filter_result fWindow::MessageReceived(BMessage*) {
    return B_DISPATCH_MESSAGE;
}
