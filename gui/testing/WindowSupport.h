// Windows in the GUI tests: showing one with its first drawing pass done, waiting for its
// thread, and closing it as a program does.
#pragma once

#include "SupportDefs.h"
#include "fWindow.h"

namespace gui_testing {

// The code of the markers syncWindow and TestApplication::sync post; recorders leave them out.
inline constexpr uint32 kSyncMarker = 'tSYN';

// window (a new fWindow when null) holding child, shown, with its first drawing pass done.
fWindow* showWindowWith(fObject* child, const char* title = nullptr, fWindow* window = nullptr);
// Waits until the shown window's first drawing pass is done, which in a sanitizer build on a
// busy machine can take long (the first pass loads the fonts); a test failure when it never is.
void waitForFirstDrawing(fWindow* window);
// Waits until the window's platform window has handled everything posted before this call.
void syncWindow(fWindow* window);
// Quits a window through its platform window (which deletes it), from the calling thread.
void closeWindow(fWindow* window);

} // namespace gui_testing
