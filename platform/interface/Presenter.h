// What shows windows on a display: the calls a window makes when it is created, shown, changed,
// drawn and deleted, and the loading of the display module that answers them.
#pragma once

#include <string>

#include "BRect.h"
#include "BRegion.h"
#include "SupportDefs.h"

class BWindow;
class DrawingSurface;

// A window's state as the display shows it, copied when it changes.
struct PresentedWindow {
    BRect frame; // screen coordinates, whole pixels
    std::string title;
    float minWidth = 0, maxWidth = 0, minHeight = 0, maxHeight = 0; // limits on Width, Height
    int32 type = 0, look = 0, feel = 0;
    uint32 flags = 0;
    // The application's signature, empty without an application.
    std::string signature;
};

// Every call comes from a window, usually with its lock held, and returns without waiting for
// the display (present with wait excepted). An implementation never takes a window lock and
// never calls into a window from inside these calls; what it does to windows (posting, activating,
// setting a frame the display chose) it does from its own thread.
class Presenter {
public:
    // What windowChanged reports.
    enum : uint32 {
        kFrameChanged = 0x1,
        kTitleChanged = 0x2,
        kSizeLimitsChanged = 0x4,
        kStyleChanged = 0x8 // type, look, feel or flags
    };

    virtual ~Presenter() = default;

    // At the window's first Show, before it is first mapped.
    virtual void windowCreated(BWindow* window, const PresentedWindow& state) = 0;
    // Ignored for a window not yet created.
    virtual void windowChanged(BWindow* window, const PresentedWindow& state, uint32 changes) = 0;
    virtual void windowShown(BWindow* window, bool shown) = 0;
    // The window was made active by the program (not by the display): it asks for the focus.
    virtual void windowActivated(BWindow* window) = 0;
    // From the window's destructor; once it returns the presenter no longer touches the window.
    virtual void windowDeleted(BWindow* window) = 0;
    // Copies the area (surface pixels) of the surface, which the caller holds locked, to the
    // display's copy of the window. With wait, returns once the display shows what was copied,
    // or after a second.
    virtual void present(BWindow* window, const DrawingSurface& surface, const clipping_rect& area,
                         bool wait) = 0;
};

namespace presenter {

// The presenter of this process. The first call decides: with DISPLAY non-empty and
// KESSALY_HEADLESS other than "1" it loads the display module and opens the display; failing
// that it writes one line to standard error. NULL while headless, which a process becomes for
// good when it loses its display.
Presenter* current();
// Whether the display module was loaded into this process (it stays loaded once it was).
bool moduleLoaded();
// Called by a presenter whose display went away: later current() calls return NULL. The
// presenter itself lives on, ignoring calls, for windows that still hold it.
void lost(Presenter* presenter);

// The display module's entry point, looked up by this name after dlopen: a presenter for the
// display, or NULL (having said why on standard error).
using Factory = Presenter* (*)(const char* display);
inline constexpr const char* kFactoryName = "kessaly_make_presenter";
inline constexpr const char* kModuleName = "libkessaly_x11.so";

} // namespace presenter
