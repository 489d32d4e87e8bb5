// The on-screen object's event side: taking an event under the window lock, firing its routes,
// decoding keyboard and mouse events into the hooks, and passing untaken events up.
#include <cstring>

#include "BMessage.h"
#include "BWindow.h"
#include "InterfaceDefs.h"
#include "fEventCodes.h"
#include "fEventRoute.h"
#include "fObject.h"
#include "fWindow.h"

// Takes one event for an on-screen object and decides whether it ends there or climbs the tree.
// The window's lock is held while matching routes fire and the decoder runs, so hooks work on the
// object under that lock. Keyboard and mouse codes go to their own decoders, which check the
// fields they need before calling a hook. When no route fired and the decoder answered false, the
// parent gets the same code and message, so a subclass stops an event by overriding a hook to
// answer true. Without a window or its lock, the answer is false and the parent is not asked.
bool fObject::processEvent(unsigned long code, BMessage* message) {
    if (window == nullptr)
        return false;
    BWindow* platformWindow = window->getWindow();
    if (platformWindow == nullptr || !platformWindow->Lock())
        return false;
    currentMessage = message;
    bool fired = fireRoutes(static_cast<uint32>(code), message, window);
    bool handled = dispatchMessage(code, message);
    currentMessage = nullptr;
    platformWindow->Unlock();
    if (fired || handled)
        return true;
    // After the unlock: the parent takes the lock again itself.
    return parent != nullptr && parent->processEvent(code, message);
}

bool fObject::fireRoutes(uint32 code, BMessage* message, const fWindow* routeWindow) {
    bool fired = false;
    // The first null item ends the loop. A match does not, so two routes for the same code both
    // send the message.
    for (unsigned long index = 0; fEventRoute* route = routes.getItem(index); index++) {
        if (route->getEvent() != code)
            continue;
        route->sendMessage(message, routeWindow);
        fired = true;
    }
    return fired;
}

bool fObject::dispatchMessage(unsigned long code, BMessage* message) {
    // The family tests and the switches compare 32-bit codes, while unsigned long may be wider.
    uint32 event = static_cast<uint32>(code);
    if (fEvents::isKeyboardCode(event))
        return dispatchKeyboard(event, message);
    if (fEvents::isMouseCode(event))
        return dispatchMouse(event, message);
    switch (event) {
    case fEvents::MessageDropped:
        // A refused drop answers false, so the parent is offered it next unless a route fired.
        return messageDropped(message);
    case fEvents::Disable:
        setEnabled(false);
        return true;
    case fEvents::Enable:
        setEnabled(true);
        return true;
    default:
        // Answering true even when the hook does nothing keeps a raised code from climbing to the
        // parent.
        messageReceived(code, message);
        return true;
    }
}

bool fObject::dispatchKeyboard(uint32 code, BMessage* message) {
    const char* bytes = nullptr;
    int32 modifiers = 0;
    switch (code) {
    case fEvents::KeyboardFocusGained:
        return setFocus(true);
    case fEvents::KeyboardFocusLost:
        return setFocus(false);
    case fEvents::KeyDown: {
        if (message == nullptr || message->FindString(fFields::Bytes, &bytes) != B_OK ||
            message->FindInt32(fFields::Modifiers, &modifiers) != B_OK)
            return false;
        // Chosen once for both Tab branches below: modifiers 0x3 (Shift and Command) with Tab
        // raises FocusPrevious, 0x2 raises FocusNext.
        uint32 focusStep =
            (modifiers & B_SHIFT_KEY) != 0 ? fEvents::FocusPrevious : fEvents::FocusNext;
        if ((modifiers & B_COMMAND_KEY) != 0) {
            // Shortcuts raise their code and leave the key press to the parents.
            switch (bytes[0]) {
            case B_TAB:
                raise(focusStep);
                return false;
            case 'c':
                raise(fEvents::Copy);
                return false;
            case 'v':
                raise(fEvents::Paste);
                return false;
            case 'x':
                raise(fEvents::Cut);
                return false;
            default:
                // The length counts bytes, not characters, so a key giving a two-byte UTF-8
                // character passes 2. An empty string also ends up here, with length 0.
                return keyDown(bytes, static_cast<long>(strlen(bytes)));
            }
        }
        // The hook comes before the Tab test, so an object that takes Tab itself keeps the focus
        // codes from being raised.
        if (keyDown(bytes, static_cast<long>(strlen(bytes))))
            return true;
        if (bytes[0] == B_TAB)
            raise(focusStep);
        return false;
    }
    case fEvents::KeyUp:
        if (message == nullptr || message->FindString(fFields::Bytes, &bytes) != B_OK)
            return false;
        return keyUp(bytes, static_cast<long>(strlen(bytes)));
    default:
        messageReceived(code, message);
        return false;
    }
}

bool fObject::dispatchMouse(uint32 code, BMessage* message) {
    BPoint location;
    if (message == nullptr || message->FindPoint(fFields::Location, &location) != B_OK)
        return false;
    // The two lookups below go unchecked because these fields are optional; only the location
    // decides whether the event can be decoded.
    int32 button = 0, clicks = 0, transit = 0;
    message->FindInt32(fFields::MouseButton, &button);
    message->FindInt32(fFields::Clicks, &clicks);
    fPoint where(location);
    switch (code) {
    case fEvents::MouseButtonDown:
        return mouseDown(button, where, clicks);
    case fEvents::MouseButtonUp:
        return mouseUp(button, where, clicks);
    case fEvents::MouseMoved:
        message->FindInt32(fFields::Transit, &transit);
        // The field is read as a signed int32, and the cast makes it comparable with the unsigned
        // event codes. A missing field leaves 0 and calls no hook.
        switch (static_cast<uint32>(transit)) {
        case fEvents::MouseEntered:
            mouseEntered(where);
            break;
        case fEvents::MouseWithin:
            mouseWithin(where);
            break;
        case fEvents::MouseExited:
            mouseExited(where);
            break;
        default:
            break;
        }
        return true;
    default:
        messageReceived(code, message);
        return true;
    }
}

void fObject::raise(uint32 code) {
    // Runs inside the outer processEvent, so the same thread takes the window's lock a second
    // time; the platform's window lock nests, and each level unlocks once.
    processEvent(code, nullptr);
}

void fObject::messageReceived(unsigned long, BMessage*) {}

bool fObject::messageDropped(BMessage*) {
    return false;
}

bool fObject::dragMessage(BMessage*) {
    return false;
}

bool fObject::mouseDown(long, const fPoint&, long) {
    return false;
}

bool fObject::mouseUp(long, const fPoint&, long) {
    return false;
}

void fObject::mouseEntered(const fPoint&) {}

void fObject::mouseWithin(const fPoint&) {}

void fObject::mouseExited(const fPoint&) {}

void fObject::mouseMoved(const fPoint&) {}

bool fObject::setFocus(bool newFocus) {
    focus = newFocus;
    // True for losing the focus as well as gaining it, so neither event climbs to the parent.
    return true;
}

bool fObject::keyDown(const char*, long) {
    return false;
}

bool fObject::keyUp(const char*, long) {
    return false;
}
