// Window images in shared memory or plain memory, and the conversion of surface pixels.
#include "X11Image.h"

#include <X11/Xutil.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>

#include "DrawingSurface.h"

namespace {

// Set by the error handler while a shared segment is being attached.
bool attachFailed = false;

// Installed only while attach() waits for the server. Xlib ignores the returned value, so the
// refusal travels back through attachFailed.
int noteAttachError(Display*, XErrorEvent*) {
    attachFailed = true;
    return 0;
}

// Bit position and width of a visual's colour mask.
void maskShape(unsigned long mask, int* shift, int* bits) {
    *shift = 0;
    *bits = 0;
    // A zero mask has no set bit to find, so the loop below would never end.
    if (mask == 0)
        return;
    while ((mask & 1) == 0) {
        mask >>= 1;
        (*shift)++;
    }
    while (mask & 1) {
        mask >>= 1;
        (*bits)++;
    }
}

// Keeps the top bits of the value when the mask is narrower than eight bits, and pads with zero
// bits when it is wider. For mask 0x07e0 the shift is 5 and the width 6, so 0xff becomes 0x3f and
// then 0x07e0. A zero mask gives 0.
unsigned long scaledChannel(uint8 value, unsigned long mask) {
    int shift, bits;
    maskShape(mask, &shift, &bits);
    unsigned long scaled = bits >= 8 ? static_cast<unsigned long>(value) << (bits - 8)
                                     : static_cast<unsigned long>(value) >> (8 - bits);
    return (scaled << shift) & mask;
}

} // namespace

std::unique_ptr<X11Image> X11Image::make(Display* display, Visual* visual, int depth, int32 width,
                                         int32 height, bool shared) {
    if (width <= 0 || height <= 0)
        return nullptr;
    std::unique_ptr<X11Image> made;
    if (shared) {
        // The image keeps a pointer to the segment's description, which lives in the object.
        made.reset(new X11Image(display, nullptr));
        XShmSegmentInfo& segment = made->segment;
        // The image comes before its memory, because attach() sizes the segment from the
        // bytes_per_line set here.
        made->image =
            XShmCreateImage(display, visual, depth, ZPixmap, nullptr, &segment, width, height);
        if (made->image == nullptr || !made->attach())
            made.reset();
    }
    // Reached when no sharing was asked for and also when the shared attempt failed.
    if (made == nullptr) {
        XImage* image =
            XCreateImage(display, visual, depth, ZPixmap, 0, nullptr, width, height, 32, 0);
        if (image == nullptr)
            return nullptr;
        // XDestroyImage releases the pixels with the C library's free, so they must come from its
        // allocator.
        image->data =
            static_cast<char*>(calloc(static_cast<size_t>(image->bytes_per_line), height));
        if (image->data == nullptr) {
            XDestroyImage(image);
            return nullptr;
        }
        made.reset(new X11Image(display, image));
    }
    XImage* image = made->image;
    // Settled once per image; copyRows then chooses between copying whole rows and converting
    // pixel by pixel. A 16-bit visual already fails the first test.
    made->sameLayout = image->bits_per_pixel == 32 && image->byte_order == LSBFirst &&
                       image->red_mask == 0xff0000 && image->green_mask == 0xff00 &&
                       image->blue_mask == 0xff;
    return made;
}

bool X11Image::attach() {
    segment.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * image->height,
                           IPC_CREAT | 0600);
    if (segment.shmid < 0)
        return false;
    void* address = shmat(segment.shmid, nullptr, 0);
    // Freed once both sides detach.
    shmctl(segment.shmid, IPC_RMID, nullptr);
    // The segment is marked for removal before this test, so one that could not be mapped does not
    // outlive the call.
    if (address == reinterpret_cast<void*>(-1))
        return false;
    segment.shmaddr = image->data = static_cast<char*>(address);
    segment.readOnly = False;
    // The server says whether it can reach the segment only when asked.
    attachFailed = false;
    // XShmAttach only queues a request, and a refusal comes back later as an X error. XSync waits
    // for that answer while noteAttachError is still installed; putting the previous handler back
    // first would leave attachFailed false.
    XErrorHandler previous = XSetErrorHandler(noteAttachError);
    Status attached = XShmAttach(display, &segment);
    XSync(display, False);
    XSetErrorHandler(previous);
    if (attached && !attachFailed)
        return true;
    shmdt(address);
    // With shmaddr null, isShared() is false and the destructor skips the detaching. make() then
    // drops this object and falls back to plain memory.
    segment.shmaddr = image->data = nullptr;
    return false;
}

X11Image::~X11Image() {
    if (image == nullptr)
        return;
    if (isShared()) {
        XShmDetach(display, &segment);
        // The server must be done with the segment before it goes.
        XSync(display, False);
        shmdt(segment.shmaddr);
        image->data = nullptr;
    }
    XDestroyImage(image);
}

void X11Image::copyFrom(const DrawingSurface& surface, const clipping_rect& area) {
    // copyRows clips to the image alone, so a smaller surface would be read past its end.
    assert(surface.width() == width() && surface.height() == height());
    copyRows(surface.bits(), surface.bytesPerRow(), area);
}

void X11Image::copyFrom(const uint8* bits, int32 bytesPerRow) {
    copyRows(bits, bytesPerRow, clipping_rect{0, 0, width() - 1, height() - 1});
}

// Both edges are inclusive. In an image 100 wide, columns 90 to 120 become 90 to 99, while 100 to
// 120 become 100 to 99, which is empty and gives false.
bool X11Image::clipped(const clipping_rect& area, clipping_rect* inside) const {
    *inside = clipping_rect{std::max(area.left, 0), std::max(area.top, 0),
                            std::min(area.right, width() - 1), std::min(area.bottom, height() - 1)};
    return inside->left <= inside->right && inside->top <= inside->bottom;
}

void X11Image::copyRows(const uint8* bits, int32 bytesPerRow, const clipping_rect& wanted) {
    clipping_rect inside;
    if (!clipped(wanted, &inside))
        return;
    int32 left = inside.left, top = inside.top, right = inside.right, bottom = inside.bottom;
    for (int32 y = top; y <= bottom; y++) {
        const uint8* from = bits + static_cast<size_t>(y) * bytesPerRow +
                            static_cast<size_t>(left) * DrawingSurface::kBytesPerPixel;
        if (sameLayout) {
            memcpy(image->data + static_cast<size_t>(y) * image->bytes_per_line +
                       static_cast<size_t>(left) * 4,
                   from, static_cast<size_t>(right - left + 1) * 4);
            continue;
        }
        // Any other visual: each pixel through the visual's masks.
        for (int32 x = left; x <= right; x++, from += DrawingSurface::kBytesPerPixel) {
            // The surface's bytes run blue, green, red, so red is read from index 2; alpha is left
            // out.
            unsigned long pixel = scaledChannel(from[2], image->red_mask) |
                                  scaledChannel(from[1], image->green_mask) |
                                  scaledChannel(from[0], image->blue_mask);
            XPutPixel(image, x, y, pixel);
        }
    }
}

void X11Image::put(Drawable drawable, GC gc, const clipping_rect& wanted) {
    clipping_rect inside;
    if (!clipped(wanted, &inside))
        return;
    int32 left = inside.left, top = inside.top, right = inside.right, bottom = inside.bottom;
    unsigned int putWidth = right - left + 1, putHeight = bottom - top + 1;
    // The image and the drawable share coordinates, so left and top serve as both source and
    // destination. The shared put passes False to get no completion event.
    if (isShared())
        XShmPutImage(display, drawable, gc, image, left, top, left, top, putWidth, putHeight,
                     False);
    else
        XPutImage(display, drawable, gc, image, left, top, left, top, putWidth, putHeight);
}
