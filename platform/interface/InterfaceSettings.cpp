// One process-wide store of the interface settings, constant-initialised so that readers
// during static initialisation see the defaults.
#include "InterfaceSettings.h"

#include <mutex>

#include "Errors.h"
#include "Menu.h"
#include "ScrollBar.h"

namespace {

// Holds the interface settings in a single struct, and the accessors copy values in or out of it
// under one mutex, so callers never hold a reference into it. Setters and getters that can fail
// check their argument before locking. The menu background can be reached both as a colour and
// through the menu settings, so both setters write both copies. The functions in
// interface_settings change what the public getters report, and reset puts the whole struct back
// to kDefaults.
constexpr int kColorCount = B_KEYBOARD_NAVIGATION_COLOR + 1;

struct Settings {
    // Indexed directly by color_which, whose values run from 1 to 16, hence 17 slots with slot 0
    // unused.
    rgb_color colors[kColorCount];
    menu_info menu;
    status_t menuFailure;
    scroll_bar_info scrollBar;
    bigtime_t clickSpeed;
    // Plain floats keep the struct usable in a constexpr object; screenFrame builds the BRect on
    // demand.
    float screenLeft, screenTop, screenRight, screenBottom;
};

// The colour rows must follow the order of color_which. A new enumerator needs its row at the same
// position: otherwise later colours shift, and the last slot is filled with zeros, a black of
// alpha 0.
constexpr Settings kDefaults = {
    {
        {0, 0, 0, 255},       // unused
        {216, 216, 216, 255}, // B_PANEL_BACKGROUND_COLOR
        {0, 0, 0, 255},       // B_PANEL_TEXT_COLOR
        {255, 255, 255, 255}, // B_DOCUMENT_BACKGROUND_COLOR
        {0, 0, 0, 255},       // B_DOCUMENT_TEXT_COLOR
        {245, 245, 245, 255}, // B_CONTROL_BACKGROUND_COLOR
        {0, 0, 0, 255},       // B_CONTROL_TEXT_COLOR
        {96, 96, 96, 255},    // B_CONTROL_BORDER_COLOR
        {102, 152, 203, 255}, // B_CONTROL_HIGHLIGHT_COLOR
        {216, 216, 216, 255}, // B_MENU_BACKGROUND_COLOR, kept in menu below
        {168, 168, 168, 255}, // B_MENU_SELECTION_BACKGROUND_COLOR
        {0, 0, 0, 255},       // B_MENU_ITEM_TEXT_COLOR
        {0, 0, 0, 255},       // B_MENU_SELECTED_ITEM_TEXT_COLOR
        {51, 102, 152, 255},  // B_DESKTOP_COLOR
        {255, 255, 255, 255}, // B_SHINE_COLOR
        {0, 0, 0, 255},       // B_SHADOW_COLOR
        {0, 0, 229, 255},     // B_KEYBOARD_NAVIGATION_COLOR
    },
    {12, "DejaVu Sans", "Book", {216, 216, 216, 255}, 0, true, false},
    B_OK,
    {true, true, 1, 15},
    500000,
    0,
    0,
    1023,
    767,
};

// Both constant-initialised. settingsMutex guards settings.
std::mutex settingsMutex;
// constinit makes the build fail if the initialiser ever needs code at run time, which would let
// early readers see zeros instead of the defaults.
constinit Settings settings = kDefaults;

// Guards the array index: 0 and anything above 16 are refused before ui_color or set_ui_color
// touches the table.
bool validColor(color_which which) {
    return which >= B_PANEL_BACKGROUND_COLOR && which <= B_KEYBOARD_NAVIGATION_COLOR;
}

} // namespace

rgb_color ui_color(color_which which) {
    if (!validColor(which))
        return rgb_color{0, 0, 0, 255};
    std::lock_guard<std::mutex> lock(settingsMutex);
    // The menu's copy answers for this colour, so ui_color and get_menu_info agree.
    if (which == B_MENU_BACKGROUND_COLOR)
        return settings.menu.background_color;
    return settings.colors[which];
}

void set_ui_color(color_which which, rgb_color color) {
    if (!validColor(which))
        return;
    std::lock_guard<std::mutex> lock(settingsMutex);
    if (which == B_MENU_BACKGROUND_COLOR)
        settings.menu.background_color = color;
    // Also reached for the menu background, which keeps its table slot equal to the copy in menu.
    settings.colors[which] = color;
}

rgb_color keyboard_navigation_color() {
    return ui_color(B_KEYBOARD_NAVIGATION_COLOR);
}

status_t get_click_speed(bigtime_t* interval) {
    if (interval == nullptr)
        return B_BAD_VALUE;
    std::lock_guard<std::mutex> lock(settingsMutex);
    *interval = settings.clickSpeed;
    return B_OK;
}

status_t set_click_speed(bigtime_t interval) {
    // Zero is accepted; only negative intervals are refused.
    if (interval < 0)
        return B_BAD_VALUE;
    std::lock_guard<std::mutex> lock(settingsMutex);
    settings.clickSpeed = interval;
    return B_OK;
}

int32 current_workspace() {
    return 0;
}

status_t get_menu_info(menu_info* info) {
    if (info == nullptr)
        return B_BAD_VALUE;
    std::lock_guard<std::mutex> lock(settingsMutex);
    // Tested before the copy. set_menu_info still stores while a failure is set, and its values
    // show once the status is B_OK again.
    if (settings.menuFailure != B_OK)
        return settings.menuFailure;
    *info = settings.menu;
    return B_OK;
}

status_t set_menu_info(menu_info* info) {
    if (info == nullptr)
        return B_BAD_VALUE;
    std::lock_guard<std::mutex> lock(settingsMutex);
    settings.menu = *info;
    // The names must stay terminated whatever the caller left in the buffers.
    settings.menu.f_family[B_FONT_FAMILY_LENGTH] = '\0';
    settings.menu.f_style[B_FONT_STYLE_LENGTH] = '\0';
    // The other half of the pairing in set_ui_color: a background set through the menu settings
    // reaches the colour table too.
    settings.colors[B_MENU_BACKGROUND_COLOR] = info->background_color;
    return B_OK;
}

status_t get_scroll_bar_info(scroll_bar_info* info) {
    if (info == nullptr)
        return B_BAD_VALUE;
    std::lock_guard<std::mutex> lock(settingsMutex);
    *info = settings.scrollBar;
    return B_OK;
}

status_t set_scroll_bar_info(scroll_bar_info* info) {
    if (info == nullptr)
        return B_BAD_VALUE;
    std::lock_guard<std::mutex> lock(settingsMutex);
    // Replaces every field, so a caller that wants to change one starts from what
    // get_scroll_bar_info returns.
    settings.scrollBar = *info;
    return B_OK;
}

namespace interface_settings {

void setScreenFrame(BRect frame) {
    // One lock covers all four edges, so screenFrame never returns a mix of an old and a new
    // frame.
    std::lock_guard<std::mutex> lock(settingsMutex);
    settings.screenLeft = frame.left;
    settings.screenTop = frame.top;
    settings.screenRight = frame.right;
    settings.screenBottom = frame.bottom;
}

BRect screenFrame() {
    std::lock_guard<std::mutex> lock(settingsMutex);
    // The result is built before the lock is released at the end of the function.
    return BRect(settings.screenLeft, settings.screenTop, settings.screenRight,
                 settings.screenBottom);
}

void setMenuInfoFailure(status_t status) {
    std::lock_guard<std::mutex> lock(settingsMutex);
    settings.menuFailure = status;
}

void reset() {
    std::lock_guard<std::mutex> lock(settingsMutex);
    // A single assignment also clears a failure set by setMenuInfoFailure and restores the screen
    // frame.
    settings = kDefaults;
}

} // namespace interface_settings
