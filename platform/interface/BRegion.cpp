// Region algebra by sweeping bands: every operation walks the two regions' bands from the top
// and combines the column intervals of each horizontal slice.
#include "BRegion.h"

#include <algorithm>
#include <cassert>
#include <cstdio>

#include "PixelGrid.h"

namespace {

// Keeps a set of pixels as one sorted list of banded rectangles and computes union, intersection
// and difference on it. Methods given a rectangle first turn it into clamped pixels; the set
// operations then hand two lists to combine, which cuts them into horizontal slices, reads each
// slice's columns through one BandCursor per list and joins them with combineColumns. The result
// is a new list that replaces the old one, so a region may be its own operand. Queries rely on the
// band order for their early exits, and equality relies on an area having just one possible list.
enum class Operation { unite, intersect, subtract };

// Both ends are inclusive, so left == right is a single column.
struct Interval {
    int32 left;
    int32 right;
};

// Walks the bands of one banded rectangle list from the top, one slice at a time.
class BandCursor {
public:
    // Holds a reference, so the list must outlive the cursor and stay unchanged while it is read.
    explicit BandCursor(const std::vector<clipping_rect>& rects) : rects(rects), band(0) {}

    // The columns covering row y, which must not be above a row asked before.
    void columnsAt(int32 y, std::vector<Interval>& columns) {
        // The band index only moves forward, so a row above the last one would miss rectangles
        // already skipped.
        assert(y >= lastRow);
        lastRow = y;
        columns.clear();
        while (band < rects.size() && rects[band].bottom < y)
            band++;
        // Rectangles of one band share top and bottom, so the loop stops at the next band, whose
        // top is below y. If y falls in a gap between bands, the first test fails and columns
        // stays empty.
        for (size_t i = band; i < rects.size() && rects[i].top <= y && rects[i].bottom >= y; i++)
            columns.push_back(Interval{rects[i].left, rects[i].right});
    }

private:
    const std::vector<clipping_rect>& rects;
    size_t band; // first rectangle of the band at or below the last row asked
    // Starts below any int32, so the first row asked is accepted whatever it is.
    int64 lastRow = INT64_MIN;
};

// Appends an interval, merging it with the last one when they touch or overlap.
void appendInterval(std::vector<Interval>& out, Interval interval) {
    // Intervals must arrive sorted by left edge. Columns 0..4 followed by 5..9 become 0..9,
    // because 4 + 1 >= 5. The sum is 64-bit so that a right edge of INT32_MAX cannot overflow.
    if (!out.empty() && static_cast<int64>(out.back().right) + 1 >= interval.left) {
        if (interval.right > out.back().right)
            out.back().right = interval.right;
        return;
    }
    out.push_back(interval);
}

// Both inputs must be sorted with at least one free column between intervals, as a band supplies
// them. The output has the same form, which lets combine compare columns one by one. It is cleared
// first, so it must not be one of the inputs.
void combineColumns(const std::vector<Interval>& a, const std::vector<Interval>& b,
                    Operation operation, std::vector<Interval>& out) {
    out.clear();
    size_t i = 0, j = 0;
    switch (operation) {
    case Operation::unite:
        // Takes whichever interval starts further left, which gives appendInterval the sorted
        // order it needs.
        while (i < a.size() || j < b.size()) {
            if (j >= b.size() || (i < a.size() && a[i].left <= b[j].left))
                appendInterval(out, a[i++]);
            else
                appendInterval(out, b[j++]);
        }
        break;
    case Operation::intersect:
        while (i < a.size() && j < b.size()) {
            int32 left = std::max(a[i].left, b[j].left);
            int32 right = std::min(a[i].right, b[j].right);
            if (left <= right)
                out.push_back(Interval{left, right});
            // The interval that ends first cannot meet anything further right, so only that one is
            // passed. With a = 0..9 and b = 2..4, 8..12 the results are 2..4 and 8..9. They need
            // no merging, since a gap in either input separates them.
            if (a[i].right < b[j].right)
                i++;
            else
                j++;
        }
        break;
    case Operation::subtract:
        for (; i < a.size(); i++) {
            // First column of a[i] not yet handled; 64-bit because it may become one more than an
            // int32 right edge.
            int64 left = a[i].left;
            while (j < b.size() && b[j].right < left)
                j++;
            // Uses its own index because b[j] may reach into the next interval of a as well. For a
            // = 0..9 and b = 2..3, 6..20 this writes 0..1 and 4..5, then left becomes 21 and
            // nothing remains.
            for (size_t k = j; k < b.size() && b[k].left <= a[i].right; k++) {
                if (b[k].left > left)
                    out.push_back(Interval{static_cast<int32>(left), b[k].left - 1});
                left = std::max<int64>(left, static_cast<int64>(b[k].right) + 1);
            }
            if (left <= a[i].right)
                out.push_back(Interval{static_cast<int32>(left), a[i].right});
        }
        break;
    }
}

// Expects both lists in banded form and returns a new banded list, leaving the inputs alone. A
// single valid rectangle is already a banded list, which is how the rectangle overloads call it.
std::vector<clipping_rect> combine(const std::vector<clipping_rect>& a,
                                   const std::vector<clipping_rect>& b, Operation operation) {
    // Every slice between consecutive breaks has constant columns in both regions.
    std::vector<int64> breaks;
    breaks.reserve(2 * (a.size() + b.size()));
    for (const clipping_rect& rect : a) {
        breaks.push_back(rect.top);
        // A break is the first row after the rectangle, widened so that adding one cannot
        // overflow.
        breaks.push_back(static_cast<int64>(rect.bottom) + 1);
    }
    for (const clipping_rect& rect : b) {
        breaks.push_back(rect.top);
        breaks.push_back(static_cast<int64>(rect.bottom) + 1);
    }
    // Rows 0..9 in one region and 5..14 in the other give the breaks 0, 5, 10, 15, and so the
    // slices 0..4, 5..9 and 10..14. Duplicates must go, or a slice would have no rows.
    std::sort(breaks.begin(), breaks.end());
    breaks.erase(std::unique(breaks.begin(), breaks.end()), breaks.end());

    // Each slice gets the combined columns of both regions; one whose columns equal those of
    // the band just above it extends that band instead of starting a new one.
    std::vector<clipping_rect> out;
    BandCursor cursorA(a), cursorB(b);
    std::vector<Interval> columnsA, columnsB, columns, previous;
    size_t previousStart = 0; // first rectangle of the last band written
    bool havePrevious = false;
    for (size_t k = 0; k + 1 < breaks.size(); k++) {
        int32 top = static_cast<int32>(breaks[k]);
        int32 bottom = static_cast<int32>(breaks[k + 1] - 1);
        // Asking for the top row is enough, as the columns do not change within a slice. The tops
        // increase, as BandCursor requires.
        cursorA.columnsAt(top, columnsA);
        cursorB.columnsAt(top, columnsB);
        combineColumns(columnsA, columnsB, operation, columns);
        if (columns.empty()) {
            // After an empty slice the next band has to start afresh, even with the same columns.
            havePrevious = false;
            continue;
        }
        // Compares with the last band written; without this merge equal areas could end up with
        // different rectangles.
        bool sameColumns = havePrevious && out[previousStart].bottom + 1 == top &&
                           previous.size() == columns.size() &&
                           std::equal(columns.begin(), columns.end(), previous.begin(),
                                      [](const Interval& x, const Interval& y) {
                                          return x.left == y.left && x.right == y.right;
                                      });
        if (sameColumns) {
            // Every rectangle of the band is extended, since they must keep a common bottom.
            // previous still holds the right columns.
            for (size_t r = previousStart; r < out.size(); r++)
                out[r].bottom = bottom;
            continue;
        }
        previousStart = out.size();
        for (const Interval& interval : columns)
            out.push_back(clipping_rect{interval.left, top, interval.right, bottom});
        previous = columns;
        havePrevious = true;
    }
    return out;
}

// Keeps edges within the coordinate limit, so that later sums on them have room.
clipping_rect clampRect(clipping_rect rect) {
    using pixel_grid::clampCoordinate;
    return clipping_rect{clampCoordinate(rect.left), clampCoordinate(rect.top),
                         clampCoordinate(rect.right), clampCoordinate(rect.bottom)};
}

} // namespace

BRegion::BRegion() = default;

BRegion::BRegion(const BRegion& region) = default;

// A rectangle that covers no pixels gives an empty region.
BRegion::BRegion(BRect rect) {
    Set(rect);
}

BRegion::~BRegion() = default;

BRegion& BRegion::operator=(const BRegion& region) = default;

// The four-iterator form of std::equal also compares lengths. Comparing lists is enough because an
// area has only one banded form.
bool BRegion::operator==(const BRegion& region) const {
    return std::equal(rects.begin(), rects.end(), region.rects.begin(), region.rects.end(),
                      [](const clipping_rect& x, const clipping_rect& y) {
                          return x.left == y.left && x.top == y.top && x.right == y.right &&
                                 x.bottom == y.bottom;
                      });
}

void BRegion::Set(BRect rect) {
    clipping_rect pixels;
    rects.clear();
    if (pixel_grid::snapRect(rect, &pixels))
        rects.push_back(pixels);
}

// The clamped rectangle is what gets tested and stored; if it is not valid, the region ends up
// empty.
void BRegion::Set(clipping_rect rect) {
    rects.clear();
    rect = clampRect(rect);
    if (pixel_grid::isValid(rect))
        rects.push_back(rect);
}

void BRegion::MakeEmpty() {
    rects.clear();
}

clipping_rect BRegion::FrameInt() const {
    if (rects.empty())
        return clipping_rect{0, 0, -1, -1};
    // The first rectangle has the smallest top and the last one the largest bottom, so only left
    // and right need the full scan.
    clipping_rect frame = rects.front();
    frame.bottom = rects.back().bottom;
    for (const clipping_rect& rect : rects) {
        frame.left = std::min(frame.left, rect.left);
        frame.right = std::max(frame.right, rect.right);
    }
    return frame;
}

BRect BRegion::Frame() const {
    clipping_rect frame = FrameInt();
    return BRect(frame.left, frame.top, frame.right, frame.bottom);
}

int32 BRegion::CountRects() const {
    return static_cast<int32>(rects.size());
}

// Indexes follow the band order, top to bottom and left to right within a band.
clipping_rect BRegion::RectAtInt(int32 index) const {
    if (index < 0 || index >= CountRects())
        return clipping_rect{0, 0, -1, -1};
    return rects[index];
}

BRect BRegion::RectAt(int32 index) const {
    clipping_rect rect = RectAtInt(index);
    return BRect(rect.left, rect.top, rect.right, rect.bottom);
}

// The point is compared without rounding it to a pixel first. Tops never decrease along the list,
// so the search ends at the first rectangle that starts below the point.
bool BRegion::Contains(BPoint point) const {
    for (const clipping_rect& rect : rects) {
        if (rect.top > point.y)
            break;
        if (point.x >= rect.left && point.x <= rect.right && point.y >= rect.top &&
            point.y <= rect.bottom)
            return true;
    }
    return false;
}

bool BRegion::Contains(int32 x, int32 y) const {
    for (const clipping_rect& rect : rects) {
        if (rect.top > y)
            break;
        // The break above has already established rect.top <= y.
        if (x >= rect.left && x <= rect.right && y <= rect.bottom)
            return true;
    }
    return false;
}

bool BRegion::Intersects(clipping_rect rect) const {
    // Stops at the first rectangle starting below rect, as all later ones do too.
    for (const clipping_rect& own : rects) {
        if (own.top > rect.bottom)
            break;
        if (pixel_grid::isValid(pixel_grid::intersection(own, rect)))
            return true;
    }
    return false;
}

bool BRegion::Intersects(BRect rect) const {
    clipping_rect pixels;
    return pixel_grid::snapRect(rect, &pixels) && Intersects(pixels);
}

void BRegion::Include(clipping_rect rect) {
    rect = clampRect(rect);
    if (pixel_grid::isValid(rect))
        rects = combine(rects, std::vector<clipping_rect>{rect}, Operation::unite);
}

void BRegion::Include(BRect rect) {
    clipping_rect pixels;
    if (pixel_grid::snapRect(rect, &pixels))
        rects = combine(rects, std::vector<clipping_rect>{pixels}, Operation::unite);
}

// Passing the region itself is fine, since combine finishes its new list before the assignment.
void BRegion::Include(const BRegion* region) {
    if (region != NULL && !region->rects.empty())
        rects = combine(rects, region->rects, Operation::unite);
}

void BRegion::Exclude(clipping_rect rect) {
    rect = clampRect(rect);
    if (pixel_grid::isValid(rect) && !rects.empty())
        rects = combine(rects, std::vector<clipping_rect>{rect}, Operation::subtract);
}

void BRegion::Exclude(BRect rect) {
    clipping_rect pixels;
    if (pixel_grid::snapRect(rect, &pixels) && !rects.empty())
        rects = combine(rects, std::vector<clipping_rect>{pixels}, Operation::subtract);
}

void BRegion::Exclude(const BRegion* region) {
    if (region != NULL && !region->rects.empty() && !rects.empty())
        rects = combine(rects, region->rects, Operation::subtract);
}

// Unlike in Include and Exclude, an empty argument is not skipped, because it must empty this
// region.
void BRegion::IntersectWith(const BRegion* region) {
    if (region != NULL)
        rects = combine(rects, region->rects, Operation::intersect);
}

void BRegion::OffsetBy(int32 dx, int32 dy) {
    using pixel_grid::clampCoordinate;
    using pixel_grid::kCoordinateLimit;
    clipping_rect frame = FrameInt();
    // If the whole frame stays within the limit, so does every rectangle, and a plain shift keeps
    // the bands intact. The sums are 64-bit because dx and dy can be any int32.
    bool staysInside = !rects.empty() && static_cast<int64>(frame.left) + dx > -kCoordinateLimit &&
                       static_cast<int64>(frame.right) +
                           dx<kCoordinateLimit&& static_cast<int64>(frame.top) + dy> -
                           kCoordinateLimit &&
                       static_cast<int64>(frame.bottom) + dy < kCoordinateLimit;
    if (staysInside) {
        for (clipping_rect& rect : rects) {
            rect.left += dx;
            rect.right += dx;
            rect.top += dy;
            rect.bottom += dy;
        }
        return;
    }
    // Clamping at the limit can make rectangles meet, so the bands are rebuilt.
    std::vector<clipping_rect> moved;
    // Leaves rects empty, so that the loop rebuilds the region from nothing.
    moved.swap(rects);
    for (const clipping_rect& rect : moved)
        Include(clipping_rect{clampCoordinate(static_cast<int64>(rect.left) + dx),
                              clampCoordinate(static_cast<int64>(rect.top) + dy),
                              clampCoordinate(static_cast<int64>(rect.right) + dx),
                              clampCoordinate(static_cast<int64>(rect.bottom) + dy)});
}

void BRegion::PrintToStream() const {
    clipping_rect frame = FrameInt();
    // The casts make the arguments match %d whatever type int32 stands for.
    printf("BRegion(frame l:%d, t:%d, r:%d, b:%d; %d rects)\n", static_cast<int>(frame.left),
           static_cast<int>(frame.top), static_cast<int>(frame.right),
           static_cast<int>(frame.bottom), static_cast<int>(rects.size()));
    for (const clipping_rect& rect : rects)
        printf("  rect(l:%d, t:%d, r:%d, b:%d)\n", static_cast<int>(rect.left),
               static_cast<int>(rect.top), static_cast<int>(rect.right),
               static_cast<int>(rect.bottom));
}
