// A colour of four bytes.
#include "fColor.h"

#include <cstdio>

#include "InterfaceSettings.h"

namespace {

// Turns packed 16-bit and 32-bit values and the platform's rgb_color into four colour bytes and
// back. The unpacking rules live in the two helpers below and the constructors; the assignment
// operators build a temporary through the matching constructor and copy it, so a changed rule
// applies to both.
constexpr unsigned kChannelBits16 = 5;
constexpr unsigned kChannelMask16 = 0x1f;
constexpr unsigned kChannelScale16 = 8;
constexpr unsigned kAlphaBit16 = 0x8000;
constexpr unsigned char kOpaque = 255;
constexpr unsigned kByteBits = 8;
constexpr unsigned long kByteMask = 0xff;

// The scaled maximum is 31 * 8 = 248, so a full channel never reaches 255. For 0x83e0, index 1
// gives (0x83e0 >> 5) & 0x1f = 31, hence green 248, while bit 15 makes alpha 255.
unsigned char channel16(unsigned short packed, unsigned index) {
    return static_cast<unsigned char>(((packed >> (index * kChannelBits16)) & kChannelMask16) *
                                      kChannelScale16);
}

// 0x80402010 gives 16, 32, 64 and 128 for indexes 0 to 3. The mask also drops bits above 31 where
// long is wider.
unsigned char byte32(unsigned long packed, unsigned index) {
    return static_cast<unsigned char>((packed >> (index * kByteBits)) & kByteMask);
}

} // namespace

constinit const fColor fColor::White(255, 255, 255, 255);
constinit const fColor fColor::Black(0, 0, 0, 255);
constinit const fColor fColor::Red(255, 0, 0, 255);
constinit const fColor fColor::Green(0, 255, 0, 255);
constinit const fColor fColor::Blue(0, 0, 255, 255);
// Set by a call at load time, unlike the constinit constants above, so static initialisers in
// other source files must not count on it being ready.
fColor fColor::KeyboardNavigation(keyboard_navigation_color());

fColor::fColor(unsigned short packed)
    : red(channel16(packed, 0)), green(channel16(packed, 1)), blue(channel16(packed, 2)),
      alpha((packed & kAlphaBit16) != 0 ? kOpaque : 0) {}

fColor::fColor(unsigned long packed)
    : red(byte32(packed, 0)), green(byte32(packed, 1)), blue(byte32(packed, 2)),
      alpha(byte32(packed, 3)) {}

fColor::fColor(const rgb_color& color)
    : red(color.red), green(color.green), blue(color.blue), alpha(color.alpha) {}

fColor& fColor::operator=(const rgb_color& color) {
    return *this = fColor(color);
}

fColor& fColor::operator=(unsigned short packed) {
    return *this = fColor(packed);
}

fColor& fColor::operator=(unsigned long packed) {
    return *this = fColor(packed);
}

bool fColor::operator==(const fColor& color) const {
    return red == color.red && green == color.green && blue == color.blue && alpha == color.alpha;
}

fColor::operator rgb_color() const {
    return rgb_color{red, green, blue, alpha};
}

void fColor::printToStream(const char* prefix) const {
    if (prefix != nullptr)
        fprintf(stderr, "%s", prefix);
    fprintf(stderr, "fColor: Red: %d, Green: %d, Blue: %d, Alpha: %d\n", red, green, blue, alpha);
}
