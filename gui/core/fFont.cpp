// A text font wrapping the platform font.
#include "fFont.h"

#include <climits>
#include <cstdio>

#include "fFactory.h"
#include "fScriptMethod.h"

namespace {

// Scripts reach the font through the same setters as code does, so the stored values and the
// platform font change together.
constexpr fScriptMethod<fFont> fontMethods[] = {
    {"Family",
     {ScriptString},
     [](fFont& font, const fScriptValues& values, fReturnValue&) {
         font.setFamily(values[0].text);
     }},
    {"Style",
     {ScriptString},
     [](fFont& font, const fScriptValues& values, fReturnValue&) {
         font.setStyle(values[0].text);
     }},
    {"FamilyAndStyle",
     {ScriptString, ScriptString},
     [](fFont& font, const fScriptValues& values, fReturnValue&) {
         // The names are applied twice: first the new family with the old style, then the full new
         // pair, which is what counts.
         font.setFamily(values[0].text);
         font.setStyle(values[1].text);
     }},
    {"Size",
     {ScriptDouble},
     [](fFont& font, const fScriptValues& values, fReturnValue&) {
         font.setSize(values[0].number);
     }},
};

const char* printable(const OptionalText& name) {
    return name ? name->c_str() : "(null)";
}

// Fits a long into the platform's int32: -5 becomes 0 and 3000000000 becomes 2147483647, where a
// plain cast could turn a large count negative.
int32 byteCount(long count) {
    if (count < 0)
        return 0;
    return count > INT32_MAX ? INT32_MAX : static_cast<int32>(count);
}

} // namespace

// These three start null, so code that runs before they are assigned must not use them.
fFont* fFont::PlainFont = nullptr;
fFont* fFont::BoldFont = nullptr;
fFont* fFont::FixedFont = nullptr;

// The numbers are read back from the freshly made platform font. The names stay unset, so
// printToStream shows them as "(null)".
fFont::fFont() : height{}, size(0), rotation(0), shear(0) {
    size = font.Size();
    rotation = font.Rotation();
    shear = font.Shear();
}

// A null font leaves the defaults. The names are stored directly, not through the setters, because
// the copied platform font already has them.
fFont::fFont(const BFont* platformFont) : fFont() {
    if (platformFont == nullptr)
        return;
    font = *platformFont;
    // Zeroed so that both are valid empty texts even if the call fills in nothing.
    font_family familyName = {};
    font_style styleName = {};
    font.GetFamilyAndStyle(&familyName, &styleName);
    family = copyOfText(familyName);
    style = copyOfText(styleName);
    size = font.Size();
    rotation = font.Rotation();
    shear = font.Shear();
}

// The height is not copied but starts at zero, as getFontHeight fills it anew at each call.
fFont::fFont(const fFont& other) : fClassInfo(other), height{} {
    copyFrom(other);
}

fFont::fFont(const fFont* other) : fFont() {
    if (other != nullptr)
        copyFrom(*other);
}

fFont::fFont(fClassInfoDummy1) : fFont(fClassInfoDummy2()) {
    fFactory::getFactory()->registerClass(this, "f");
}

// Leaves the three numbers at 0 instead of reading them from the platform font as fFont() does.
fFont::fFont(fClassInfoDummy2 tag) : fClassInfo(tag), height{}, size(0), rotation(0), shear(0) {}

fFont::~fFont() = default;

fFont& fFont::operator=(const fFont& other) {
    if (this != &other)
        copyFrom(other);
    return *this;
}

void fFont::copyFrom(const fFont& other) {
    family = other.family;
    style = other.style;
    size = other.size;
    rotation = other.rotation;
    shear = other.shear;
    font = other.font;
}

fReturnValue fFont::doMethod(const char* name, const BList& arguments) {
    return dispatchScriptMethod(fontMethods, *this, name, arguments,
                                [&] { return fClassInfo::doMethod(name, arguments); });
}

void fFont::applyNames() {
    // The platform takes both names in one call, so changing one sends the other again. The result
    // is not looked at: the stored names are those asked for, even if the platform has no such
    // font.
    font.SetFamilyAndStyle(textOf(family), textOf(style));
}

void fFont::setFamily(const char* name) {
    family = copyOfText(name);
    applyNames();
}

void fFont::setStyle(const char* name) {
    style = copyOfText(name);
    applyNames();
}

// The full double is kept beside the platform's float, so printToStream shows the value as it was
// given.
void fFont::setSize(double value) {
    size = value;
    font.SetSize(static_cast<float>(value));
}

void fFont::setRotation(double value) {
    rotation = value;
    font.SetRotation(static_cast<float>(value));
}

void fFont::setShear(double value) {
    shear = value;
    font.SetShear(static_cast<float>(value));
}

// The result points to a member: the caller must not delete it, the next call overwrites it, and
// it lasts only as long as this font.
fFont::fFontHeight* fFont::getFontHeight() {
    font_height platformHeight;
    font.GetHeight(&platformHeight);
    height = {platformHeight.ascent, platformHeight.descent, platformHeight.leading};
    return &height;
}

double fFont::getTextWidth(const char* text) const {
    return font.StringWidth(text);
}

double fFont::getTextWidth(const char* text, long count) const {
    // The platform counts bytes here, so a character outside ASCII takes more than one in UTF-8.
    return font.StringWidth(text, byteCount(count));
}

float* fFont::getEscapements(const char* text, long count) const {
    if (count < 1)
        return nullptr;
    // The caller owns the array and frees it with delete[]. It starts zeroed, so entries the
    // platform does not fill read as 0.
    float* escapements = new float[count]();
    font.GetEscapements(text, byteCount(count), escapements);
    return escapements;
}

void fFont::printToStream(const char* prefix) const {
    // The prefix gets no line break, so it stands on the same line as the font.
    if (prefix != nullptr)
        fprintf(stderr, "%s", prefix);
    fprintf(stderr, "fFont( fFamily: %s, fStyle: %s, fSize: %f, fRotation: %f, fShear: %f)\n",
            printable(family), printable(style), size, rotation, shear);
}
