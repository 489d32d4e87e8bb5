// The fixture of tests that look at widgets in a shown headless window: the test application
// with the standard test face as its system font, a window holding an object tree (made in code
// or from a description text) at a fixed place on the screen, shown, with its first drawing pass
// done; its surface's pixels; snapshots for people; the route messages a widget's routes send;
// and input through the real path: the pointer the application's mouse thread samples, and key
// messages posted to the platform window.
//
// The window is the application's: its thread runs the drawing passes, and a test that changes
// objects while it runs does so under the window's lock (locked), as the programs' loopers do.
#pragma once

#include <string>

#include "BMessage.h"
#include "CapturingFilter.h"
#include "InterfaceDefs.h"
#include "TestApplication.h"
#include "fWindow.h"

namespace gui_testing {

class ShownWindowTest : public ApplicationTest {
protected:
    // Where windows are put on the screen.
    static constexpr float kWindowLeft = 40;
    static constexpr float kWindowTop = 30;

    ShownWindowTest();
    // Puts the pointer devices back as they were.
    ~ShownWindowTest() override;

    // A new window holding tree at (kWindowLeft, kWindowTop), shown and drawn once; it becomes
    // the fixture's window. The first one also waits until the application's mouse thread
    // reports (the pointer parked off the window), so no pointer input given later is lost.
    fWindow* show(fObject* tree);
    // The window the description text defines as name, shown the same way; null (and a failed
    // expectation) when the text does not make a window.
    fWindow* showDescription(const std::string& text, const char* name = "Main");

    // Waits until the fixture's window is active: keys go to the active window.
    void waitUntilActive() const;

    // A pixel of the window's surface, in window coordinates.
    rgb_color pixel(int32 x, int32 y) const;
    // Whether a pixel has the colour (alpha aside).
    bool pixelIs(int32 x, int32 y, fColor color) const;
    // The bounding box of the window's pixels of colour (alpha aside); invalid when there is
    // none.
    fRectangle boundsOf(fColor color) const;
    // Waits until the window thread has handled everything posted before, a drawing pass that
    // was asked for included.
    void settle() const;
    // Runs change with the window's platform window locked, as another thread must.
    template <class Change> void locked(Change change) const {
        BWindow* platformWindow = window->getWindow();
        ASSERT_TRUE(platformWindow->Lock());
        change();
        platformWindow->Unlock();
    }
    // With KESSALY_SNAPSHOT_DIR set, the window's surface as "<test>-<name>.png" there.
    void snapshot(const char* name) const;

    // Posts a route message to the window as a route would send it: action for the object
    // named target, with the fields of fields; then waits for the window to handle it.
    void sendAction(const char* target, uint32 action, const BMessage& fields = BMessage()) const;
    // A route on the widget for event whose every message is kept by the returned filter (owned
    // by the route); the messages go to the fixture's window, which takes no action on them.
    CapturingFilter* captureRoutes(fObject& widget, uint32 event) const;

    // --- Input ---
    // Puts the pointer over where (window coordinates) with buttons held, and waits until the
    // mouse thread reported event and the window handled that report.
    void pointer(fPoint where, uint32 buttons, uint32 event);
    void press(fPoint where, uint32 buttons = B_PRIMARY_MOUSE_BUTTON);
    void dragTo(fPoint where, uint32 buttons = B_PRIMARY_MOUSE_BUTTON);
    void release(fPoint where);
    // A primary-button click at the object's centre; the pointer goes there first when it is
    // elsewhere, so the press itself brings no entry notice.
    void click(const fObject& object);
    // A key message of what (B_KEY_DOWN or B_KEY_UP) for character, handled by the window.
    void key(uint32 what, const char* character);
    // The key down and its release.
    void pressKey(const char* character);
    // Asks the window to give object the focus, as the object's route would.
    void focus(const fObject* object);
    // The mouse samples so far that hold event.
    size_t samplesWith(uint32 event) const;
    // The object's centre pixel, in window coordinates.
    static fPoint centre(const fObject& object);

    fWindow* window = nullptr; // deleted by its platform window

private:
    // Once per test: until the mouse thread reports. The thread takes the pointer as it finds
    // it at its first poll as its start, so input given before that poll is never reported.
    void waitForSampling();

    fPoint pointerAt{-1, -1}; // where the pointer was put last, in window coordinates
    bool sampling = false;    // the mouse thread was seen reporting
};

} // namespace gui_testing
