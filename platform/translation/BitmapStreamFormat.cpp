// The bitmap stream header in its big-endian form, its checks, and pixel conversion.
#include "BitmapStreamFormat.h"

#include <cmath>
#include <cstring>

#include "Errors.h"
#include "Rasterizer.h"

namespace bitmap_stream {

namespace {

// Where the header's fields lie, each four bytes: the magic, the bounds (left, top, right,
// bottom), the row bytes, the colour space and the data size.
constexpr size_t kMagicOffset = 0;
constexpr size_t kBoundsOffset = 4;
constexpr size_t kRowBytesOffset = 20;
constexpr size_t kColorsOffset = 24;
constexpr size_t kDataSizeOffset = 28;
constexpr size_t kFieldSize = 4;
// Ties the offsets to the header's size: the last field must end at byte 32, or the build stops.
static_assert(kDataSizeOffset + kFieldSize == B_TRANSLATOR_BITMAP_HEADER_SIZE);

// Rows longer than this are refused: a row of the widest image in the widest space, plus room
// for padding.
constexpr uint64 kMaxRowBytes = uint64(kMaxSide) * 4 + 1024;

constexpr size_t kRgbaBytes = 4;
// The alpha of a pixel from a space without one.
constexpr uint8 kOpaque = 255;

// Shifting instead of copying memory gives the same bytes on any processor: 0x01020304 is stored
// as 01 02 03 04.
void putUint32(uint8* bytes, uint32 value) {
    bytes[0] = static_cast<uint8>(value >> 24);
    bytes[1] = static_cast<uint8>(value >> 16);
    bytes[2] = static_cast<uint8>(value >> 8);
    bytes[3] = static_cast<uint8>(value);
}

uint32 getUint32(const uint8* bytes) {
    // Each byte is widened before its shift; otherwise it would be promoted to signed int, and a
    // high first byte would shift into the sign bit.
    return (uint32(bytes[0]) << 24) | (uint32(bytes[1]) << 16) | (uint32(bytes[2]) << 8) |
           uint32(bytes[3]);
}

// Carries the float's bit pattern unchanged through the integer form. memcpy is used because
// reading a float through an integer pointer breaks the aliasing rules.
void putFloat(uint8* bytes, float value) {
    uint32 bits;
    memcpy(&bits, &value, sizeof bits);
    putUint32(bytes, bits);
}

float getFloat(const uint8* bytes) {
    uint32 bits = getUint32(bytes);
    float value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

// Bounds come from outside data, so NaN, infinities and fractions such as 9.5 are refused. The
// limit of 2^30 ensures that the later casts to int64 are defined and that the width sum cannot
// overflow.
bool wholeNumber(float value) {
    return std::isfinite(value) && std::floor(value) == value && std::fabs(value) < (1 << 30);
}

// Repeats the top bits in the low ones so that the full range is reached: 31 gives 248 | 7 = 255
// and 16 gives 128 | 4 = 132. A shift alone would end at 248.
uint8 expand5(uint32 value) {
    return static_cast<uint8>((value << 3) | (value >> 2));
}

// The same for six bits: 63 gives 252 | 3 = 255 and 32 gives 128 | 2 = 130.
uint8 expand6(uint32 value) {
    return static_cast<uint8>((value << 2) | (value >> 4));
}

// One pixel of a checked space as red, green, blue, alpha; colors is the system map for
// B_CMAP8. 16-bit pixels are little-endian words.
void pixelToRGBA(color_space space, const color_map* colors, const uint8* pixel, uint8* out) {
    // Read only for the 16-bit spaces: a pixel of another may be the data's last byte.
    auto word = [pixel] { return uint32(pixel[0]) | (uint32(pixel[1]) << 8); };
    switch (space) {
    case B_RGBA32:
    case B_RGB32:
        // These pixels lie in memory as blue, green, red and a fourth byte, so red and blue change
        // places. For B_RGB32 the fourth byte carries no alpha and is ignored.
        out[0] = pixel[2];
        out[1] = pixel[1];
        out[2] = pixel[0];
        out[3] = space == B_RGBA32 ? pixel[3] : kOpaque;
        break;
    case B_RGB24:
        out[0] = pixel[0];
        out[1] = pixel[1];
        out[2] = pixel[2];
        out[3] = kOpaque;
        break;
    case B_GRAY8:
        out[0] = out[1] = out[2] = pixel[0];
        out[3] = kOpaque;
        break;
    case B_CMAP8: {
        // The index is a full byte, so the map must have 256 entries; colors is null for other
        // spaces and may be used only here.
        rgb_color color = colors->color_list[pixel[0]];
        out[0] = color.red;
        out[1] = color.green;
        out[2] = color.blue;
        out[3] = kOpaque;
        break;
    }
    case B_RGB16: {
        uint32 bits = word();
        // Five bits of red, six of green, five of blue from the top: the word 0xf800 becomes 255,
        // 0, 0.
        out[0] = expand5((bits >> 11) & 0x1f);
        out[1] = expand6((bits >> 5) & 0x3f);
        out[2] = expand5(bits & 0x1f);
        out[3] = kOpaque;
        break;
    }
    default: { // B_RGB15, B_RGBA15
        uint32 bits = word();
        out[0] = expand5((bits >> 10) & 0x1f);
        out[1] = expand5((bits >> 5) & 0x1f);
        out[2] = expand5(bits & 0x1f);
        // The top bit is the whole alpha: 0x7c00 in B_RGBA15 is fully transparent red and 0xfc00
        // opaque red. In B_RGB15 the bit is ignored.
        out[3] = space == B_RGBA15 && (bits & 0x8000) == 0 ? 0 : kOpaque;
        break;
    }
    }
}

} // namespace

// Stores the fields without checking them; bytes must have room for the full 32-byte header.
void writeHeader(const TranslatorBitmap& header, uint8* bytes) {
    putUint32(bytes + kMagicOffset, header.magic);
    uint8* bounds = bytes + kBoundsOffset;
    putFloat(bounds, header.bounds.left);
    putFloat(bounds + kFieldSize, header.bounds.top);
    putFloat(bounds + 2 * kFieldSize, header.bounds.right);
    putFloat(bounds + 3 * kFieldSize, header.bounds.bottom);
    putUint32(bytes + kRowBytesOffset, header.rowBytes);
    putUint32(bytes + kColorsOffset, static_cast<uint32>(header.colors));
    putUint32(bytes + kDataSizeOffset, header.dataSize);
}

bool readHeader(const uint8* bytes, TranslatorBitmap* header) {
    header->magic = getUint32(bytes + kMagicOffset);
    const uint8* bounds = bytes + kBoundsOffset;
    header->bounds = BRect(getFloat(bounds), getFloat(bounds + kFieldSize),
                           getFloat(bounds + 2 * kFieldSize), getFloat(bounds + 3 * kFieldSize));
    header->rowBytes = getUint32(bytes + kRowBytesOffset);
    header->colors = static_cast<color_space>(getUint32(bytes + kColorsOffset));
    header->dataSize = getUint32(bytes + kDataSizeOffset);
    // Only the magic is judged here, and the fields are filled in either way. The colour space may
    // still be a value outside the enumeration's names until check has refused it.
    return header->magic == B_TRANSLATOR_BITMAP;
}

// Decides whether a header can be relied on for sizes and pointers. geometry is filled in only on
// B_OK, so it must not be read after a failure.
status_t check(const TranslatorBitmap& header, Geometry* geometry) {
    const BRect& bounds = header.bounds;
    if (header.magic != B_TRANSLATOR_BITMAP || !wholeNumber(bounds.left) ||
        !wholeNumber(bounds.top) || !wholeNumber(bounds.right) || !wholeNumber(bounds.bottom))
        return B_ILLEGAL_DATA;
    // 64-bit arithmetic keeps extreme bounds from overflowing: edges near -2^30 and 2^30 give a
    // width near 2^31, which the side limit then refuses.
    int64 width = static_cast<int64>(bounds.right) - static_cast<int64>(bounds.left) + 1;
    int64 height = static_cast<int64>(bounds.bottom) - static_cast<int64>(bounds.top) + 1;
    int32 size = bytesPerPixel(header.colors);
    // A colour space without a known pixel size yields 0 and is refused here, which lets the
    // conversion treat its default case as the 15-bit spaces.
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide ||
        width * height > kMaxPixels || size == 0)
        return B_ILLEGAL_DATA;
    // Padding is allowed but must be counted: 10 pixels of 4 bytes need rows of at least 40, and
    // with rows of 48 and 5 lines dataSize must be exactly 240. The product is taken in 64 bits so
    // that a wrapped value cannot match.
    if (header.rowBytes < width * size || header.rowBytes > kMaxRowBytes ||
        static_cast<uint64>(header.dataSize) != uint64(header.rowBytes) * uint64(height))
        return B_ILLEGAL_DATA;
    geometry->width = static_cast<int32>(width);
    geometry->height = static_cast<int32>(height);
    geometry->pixelSize = size;
    return B_OK;
}

TranslatorBitmap headerFor(int32 width, int32 height, int32 rowBytes, color_space space) {
    TranslatorBitmap header;
    header.magic = B_TRANSLATOR_BITMAP;
    // The edges are inclusive, so a width of 10 gives a right edge of 9, which check turns back
    // into 10.
    header.bounds = BRect(0, 0, static_cast<float>(width - 1), static_cast<float>(height - 1));
    header.rowBytes = static_cast<uint32>(rowBytes);
    header.colors = space;
    header.dataSize = static_cast<uint32>(rowBytes) * static_cast<uint32>(height);
    return header;
}

// Needs a header that passed check, its geometry, and dataSize bytes at data. The result has no
// row padding, whatever the source had. The allocation may throw std::bad_alloc, which is left to
// the caller.
void toRGBA(const TranslatorBitmap& header, const Geometry& geometry, const uint8* data,
            std::vector<uint8>* rgba) {
    rgba->assign(static_cast<size_t>(geometry.width) * geometry.height * kRgbaBytes, 0);
    // Fetched once for the whole image, and only for the space that looks colours up.
    const color_map* colors = header.colors == B_CMAP8 ? system_colors() : nullptr;
    for (int32 y = 0; y < geometry.height; y++) {
        // Source rows advance by rowBytes, which includes padding, and output rows by width * 4.
        // At width 10 with source rows of 48, row 2 starts at byte 96 in the source and at byte 80
        // in the output.
        const uint8* row = data + static_cast<size_t>(y) * header.rowBytes;
        uint8* out = rgba->data() + static_cast<size_t>(y) * geometry.width * kRgbaBytes;
        for (int32 x = 0; x < geometry.width; x++, out += kRgbaBytes)
            pixelToRGBA(header.colors, colors, row + static_cast<size_t>(x) * geometry.pixelSize,
                        out);
    }
}

} // namespace bitmap_stream
