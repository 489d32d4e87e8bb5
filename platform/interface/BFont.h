// A text font (family and style, size, rotation, shear) that measures text and, for views,
// turns text into glyph coverage. Fonts come only from the platform's own fontconfig file
// (interface/fonts.conf, or the file $KESSALY_FONTCONFIG_FILE names), which offers the DejaVu
// folder and pins the system fonts to DejaVu, so metrics are the same on every machine.
#pragma once

#include <functional>
#include <map>

#include "SupportDefs.h"

enum {
    B_FONT_FAMILY_LENGTH = 63,
    B_FONT_STYLE_LENGTH = 63,
};

// NUL-terminated names; longer names are cut to 63 bytes.
typedef char font_family[B_FONT_FAMILY_LENGTH + 1];
typedef char font_style[B_FONT_STYLE_LENGTH + 1];

// Which properties a view takes over from a font (BView::SetFont).
enum {
    B_FONT_FAMILY_AND_STYLE = 0x00000001,
    B_FONT_SIZE = 0x00000002,
    B_FONT_SHEAR = 0x00000004,
    B_FONT_ROTATION = 0x00000008,
    B_FONT_SPACING = 0x00000010,
    B_FONT_ENCODING = 0x00000020,
    B_FONT_FACE = 0x00000040,
    B_FONT_FLAGS = 0x00000080,
    B_FONT_ALL = 0x000000FF,
};

// In pixels at the font's size: ascent above the baseline, descent below it, and the extra
// line gap, max(0, line height − ascent − descent).
struct font_height {
    float ascent;
    float descent;
    float leading;
};

// Text is UTF-8. Each code point is one glyph with one advance (no kerning, no ligatures); a
// byte that starts no valid sequence counts as U+FFFD, so any bytes measure and draw. The
// advance of a glyph is its design advance at the font's size rounded to whole pixels, so
// widths are sums of whole pixels and do not depend on hinting. Sizes are in points, and a
// point is a pixel. Measuring ignores rotation and shear. BFont is a value: copy it freely; one
// object is not meant for several threads at once, but any number of fonts measure in parallel.
class BFont {
public:
    // The plain system font. Needs no application object and may run during static
    // initialisation: the font machinery starts at the first measurement.
    constexpr BFont() : fFace(kPlainFace), fSize(kDefaultSize), fShear(90), fRotation(0) {}
    BFont(const BFont& font) = default;
    BFont& operator=(const BFont& font) = default;

    // A NULL family keeps the current family, a NULL style takes the family's regular style.
    // Names compare without regard to case. B_NAME_NOT_FOUND, leaving the font unchanged,
    // when the family or the style is not installed.
    status_t SetFamilyAndStyle(const char* family, const char* style);
    // Either pointer may be NULL.
    void GetFamilyAndStyle(font_family* family, font_style* style) const;
    // A code for the family and style, for copying them cheaply between fonts.
    uint32 FamilyAndStyle() const { return fFace; }
    void SetFamilyAndStyle(uint32 code);

    // Sizes are kept within [1, 1000]; NaN is ignored. 12 by default.
    void SetSize(float size);
    float Size() const { return fSize; }
    // Degrees between the baseline and the glyphs' vertical strokes: 90 upright (default),
    // smaller values lean the tops left, larger right; kept within [45, 135].
    void SetShear(float shear);
    float Shear() const { return fShear; }
    // Degrees counter-clockwise on screen; 0 (default) is horizontal text.
    void SetRotation(float rotation);
    float Rotation() const { return fRotation; }

    void GetHeight(font_height* height) const;
    // Width of a NUL-terminated text; 0 for NULL.
    float StringWidth(const char* text) const;
    // Width of at most length bytes, stopping at a NUL. A character cut by length counts
    // nothing, so prefixes ending at character boundaries add up to the whole.
    float StringWidth(const char* text, int32 length) const;
    // Advance of each of the first numChars characters in ems (pixels / size); entries past
    // the end of the text are set to 0.
    void GetEscapements(const char text[], int32 numChars, float escapements[]) const;

    bool operator==(const BFont& font) const {
        return fFace == font.fFace && fSize == font.fSize && fShear == font.fShear &&
               fRotation == font.fRotation;
    }
    bool operator!=(const BFont& font) const { return !(*this == font); }

private:
    friend class SystemFonts;
    static constexpr uint32 kPlainFace = 0;
    static constexpr uint32 kBoldFace = 1;
    static constexpr uint32 kFixedFace = 2;
    static constexpr float kDefaultSize = 12;

    constexpr explicit BFont(uint32 face)
        : fFace(face), fSize(kDefaultSize), fShear(90), fRotation(0) {}

    uint32 fFace;
    float fSize;
    float fShear;
    float fRotation;
};

// The system fonts, DejaVu Sans Book, DejaVu Sans Bold and DejaVu Sans Mono Book at size 12.
// Valid from the start of the program, also during static initialisation.
extern const BFont* be_plain_font;
extern const BFont* be_bold_font;
extern const BFont* be_fixed_font;

// For views (our extension): turns text into pixel coverage as BFont measures it. (x, y) is
// the drawing point, snapped to the pixel grid as drawing coordinates are (floor(v + 0.5)):
// the first glyph's origin, with the baseline running along the bottom edge of row y, so the
// ink of upright text without descenders ends in row y. Glyph origins advance by the same
// whole-pixel advances StringWidth adds up; rotation turns the text counter-clockwise about
// the drawing point and shear slants it as the font says. plot receives each pixel with a
// coverage from 1 to 255 (anti-aliased), at most once per glyph; where glyphs overlap a pixel
// comes once per glyph. length < 0 takes the text to its NUL; otherwise at most length bytes,
// stopping at a NUL. plot is called without any font lock held, so it may measure text.
// B_BAD_VALUE for NULL text or plot; B_OK otherwise, also when nothing is inked.
status_t renderString(const BFont& font, const char* text, int32 length, float x, float y,
                      const std::function<void(int32 x, int32 y, uint8 coverage)>& plot);

// Fixed-metrics faces for tests that need exact numbers. Such a face measures with the given
// numbers, scaled linearly with the font size, without rounding; its glyphs are solid boxes
// from the origin, one pixel narrower than the advance and as high as the ascent (spaces
// draw nothing).
namespace font_testing {

struct TestFace {
    const char* family = "Test Face";
    const char* style = "Regular";
    float size = 12; // the size at which the numbers below hold
    float ascent = 10;
    float descent = 3;
    float leading = 1;
    float defaultWidth = 6;         // width of characters not in widths
    std::map<uint32, float> widths; // width by code point
};

// Makes the face available to SetFamilyAndStyle, replacing the numbers of a face already
// installed under the same names. B_BAD_VALUE for missing names or a non-positive size.
status_t installTestFace(const TestFace& face);
// Makes the system fonts (and so every default BFont) use an installed test face; NULL
// family restores the DejaVu fonts. B_NAME_NOT_FOUND when no such test face is installed.
status_t useTestFaceForSystemFonts(const char* family, const char* style);

} // namespace font_testing
