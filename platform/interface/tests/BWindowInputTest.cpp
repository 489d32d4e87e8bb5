// Windows, headless, on the input side: activation, key messages, the pointer views read,
// drag and drop between windows, views following a resized window, and bitmaps' offscreen
// windows.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "AppDefs.h"
#include "BBitmap.h"
#include "BMessage.h"
#include "BView.h"
#include "BWindow.h"
#include "InputDevices.h"
#include "InterfaceSettings.h"
#include "OS.h"
#include "WindowTestSupport.h"

namespace {

using window_test::quit;
using window_test::waitUntil;

// These codes let the tests tell their own messages from those the window gets by itself. The
// marker is counted and never recorded, so it cannot turn up in a result.
constexpr uint32 kMarker = 'mark';
constexpr uint32 kPayload = 'plod';

// Keeps a copy of every message it handles but its own markers and drawing passes.
class InputWindow : public BWindow {
public:
    InputWindow(BRect frame, const char* title, uint32 flags = 0)
        : BWindow(frame, title, B_TITLED_WINDOW, flags) {}

    // This runs on the window's thread while the test reads from its own, hence the mutex. The
    // inner block ends before the base class is called, so no handler runs with the mutex held.
    // Messages are handled one at a time and in order, so once a marker is counted, the handling
    // of those queued before it is complete.
    void DispatchMessage(BMessage* message, BHandler* handler) override {
        {
            std::lock_guard<std::mutex> guard(mutex);
            if (message->what == kMarker)
                markers++;
            else if (message->what != '_UPD')
                received.push_back(*message);
        }
        BWindow::DispatchMessage(message, handler);
    }

    // Everything handled up to a marker posted now.
    std::vector<BMessage> handledSoFar() {
        // The target is fixed before the marker is posted, or the window could count it first and
        // the wait would ask for one too many. This expects a single thread to call the method at
        // a time.
        int32 awaited;
        {
            std::lock_guard<std::mutex> guard(mutex);
            awaited = markers + 1;
        }
        // The mutex must be free here and between the checks of the wait, because the window's
        // thread needs it to count the marker.
        PostMessage(kMarker);
        EXPECT_TRUE(waitUntil([&] {
            std::lock_guard<std::mutex> guard(mutex);
            return markers >= awaited;
        }));
        // The list is returned as a copy made under the mutex. It is never emptied, so every call
        // gives the history since the window was made. After a failed wait the test is marked as
        // failed but still gets what has arrived.
        std::lock_guard<std::mutex> guard(mutex);
        return received;
    }

    // Each call posts a marker and waits for it, so the result covers whatever was queued before
    // the call, and an empty result means that no such message came.
    std::vector<BMessage> handledWith(uint32 what) {
        std::vector<BMessage> result;
        for (const BMessage& message : handledSoFar())
            if (message.what == what)
                result.push_back(message);
        return result;
    }

    // The "active" values of the B_WINDOW_ACTIVATED messages handled so far.
    std::vector<bool> activations() {
        // The list gives the whole history in order, so a test compares it with every change so
        // far and not only the latest one.
        std::vector<bool> result;
        for (const BMessage& message : handledWith(B_WINDOW_ACTIVATED)) {
            bool active = false;
            EXPECT_EQ(message.FindBool("active", &active), B_OK);
            int64 when = 0;
            EXPECT_EQ(message.FindInt64("when", &when), B_OK);
            EXPECT_GT(when, 0);
            result.push_back(active);
        }
        return result;
    }

private:
    std::mutex mutex;
    std::vector<BMessage> received; // guarded by mutex
    int32 markers = 0;              // guarded by mutex
};

// Windows quit and the pointer put back however a test ends.
class WindowInput : public testing::Test {
protected:
    void TearDown() override {
        // This loop quits every window in the list, so a test must not quit one itself. Views
        // added to a window go with it.
        for (BWindow* window : windows)
            quit(window);
        input_devices::reset();
    }

    // The window joins the list before it is shown. Tests that need a window which is never shown
    // add it to the list by hand.
    InputWindow* shownWindow(BRect frame, const char* title, uint32 flags = 0) {
        InputWindow* window = new InputWindow(frame, title, flags);
        windows.push_back(window);
        window->Show();
        return window;
    }

    std::vector<BWindow*> windows;
};

} // namespace

// IsActive() is read straight after each call, without waiting, so the state must change within
// the call itself. The messages come through each window's queue, and activations() waits for
// them.
TEST_F(WindowInput, ShowingActivatesOneWindowAtATimeAndHidingOrAnotherEndsIt) {
    InputWindow* first = shownWindow(BRect(0, 0, 49, 49), "first");
    EXPECT_TRUE(first->IsActive());
    InputWindow* second = shownWindow(BRect(100, 0, 149, 49), "second");
    EXPECT_TRUE(second->IsActive());
    EXPECT_FALSE(first->IsActive());
    EXPECT_EQ(first->activations(), (std::vector<bool>{true, false}));
    EXPECT_EQ(second->activations(), (std::vector<bool>{true}));

    first->Activate();
    EXPECT_TRUE(first->IsActive());
    EXPECT_EQ(second->activations(), (std::vector<bool>{true, false}));
    // Activating the active window again says nothing.
    first->Activate(true);
    EXPECT_EQ(first->activations(), (std::vector<bool>{true, false, true}));

    // Hiding the active window leaves no window active; the second one does not take over.
    first->Hide();
    EXPECT_FALSE(first->IsActive());
    EXPECT_FALSE(second->IsActive());
    EXPECT_EQ(first->activations(), (std::vector<bool>{true, false, true, false}));
    // A hidden window cannot be activated; deactivating an inactive one says nothing.
    first->Activate();
    EXPECT_FALSE(first->IsActive());
    second->Activate(false);
    EXPECT_EQ(second->activations(), (std::vector<bool>{true, false}));
}

// Neither showing nor activating the pop-up may reach the main window, whose history must hold its
// own activation and no later loss.
TEST_F(WindowInput, WindowsThatAvoidFocusAreNeverActivated) {
    InputWindow* main = shownWindow(BRect(0, 0, 49, 49), "main");
    InputWindow* popUp = shownWindow(BRect(10, 10, 29, 29), "pop-up", B_AVOID_FOCUS);
    popUp->Activate();
    EXPECT_FALSE(popUp->IsActive());
    EXPECT_TRUE(main->IsActive());
    EXPECT_TRUE(popUp->activations().empty());
    EXPECT_EQ(main->activations(), (std::vector<bool>{true}));
}

// The order of the windows cannot be read directly, so a drop finds it out. Both frames contain
// (20, 20), and the one on top receives the payload.
TEST_F(WindowInput, ActivatingTheActiveWindowStillRaisesIt) {
    InputWindow* main = shownWindow(BRect(0, 0, 99, 99), "main");
    // Shown over the main window without taking the activation from it.
    InputWindow* popUp = shownWindow(BRect(10, 10, 49, 49), "pop-up", B_AVOID_FOCUS);
    ASSERT_TRUE(main->IsActive());
    main->Activate();
    // A drag needs a held button, so it is pressed before the drag starts; letting go at the same
    // point makes the drop.
    input_devices::setPointer(BPoint(20, 20), B_PRIMARY_MOUSE_BUTTON);
    BMessage payload(kPayload);
    input_devices::startDrag(&payload, NULL, BPoint());
    input_devices::setPointer(BPoint(20, 20), 0);
    EXPECT_EQ(main->handledWith(kPayload).size(), 1u);
    EXPECT_TRUE(popUp->handledWith(kPayload).empty());
    // Raising said nothing: the window was active already.
    EXPECT_EQ(main->activations(), (std::vector<bool>{true}));

    main->Activate(false);
    EXPECT_FALSE(main->IsActive());
    EXPECT_EQ(main->activations(), (std::vector<bool>{true, false}));
}

// Both windows have the same frame and the second was shown later, so it would get the drop if its
// workspace were not looked at.
TEST_F(WindowInput, DropsSkipWindowsOfOtherWorkspaces) {
    InputWindow* here = shownWindow(BRect(0, 0, 99, 99), "here");
    InputWindow* elsewhere = shownWindow(BRect(0, 0, 99, 99), "elsewhere");
    // Workspaces are a mask with one bit each. The bit after the current one puts the window on
    // another workspace without hiding it.
    elsewhere->SetWorkspaces(uint32(1) << (current_workspace() + 1));
    BMessage payload(kPayload);
    EXPECT_EQ(BWindow::dropOnWindowAt(BPoint(50, 50), BPoint(), &payload), B_OK);
    EXPECT_EQ(here->handledWith(kPayload).size(), 1u);
    EXPECT_TRUE(elsewhere->handledWith(kPayload).empty());
    // No window of this test reaches (500, 500), so the caller learns from the result that nobody
    // took the message.
    EXPECT_EQ(BWindow::dropOnWindowAt(BPoint(500, 500), BPoint(), &payload), B_ERROR);
}

TEST_F(WindowInput, KeysArriveAsDownThenUpWithTheirFields) {
    InputWindow* window = shownWindow(BRect(0, 0, 49, 49), "keys");
    ASSERT_EQ(input_devices::pressKey(window, "c", B_COMMAND_KEY, 40), B_OK);
    // One list is filtered for both kinds at once. Asking for downs and ups separately would lose
    // their order, which is checked below.
    std::vector<BMessage> handled = window->handledSoFar();
    std::vector<BMessage> keys;
    for (const BMessage& message : handled)
        if (message.what == B_KEY_DOWN || message.what == B_KEY_UP)
            keys.push_back(message);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].what, uint32(B_KEY_DOWN));
    EXPECT_EQ(keys[1].what, uint32(B_KEY_UP));
    for (const BMessage& key : keys) {
        const char* bytes = NULL;
        int32 modifiers = 0, code = 0, raw = 0;
        int64 when = 0;
        ASSERT_EQ(key.FindString("bytes", &bytes), B_OK);
        EXPECT_STREQ(bytes, "c");
        EXPECT_EQ(key.FindInt32("modifiers", &modifiers), B_OK);
        EXPECT_EQ(modifiers, B_COMMAND_KEY);
        EXPECT_EQ(key.FindInt32("key", &code), B_OK);
        EXPECT_EQ(code, 40);
        EXPECT_EQ(key.FindInt32("raw_char", &raw), B_OK);
        EXPECT_EQ(raw, 'c');
        EXPECT_EQ(key.FindInt64("when", &when), B_OK);
    }
    // Without a window there is nobody to send the key to, and the call reports it as an error.
    EXPECT_EQ(input_devices::pressKey(NULL, "a"), B_BAD_VALUE);
}

TEST_F(WindowInput, TypedTextGivesOneKeyPerCharacterAndLoneBadBytes) {
    InputWindow* window = shownWindow(BRect(0, 0, 49, 49), "typing");
    // Enter, a two-, three- and four-byte character, a stray continuation byte, an overlong
    // form and a truncated sequence at the end.
    const char* text = "\n\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\x80\xc0\xaf\xe2\x82";
    // Four whole characters come first. Then 0x80 stands alone, 0xc0 and 0xaf are sent one by one,
    // and so are the final 0xe2 and 0x82: 4 + 1 + 2 + 2 = 9 keys.
    ASSERT_EQ(input_devices::typeText(window, text, B_SHIFT_KEY), B_OK);
    std::vector<std::string> typed;
    for (const BMessage& message : window->handledWith(B_KEY_DOWN)) {
        const char* bytes = NULL;
        ASSERT_EQ(message.FindString("bytes", &bytes), B_OK);
        // The pointer leads into the message, which ends with the loop's list, so the text is
        // copied into a string here.
        typed.push_back(bytes);
    }
    std::vector<std::string> expected = {"\n",   "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80",
                                         "\x80", "\xc0",     "\xaf",         "\xe2",
                                         "\x82"};
    EXPECT_EQ(typed, expected);
    EXPECT_EQ(window->handledWith(B_KEY_UP).size(), expected.size());
}

// The outer view starts at (100 + 10, 50 + 20) = (110, 70) on the screen and the inner one at
// (115, 75). The pointer at (120, 80) is therefore (5, 5) in the inner view and (10, 10) in the
// outer one.
TEST_F(WindowInput, GetMouseGivesThePointerInViewCoordinatesAndTheButtons) {
    // Never shown, like a window that only samples the pointer.
    BWindow* window = new BWindow(BRect(100, 50, 199, 149), "sampler", B_BORDERED_WINDOW, 0);
    windows.push_back(window);
    BView* outer = new BView(BRect(10, 20, 89, 89), "outer", B_FOLLOW_NONE, 0);
    BView* inner = new BView(BRect(5, 5, 30, 30), "inner", B_FOLLOW_NONE, 0);
    outer->AddChild(inner);
    window->AddChild(outer);

    input_devices::setPointer(BPoint(120, 80), B_PRIMARY_MOUSE_BUTTON | B_TERTIARY_MOUSE_BUTTON);
    BPoint where;
    uint32 buttons = 0;
    inner->GetMouse(&where, &buttons);
    EXPECT_EQ(where, BPoint(5, 5));
    EXPECT_EQ(buttons, uint32(B_PRIMARY_MOUSE_BUTTON | B_TERTIARY_MOUSE_BUTTON));
    EXPECT_EQ(inner->ConvertToScreen(where), BPoint(120, 80));
    outer->GetMouse(&where, &buttons, false);
    EXPECT_EQ(where, BPoint(10, 10));

    // Moving the window moves the view under the pointer.
    window->MoveTo(110, 50);
    input_devices::setPointer(BPoint(110, 50), 0);
    // The outer view now starts at (120, 70), so the pointer at (110, 50) lies above and to the
    // left of it. The position is given with negative values and not cut to the bounds.
    outer->GetMouse(&where, &buttons);
    EXPECT_EQ(where, BPoint(-10, -20));
    EXPECT_EQ(buttons, 0u);
}

TEST_F(WindowInput, PollingGetMouseReportsAClickBetweenTwoPollsAsHeldThenReleased) {
    BWindow* window = new BWindow(BRect(0, 0, 9, 9), "sampler", B_BORDERED_WINDOW, 0);
    windows.push_back(window);
    BView* view = new BView(BRect(0, 0, 9, 9), "view", B_FOLLOW_NONE, 0);
    window->AddChild(view);
    BPoint where;
    uint32 buttons = 0;
    // This first poll takes up any press still latched, so the checks below see only their own.
    view->GetMouse(&where, &buttons);

    // Pressed and released between two polls: a plain read sees nothing and keeps the latch.
    input_devices::setPointer(BPoint(3, 3), B_PRIMARY_MOUSE_BUTTON);
    input_devices::setPointer(BPoint(4, 4), 0);
    view->GetMouse(&where, &buttons, false);
    EXPECT_EQ(buttons, 0u);
    view->GetMouse(&where, &buttons);
    EXPECT_EQ(buttons, uint32(B_PRIMARY_MOUSE_BUTTON));
    // The button comes from the latch but the position is the current one, not (3, 3) where the
    // press happened.
    EXPECT_EQ(where, BPoint(4, 4));
    view->GetMouse(&where, &buttons);
    EXPECT_EQ(buttons, 0u);

    // Two buttons pressed one after the other within one poll come together; a drag reads the
    // plain state and leaves the poll its press.
    input_devices::setPointer(BPoint(4, 4), B_PRIMARY_MOUSE_BUTTON);
    input_devices::setPointer(BPoint(4, 4), B_PRIMARY_MOUSE_BUTTON | B_SECONDARY_MOUSE_BUTTON);
    input_devices::setPointer(BPoint(4, 4), B_SECONDARY_MOUSE_BUTTON);
    BMessage payload(kPayload);
    view->DragMessage(&payload, BRect(0, 0, 1, 1));
    view->GetMouse(&where, &buttons);
    // The poll joins the latched presses with the buttons held now. The primary button is already
    // up and appears this once; the secondary is still down, so the next poll reports it alone.
    EXPECT_EQ(buttons, uint32(B_PRIMARY_MOUSE_BUTTON | B_SECONDARY_MOUSE_BUTTON));
    view->GetMouse(&where, &buttons);
    EXPECT_EQ(buttons, uint32(B_SECONDARY_MOUSE_BUTTON));
}

// The point (270, 70) lies in the lower, upper and hidden frames. The hidden window was shown last
// and would be on top, so it also shows that hidden windows are passed over.
TEST_F(WindowInput, DraggedMessageIsDroppedOnTheTopmostShownWindowUnderThePointer) {
    InputWindow* source = shownWindow(BRect(0, 0, 99, 99), "source");
    InputWindow* lower = shownWindow(BRect(200, 0, 299, 99), "lower");
    InputWindow* upper = shownWindow(BRect(250, 50, 349, 149), "upper");
    InputWindow* hidden = shownWindow(BRect(260, 60, 279, 79), "hidden");
    hidden->Hide();
    BView* view = new BView(BRect(10, 10, 59, 59), "view", B_FOLLOW_NONE, 0);
    source->AddChild(view);

    input_devices::setPointer(BPoint(30, 40), B_PRIMARY_MOUSE_BUTTON);
    BMessage payload(kPayload);
    payload.AddString("text", "dragged");
    // The view belongs to a window that is already running, so its lock is held around the call.
    // It is released before the pointer moves on.
    ASSERT_TRUE(source->Lock());
    // The pointer is at (20, 30) in the view, (15, 20) inside the rectangle.
    view->DragMessage(&payload, BRect(5, 10, 25, 30));
    source->Unlock();
    EXPECT_TRUE(input_devices::dragInProgress());
    // A move with the button still held keeps the drag going; only the release drops the message.
    input_devices::setPointer(BPoint(270, 70), B_PRIMARY_MOUSE_BUTTON);
    EXPECT_TRUE(input_devices::dragInProgress());
    input_devices::setPointer(BPoint(270, 70), 0);
    EXPECT_FALSE(input_devices::dragInProgress());

    std::vector<BMessage> dropped = upper->handledWith(kPayload);
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_TRUE(dropped[0].WasDropped());
    BPoint offset;
    // The drop point is in screen coordinates. The offset is the pointer's place in the dragged
    // rectangle, taken at the start: (20, 30) less the corner (5, 10).
    EXPECT_EQ(dropped[0].DropPoint(&offset), BPoint(270, 70));
    EXPECT_EQ(offset, BPoint(15, 20));
    const char* text = NULL;
    ASSERT_EQ(dropped[0].FindString("text", &text), B_OK);
    EXPECT_STREQ(text, "dragged");
    EXPECT_TRUE(lower->handledWith(kPayload).empty());
    EXPECT_TRUE(hidden->handledWith(kPayload).empty());
    EXPECT_TRUE(source->handledWith(kPayload).empty());

    // Activating the lower window puts it on top.
    lower->Activate();
    input_devices::setPointer(BPoint(270, 70), B_PRIMARY_MOUSE_BUTTON);
    ASSERT_TRUE(source->Lock());
    // In this form the offset is given by the caller and not worked out from the pointer. The drag
    // takes the bitmap over, so the test never deletes it.
    view->DragMessage(&payload, new BBitmap(BRect(0, 0, 7, 7), B_RGBA32), BPoint(3, 4));
    source->Unlock();
    // The point (280, 80) lies in both the lower and the upper window, so only the new order
    // explains why the lower one gets the message.
    input_devices::setPointer(BPoint(280, 80), 0);
    dropped = lower->handledWith(kPayload);
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0].DropPoint(&offset), BPoint(280, 80));
    EXPECT_EQ(offset, BPoint(3, 4));
}

TEST_F(WindowInput, DragWithoutAHeldButtonOrDroppedOverNoWindowIsLost) {
    InputWindow* window = shownWindow(BRect(0, 0, 99, 99), "window");
    BView* view = new BView(BRect(0, 0, 99, 99), "view", B_FOLLOW_NONE, 0);
    window->AddChild(view);
    BMessage payload(kPayload);

    // A late drag after the release: nothing starts, and the bitmap is freed.
    ASSERT_TRUE(window->Lock());
    view->DragMessage(&payload, new BBitmap(BRect(0, 0, 7, 7), B_RGBA32, true), B_OP_ALPHA,
                      BPoint(0, 0));
    window->Unlock();
    EXPECT_FALSE(input_devices::dragInProgress());

    // Any held button will do for a drag, not just the primary one.
    input_devices::setPointer(BPoint(10, 10), B_SECONDARY_MOUSE_BUTTON);
    ASSERT_TRUE(window->Lock());
    view->DragMessage(&payload, new BBitmap(BRect(0, 0, 7, 7), B_RGBA32), BPoint(0, 0));
    // A second drag replaces the first.
    view->DragMessage(&payload, BRect(0, 0, 5, 5));
    window->Unlock();
    // The release ends the drag even though no window is there to take the message.
    input_devices::setPointer(BPoint(500, 500), 0);
    EXPECT_FALSE(input_devices::dragInProgress());
    EXPECT_TRUE(window->handledWith(kPayload).empty());
}

TEST_F(WindowInput, ViewsFollowTheWindowAsTheirResizingModesSay) {
    struct Case {
        const char* name;
        uint32 mode;
        BRect after; // in a 100 × 60 parent that grows by 20 × 10
    };
    // Each child starts as BRect(10, 10, 29, 19). Following the right and bottom moves it by the
    // full 20 and 10, following both sides stretches it by the same, and centring moves it by
    // half: 10 + 10 = 20 across and 10 + 5 = 15 down.
    const Case cases[] = {
        {"none", B_FOLLOW_NONE, BRect(10, 10, 29, 19)},
        {"left top", B_FOLLOW_LEFT | B_FOLLOW_TOP, BRect(10, 10, 29, 19)},
        {"right bottom", B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM, BRect(30, 20, 49, 29)},
        {"both ways", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP_BOTTOM, BRect(10, 10, 49, 29)},
        {"centre", B_FOLLOW_H_CENTER | B_FOLLOW_V_CENTER, BRect(20, 15, 39, 24)},
        {"all sides", B_FOLLOW_ALL_SIDES, BRect(10, 10, 49, 29)},
    };
    // B_FRAME_EVENTS asks for the FrameResized() hook. The plain children have flags of 0, so the
    // log holds the three recorders alone.
    class Recorder : public BView {
    public:
        // The log belongs to the test and is shared by pointer. The hooks write to it on the
        // window's thread, so the test reads it only after a marker has come through.
        Recorder(BRect frame, const char* name, uint32 mode, std::vector<std::string>* order)
            : BView(frame, name, mode, B_FRAME_EVENTS), order(order) {}
        void FrameResized(float width, float height) override {
            // Every frame is final by the time any hook runs.
            BView* deepest = Window()->FindView("deepest");
            order->push_back(std::string(Name()) + " " + std::to_string(int(width)) + "x" +
                             std::to_string(int(height)) + " deepest " +
                             std::to_string(int(deepest->Frame().Width())));
        }
        std::vector<std::string>* order;
    };
    std::vector<std::string> order;
    InputWindow* window = shownWindow(BRect(0, 0, 99, 59), "resizing");
    Recorder* top = new Recorder(BRect(0, 0, 99, 59), "top", B_FOLLOW_ALL_SIDES, &order);
    for (const Case& entry : cases)
        top->AddChild(new BView(BRect(10, 10, 29, 19), entry.name, entry.mode, 0));
    // Grows with its parent, and its own child with it.
    Recorder* nested = new Recorder(BRect(50, 30, 69, 39), "nested",
                                    B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP_BOTTOM, &order);
    nested->AddChild(new Recorder(BRect(0, 0, 9, 4), "deepest", B_FOLLOW_ALL_SIDES, &order));
    top->AddChild(nested);
    window->AddChild(top);

    window->ResizeBy(20, 10);
    // The result is not needed. The call waits until the window has handled the resize.
    window->handledSoFar();
    ASSERT_TRUE(window->Lock());
    for (const Case& entry : cases)
        EXPECT_EQ(window->FindView(entry.name)->Frame(), entry.after) << entry.name;
    EXPECT_EQ(top->Frame(), BRect(0, 0, 119, 69));
    EXPECT_EQ(nested->Frame(), BRect(50, 30, 89, 49));
    EXPECT_EQ(window->FindView("deepest")->Frame(), BRect(0, 0, 29, 14));
    window->Unlock();
    // Width is right less left, so a frame from 0 to 119 reports 119. The nested view goes from
    // 50..69 to 50..89 and its child from 0..9 to 0..29. Each line already shows 29 for the
    // deepest view, though its own hook runs last.
    EXPECT_EQ(order, (std::vector<std::string>{"top 119x69 deepest 29", "nested 39x19 deepest 29",
                                               "deepest 29x14 deepest 29"}));

    // Shrinking back undoes it.
    order.clear();
    window->ResizeBy(-20, -10);
    window->handledSoFar();
    ASSERT_TRUE(window->Lock());
    for (const Case& entry : cases)
        EXPECT_EQ(window->FindView(entry.name)->Frame(), BRect(10, 10, 29, 19)) << entry.name;
    window->Unlock();
    EXPECT_EQ(order.size(), 3u);
}

TEST(BitmapWindow, ViewsInABitmapHaveAnOffscreenWindowThatLendsItsLock) {
    // The bitmap is held by a pointer so that it can be destroyed before the test ends.
    auto bitmap = std::make_unique<BBitmap>(BRect(0, 0, 9, 9), B_RGBA32, true);
    BView* view = new BView(bitmap->Bounds(), "drawing", B_FOLLOW_NONE, 0);
    bitmap->AddChild(view);
    BWindow* window = view->Window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->IsHidden());
    EXPECT_FALSE(bitmap->IsLocked());
    window->Show(); // an offscreen window is never shown
    EXPECT_TRUE(window->IsHidden());
    window->Activate();
    EXPECT_FALSE(window->IsActive());

    ASSERT_TRUE(window->Lock());
    EXPECT_TRUE(bitmap->IsLocked());
    view->SetHighColor(10, 20, 30, 160);
    view->FillRect(BRect(0, 0, 0, 0));
    // Drawing is finished before the lock is given up and the bytes are read.
    view->Sync();
    window->Unlock();
    const uint8* pixel = static_cast<const uint8*>(bitmap->Bits());
    // Blue is stored first and red third, so 30 and 10 show that the colour was not written in
    // reverse.
    EXPECT_EQ(pixel[0], 30);
    EXPECT_EQ(pixel[2], 10);
    // A bitmap's views take its top-left as the screen origin.
    EXPECT_EQ(view->ConvertToScreen(BPoint(3, 4)), BPoint(3, 4));

    // The views, the window and its lock go with the bitmap.
    bitmap.reset();
    // Bitmaps without views have no window to lock.
    BBitmap plain(BRect(0, 0, 9, 9), B_RGBA32);
    EXPECT_FALSE(plain.Lock());
}
