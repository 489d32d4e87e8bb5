// A window's pixels on the display side: an image in a shared memory segment the server reads
// directly (MIT-SHM), or in plain memory sent with each put.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <memory>

#include "BRegion.h"
#include "SupportDefs.h"

class DrawingSurface;

// Made, put and destroyed only by the thread that owns the connection; its pixels may be
// written by any thread that serialises with the puts of a plain image (shared ones are read
// by the server, which tolerates a write during a put: the write is put again).
class X11Image {
public:
    // With shared true, tries a shared segment first; NULL when neither kind can be made.
    static std::unique_ptr<X11Image> make(Display* display, Visual* visual, int depth, int32 width,
                                          int32 height, bool shared);
    ~X11Image();

    X11Image(const X11Image&) = delete;
    X11Image& operator=(const X11Image&) = delete;

    int32 width() const { return image->width; }
    int32 height() const { return image->height; }
    bool isShared() const { return segment.shmaddr != nullptr; }

    // Copies the area of a surface of the image's size, converting to the display's pixels.
    void copyFrom(const DrawingSurface& surface, const clipping_rect& area);
    // Copies all of a buffer of blue, green, red, alpha rows of the image's size.
    void copyFrom(const uint8* bits, int32 bytesPerRow);
    // Puts the area (image pixels, clipped to the image) to the same place in the drawable.
    void put(Drawable drawable, GC gc, const clipping_rect& area);

private:
    X11Image(Display* display, XImage* image) : display(display), image(image) {}
    // Makes and attaches the shared segment of the image; false when the server cannot use it.
    bool attach();
    // The part of area inside the image; false when there is none.
    bool clipped(const clipping_rect& area, clipping_rect* inside) const;
    void copyRows(const uint8* bits, int32 bytesPerRow, const clipping_rect& area);

    Display* display;
    XImage* image;
    XShmSegmentInfo segment{};
    // Rows can be copied as they are: 32-bit little-endian pixels with red, green and blue in
    // the bytes the surface keeps them in.
    bool sameLayout = false;
};
