// A text font (family, style, size, rotation, shear) wrapping the platform font that measures
// and draws the text. Every object and drawing state owns a copy of one; description files
// create them as "Font".
//
// Script methods: "Family" (string), "Style" (string), "FamilyAndStyle" (two strings; nothing
// happens unless both convert), "Size" (number). None returns a value.
#pragma once

#include "BFont.h"
#include "OptionalText.h"
#include "fClassInfo.h"

class fFont : public fClassInfo {
public:
    struct fFontHeight {
        double ascent;
        double descent;
        double leading;
    };

    // The platform's default font: size 12, rotation 0, shear 90; family and style unset.
    fFont();
    // Family and style read from the platform font, as are size, rotation and shear; a null
    // font gives the default font.
    explicit fFont(const BFont* font);
    // Unset names stay unset in the copy. A null font gives the default font.
    fFont(const fFont& font);
    explicit fFont(const fFont* font);
    explicit fFont(fClassInfoDummy1);
    explicit fFont(fClassInfoDummy2);
    ~fFont() override;

    fFont& operator=(const fFont& font);

    VORN_CLASS_INFO(fFont, fClassInfo)
    fReturnValue doMethod(const char* name, const BList& arguments) override;

    // Replace the stored name (null unsets it), then give the platform font both stored names
    // together; a family or style the platform lacks leaves the platform font as it was.
    void setFamily(const char* family);
    void setStyle(const char* style);
    // Stored as given, applied to the platform font narrowed to single precision (which keeps
    // sizes within its own limits).
    void setSize(double size);
    void setRotation(double rotation);
    void setShear(double shear);
    double getSize() const { return size; }
    double getRotation() const { return rotation; }
    double getShear() const { return shear; }

    // The platform font's ascent, descent and leading, held in the font: valid as long as the
    // font, and overwritten by the next call.
    fFontHeight* getFontHeight();
    // The platform's width of the whole text, or of its first count bytes.
    double getTextWidth(const char* text) const;
    double getTextWidth(const char* text, long count) const;
    // A new[] array of count escapements (in ems) for the first count characters, which the
    // caller frees; null for a count below 1.
    float* getEscapements(const char* text, long count) const;
    const BFont& getBeFont() const { return font; }

    // The prefix (when not null), then "fFont( fFamily: %s, fStyle: %s, fSize: %f, fRotation:
    // %f, fShear: %f)" with "(null)" for an unset name, on standard error.
    void printToStream(const char* prefix = nullptr) const;

    // Copies of the platform's plain, bold and fixed system fonts, made by the application
    // object's constructor and never freed; null before it runs.
    static fFont* PlainFont;
    static fFont* BoldFont;
    static fFont* FixedFont;

private:
    void applyNames();
    void copyFrom(const fFont& other);

    fFontHeight height;
    OptionalText family;
    OptionalText style;
    double size;
    double rotation;
    double shear;
    BFont font;
};
