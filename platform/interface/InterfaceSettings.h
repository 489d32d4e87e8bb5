// System settings of the interface: user-interface colours, click speed and workspaces, with
// the platform's defaults. Every call is thread-safe, cheap and usable during static
// initialisation (no application object needed).
#pragma once

#include "BRect.h"
#include "InterfaceDefs.h"
#include "SupportDefs.h"

enum color_which {
    B_PANEL_BACKGROUND_COLOR = 1,
    B_PANEL_TEXT_COLOR,
    B_DOCUMENT_BACKGROUND_COLOR,
    B_DOCUMENT_TEXT_COLOR,
    B_CONTROL_BACKGROUND_COLOR,
    B_CONTROL_TEXT_COLOR,
    B_CONTROL_BORDER_COLOR,
    B_CONTROL_HIGHLIGHT_COLOR,
    // The same colour as menu_info's background_color.
    B_MENU_BACKGROUND_COLOR,
    B_MENU_SELECTION_BACKGROUND_COLOR,
    B_MENU_ITEM_TEXT_COLOR,
    B_MENU_SELECTED_ITEM_TEXT_COLOR,
    B_DESKTOP_COLOR,
    B_SHINE_COLOR,
    B_SHADOW_COLOR,
    // Marks the view that keyboard input goes to; (0, 0, 229) by default.
    B_KEYBOARD_NAVIGATION_COLOR,
};

// Opaque black for a value that names no colour.
rgb_color ui_color(color_which which);
// Ignored for a value that names no colour.
void set_ui_color(color_which which, rgb_color color);
// ui_color(B_KEYBOARD_NAVIGATION_COLOR).
rgb_color keyboard_navigation_color();

// The longest time between two clicks of a double click; 500000 µs by default.
status_t get_click_speed(bigtime_t* interval);
// B_BAD_VALUE for a negative interval.
status_t set_click_speed(bigtime_t interval);

// Workspace masks of windows; there is one workspace, number 0.
enum : uint32 {
    B_CURRENT_WORKSPACE = 0,
    B_ALL_WORKSPACES = 0xffffffff,
};
int32 current_workspace();

// For tests, and for the display presenter, which sets the screen's frame.
namespace interface_settings {

// The frame BScreen reports; (0, 0, 1023, 767) by default.
void setScreenFrame(BRect frame);
BRect screenFrame();
// Makes get_menu_info return status (leaving its argument untouched) until set back to B_OK.
void setMenuInfoFailure(status_t status);
// Every setting back to its default.
void reset();

} // namespace interface_settings
