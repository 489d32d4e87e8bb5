// libpng and libjpeg behind plain functions. Both report errors by longjmp, so every C++
// object the decoders touch lives in a state object made before setjmp and reached through a
// pointer that never changes afterwards.
#include "ImageCodecs.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include <jerror.h>
#include <jpeglib.h>
#include <png.h>

#include "BitmapStreamFormat.h"
#include "Errors.h"

namespace image_codecs {

namespace {

constexpr size_t kPixelBytes = Image::kBytesPerPixel;
// A PNG file starts with this many bytes of signature.
constexpr size_t kPngSignatureSize = 8;
// Bytes of a pixel in the rows a PNG is encoded from.
constexpr size_t kRgbBytes = 3;
constexpr size_t kRgbaBytes = 4;

bool withinLimits(uint64 width, uint64 height) {
    return width >= 1 && height >= 1 && width <= uint64(bitmap_stream::kMaxSide) &&
           height <= uint64(bitmap_stream::kMaxSide) &&
           width * height <= uint64(bitmap_stream::kMaxPixels);
}

// Allocation failure in a decoder's own buffers; reported as an error, never thrown.
template <typename T> bool resize(std::vector<T>& buffer, size_t size) {
    try {
        buffer.resize(size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

struct PngSource {
    const uint8* data;
    size_t size;
    size_t offset;
};

void readPng(png_structp png, png_bytep target, png_size_t length) {
    PngSource* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (length > source->size - source->offset)
        png_error(png, "truncated");
    memcpy(target, source->data + source->offset, length);
    source->offset += length;
}

void ignorePngWarning(png_structp, png_const_charp) {}

void failPng(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

struct PngDecoding {
    PngSource source;
    Image* image;
    std::vector<png_bytep> rows;
    bool outOfMemory = false;
};

status_t runPngDecoding(PngDecoding* state) {
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, failPng, ignorePngWarning);
    if (png == nullptr)
        return B_NO_MEMORY;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return B_NO_MEMORY;
    }
    // Every libpng error lands here.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return state->outOfMemory ? B_NO_MEMORY : B_ILLEGAL_DATA;
    }
    // The header, whose size must be within the limits before anything is decoded.
    png_set_read_fn(png, &state->source, readPng);
    png_set_user_limits(png, bitmap_stream::kMaxSide, bitmap_stream::kMaxSide);
    png_read_info(png, info);
    png_uint_32 width = png_get_image_width(png, info);
    png_uint_32 height = png_get_image_height(png, info);
    if (!withinLimits(width, height))
        png_error(png, "too large");
    // Whatever the file holds comes out as 8-bit blue, green, red, alpha.
    int colorType = png_get_color_type(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    if (!(colorType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    png_set_bgr(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(width) * kPixelBytes)
        png_error(png, "unexpected layout");

    // The rows, straight into the image's pixels.
    Image* image = state->image;
    if (!resize(image->pixels, size_t(width) * height * kPixelBytes) ||
        !resize(state->rows, height)) {
        state->outOfMemory = true;
        png_error(png, "out of memory");
    }
    for (png_uint_32 y = 0; y < height; y++)
        state->rows[y] = image->pixels.data() + size_t(y) * width * kPixelBytes;
    png_read_image(png, state->rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    image->width = static_cast<int32>(width);
    image->height = static_cast<int32>(height);
    return B_OK;
}

struct JpegError {
    jpeg_error_mgr manager;
    jmp_buf jump;
};

void failJpeg(j_common_ptr info) {
    longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// Warnings are silent, except that data ending early is an error: a truncated file must not
// pass as an image with a grey bottom.
void jpegMessage(j_common_ptr info, int level) {
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF)
        failJpeg(info);
}

// One row of CMYK ink (inverted when the file says so, as nearly all CMYK files are) as
// opaque blue, green, red, alpha.
void cmykToPixels(const uint8* line, uint32 width, bool inverted, uint8* row) {
    // A channel's full value: full ink, full colour, opaque.
    constexpr uint32 full = 255;
    for (uint32 x = 0; x < width; x++) {
        const uint8* ink = line + size_t(x) * kPixelBytes;
        uint32 c = inverted ? ink[0] : full - ink[0], m = inverted ? ink[1] : full - ink[1];
        uint32 y = inverted ? ink[2] : full - ink[2], k = inverted ? ink[3] : full - ink[3];
        uint8* pixel = row + size_t(x) * kPixelBytes;
        pixel[0] = static_cast<uint8>(y * k / full);
        pixel[1] = static_cast<uint8>(m * k / full);
        pixel[2] = static_cast<uint8>(c * k / full);
        pixel[3] = static_cast<uint8>(full);
    }
}

struct JpegDecoding {
    const uint8* data;
    size_t size;
    Image* image;
    jpeg_decompress_struct info;
    JpegError error;
    std::vector<uint8> line; // one CMYK row
};

status_t runJpegDecoding(JpegDecoding* state) {
    jpeg_decompress_struct& info = state->info;
    info.err = jpeg_std_error(&state->error.manager);
    state->error.manager.error_exit = failJpeg;
    state->error.manager.emit_message = jpegMessage;
    if (setjmp(state->error.jump)) {
        jpeg_destroy_decompress(&info);
        return B_ILLEGAL_DATA;
    }
    // The header, whose size must be within the limits before anything is decoded.
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, state->data, static_cast<unsigned long>(state->size));
    jpeg_read_header(&info, TRUE);
    if (!withinLimits(info.image_width, info.image_height)) {
        jpeg_destroy_decompress(&info);
        return B_ILLEGAL_DATA;
    }
    // Decoded straight into our pixels, or through a CMYK line converted row by row.
    bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    jpeg_start_decompress(&info);
    uint32 width = info.output_width, height = info.output_height;
    Image* image = state->image;
    status_t status = B_OK;
    if (size_t(info.output_components) != kPixelBytes || !withinLimits(width, height))
        status = B_ILLEGAL_DATA;
    else if (!resize(image->pixels, size_t(width) * height * kPixelBytes) ||
             (cmyk && !resize(state->line, size_t(width) * kPixelBytes)))
        status = B_NO_MEMORY;
    if (status != B_OK) {
        jpeg_destroy_decompress(&info);
        return status;
    }
    while (info.output_scanline < height) {
        uint8* row = image->pixels.data() + size_t(info.output_scanline) * width * kPixelBytes;
        JSAMPROW target = cmyk ? state->line.data() : row;
        if (jpeg_read_scanlines(&info, &target, 1) != 1)
            break;
        // Files with an Adobe marker store CMYK inverted.
        if (cmyk)
            cmykToPixels(state->line.data(), width, info.saw_Adobe_marker, row);
    }
    // Every row, or the data was damaged.
    if (info.output_scanline < height) {
        jpeg_destroy_decompress(&info);
        return B_ILLEGAL_DATA;
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    image->width = static_cast<int32>(width);
    image->height = static_cast<int32>(height);
    return B_OK;
}

void writePng(png_structp png, png_bytep data, png_size_t length) {
    std::vector<uint8>* out = static_cast<std::vector<uint8>*>(png_get_io_ptr(png));
    size_t size = out->size();
    if (!resize(*out, size + length))
        png_error(png, "out of memory");
    memcpy(out->data() + size, data, length);
}

void flushPng(png_structp) {}

struct PngEncoding {
    int32 width;
    int32 height;
    bool withAlpha;
    RowFiller fillRow;
    void* context;
    uint8* row; // one row's room, made before libpng may jump
    std::vector<uint8>* out;
};

status_t runPngEncoding(PngEncoding* state) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, failPng, ignorePngWarning);
    if (png == nullptr)
        return B_NO_MEMORY;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return B_NO_MEMORY;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return B_NO_MEMORY;
    }
    png_set_write_fn(png, state->out, writePng, flushPng);
    png_set_IHDR(png, info, state->width, state->height, 8,
                 state->withAlpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32 y = 0; y < state->height; y++) {
        state->fillRow(state->context, y, state->row);
        png_write_row(png, state->row);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return B_OK;
}

} // namespace

bool isPng(const uint8* data, size_t size) {
    return size >= kPngSignatureSize && png_sig_cmp(data, 0, kPngSignatureSize) == 0;
}

bool isJpeg(const uint8* data, size_t size) {
    return size >= 3 && data[0] == 0xff && data[1] == 0xd8 && data[2] == 0xff;
}

status_t decodePng(const uint8* data, size_t size, Image* image) {
    if (!isPng(data, size))
        return B_ILLEGAL_DATA;
    PngDecoding state;
    state.source = {data, size, 0};
    state.image = image;
    return runPngDecoding(&state);
}

status_t decodeJpeg(const uint8* data, size_t size, Image* image) {
    if (!isJpeg(data, size))
        return B_ILLEGAL_DATA;
    JpegDecoding state;
    state.data = data;
    state.size = size;
    state.image = image;
    return runJpegDecoding(&state);
}

status_t encodePngRows(int32 width, int32 height, bool withAlpha, RowFiller fillRow, void* context,
                       std::vector<uint8>* png) {
    if (width <= 0 || height <= 0 || fillRow == nullptr || png == nullptr)
        return B_BAD_VALUE;
    std::vector<uint8> row;
    if (!resize(row, size_t(width) * (withAlpha ? kRgbaBytes : kRgbBytes)))
        return B_NO_MEMORY;
    PngEncoding state{width, height, withAlpha, fillRow, context, row.data(), png};
    png->clear();
    return runPngEncoding(&state);
}

namespace {

struct PackedRows {
    const uint8* rgba;
    int32 width;
};

void copyPackedRow(void* context, int32 y, uint8* row) {
    const PackedRows* rows = static_cast<const PackedRows*>(context);
    size_t length = size_t(rows->width) * kRgbaBytes;
    memcpy(row, rows->rgba + size_t(y) * length, length);
}

} // namespace

status_t encodePng(int32 width, int32 height, const uint8* rgba, std::vector<uint8>* png) {
    if (rgba == nullptr)
        return B_BAD_VALUE;
    PackedRows rows{rgba, width};
    return encodePngRows(width, height, true, copyPackedRow, &rows, png);
}

} // namespace image_codecs
