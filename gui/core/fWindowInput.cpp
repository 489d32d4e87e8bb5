// The window's message filter: alarm ticks, drops, keys, window messages, route messages handed to
// their target objects, mouse samples, focus requests and the window's own codes.
#include <cassert>
#include <cstdio>
#include <cstring>

#include "AppDefs.h"
#include "BMessage.h"
#include "InterfaceDefs.h"
#include "OS.h"
#include "fAlarm.h"
#include "fButton.h"
#include "fEventCodes.h"
#include "fMenu.h"
#include "fWindow.h"

namespace {

// One bit per workspace in the 32-bit mask that Workspaces() gives. A shift by 32 or more would be
// undefined, so a workspace number must lie in 0 to 31 before it is used as a bit.
constexpr int32 kWorkspaceBits = 32;
const BPoint kNowhere(-1, -1);

} // namespace

// No message code is given, so dropped and posted messages, local or from another program, all
// pass through here.
fWindow::fWindowFilter::fWindowFilter(fWindow* owner)
    : BMessageFilter(B_ANY_DELIVERY, B_ANY_SOURCE), window(owner) {}

fWindow::fWindowFilter::~fWindowFilter() {
    // Cleared first: the window's destructor tells by it who deletes it.
    fWindow* owned = window;
    window = nullptr;
    // Null when the window object was deleted first and took itself off the filter; the delete
    // then does nothing.
    delete owned;
}

filter_result fWindow::fWindowFilter::Filter(BMessage* message, BHandler** target) {
    if (window == nullptr)
        return BMessageFilter::Filter(message, target);
    return window->Filter(message, target);
}

// --- Watched objects ---

fWindow::WatchedObject::WatchedObject(fWindow& owner, fObject* watched)
    : window(owner), object(watched) {
    // The address of the member is registered, not its value, so that forgetObject can null it in
    // place. A copy or move would leave the list pointing at the wrong place, hence the deleted
    // copy operations.
    window.watchedObjects.push_back(&object);
}

fWindow::WatchedObject::~WatchedObject() {
    // The destructor pops the last entry whatever it is, so watches must nest like scopes. One
    // ended out of turn would leave the address of a dead local in the list, and forgetObject
    // would write through it.
    assert(!window.watchedObjects.empty() && window.watchedObjects.back() == &object &&
           "watches end in the reverse order of their start");
    window.watchedObjects.pop_back();
}

void fWindow::forgetObject(const fObject* object) {
    if (object == nullptr || object == this)
        return;
    // Pointers are compared only: what the window holds may be about to go.
    auto leaving = [object](const fObject* held) {
        // The search starts at the leaving object, so a held pointer to something deep inside it
        // counts too: removing a group also clears the focus on a text field within it.
        return held != nullptr && (held == object || object->findObject(held));
    };
    for (unsigned long button = 0; button < kMouseButtons; button++) {
        // The whole state is reset, not just the pointer, so a new object that happens to get the
        // same address starts at one click instead of continuing the old count.
        if (leaving(buttonStates[button].object))
            buttonStates[button].initObject();
    }
    if (leaving(objectUnderPointer))
        objectUnderPointer = nullptr;
    if (leaving(focusObject))
        focusObject = nullptr;
    if (leaving(defaultButton))
        defaultButton = nullptr;
    if (leaving(activeMenu))
        activeMenu = nullptr;
    if (leaving(keyboardMenu))
        keyboardMenu = nullptr;
    // These are locals of dispatches still on the stack, possibly several when one handler sets
    // off another; each dispatch reads its watch again after calling out.
    for (fObject** watched : watchedObjects) {
        if (leaving(*watched))
            *watched = nullptr;
    }
}

// --- The filter ---

fWindow::FilterHandler fWindow::filterHandler(uint32 what) {
    struct Entry {
        uint32 what;
        FilterHandler handler;
    };
    static const Entry entries[] = {
        {B_WINDOW_ACTIVATED, &fWindow::filterActivation},
        {B_KEY_DOWN, &fWindow::filterKeyDown},
        {B_KEY_UP, &fWindow::filterKeyUp},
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
    // Null sends the message on to the system and MessageReceived checks in Filter.
    return nullptr;
}

filter_result fWindow::Filter(BMessage* message, BHandler**) {
    if (message->what == fEvents::AlarmTick) {
        fAlarm::deliverTick(message, this);
        return B_SKIP_MESSAGE;
    }
    // The drop does not end the handling: the same message still runs through the table or the
    // checks below, and their answer is what the platform gets.
    if (message->WasDropped())
        deliverDrop(message);
    if (FilterHandler handler = filterHandler(message->what))
        return (this->*handler)(message);
    if (message->IsSystem())
        return B_DISPATCH_MESSAGE;
    return MessageReceived(message);
}

void fWindow::deliverDrop(BMessage* message) {
    BPoint dropPoint = message->DropPoint();
    // Both are screen positions: a drop at (250, 180) on a window at (200, 100) lands at (50, 80)
    // in the tree.
    fPoint where = fPoint(dropPoint) - getPosition();
    fprintf(stderr, "fWindow::Filter() Message was dropped!\n");
    where.printToStream("fWindow::Filter() Position: ");
    // Asks the tree directly, not hitObject, so an open menu does not capture drops as it does
    // mouse input.
    fObject* target = containsPoint(where);
    if (target == nullptr) {
        message->PrintToStream();
        return;
    }
    fprintf(stderr, "fWindow::Filter() DropObject: %p [%s]\n", static_cast<void*>(target),
            target->getClassName());
    target->processEvent(fEvents::MessageDropped, message);
}

filter_result fWindow::filterActivation(BMessage* message) {
    bool active = false;
    message->FindBool("active", &active);
    setWindowActivated(active);
    return B_DISPATCH_MESSAGE;
}

fObject* fWindow::keyReceiver(const char* bytes) const {
    // Only the first byte counts. An empty string has its terminator there and so goes to the
    // focus object; with a default button set, Enter never reaches the focus object first.
    if (bytes[0] == B_ENTER && defaultButton != nullptr)
        return defaultButton;
    return focusObject;
}

// The answer tells whether the message was a usable key message, not whether an object took the
// key; it is true even with no receiver at all.
bool fWindow::deliverKey(BMessage* message, uint32 code) {
    const char* bytes = nullptr;
    if (message->FindString(fFields::Bytes, &bytes) != B_OK)
        return false;
    // Offered once: processEvent passes a key nobody takes up the parents itself.
    if (fObject* receiver = keyReceiver(bytes))
        receiver->processEvent(code, message);
    return true;
}

filter_result fWindow::filterKeyDown(BMessage* message) {
    return deliverKey(message, fEvents::KeyDown) ? B_DISPATCH_MESSAGE : B_SKIP_MESSAGE;
}

filter_result fWindow::filterKeyUp(BMessage* message) {
    deliverKey(message, fEvents::KeyUp);
    return B_SKIP_MESSAGE;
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
    // A missing field leaves 0, which becomes a size of 1. A reported width of 119 gives 120
    // pixels; the sum is made in double, so the largest int32 does not overflow.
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
    // The step through uint32 keeps a code with its top bit set from being sign-extended where
    // unsigned long has 64 bits; it would then match no event code.
    unsigned long code = static_cast<uint32>(action);

    const char* name = nullptr;
    // A name takes precedence: once it is present every path below returns, and a target pointer
    // in the same message is not looked at.
    if (message->FindString(fFields::TargetName, &name) == B_OK) {
        if (fObject* target = findObject(name)) {
            target->processEvent(code, message);
            return B_SKIP_MESSAGE;
        }
        const char* windowTitle = getWindowTitle();
        // Hiding, showing and closing the menu are carried out here but answer false, so such a
        // message still goes on to MessageReceived.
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
        // The address may be stale, since the target can have been deleted while the message
        // waited in the queue. The search only compares it, and it is followed only after a match.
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

// --- Mouse samples ---

fObject* fWindow::hitObject(const fPoint& where) const {
    // With a menu open the result is never null, even for a point outside it, so a click elsewhere
    // still reaches the menu.
    if (activeMenu != nullptr) {
        fObject* inMenu = activeMenu->containsPoint(where);
        return inMenu != nullptr ? inMenu : activeMenu;
    }
    return containsPoint(where);
}

void fWindow::handleMouseEvents(BMessage* sample) {
    // 1. A sample needs its time, place and workspace.
    int64 timeStamp;
    BPoint location;
    int32 workspace;
    // All three are read before anything is changed, so an incomplete sample leaves the message
    // and the button states as they were.
    if (sample->FindInt64(fFields::TimeStamp, &timeStamp) != B_OK ||
        sample->FindPoint(fFields::Location, &location) != B_OK ||
        sample->FindInt32(fFields::Workspace, &workspace) != B_OK)
        return;
    // 2. Window coordinates; a sample of another workspace happened nowhere in this window.
    location = platformWindow->ConvertFromScreen(location);
    // Workspace 2 tests bit 4 of the mask. The range check comes first because && stops there,
    // before a shift that would be out of range.
    bool onWorkspace = workspace >= 0 && workspace < kWorkspaceBits &&
                       (platformWindow->Workspaces() & (uint32(1) << workspace)) != 0;
    if (!onWorkspace)
        location = kNowhere;
    // Written back because the button events are copies of this sample and must carry window
    // coordinates.
    sample->ReplacePoint(fFields::Location, location);
    fPoint where(location);
    // 3. The object under the pointer; an open menu takes all mouse input.
    WatchedObject hit(*this, hitObject(where));
    // 4. The changes in order, each press or release taking the next button number.
    MouseChange change{*sample, timeStamp, onWorkspace, hit};
    // Counts separately from the event index, as movements have no button. For events down, moved,
    // up with buttons 0, 1, the down takes 0 and the up takes 1.
    int32 buttonIndex = 0;
    int32 event;
    for (int32 index = 0; sample->FindInt32(fFields::Event, index, &event) == B_OK; index++) {
        switch (static_cast<uint32>(event)) {
        case fEvents::MouseButtonDown:
        case fEvents::MouseButtonUp: {
            int32 button;
            // The index advances even when the button is missing or out of range, so later events
            // keep their own numbers.
            if (sample->FindInt32(fFields::MouseButton, buttonIndex++, &button) != B_OK)
                break;
            if (button < 0 || static_cast<unsigned long>(button) >= kMouseButtons) {
                fprintf(stderr, "fWindow::handleMouseEvents() Mouse button %ld is out of range!\n",
                        static_cast<long>(button));
                break;
            }
            if (static_cast<uint32>(event) == fEvents::MouseButtonDown)
                pressButton(change, button);
            else
                releaseButton(change, button);
            break;
        }
        case fEvents::MouseMoved:
            // The hit is read afresh: a press earlier in this sample may have removed the object,
            // and the movement then counts as over nothing.
            if (onWorkspace)
                mouseMoved(where, hit.get());
            break;
        default:
            break;
        }
    }
}

void fWindow::pressButton(const MouseChange& change, int32 button) {
    fObject* hit = change.hit.get();
    // The workspace is tested separately because an open menu gives a hit even for a sample from
    // elsewhere. A refused press leaves the state alone, so it neither counts as a click nor
    // changes who hears the release.
    if (!change.onWorkspace || hit == nullptr || !getWindowActivated())
        return;
    fMouseButtonState& state = buttonStates[button];
    // With a click speed of 500000, presses on one object at 1000000 and 1300000 give clicks 1 and
    // 2; a third at 1900000 is 600000 later and starts again at 1. The first press finds no stored
    // object, so it also gives 1.
    if (change.timeStamp - state.lastPress > clickSpeed || state.object != hit)
        state.clicks = 1;
    else
        state.clicks++;
    // Stored before the delivery: if the handler removes the object, forgetObject clears this
    // state, and writing it afterwards would bring back a dead pointer.
    state.lastPress = change.timeStamp;
    state.object = hit;
    deliverButtonEvent(change.sample, fEvents::MouseButtonDown, button, state.clicks, hit);
}

void fWindow::releaseButton(const MouseChange& change, int32 button) {
    fMouseButtonState& state = buttonStates[button];
    // Copied up front, since the first delivery may make forgetObject reset the state, and the
    // second receiver must still get the same count.
    int32 clicks = state.clicks;
    if (activeMenu != nullptr) {
        // The hit dates from the start of the sample, so it can be null here when a menu opened or
        // the object left during an earlier event.
        fObject* receiver = change.hit.get() != nullptr ? change.hit.get() : state.object;
        if (receiver != nullptr)
            deliverButtonEvent(change.sample, fEvents::MouseButtonUp, button, clicks, receiver);
        return;
    }
    // Released wherever the window is: the object of the press hears of it, and the object
    // under the pointer too when that is another.
    fObject* pressedObject = state.object;
    if (pressedObject != nullptr)
        deliverButtonEvent(change.sample, fEvents::MouseButtonUp, button, clicks, pressedObject);
    // After the delivery above the pressed object may be gone; its pointer is only compared now,
    // while the hit is read through its watch. Pressing A and releasing over B tells A, then B;
    // releasing over A tells it once.
    if (change.hit.get() != nullptr && change.hit.get() != pressedObject)
        deliverButtonEvent(change.sample, fEvents::MouseButtonUp, button, clicks, change.hit.get());
}

void fWindow::deliverButtonEvent(const BMessage& sample, uint32 code, int32 button, int32 clicks,
                                 fObject* receiver) {
    BMessage event(sample);
    // Adding to an existing name appends a value, and a reader would find the sample's first
    // button. Both fields are removed so that each event carries just its own button.
    event.RemoveName(fFields::Event);
    event.RemoveName(fFields::MouseButton);
    event.AddInt32(fFields::MouseButton, button);
    event.AddInt32(fFields::Action, static_cast<int32>(code));
    event.AddInt32(fFields::Clicks, clicks);
    // The event lives on this stack frame, so a receiver that needs it later must copy it.
    receiver->processEvent(code, &event);
}

void fWindow::mouseMoved(const fPoint& where, fObject* hitObject) {
    // The tree's handlers and the exit notice run before the hit is used, and either may remove
    // it.
    WatchedObject hit(*this, hitObject);
    BMessage moved(fEvents::RouteMessage);
    moved.AddInt32(fFields::Action, static_cast<int32>(fEvents::MouseMoved));
    moved.AddInt64(fFields::TimeStamp, system_time());
    moved.AddPoint(fFields::Location, BPoint(where));
    // Every object of the tree hears of every movement.
    if (fObject* child = getObject())
        child->mouseMoved(where);
    if (objectUnderPointer != nullptr) {
        if (objectUnderPointer == hit.get()) {
            moved.AddInt32(fFields::Transit, static_cast<int32>(fEvents::MouseWithin));
            objectUnderPointer->processEvent(fEvents::MouseMoved, &moved);
            return;
        }
        // A copy, because a second transit value added to the same message would stand behind the
        // exit value, and the entered object would read that one.
        BMessage exited(moved);
        exited.AddInt32(fFields::Transit, static_cast<int32>(fEvents::MouseExited));
        objectUnderPointer->processEvent(fEvents::MouseMoved, &exited);
    }
    // Read after the exit notice: if its handler removed the new object, this becomes null and
    // nobody is told of an entry.
    objectUnderPointer = hit.get();
    if (objectUnderPointer != nullptr) {
        moved.AddInt32(fFields::Transit, static_cast<int32>(fEvents::MouseEntered));
        objectUnderPointer->processEvent(fEvents::MouseMoved, &moved);
    }
}

// --- The window's own codes ---

bool fWindow::handleWindowMessages(unsigned long code, BMessage* message) {
    switch (static_cast<uint32>(code)) {
    case fEvents::CloseMenu:
        if (activeMenu != nullptr)
            activeMenu->hideMenu();
        return false;
    case fEvents::HideWindow:
        // The platform window counts nested hide calls, so hiding it twice would need two shows to
        // bring it back.
        if (!platformWindow->IsHidden())
            hideWindow();
        return false;
    case fEvents::ShowWindow:
        if (platformWindow->IsHidden())
            showWindow();
        return false;
    case fEvents::RequestFocus:
        grantFocus(message);
        return true;
    case fEvents::ReleaseFocus:
        // Told while it still holds the focus; the pointer is cleared only after its handler
        // returns.
        if (focusObject != nullptr)
            focusObject->processEvent(fEvents::KeyboardFocusLost, message);
        focusObject = nullptr;
        return true;
    default:
        return false;
    }
}

fObject* fWindow::focusRequester(const BMessage* request) const {
    if (request == nullptr)
        return nullptr;
    // An address is trusted only once the window shows it holds that object.
    void* pointer = nullptr;
    // An address the window does not hold is not an error: the search goes on with the name.
    if (request->FindPointer(fFields::SourcePointer, &pointer) == B_OK &&
        findObject(static_cast<const fObject*>(pointer)))
        return static_cast<fObject*>(pointer);
    const char* name = nullptr;
    if (request->FindString(fFields::SourceName, &name) == B_OK)
        return findObject(name);
    return nullptr;
}

void fWindow::grantFocus(const BMessage* request) {
    WatchedObject requester(*this, focusRequester(request));
    // Also ends here when both are null. A null requester with a focus object set goes on, and
    // simply takes the focus away.
    if (requester.get() == focusObject)
        return;
    BMessage granted;
    granted.AddPointer(fFields::SourcePointer, requester.get());
    granted.AddPointer(fFields::TargetPointer, requester.get());
    granted.AddInt64(fFields::TimeStamp, system_time());
    granted.AddInt32(fFields::Event, static_cast<int32>(fEvents::RequestFocus));
    if (focusObject != nullptr) {
        // Copied before the action is added, so that the message for the new focus object holds
        // one action only.
        BMessage lost(granted);
        lost.AddInt32(fFields::Action, static_cast<int32>(fEvents::KeyboardFocusLost));
        focusObject->processEvent(fEvents::KeyboardFocusLost, &lost);
    }
    // Read through the watch after the loss notice; a requester removed by that handler leaves the
    // window without a focus object.
    focusObject = requester.get();
    if (focusObject != nullptr) {
        granted.AddInt32(fFields::Action, static_cast<int32>(fEvents::KeyboardFocusGained));
        focusObject->processEvent(fEvents::KeyboardFocusGained, &granted);
    }
}

// Filter and filterRouteMessage return this answer unchanged, so an override decides by it whether
// the platform still sees the message.
filter_result fWindow::MessageReceived(BMessage*) {
    return B_DISPATCH_MESSAGE;
}
