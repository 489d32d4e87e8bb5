// BFont's properties and measurements, and the system fonts; the work is done by FontEngine.
#include "BFont.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Errors.h"
#include "FontEngine.h"

// Constant-initialised, so the system fonts exist before any static initialiser runs.
class SystemFonts {
public:
    // Built at compile time through BFont's private face constructor, which this class reaches as
    // a friend. The pointers below are set to the addresses of these constants, so they too need
    // no code to run at startup.
    static constexpr BFont plain = BFont(BFont::kPlainFace);
    static constexpr BFont bold = BFont(BFont::kBoldFace);
    static constexpr BFont fixed = BFont(BFont::kFixedFace);
};

const BFont* be_plain_font = &SystemFonts::plain;
const BFont* be_bold_font = &SystemFonts::bold;
const BFont* be_fixed_font = &SystemFonts::fixed;

namespace {

void copyName(const std::string& name, char* target, size_t capacity) {
    // One byte is kept for the NUL. When the name is cut, name[length] is the first byte dropped;
    // while it is a continuation byte the cut moves back to the start of its character. With
    // capacity 4, "abé" (4 bytes) is first cut at 3, then at 2, leaving "ab".
    size_t length = std::min(name.size(), capacity - 1);
    // A cut never leaves half a UTF-8 sequence at the end.
    if (length < name.size())
        while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
            length--;
    memcpy(target, name.data(), length);
    target[length] = '\0';
}

} // namespace

status_t BFont::SetFamilyAndStyle(const char* family, const char* style) {
    uint32 face = 0;
    // The current face is passed in so that a NULL family can mean the present one. The result
    // goes to a local, so a failure leaves the font as it was.
    status_t status = font_engine::findFace(fFace, family, style, &face);
    if (status == B_OK)
        fFace = face;
    return status;
}

void BFont::SetFamilyAndStyle(uint32 code) {
    // An unknown code is ignored silently, and the font keeps its face.
    if (font_engine::isKnownFace(code))
        fFace = code;
}

void BFont::GetFamilyAndStyle(font_family* family, font_style* style) const {
    std::string familyName, styleName;
    font_engine::faceNames(fFace, &familyName, &styleName);
    if (family != nullptr)
        copyName(familyName, *family, sizeof(font_family));
    if (style != nullptr)
        copyName(styleName, *style, sizeof(font_style));
}

void BFont::SetSize(float size) {
    // Without this test NaN would not survive the clamp but come out as 1, because std::max
    // returns its first argument when the comparison fails. Infinity passes and is clamped to
    // 1000.
    if (std::isnan(size))
        return;
    fSize = std::min(1000.0f, std::max(1.0f, size));
}

void BFont::SetShear(float shear) {
    // NaN would otherwise be clamped to 45, as in SetSize.
    if (std::isnan(shear))
        return;
    fShear = std::min(135.0f, std::max(45.0f, shear));
}

void BFont::SetRotation(float rotation) {
    // The angle is kept as given, not reduced to one turn, so fonts rotated by 0 and by 360
    // compare unequal.
    if (std::isfinite(rotation))
        fRotation = rotation;
}

void BFont::GetHeight(font_height* height) const {
    if (height != nullptr)
        *height = font_engine::height(fFace, fSize);
}

float BFont::StringWidth(const char* text) const {
    if (text == nullptr)
        return 0;
    return font_engine::width(fFace, fSize, text, strlen(text), false);
}

float BFont::StringWidth(const char* text, int32 length) const {
    if (text == nullptr || length <= 0)
        return 0;
    size_t limit = static_cast<size_t>(length);
    // When end equals limit, the text may go on past the cut, so an incomplete last character
    // counts nothing: "aé" with length 2 measures as "a".
    size_t end = strnlen(text, limit);
    // A NUL inside the limit is the text's own end, where a cut sequence is simply invalid.
    return font_engine::width(fFace, fSize, text, end, end == limit);
}

void BFont::GetEscapements(const char text[], int32 numChars, float escapements[]) const {
    if (escapements == nullptr || numChars <= 0)
        return;
    // NULL text fills nothing, so the loop below zeroes the whole array.
    int32 filled =
        text != nullptr ? font_engine::escapements(fFace, fSize, text, numChars, escapements) : 0;
    for (int32 i = filled; i < numChars; i++)
        escapements[i] = 0;
}

status_t renderString(const BFont& font, const char* text, int32 length, float x, float y,
                      const std::function<void(int32 x, int32 y, uint8 coverage)>& plot) {
    if (text == nullptr || !plot)
        return B_BAD_VALUE;
    size_t end;
    bool lengthLimits = false;
    // A negative length has no limit that could split a character, so lengthLimits stays false.
    if (length < 0) {
        end = strlen(text);
    } else {
        end = strnlen(text, static_cast<size_t>(length));
        lengthLimits = end == static_cast<size_t>(length);
    }
    std::vector<font_engine::Coverage> pixels;
    font_engine::render(font.FamilyAndStyle(), font.Size(), font.Rotation(), font.Shear(), text,
                        end, lengthLimits, x, y, &pixels);
    for (const font_engine::Coverage& pixel : pixels)
        plot(pixel.x, pixel.y, pixel.value);
    return B_OK;
}

namespace font_testing {

status_t installTestFace(const TestFace& face) {
    return font_engine::installTestFace(face);
}

status_t useTestFaceForSystemFonts(const char* family, const char* style) {
    return font_engine::useTestFaceForSystemFonts(family, style);
}

} // namespace font_testing
