// The pointer's state and the drag under way, shared by every thread of the process, and the
// key messages made for windows.
#include "InputDevices.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "AppDefs.h"
#include "BBitmap.h"
#include "BMessage.h"
#include "BWindow.h"
#include "FontEngine.h"
#include "OS.h"

namespace {

// Keeps one pointer record for the process under a mutex and turns changes to it into samples and
// drops. startDrag stores a Drag there only while a button is held, and the setPointer call that
// reports no buttons takes it out and delivers it. Presses also gather in a second mask until
// samplePointer collects them, while getPointer leaves that mask alone. The keyboard half keeps no
// state of its own: typeText splits text into characters, and pressKey posts a down and an up
// message built by makeKeyMessage.
struct Drag {
    std::unique_ptr<BMessage> message;
    std::unique_ptr<BBitmap> bitmap;
    BPoint offset;
};

struct PointerState {
    std::mutex mutex;
    BPoint where;                  // guarded by mutex
    uint32 buttons = 0;            // guarded by mutex
    uint32 pressedSinceSample = 0; // guarded by mutex; every button held since the last sample
    std::unique_ptr<Drag> drag;    // guarded by mutex
};

// Never destroyed: views may read the pointer while the process exits.
PointerState& pointerState() {
    static PointerState* state = new PointerState;
    return *state;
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
        // Adds to the mask and never clears it here: a press of 0x1 and its release between two
        // samples leave 0x1, so the next sample reports the click and the one after it reports 0.
        state.pressedSinceSample |= buttons;
        // Taken out under the lock, so two threads that both report a release cannot deliver the
        // same drag twice.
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

void samplePointer(BPoint* where, uint32* buttons) {
    PointerState& state = pointerState();
    std::lock_guard<std::mutex> guard(state.mutex);
    if (where != NULL)
        *where = state.where;
    if (buttons != NULL)
        *buttons = state.buttons | state.pressedSinceSample;
    // A button still down is not lost by this, since the next sample finds it in buttons.
    state.pressedSinceSample = 0;
}

void startDrag(const BMessage* message, BBitmap* bitmap, BPoint offset) {
    auto drag = std::make_unique<Drag>();
    // Ownership passes before any check, so the bitmap is deleted on the early return as well.
    drag->bitmap.reset(bitmap);
    drag->offset = offset;
    if (message != NULL)
        drag->message = std::make_unique<BMessage>(*message);
    // Declared outside the locked block so that the old drag's message and bitmap are destroyed
    // after the mutex is released.
    std::unique_ptr<Drag> replaced;
    {
        PointerState& state = pointerState();
        std::lock_guard<std::mutex> guard(state.mutex);
        // Tested under the same lock that stores the drag; otherwise a release could slip in
        // between and leave a drag with no button held.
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
    // Lets pressKey reuse one message for both events; without it the second would add another
    // value under each name.
    message->MakeEmpty();
    message->what = what;
    if (character == NULL)
        character = "";
    message->AddInt64("when", system_time());
    message->AddInt32("modifiers", static_cast<int32>(modifiers));
    message->AddInt32("key", key);
    // The cast keeps bytes above 127 positive: 0xC3 is stored as 195. An empty string gives 0.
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
    const unsigned char* end = next + strlen(text);
    while (next < end) {
        // Decoded as text is drawn; a sequence cut by the end goes byte by byte.
        uint32 codePoint;
        // At least one byte is consumed each round, so a result of 0 cannot stall the loop.
        int32 length = std::max(1, font_engine::decodeCharacter(next, end, &codePoint));
        std::string character(reinterpret_cast<const char*>(next), length);
        // Stops at the first failure; characters posted earlier stay posted.
        if (status_t status = pressKey(window, character.c_str(), modifiers); status != B_OK)
            return status;
        next += length;
    }
    return B_OK;
}

void reset() {
    // Declared before the guard, so it is destroyed after the unlock; the drag ends without being
    // delivered.
    std::unique_ptr<Drag> cancelled;
    PointerState& state = pointerState();
    std::lock_guard<std::mutex> guard(state.mutex);
    state.where = BPoint();
    state.buttons = 0;
    state.pressedSinceSample = 0;
    cancelled = std::move(state.drag);
}

} // namespace input_devices
