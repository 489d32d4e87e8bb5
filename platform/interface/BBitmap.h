// An image in memory in one of the colour spaces; a bitmap that accepts views is drawn into
// by the views added to it.
#pragma once

#include <memory>

#include "BRect.h"
#include "InterfaceDefs.h"
#include "SupportDefs.h"

class BView;
struct PixelSource;

// A bitmap that accepts views owns the views added to it until they are removed, and
// deletes those still attached when it is deleted. Views draw only into B_RGB32 and B_RGBA32
// bitmaps (pixels and alpha; B_RGB32 pixels opaque); with the other spaces they draw nothing.
class BBitmap {
public:
    // Sizes are whole pixels: (0, 0, 17, 16) is 18 × 17. Invalid bounds, an unknown colour
    // space or an absurd size give an invalid bitmap: no bits, InitCheck fails, Lock is false.
    BBitmap(BRect bounds, color_space space, bool acceptsViews = false,
            bool needsContiguous = false);
    virtual ~BBitmap();

    BBitmap(const BBitmap&) = delete;
    BBitmap& operator=(const BBitmap&) = delete;

    // B_OK, or B_BAD_VALUE (bounds or colour space) or B_NO_MEMORY.
    status_t InitCheck() const;
    bool IsValid() const;

    // Only bitmaps that accept views can be locked; the lock is recursive, per thread.
    // Views attached to the bitmap are added, removed and drawn with it held.
    bool Lock();
    void Unlock();
    bool IsLocked() const;

    // (0, 0, width − 1, height − 1), whatever the left-top corner given.
    BRect Bounds() const;
    // Rows from the top, BytesPerRow apart (padded to a multiple of 4); zeroed at creation.
    void* Bits() const;
    int32 BitsLength() const;
    int32 BytesPerRow() const;
    color_space ColorSpace() const;

    // With space B_RGB32 or B_RGB24 into a B_RGB32 or B_RGBA32 bitmap the data is packed
    // 24-bit red, green, blue pixels without row padding (width × 3 bytes a row), written
    // opaque; offset counts bytes of that packed data. With the bitmap's own colour space the
    // bytes are copied into Bits at offset. Other combinations, and data beyond the bitmap,
    // are ignored.
    void SetBits(const void* data, int32 length, int32 offset, color_space space);

    // Only for bitmaps that accept views; see BView::AddChild.
    void AddChild(BView* view);
    bool RemoveChild(BView* view);
    int32 CountChildren() const;
    BView* ChildAt(int32 index) const;
    BView* FindView(const char* name) const;

    // Our extension for tests and snapshots: the pixels as an 8-bit PNG, RGBA for the spaces
    // with alpha and RGB otherwise. B_BAD_VALUE for an invalid bitmap or no path.
    status_t WriteToPNG(const char* path) const;

private:
    friend class BView;
    class Owner;

    PixelSource pixelSource() const;

    std::unique_ptr<uint8[]> bits;
    int32 width;
    int32 height;
    int32 rowBytes;
    color_space space;
    bool acceptsViews;
    status_t status;
    std::unique_ptr<Owner> owner; // only for bitmaps that accept views
};
