// Helpers of the translation tests: hex conversion, bitmaps with given bytes, translating
// between memory streams, and JPEG files made with libjpeg.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "BBitmap.h"
#include "BBitmapStream.h"
#include "BMallocIO.h"
#include "BTranslatorRoster.h"
#include "Errors.h"

namespace translation_testing {

// Takes two digits at a time, so "0aff" gives 0x0a and 0xff. An odd last digit is dropped, and an
// empty string gives no bytes.
inline std::vector<uint8> fromHex(const std::string& hex) {
    std::vector<uint8> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

inline std::string toHex(const uint8* data, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (size_t i = 0; i < size; i++) {
        hex += digits[data[i] >> 4];
        hex += digits[data[i] & 15];
    }
    return hex;
}

// Translate reads a source from its current position, so the stream is set to its start after the
// bytes are in.
inline void fill(BMallocIO* io, const std::vector<uint8>& bytes) {
    io->WriteAt(0, bytes.data(), bytes.size());
    io->Seek(0, SEEK_SET);
}

// Copies the whole buffer wherever the position stands. An empty stream has a null buffer and
// length 0, which gives an empty vector.
inline std::vector<uint8> contentOf(const BMallocIO& io) {
    const uint8* data = static_cast<const uint8*>(io.Buffer());
    return std::vector<uint8>(data, data + io.BufferLength());
}

// Translates bytes into a bitmap; NULL (and status set) on failure.
inline BBitmap* decode(const std::vector<uint8>& bytes, status_t* status = nullptr) {
    BMallocIO source;
    fill(&source, bytes);
    BBitmapStream stream;
    status_t result = BTranslatorRoster::Default()->Translate(&source, nullptr, nullptr, &stream,
                                                              B_TRANSLATOR_BITMAP);
    if (status != nullptr)
        *status = result;
    BBitmap* bitmap = nullptr;
    // Detaching takes the bitmap away from the stream, which would otherwise delete it on return.
    // The caller owns the result.
    if (result != B_OK || stream.DetachBitmap(&bitmap) != B_OK)
        return nullptr;
    return bitmap;
}

// Width × height, rows top first, BGRA bytes of a B_RGBA32 bitmap without padding.
inline std::vector<uint8> pixelsOf(const BBitmap& bitmap) {
    BRect bounds = bitmap.Bounds();
    // Bounds are inclusive: (0, 0, 2, 1) is 3 wide and 2 high.
    int32 width = bounds.IntegerWidth() + 1, height = bounds.IntegerHeight() + 1;
    std::vector<uint8> pixels;
    const uint8* bits = static_cast<const uint8*>(bitmap.Bits());
    for (int32 y = 0; y < height; y++)
        pixels.insert(pixels.end(), bits + y * bitmap.BytesPerRow(),
                      bits + y * bitmap.BytesPerRow() + width * 4);
    return pixels;
}

// A JPEG of rgb (3 bytes a pixel), or of gray (1 byte a pixel) when components is 1.
inline std::vector<uint8> makeJpeg(int width, int height, int components,
                                   const std::vector<uint8>& samples, int quality = 95) {
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Given a null buffer, libjpeg allocates one with malloc and enlarges it as needed.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    // TRUE keeps the quantisation tables within baseline JPEG, whose frame header is the FF C0
    // that TruncatedAndAbsurdJpegFilesFail looks for.
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    // jpeg_write_scanlines advances next_scanline, which both picks the row and ends the loop.
    while (info.next_scanline < info.image_height) {
        JSAMPROW row =
            const_cast<JSAMPROW>(samples.data() + size_t(info.next_scanline) * width * components);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    // buffer and size are final only after jpeg_finish_compress. Destroying the compressor does
    // not release the buffer, so it is copied and then freed here.
    std::vector<uint8> jpeg(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    free(buffer);
    return jpeg;
}

} // namespace translation_testing
