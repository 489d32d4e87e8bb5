// An area made of whole pixels, kept as disjoint inclusive rectangles; used for clipping and
// update areas.
#pragma once

#include <vector>

#include "BRect.h"
#include "SupportDefs.h"

// A rectangle of whole pixels, edges inclusive.
struct clipping_rect {
    int32 left;
    int32 top;
    int32 right;
    int32 bottom;
};

// A BRect becomes pixels by rounding each edge to floor(v + 0.5): (0.5, 0, 2.4, 1) covers
// columns 1..2 and rows 0..1. A rectangle that is invalid before rounding, or whose edges are
// not numbers, covers nothing; edges beyond ±2^28 are clamped there.
//
// The rectangles are kept in bands: sorted from the top, rectangles of one band share top and
// bottom and are sorted left to right without touching, and no two adjacent bands have the
// same columns. So equal areas have equal rectangles, and CountRects is a property of the
// area.
class BRegion {
public:
    BRegion();
    BRegion(const BRegion& region);
    BRegion(BRect rect);
    ~BRegion();

    BRegion& operator=(const BRegion& region);
    // Equal when they cover the same pixels.
    bool operator==(const BRegion& region) const;
    bool operator!=(const BRegion& region) const { return !(*this == region); }

    void Set(BRect rect);
    void Set(clipping_rect rect);
    void MakeEmpty();

    // The bounding rectangle; invalid, (0, 0, -1, -1), when the region is empty.
    BRect Frame() const;
    clipping_rect FrameInt() const;
    int32 CountRects() const;
    // An invalid rectangle when the index is out of range.
    BRect RectAt(int32 index) const;
    clipping_rect RectAtInt(int32 index) const;

    // True when the point lies inside (edges included) one of the rectangles.
    bool Contains(BPoint point) const;
    bool Contains(int32 x, int32 y) const;
    // True when the region and the rectangle's pixels share at least one pixel.
    bool Intersects(BRect rect) const;
    bool Intersects(clipping_rect rect) const;

    void Include(BRect rect);
    void Include(clipping_rect rect);
    // A null region changes nothing.
    void Include(const BRegion* region);
    void Exclude(BRect rect);
    void Exclude(clipping_rect rect);
    void Exclude(const BRegion* region);
    // A null region changes nothing.
    void IntersectWith(const BRegion* region);

    void OffsetBy(int32 dx, int32 dy);

    // The frame and every rectangle on standard output.
    void PrintToStream() const;

private:
    std::vector<clipping_rect> rects; // banded, see above
};
