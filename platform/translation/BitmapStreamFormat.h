// Reading, writing and checking the bitmap stream header, and pixel conversion to RGBA for
// encoders.
#pragma once

#include <vector>

#include "TranslationDefs.h"

namespace bitmap_stream {

// Decoded and accepted images stay within these bounds; larger ones are refused.
constexpr int32 kMaxSide = 16384;
constexpr int64 kMaxPixels = int64(64) << 20;

void writeHeader(const TranslatorBitmap& header, uint8* bytes);
// False when the magic is not 'bits'.
bool readHeader(const uint8* bytes, TranslatorBitmap* header);

struct Geometry {
    int32 width;
    int32 height;
    int32 pixelSize;
};

// B_ILLEGAL_DATA unless the bounds are whole, finite and within the limits, the colour space
// known, rowBytes holds a row and dataSize is rowBytes × height.
status_t check(const TranslatorBitmap& header, Geometry* geometry);

// A header for pixels of width × height in space, rows rowBytes apart.
TranslatorBitmap headerFor(int32 width, int32 height, int32 rowBytes, color_space space);

// The pixels as 8-bit red, green, blue, alpha, rows packed. Spaces without alpha come out
// opaque; B_CMAP8 goes through the system colour map.
void toRGBA(const TranslatorBitmap& header, const Geometry& geometry, const uint8* data,
            std::vector<uint8>* rgba);

} // namespace bitmap_stream
