// A colour of four bytes, red, green, blue and alpha, in the byte order of the platform's
// rgb_color; alpha 255 is opaque.
#pragma once

#include "InterfaceDefs.h"

class fColor {
public:
    unsigned char red;
    unsigned char green;
    unsigned char blue;
    unsigned char alpha;

    constexpr fColor(unsigned char redValue, unsigned char greenValue, unsigned char blueValue,
                     unsigned char alphaValue)
        : red(redValue), green(greenValue), blue(blueValue), alpha(alphaValue) {}
    // From a packed 16-bit value: red bits 0-4, green 5-9, blue 10-14, each times 8; alpha
    // 255 when bit 15 is set, else 0.
    fColor(unsigned short packed);
    // From a packed 32-bit value: red bits 0-7, green 8-15, blue 16-23, alpha 24-31.
    fColor(unsigned long packed);
    constexpr fColor(const fColor& color) = default;
    fColor(const rgb_color& color);

    fColor& operator=(const fColor& color) = default;
    fColor& operator=(const rgb_color& color);
    fColor& operator=(unsigned short packed);
    fColor& operator=(unsigned long packed);

    bool operator==(const fColor& color) const;
    bool operator!=(const fColor& color) const { return !(*this == color); }
    bool operator==(const rgb_color& color) const { return *this == fColor(color); }
    bool operator!=(const rgb_color& color) const { return !(*this == color); }

    operator rgb_color() const;

    // The prefix (when not null), then one line "fColor: Red: %d, Green: %d, Blue: %d, Alpha:
    // %d", on standard error.
    void printToStream(const char* prefix = nullptr) const;

    static const fColor White;
    static const fColor Black;
    static const fColor Red;
    static const fColor Green;
    static const fColor Blue;
    // The platform's keyboard-navigation colour, read when the library loads; the application
    // object reads it again once it exists.
    static fColor KeyboardNavigation;
};
