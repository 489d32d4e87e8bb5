// The font machinery behind BFont: faces found through a private fontconfig configuration and
// read with FreeType, glyph advances, and glyph rendering. Everything here takes one lock.
#pragma once

#include <string>
#include <vector>

#include "BFont.h"

namespace font_engine {

// Face codes 0, 1 and 2 stand for the plain, bold and fixed system fonts; other codes name
// faces registered on the way.

// The face family (or NULL: current's) and style (or NULL: the family's regular style) name,
// or B_NAME_NOT_FOUND.
status_t findFace(uint32 current, const char* family, const char* style, uint32* face);
// Empty names for an unknown code.
void faceNames(uint32 face, std::string* family, std::string* style);
// False for an unknown code.
bool isKnownFace(uint32 face);

font_height height(uint32 face, float size);
// Bytes text[0, length), stopping at a NUL; lengthLimits says whether length is a limit the
// caller chose (a character cut by it counts nothing) or the text's own end.
float width(uint32 face, float size, const char* text, size_t length, bool lengthLimits);
// Fills escapements for up to count characters of the NUL-terminated text; the number filled.
int32 escapements(uint32 face, float size, const char* text, int32 count, float* escapements);

struct Coverage {
    int32 x;
    int32 y;
    uint8 value;
};

// Appends the coverage of the text's glyphs to pixels; see renderString.
void render(uint32 face, float size, float rotation, float shear, const char* text, size_t length,
            bool lengthLimits, float x, float y, std::vector<Coverage>* pixels);

status_t installTestFace(const font_testing::TestFace& face);
status_t useTestFaceForSystemFonts(const char* family, const char* style);

// Decodes the character at text (before end) into codePoint; the number of bytes it takes
// (a byte that starts no valid sequence is one byte of U+FFFD). 0 when a valid start of a
// sequence is cut by end.
int decodeCharacter(const unsigned char* text, const unsigned char* end, uint32* codePoint);

} // namespace font_engine
