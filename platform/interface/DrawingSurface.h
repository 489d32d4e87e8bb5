// The pixels views draw into: a block of 32-bit blue, green, red, alpha pixels owned by a
// window or borrowed from a bitmap.
#pragma once

#include <cassert>
#include <memory>

#include "BRegion.h"
#include "InterfaceDefs.h"
#include "SupportDefs.h"

// Not locked: whoever owns the surface serialises access with its own lock.
class DrawingSurface {
public:
    // Blue, green, red and alpha, a byte each.
    static constexpr int32 kBytesPerPixel = 4;

    // Empty: no pixels; drawing into it does nothing.
    DrawingSurface();
    // Owns its pixels. An opaque surface starts white and keeps alpha 255 in every pixel;
    // one with alpha starts transparent black.
    DrawingSurface(int32 width, int32 height, bool opaque);
    // Borrows pixels that outlive it; rows are bytesPerRow bytes apart.
    DrawingSurface(uint8* bits, int32 width, int32 height, int32 bytesPerRow, bool opaque);
    ~DrawingSurface();

    DrawingSurface(const DrawingSurface&) = delete;
    DrawingSurface& operator=(const DrawingSurface&) = delete;

    // Only for surfaces that own their pixels: the top-left content that fits is kept, new
    // pixels start as in a new surface. False (and unchanged) for a borrowed surface, a
    // negative size or failed allocation.
    bool resize(int32 width, int32 height);

    bool isValid() const { return pixels != NULL && surfaceWidth > 0 && surfaceHeight > 0; }
    int32 width() const { return surfaceWidth; }
    int32 height() const { return surfaceHeight; }
    int32 bytesPerRow() const { return rowBytes; }
    bool isOpaque() const { return opaque; }
    uint8* bits() { return pixels; }
    const uint8* bits() const { return pixels; }
    // (0, 0, width - 1, height - 1); invalid when empty.
    clipping_rect bounds() const;

    // Pixel (x, y), which must lie inside the surface.
    uint8* pixelAddress(int32 x, int32 y) {
        assert(x >= 0 && x < surfaceWidth && y >= 0 && y < surfaceHeight);
        return pixels + static_cast<size_t>(y) * rowBytes + static_cast<size_t>(x) * kBytesPerPixel;
    }
    const uint8* pixelAddress(int32 x, int32 y) const {
        assert(x >= 0 && x < surfaceWidth && y >= 0 && y < surfaceHeight);
        return pixels + static_cast<size_t>(y) * rowBytes + static_cast<size_t>(x) * kBytesPerPixel;
    }

    // Transparent black outside the surface.
    rgb_color pixelAt(int32 x, int32 y) const;
    // Ignored outside; an opaque surface stores alpha 255.
    void setPixel(int32 x, int32 y, rgb_color color);
    void fill(rgb_color color);

private:
    std::unique_ptr<uint8[]> owned; // NULL when borrowed
    uint8* pixels;
    int32 surfaceWidth;
    int32 surfaceHeight;
    int32 rowBytes;
    bool opaque;
};

// Writes the surface as an 8-bit PNG: RGB when opaque, RGBA otherwise. An existing file is
// replaced. B_BAD_VALUE for an empty surface or no path, B_ERROR when writing fails.
status_t writeSurfacePNG(const DrawingSurface& surface, const char* path);

// Writes width × height pixels as an 8-bit PNG; fillRow(y, row) puts row y's pixels into row
// as red, green, blue(, alpha) bytes.
status_t writePNG(const char* path, int32 width, int32 height, bool withAlpha,
                  void (*fillRow)(void* context, int32 y, uint8* row), void* context);
