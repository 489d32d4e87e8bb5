// Value types and constants of the drawing layer: colours, patterns, drawing and blending
// modes, colour spaces, view flags and resizing modes, the system colour map, and the key,
// modifier and button codes of input.
#pragma once

#include "SupportDefs.h"

// Memory order red, green, blue, alpha; code copies these four bytes directly.
struct rgb_color {
    uint8 red;
    uint8 green;
    uint8 blue;
    uint8 alpha;

    rgb_color& set_to(uint8 r, uint8 g, uint8 b, uint8 a = 255) {
        red = r;
        green = g;
        blue = b;
        alpha = a;
        return *this;
    }
    bool operator==(const rgb_color& other) const {
        return red == other.red && green == other.green && blue == other.blue &&
               alpha == other.alpha;
    }
    bool operator!=(const rgb_color& other) const { return !(*this == other); }
};

// As a view colour: never erase the view before it draws.
inline constexpr rgb_color B_TRANSPARENT_32_BIT = {77, 77, 77, 0};

// An 8×8 two-colour mask, one row per byte from the top; the most significant bit of a row is
// its leftmost pixel. A set bit paints the high colour, a clear bit the low colour.
struct pattern {
    uint8 data[8];
};

inline constexpr pattern B_SOLID_HIGH = {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}};
inline constexpr pattern B_SOLID_LOW = {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}};
inline constexpr pattern B_MIXED_COLORS = {{0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55}};

// How a shape's pixels combine with the destination. The source of a pixel is the high or the
// low colour, as the pattern bit says (a bitmap's own pixel for DrawBitmap).
// - copy writes the source; over writes only high-bit pixels; erase writes the low colour
//   where the bit is high; invert turns high-bit pixels into 255 − c (alpha kept);
// - add and subtract saturate per channel; blend averages per channel, (s + d) / 2;
// - min and max keep the darker or lighter of source and destination, compared by luminance
//   (299 r + 587 g + 114 b; a tie keeps the destination);
// - select turns high-bit pixels of the high colour into the low colour and the reverse;
// - alpha mixes s·a + d·(1 − a), a from the source pixel (B_PIXEL_ALPHA) or the high colour
//   (B_CONSTANT_ALPHA); B_ALPHA_OVERLAY keeps the destination's alpha, B_ALPHA_COMPOSITE
//   composes it too (non-premultiplied "over").
// All modes but invert and alpha write opaque pixels; bitmap pixels of alpha 0 are left out
// in every mode but copy.
enum drawing_mode {
    B_OP_COPY = 0,
    B_OP_OVER = 1,
    B_OP_ERASE = 2,
    B_OP_INVERT = 3,
    B_OP_ADD = 4,
    B_OP_SUBTRACT = 5,
    B_OP_BLEND = 6,
    B_OP_MIN = 7,
    B_OP_MAX = 8,
    B_OP_SELECT = 9,
    B_OP_ALPHA = 10
};

enum source_alpha { B_PIXEL_ALPHA = 0, B_CONSTANT_ALPHA = 1 };

enum alpha_function { B_ALPHA_OVERLAY = 0, B_ALPHA_COMPOSITE = 1 };

// The 16-bit spaces keep red in the low bits, the layout of the colour map's 15-bit index.
// Fixed to uint32: a stream's header may name any value, which must stay a valid one.
enum color_space : uint32 {
    B_NO_COLOR_SPACE = 0,
    B_GRAY8 = 2,       // one byte per pixel, 0 black .. 255 white
    B_RGB24 = 3,       // bytes red, green, blue
    B_CMAP8 = 4,       // one byte per pixel: an index into system_colors()->color_list
    B_RGB16 = 5,       // little-endian words: red bits 0..4, green 5..10, blue 11..15
    B_RGB32 = 8,       // bytes blue, green, red, unused (drawn opaque)
    B_RGB15 = 0x10,    // little-endian words: red bits 0..4, green 5..9, blue 10..14
    B_RGBA32 = 0x2008, // bytes blue, green, red, alpha, not premultiplied
    B_RGBA15 = 0x2010  // as B_RGB15, bit 15 set for an opaque pixel, clear for a transparent one
};

// View flags.
enum {
    B_FULL_UPDATE_ON_RESIZE = 0x80000000,
    B_WILL_DRAW = 0x20000000,
    B_FRAME_EVENTS = 0x04000000,
    B_NAVIGABLE = 0x02000000
};

// Resizing modes. Four nibbles say which edge of the parent each edge of the view keeps its
// distance to, from the most significant nibble: the view's left, top, right and bottom edge.
// A nibble holds 1 (parent's left), 2 (parent's top), 3 (parent's right), 4 (parent's bottom)
// or 5 (parent's centre); 0 in a horizontal or vertical pair means the parent's left or top.
enum {
    B_FOLLOW_NONE = 0,
    B_FOLLOW_LEFT = 0x1010,
    B_FOLLOW_RIGHT = 0x3030,
    B_FOLLOW_LEFT_RIGHT = 0x1030,
    B_FOLLOW_H_CENTER = 0x5050,
    B_FOLLOW_TOP = 0x0202,
    B_FOLLOW_BOTTOM = 0x0404,
    B_FOLLOW_TOP_BOTTOM = 0x0204,
    B_FOLLOW_V_CENTER = 0x0505,
    B_FOLLOW_ALL_SIDES = 0x1234,
    B_FOLLOW_ALL = B_FOLLOW_ALL_SIDES
};

// The palette index of a transparent B_CMAP8 pixel.
inline constexpr uint8 B_TRANSPARENT_MAGIC_CMAP8 = 0xff;

// The palette of B_CMAP8 pixels and, for any colour cut to 15 bits, its nearest palette
// index. The 15-bit index is (red >> 3) + ((green & 0xF8) << 2) + ((blue & 0xF8) << 7).
struct color_map {
    rgb_color color_list[256];
    uint8 index_map[32768];
};

// Built on first use, read-only afterwards; safe during static initialisation and from any
// thread.
const color_map* system_colors();

// The first byte of a key message's "bytes" for the keys that type no character.
enum {
    B_HOME = 1,
    B_END = 4,
    B_INSERT = 5,
    B_BACKSPACE = 8,
    B_TAB = 9,
    B_ENTER = 10,
    B_RETURN = 10,
    B_PAGE_UP = 11,
    B_PAGE_DOWN = 12,
    B_FUNCTION_KEY = 16,
    B_ESCAPE = 27,
    B_LEFT_ARROW = 28,
    B_RIGHT_ARROW = 29,
    B_UP_ARROW = 30,
    B_DOWN_ARROW = 31,
    B_SPACE = 32,
    B_DELETE = 127
};

// Key message "modifiers" bits.
enum { B_SHIFT_KEY = 0x1, B_COMMAND_KEY = 0x2, B_CONTROL_KEY = 0x4 };

// Pointer buttons, as GetMouse reports them.
enum {
    B_PRIMARY_MOUSE_BUTTON = 0x1,
    B_SECONDARY_MOUSE_BUTTON = 0x2,
    B_TERTIARY_MOUSE_BUTTON = 0x4
};
