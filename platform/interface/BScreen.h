// The screen a window is shown on: one screen, the display's when windows are shown on one,
// else a virtual 1024 × 768 one unless a test sets another frame
// (interface_settings::setScreenFrame).
#pragma once

#include "BRect.h"
#include "InterfaceDefs.h"
#include "SupportDefs.h"

class BWindow;

class BScreen {
public:
    // Any window, or none, is on the one screen.
    explicit BScreen(BWindow* window = nullptr);

    bool IsValid() const { return true; }
    status_t InitCheck() const;
    // Inclusive: (0, 0, 1023, 767) for a 1024 × 768 screen.
    BRect Frame() const;
    color_space ColorSpace() const { return B_RGB32; }
};
