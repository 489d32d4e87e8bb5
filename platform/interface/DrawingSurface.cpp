// Pixel storage for views and its PNG output.
#include "DrawingSurface.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "ImageCodecs.h"

namespace {

// Larger surfaces are refused rather than risking size overflow.
constexpr int64 kMaximumPixels = int64(1) << 28;

// Gives a new block through out and leaves out untouched on failure. An opaque block starts as
// white with full alpha, any other as fully transparent black.
bool allocate(int32 width, int32 height, bool opaque, std::unique_ptr<uint8[]>* out) {
    // Multiplied in 64 bits: 65536 × 65536 would wrap in 32 bits, but here it exceeds the limit of
    // 2^28 and is refused.
    if (width <= 0 || height <= 0 || static_cast<int64>(width) * height > kMaximumPixels)
        return false;
    size_t size = static_cast<size_t>(width) * height * DrawingSurface::kBytesPerPixel;
    std::unique_ptr<uint8[]> block(new (std::nothrow) uint8[size]);
    if (block == NULL)
        return false;
    if (opaque)
        memset(block.get(), 0xff, size);
    else
        memset(block.get(), 0, size);
    *out = std::move(block);
    return true;
}

} // namespace

DrawingSurface::DrawingSurface()
    : pixels(NULL), surfaceWidth(0), surfaceHeight(0), rowBytes(0), opaque(true) {}

// A refused size or failed allocation isn't reported: the surface just stays empty, with no pixels
// and zero size.
DrawingSurface::DrawingSurface(int32 width, int32 height, bool opaque)
    : pixels(NULL), surfaceWidth(0), surfaceHeight(0), rowBytes(0), opaque(opaque) {
    if (allocate(width, height, opaque, &owned)) {
        pixels = owned.get();
        surfaceWidth = width;
        surfaceHeight = height;
        rowBytes = width * kBytesPerPixel;
    }
}

// Borrows bits: owned stays empty, so the destructor doesn't free them and they must outlive the
// surface. Rows may be longer than the pixels need, but not shorter.
DrawingSurface::DrawingSurface(uint8* bits, int32 width, int32 height, int32 bytesPerRow,
                               bool opaque)
    : pixels(NULL), surfaceWidth(0), surfaceHeight(0), rowBytes(0), opaque(opaque) {
    if (bits != NULL && width > 0 && height > 0 && bytesPerRow >= width * kBytesPerPixel) {
        pixels = bits;
        surfaceWidth = width;
        surfaceHeight = height;
        rowBytes = bytesPerRow;
    }
}

DrawingSurface::~DrawingSurface() = default;

bool DrawingSurface::resize(int32 width, int32 height) {
    // Pixels without an owned block are borrowed and can't be replaced.
    if (pixels != NULL && owned == NULL)
        return false;
    if (width < 0 || height < 0)
        return false;
    std::unique_ptr<uint8[]> block;
    if (width > 0 && height > 0) {
        // Allocating before any member changes means a failed resize keeps the old size and
        // content.
        if (!allocate(width, height, opaque, &block))
            return false;
        // From 100 × 50 to 80 × 60, 80 pixels of each of the 50 old rows are copied, and the 10
        // new rows keep the initial fill. Rows go one by one because the row length changes.
        int32 keepWidth = width < surfaceWidth ? width : surfaceWidth;
        int32 keepHeight = height < surfaceHeight ? height : surfaceHeight;
        for (int32 y = 0; y < keepHeight; y++)
            memcpy(block.get() + static_cast<size_t>(y) * width * kBytesPerPixel,
                   pixelAddress(0, y), static_cast<size_t>(keepWidth) * kBytesPerPixel);
    }
    // Frees the old block, so addresses taken from it earlier are now invalid. With a zero width
    // or height the new block is null and both dimensions become 0.
    owned = std::move(block);
    pixels = owned.get();
    surfaceWidth = pixels != NULL ? width : 0;
    surfaceHeight = pixels != NULL ? height : 0;
    rowBytes = surfaceWidth * kBytesPerPixel;
    return true;
}

clipping_rect DrawingSurface::bounds() const {
    // Edges are inclusive, so an empty surface needs a right and bottom of -1.
    if (!isValid())
        return clipping_rect{0, 0, -1, -1};
    return clipping_rect{0, 0, surfaceWidth - 1, surfaceHeight - 1};
}

rgb_color DrawingSurface::pixelAt(int32 x, int32 y) const {
    if (!isValid() || x < 0 || y < 0 || x >= surfaceWidth || y >= surfaceHeight)
        return rgb_color{0, 0, 0, 0};
    const uint8* pixel = pixelAddress(x, y);
    // Pixels are stored as blue, green, red, alpha.
    return rgb_color{pixel[2], pixel[1], pixel[0], pixel[3]};
}

void DrawingSurface::setPixel(int32 x, int32 y, rgb_color color) {
    if (!isValid() || x < 0 || y < 0 || x >= surfaceWidth || y >= surfaceHeight)
        return;
    uint8* pixel = pixelAddress(x, y);
    pixel[0] = color.blue;
    pixel[1] = color.green;
    pixel[2] = color.red;
    // Keeps each pixel written here to an opaque surface at full alpha, whatever the colour says.
    pixel[3] = opaque ? 255 : color.alpha;
}

void DrawingSurface::fill(rgb_color color) {
    for (int32 y = 0; y < surfaceHeight; y++)
        for (int32 x = 0; x < surfaceWidth; x++)
            setPixel(x, y, color);
}

namespace {

// Row callback for writePNG: context is the surface, and stored pixels are reordered to red,
// green, blue, plus alpha unless opaque.
void fillSurfaceRow(void* context, int32 y, uint8* row) {
    const DrawingSurface* surface = static_cast<const DrawingSurface*>(context);
    bool withAlpha = !surface->isOpaque();
    const uint8* pixel = surface->pixelAddress(0, y);
    for (int32 x = 0; x < surface->width(); x++, pixel += DrawingSurface::kBytesPerPixel) {
        *row++ = pixel[2];
        *row++ = pixel[1];
        *row++ = pixel[0];
        if (withAlpha)
            *row++ = pixel[3];
    }
}

} // namespace

status_t writePNG(const char* path, int32 width, int32 height, bool withAlpha,
                  void (*fillRow)(void* context, int32 y, uint8* row), void* context) {
    if (path == NULL || width <= 0 || height <= 0 || fillRow == NULL)
        return B_BAD_VALUE;
    if (static_cast<int64>(width) * height > kMaximumPixels)
        return B_BAD_VALUE;
    std::vector<uint8> png;
    // Encoding finishes in memory before the file is opened, so a failure here leaves an existing
    // file as it was.
    if (image_codecs::encodePngRows(width, height, withAlpha, fillRow, context, &png) != B_OK)
        return B_ERROR;
    FILE* file = fopen(path, "wb");
    if (file == NULL)
        return errno == ENOENT ? B_ENTRY_NOT_FOUND : B_ERROR;
    bool written = fwrite(png.data(), 1, png.size(), file) == png.size();
    // Buffered bytes may only reach the disk on closing, so an error here also counts as a failed
    // write.
    if (fclose(file) != 0)
        written = false;
    return written ? B_OK : B_ERROR;
}

status_t writeSurfacePNG(const DrawingSurface& surface, const char* path) {
    if (!surface.isValid())
        return B_BAD_VALUE;
    // The cast only fits the untyped context; fillSurfaceRow makes it const again and just reads.
    return writePNG(path, surface.width(), surface.height(), !surface.isOpaque(), fillSurfaceRow,
                    const_cast<DrawingSurface*>(&surface));
}
