// The standard face of the GUI tests, with metrics simple enough to compute by hand: family
// "Test Face", ascent 10, descent 3, leading 1 (line height 14) at size 12, every character 6
// wide but "M", "O" and "K", which are 9 (so "OK" is 18 wide). Its glyphs draw as solid boxes
// one pixel narrower than the advance and as high as the ascent.
#pragma once

namespace gui_testing {

inline constexpr const char* kTestFaceFamily = "Test Face";
inline constexpr double kTestFaceAscent = 10;
inline constexpr double kTestFaceDescent = 3;
inline constexpr double kTestFaceLeading = 1;
inline constexpr double kTestFaceLineHeight = kTestFaceAscent + kTestFaceDescent + kTestFaceLeading;
inline constexpr double kTestFaceWidth = 6;
inline constexpr double kTestFaceWideWidth = 9; // "M", "O" and "K"

// Installs the face and makes it every system font. Call it before the application object is
// built: its constructor copies the plain system font into fFont::PlainFont. False when the
// platform refuses.
bool useTestFaceForSystemFonts();
// The platform's own system fonts again.
void restoreSystemFonts();

} // namespace gui_testing
