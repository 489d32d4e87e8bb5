// The standard face of the GUI tests.
#include "TestFace.h"

#include "BFont.h"

namespace gui_testing {

bool useTestFaceForSystemFonts() {
    font_testing::TestFace face;
    face.family = kTestFaceFamily;
    face.ascent = static_cast<float>(kTestFaceAscent);
    face.descent = static_cast<float>(kTestFaceDescent);
    face.leading = static_cast<float>(kTestFaceLeading);
    face.defaultWidth = static_cast<float>(kTestFaceWidth);
    // Widths are keyed by character code, and characters not listed take the default: "Map" is 9 +
    // 6 + 6 = 21 wide.
    for (char wide : {'M', 'O', 'K'})
        face.widths[static_cast<uint32>(wide)] = static_cast<float>(kTestFaceWideWidth);
    // The face is chosen by its names, so it must be installed first; a refused installation skips
    // the choice.
    return font_testing::installTestFace(face) == B_OK &&
           font_testing::useTestFaceForSystemFonts(face.family, face.style) == B_OK;
}

void restoreSystemFonts() {
    font_testing::useTestFaceForSystemFonts(nullptr, nullptr);
}

} // namespace gui_testing
