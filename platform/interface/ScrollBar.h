// The system-wide scroll bar settings.
#pragma once

#include "SupportDefs.h"

struct scroll_bar_info {
    bool proportional;  // knob size shows the visible part
    bool double_arrows; // arrows at both ends
    int32 knob;         // knob marking: 0 none, 1 squares, 2 lines
    int32 min_knob_size;
};

// Defaults: proportional, double arrows, knob 1, minimum knob size 15. B_BAD_VALUE for NULL.
status_t get_scroll_bar_info(scroll_bar_info* info);
// Takes the settings over for every later get_scroll_bar_info; B_BAD_VALUE for NULL.
status_t set_scroll_bar_info(scroll_bar_info* info);
