// The menu settings of the menu look tests: a face with the metrics the worked examples use
// (ascent 9, descent 3, leading 0; every character 5 wide but "Q", 7, and "W", 22) named by the
// menu settings, the menu background (216, 216, 216) and separator style 0, put back to the
// platform's defaults when the test ends.
#pragma once

#include <cstring>
#include <string>

#include "BFont.h"
#include "InterfaceSettings.h"
#include "Menu.h"

namespace menu_look_testing {

inline constexpr const char* kMenuFace = "Menu Face";
inline constexpr double kAscent = 9;
inline constexpr double kLineHeight = 12;
inline constexpr double kCharacterWidth = 5;
inline constexpr double kNarrowWidth = 7; // "Q"
inline constexpr double kWideWidth = 22;  // "W"
inline constexpr unsigned char kBackground = 216;

// The menu settings naming the face, with background level, separator style, click to open.
inline void setMenuSettings(unsigned char level = kBackground, int32 separator = 0,
                            bool clickToOpen = true) {
    font_testing::TestFace face;
    face.family = kMenuFace;
    face.ascent = static_cast<float>(kAscent);
    face.descent = 3;
    face.leading = 0;
    face.defaultWidth = static_cast<float>(kCharacterWidth);
    face.widths['Q'] = static_cast<float>(kNarrowWidth);
    face.widths['W'] = static_cast<float>(kWideWidth);
    font_testing::installTestFace(face);
    menu_info info{};
    info.font_size = face.size;
    strncpy(info.f_family, face.family, B_FONT_FAMILY_LENGTH);
    strncpy(info.f_style, face.style, B_FONT_STYLE_LENGTH);
    info.background_color = {level, level, level, 255};
    info.separator = separator;
    info.click_to_open = clickToOpen;
    info.triggers_always_shown = false;
    set_menu_info(&info);
}

// Installs the settings for the fixture's life.
class MenuSettings {
public:
    MenuSettings() { setMenuSettings(); }
    ~MenuSettings() { interface_settings::reset(); }
    MenuSettings(const MenuSettings&) = delete;
    MenuSettings& operator=(const MenuSettings&) = delete;
};

// A text of count characters of the default width.
inline std::string textOfWidth(double width) {
    return std::string(static_cast<size_t>(width / kCharacterWidth), 'a');
}

} // namespace menu_look_testing
