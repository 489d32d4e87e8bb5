// The system-wide menu settings.
#pragma once

#include "BFont.h"
#include "InterfaceDefs.h"
#include "SupportDefs.h"

struct menu_info {
    float font_size;
    font_family f_family;
    font_style f_style;
    rgb_color background_color;
    int32 separator; // 0, 1 or 2: the style of separator items
    bool click_to_open;
    bool triggers_always_shown;
};

// Defaults: size 12, "DejaVu Sans" "Book" (the plain font), background (216, 216, 216),
// separator 0, click to open, triggers shown only while navigating. B_BAD_VALUE for NULL.
status_t get_menu_info(menu_info* info);
// Takes the settings over for every later get_menu_info; B_BAD_VALUE for NULL.
status_t set_menu_info(menu_info* info);
