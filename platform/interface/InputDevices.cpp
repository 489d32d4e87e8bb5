// The pointer's state and the drag under way, shared by every thread of the process, and the
// key messages made for windows.
#include "InputDevices.h"

#include <memory>
#include <mutex>
#include <string>

#include "AppDefs.h"
#include "BBitmap.h"
#include "BMessage.h"
#include "BWindow.h"
#include "OS.h"

namespace {

struct Drag {
    std::unique_ptr<BMessage> message;
    std::unique_ptr<BBitmap> bitmap;
    BPoint offset;
};

struct PointerState {
    std::mutex mutex;
    BPoint where;               // guarded by mutex
    uint32 buttons = 0;         // guarded by mutex
    std::unique_ptr<Drag> drag; // guarded by mutex
};

// Never destroyed: views may read the pointer while the process exits.
PointerState& pointerState() {
    static PointerState* state = new PointerState;
    return *state;
}

// Bytes of the UTF-8 character at text, or 1 for a byte that starts none.
int32 characterLength(const unsigned char* text) {
    int32 length = 1, minimum = 0;
    uint32 value = text[0];
    if (text[0] >= 0xc2 && text[0] <= 0xdf) {
        length = 2, minimum = 0x80, value &= 0x1f;
    } else if (text[0] >= 0xe0 && text[0] <= 0xef) {
        length = 3, minimum = 0x800, value &= 0x0f;
    } else if (text[0] >= 0xf0 && text[0] <= 0xf4) {
        length = 4, minimum = 0x10000, value &= 0x07;
    } else {
        return 1;
    }
    for (int32 i = 1; i < length; i++) {
        if ((text[i] & 0xc0) != 0x80)
            return 1;
        value = (value << 6) | (text[i] & 0x3f);
    }
    bool surrogate = value >= 0xd800 && value <= 0xdfff;
    return value >= static_cast<uint32>(minimum) && value <= 0x10ffff && !surrogate ? length : 1;
}

} // namespace

namespace input_devices {

void setPointer(BPoint where, uint32 buttons) {
    std::unique_ptr<Drag> dropped;
    {
        PointerState& state = pointerState();
        std::lock_guard<std::mutex> guard(state.mutex);
        state.where = where;
        state.buttons = buttons;
        if (buttons == 0)
            dropped = std::move(state.drag);
    }
    // Outside the mutex: delivering takes the window list's lock.
    if (dropped != nullptr)
        BWindow::dropOnWindowAt(where, dropped->offset, dropped->message.get());
}

void getPointer(BPoint* where, uint32* buttons) {
    PointerState& state = pointerState();
    std::lock_guard<std::mutex> guard(state.mutex);
    if (where != NULL)
        *where = state.where;
    if (buttons != NULL)
        *buttons = state.buttons;
}

void startDrag(const BMessage* message, BBitmap* bitmap, BPoint offset) {
    auto drag = std::make_unique<Drag>();
    drag->bitmap.reset(bitmap);
    drag->offset = offset;
    if (message != NULL)
        drag->message = std::make_unique<BMessage>(*message);
    std::unique_ptr<Drag> replaced;
    {
        PointerState& state = pointerState();
        std::lock_guard<std::mutex> guard(state.mutex);
        if (message == NULL || state.buttons == 0)
            return;
        replaced = std::move(state.drag);
        state.drag = std::move(drag);
    }
}

bool dragInProgress() {
    PointerState& state = pointerState();
    std::lock_guard<std::mutex> guard(state.mutex);
    return state.drag != nullptr;
}

void makeKeyMessage(BMessage* message, uint32 what, const char* character, uint32 modifiers,
                    int32 key) {
    if (message == NULL)
        return;
    message->MakeEmpty();
    message->what = what;
    if (character == NULL)
        character = "";
    message->AddInt64("when", system_time());
    message->AddInt32("modifiers", static_cast<int32>(modifiers));
    message->AddInt32("key", key);
    message->AddInt32("raw_char", static_cast<unsigned char>(character[0]));
    message->AddString("bytes", character);
}

status_t pressKey(BWindow* window, const char* character, uint32 modifiers, int32 key) {
    if (window == NULL || character == NULL)
        return B_BAD_VALUE;
    BMessage message;
    makeKeyMessage(&message, B_KEY_DOWN, character, modifiers, key);
    status_t status = window->PostMessage(&message);
    if (status != B_OK)
        return status;
    makeKeyMessage(&message, B_KEY_UP, character, modifiers, key);
    return window->PostMessage(&message);
}

status_t typeText(BWindow* window, const char* text, uint32 modifiers) {
    if (window == NULL || text == NULL)
        return B_BAD_VALUE;
    const unsigned char* next = reinterpret_cast<const unsigned char*>(text);
    while (*next != 0) {
        int32 length = characterLength(next);
        std::string character(reinterpret_cast<const char*>(next), length);
        if (status_t status = pressKey(window, character.c_str(), modifiers); status != B_OK)
            return status;
        next += length;
    }
    return B_OK;
}

void reset() {
    std::unique_ptr<Drag> cancelled;
    PointerState& state = pointerState();
    std::lock_guard<std::mutex> guard(state.mutex);
    state.where = BPoint();
    state.buttons = 0;
    cancelled = std::move(state.drag);
}

} // namespace input_devices
