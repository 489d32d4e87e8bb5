// PNG and JPEG decoding to 32-bit pixels, and PNG encoding, over byte buffers.
#pragma once

#include <vector>

#include "SupportDefs.h"

namespace image_codecs {

struct Image {
    static constexpr size_t kBytesPerPixel = 4;

    int32 width = 0;
    int32 height = 0;
    std::vector<uint8> pixels; // rows packed, kBytesPerPixel bytes a pixel
};

bool isPng(const uint8* data, size_t size);
bool isJpeg(const uint8* data, size_t size);

// Into blue, green, red, alpha (not premultiplied; opaque where the file has no alpha).
// B_ILLEGAL_DATA for damaged or truncated data and for images beyond the stream limits.
status_t decodePng(const uint8* data, size_t size, Image* image);
status_t decodeJpeg(const uint8* data, size_t size, Image* image);

// Writes row y, width pixels of red, green, blue (and alpha when the image has it).
typedef void (*RowFiller)(void* context, int32 y, uint8* row);

// An 8-bit RGB or RGBA PNG whose rows fillRow gives in turn. B_BAD_VALUE for an empty size,
// B_NO_MEMORY when encoding fails.
status_t encodePngRows(int32 width, int32 height, bool withAlpha, RowFiller fillRow, void* context,
                       std::vector<uint8>* png);
// From red, green, blue, alpha rows, packed.
status_t encodePng(int32 width, int32 height, const uint8* rgba, std::vector<uint8>* png);

} // namespace image_codecs
