// Bitmaps: pixel storage in the colour spaces, the packed 24-bit SetBits conversion, and the
// offscreen owner that lets views draw into 32-bit bitmaps.
#include "BBitmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "BView.h"
#include "BWindow.h"
#include "DrawingSurface.h"
#include "Rasterizer.h"
#include "ViewOwner.h"

namespace {

// Keeps an image as one zeroed block of padded rows and, if asked, lets views draw into it. The
// constructor checks the size, allocates the pixels and only then builds the Owner, which pairs an
// offscreen window, used as the lock, with a drawing surface pointing into those same pixels.
// Child changes go through the Owner under that lock. SetBits writes to the pixels directly, and
// WriteToPNG reads them through a PixelSource that borrows the storage.
constexpr int64 kMaximumSide = 1 << 16;
// Also keeps the int32 results of BytesPerRow and BitsLength from overflowing.
constexpr int64 kMaximumBytes = int64(1) << 30;
// Rows start at multiples of this many bytes.
constexpr int64 kRowAlignment = 4;
// SetBits' packed data: red, green, blue, a byte each.
constexpr int64 kPackedPixelBytes = 3;

// Pixels along one edge: the distance between the edges rounded up, plus one.
int64 pixelCount(float low, float high) {
    // Edges 0 and 17 give 18 pixels, and 0 and 16.5 also give 18, since 16.5 is rounded up first.
    // Subtracting as doubles avoids float rounding for large coordinates.
    double distance = std::ceil(static_cast<double>(high) - static_cast<double>(low));
    // Written as a negated comparison so that NaN fails too; the upper limit turns infinity away
    // before the cast to an integer.
    if (!(distance >= 0) || distance >= kMaximumSide)
        return -1;
    return static_cast<int64>(distance) + 1;
}

} // namespace

// Views in a 32-bit bitmap draw straight into its bits. The bitmap's lock is the lock of its
// offscreen window, which is what the views' Window() gives.
class BBitmap::Owner : public ViewOwner {
public:
    // Reads the bitmap's bounds, bits and row length, so these must be final before an Owner is
    // made. Spaces other than the two 32-bit ones get an empty surface, which has no pixels to
    // draw into.
    Owner(BBitmap& bitmap)
        : window(new BWindow(bitmap.Bounds(), NULL, B_UNTYPED_WINDOW, 0, 0, true)),
          surface(bitmap.space == B_RGB32 || bitmap.space == B_RGBA32
                      ? std::make_unique<DrawingSurface>(bitmap.bits.get(), bitmap.width,
                                                         bitmap.height, bitmap.rowBytes,
                                                         bitmap.space == B_RGB32)
                      : std::make_unique<DrawingSurface>()) {
        // Created locked, as every window is.
        window->Unlock();
    }

    // The views go first, while the window and the surface they refer to still exist; the surface
    // is a member and is destroyed only after this body.
    ~Owner() override {
        window->Lock();
        deleteViews();
        // A window that never ran is deleted by Quit, lock and all.
        window->Quit();
    }

    DrawingSurface* ownerSurface() override { return surface.get(); }
    BWindow* ownerWindow() override { return window; }

    BWindow* const window;

private:
    std::unique_ptr<DrawingSurface> surface;
};

BBitmap::BBitmap(BRect bounds, color_space space, bool acceptsViews, bool)
    : width(0), height(0), rowBytes(0), space(space), acceptsViews(acceptsViews),
      status(B_BAD_VALUE) {
    int64 columns = pixelCount(bounds.left, bounds.right);
    int64 rows = pixelCount(bounds.top, bounds.bottom);
    int32 pixelBytes = bytesPerPixel(space);
    if (columns <= 0 || rows <= 0 || pixelBytes == 0)
        return;
    // Rounds the row up to the alignment: 5 pixels of one byte become (5 + 3) / 4 * 4 = 8 bytes.
    // Both sides are at most 65536 pixels here, so the int64 products cannot overflow.
    int64 rowLength = (columns * pixelBytes + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
    // Too large a size keeps the B_BAD_VALUE set at the start; B_NO_MEMORY is kept for a failed
    // allocation.
    if (rowLength * rows > kMaximumBytes)
        return;
    size_t size = static_cast<size_t>(rowLength * rows);
    bits.reset(new (std::nothrow) uint8[size]);
    if (bits == NULL) {
        status = B_NO_MEMORY;
        return;
    }
    memset(bits.get(), 0, size);
    width = static_cast<int32>(columns);
    height = static_cast<int32>(rows);
    rowBytes = static_cast<int32>(rowLength);
    // Must come before the Owner is built: its window takes its size from Bounds, which gives an
    // empty rectangle while the status is not B_OK.
    status = B_OK;
    if (acceptsViews)
        owner = std::make_unique<Owner>(*this);
}

// The owner's surface points into bits, so it has to end before the pixels are freed.
BBitmap::~BBitmap() {
    // The owner's destructor takes the lock and ends the window with it.
    owner.reset();
}

status_t BBitmap::InitCheck() const {
    return status;
}

bool BBitmap::IsValid() const {
    return status == B_OK;
}

bool BBitmap::Lock() {
    return owner != NULL && owner->window->Lock();
}

void BBitmap::Unlock() {
    if (owner != NULL)
        owner->window->Unlock();
}

bool BBitmap::IsLocked() const {
    return owner != NULL && owner->window->IsLocked();
}

BRect BBitmap::Bounds() const {
    if (!IsValid())
        return BRect();
    return BRect(0, 0, width - 1, height - 1);
}

void* BBitmap::Bits() const {
    return bits.get();
}

int32 BBitmap::BitsLength() const {
    return rowBytes * height;
}

int32 BBitmap::BytesPerRow() const {
    return rowBytes;
}

color_space BBitmap::ColorSpace() const {
    return space;
}

void BBitmap::SetBits(const void* data, int32 length, int32 offset, color_space dataSpace) {
    if (!IsValid() || data == NULL || length <= 0 || offset < 0)
        return;
    const uint8* source = static_cast<const uint8*>(data);
    // B_RGB32 data for a B_RGB32 bitmap also takes this path and is read as three bytes a pixel,
    // so the plain copy below is not reached for it.
    bool packed =
        (dataSpace == B_RGB32 || dataSpace == B_RGB24) && (space == B_RGB32 || space == B_RGBA32);
    if (packed) {
        // An offset inside a pixel is rounded down to that pixel's start: offset 7 starts at pixel
        // 2.
        int64 first = offset / kPackedPixelBytes;
        int64 total = static_cast<int64>(width) * height;
        // An incomplete last pixel is dropped, so 8 bytes give 2 pixels. An offset beyond the
        // bitmap makes the count zero or negative, and the loop does not run.
        int64 count = std::min<int64>(length / kPackedPixelBytes, total - first);
        for (int64 i = 0; i < count; i++) {
            int64 index = first + i;
            // Pixels are numbered without row padding, then placed with it: in a bitmap 18 wide,
            // pixel 20 lands in row 1, column 2.
            uint8* pixel = bits.get() + (index / width) * rowBytes +
                           (index % width) * DrawingSurface::kBytesPerPixel;
            const uint8* rgb = source + i * kPackedPixelBytes;
            // Stored pixels run blue, green, red, alpha, the reverse of the packed colour order.
            pixel[0] = rgb[2];
            pixel[1] = rgb[1];
            pixel[2] = rgb[0];
            pixel[3] = 255;
        }
        return;
    }
    // Here offset counts stored bytes, row padding included. Testing it first keeps the remaining
    // length below positive.
    if (dataSpace == space && offset < BitsLength()) {
        int32 count = std::min(length, BitsLength() - offset);
        memcpy(bits.get() + offset, source, static_cast<size_t>(count));
    }
}

// Without an owner nothing takes the view over, so it remains the caller's to delete.
void BBitmap::AddChild(BView* view) {
    if (owner == NULL)
        return;
    owner->window->Lock();
    owner->addView(view);
    owner->window->Unlock();
}

bool BBitmap::RemoveChild(BView* view) {
    if (owner == NULL)
        return false;
    owner->window->Lock();
    bool removed = owner->removeView(view);
    owner->window->Unlock();
    return removed;
}

// Neither this nor ChildAt and FindView take the lock; hold it across a count and the lookups that
// rely on it.
int32 BBitmap::CountChildren() const {
    return owner != NULL ? owner->countViews() : 0;
}

BView* BBitmap::ChildAt(int32 index) const {
    return owner != NULL ? owner->viewAt(index) : NULL;
}

BView* BBitmap::FindView(const char* name) const {
    return owner != NULL ? owner->findView(name) : NULL;
}

// The result borrows the pixels and must not outlive the bitmap.
PixelSource BBitmap::pixelSource() const {
    PixelSource source;
    if (IsValid()) {
        source.bits = bits.get();
        source.width = width;
        source.height = height;
        source.bytesPerRow = rowBytes;
        source.space = space;
    }
    return source;
}

namespace {

// Writes four bytes a pixel with alpha and three without; WriteToPNG passes writePNG the same
// choice, and the two must agree.
void fillBitmapRow(void* context, int32 y, uint8* row) {
    const PixelSource* source = static_cast<const PixelSource*>(context);
    bool withAlpha = colorSpaceHasAlpha(source->space);
    for (int32 x = 0; x < source->width; x++) {
        rgb_color color{0, 0, 0, 0};
        readSourcePixel(*source, x, y, &color);
        *row++ = color.red;
        *row++ = color.green;
        *row++ = color.blue;
        if (withAlpha)
            *row++ = color.alpha;
    }
}

} // namespace

status_t BBitmap::WriteToPNG(const char* path) const {
    if (!IsValid())
        return B_BAD_VALUE;
    PixelSource source = pixelSource();
    return writePNG(path, width, height, colorSpaceHasAlpha(space), fillBitmapRow, &source);
}
