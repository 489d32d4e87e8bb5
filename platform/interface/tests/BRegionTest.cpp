// Region algebra against a brute-force set of pixels, the float-to-pixel rule and the banded
// form.
#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "BRegion.h"

namespace {

using Pixels = std::set<std::pair<int, int>>;

// Test rectangles live in [-4, 27] so that the oracle can list every pixel.
constexpr int kLow = -4;
// Both limits are inclusive, so each axis has 32 values and one rectangle covers at most 32 * 32 =
// 1024 pixels.
constexpr int kHigh = 27;

// Both edges are inclusive, so {0, 0, 0, 0} gives one pixel, while an inverted rectangle never
// enters the loops and gives an empty set. The cost grows with the area, so keep huge rectangles
// out of here.
Pixels pixelsOf(const clipping_rect& rect) {
    Pixels pixels;
    for (int y = rect.top; y <= rect.bottom; y++)
        for (int x = rect.left; x <= rect.right; x++)
            pixels.insert({x, y});
    return pixels;
}

// The set silently absorbs pixels that two rectangles share, so comparing pixels alone can't
// reveal overlaps; expectBanded compares areas for that.
Pixels pixelsOf(const BRegion& region) {
    Pixels pixels;
    for (int32 i = 0; i < region.CountRects(); i++) {
        Pixels part = pixelsOf(region.RectAtInt(i));
        pixels.insert(part.begin(), part.end());
    }
    return pixels;
}

// Disjoint, banded, sorted, merged: the form that makes equal areas give equal rectangles.
void expectBanded(const BRegion& region) {
    int64 covered = 0;
    for (int32 i = 0; i < region.CountRects(); i++) {
        clipping_rect rect = region.RectAtInt(i);
        // A failing ASSERT leaves only this helper, and the calling test carries on.
        ASSERT_LE(rect.left, rect.right);
        ASSERT_LE(rect.top, rect.bottom);
        // The +1 accounts for inclusive edges: l 0, t 0, r 9, b 2 counts 10 * 3 = 30 pixels.
        // Widening the first factor makes the whole product 64-bit.
        covered += int64(rect.right - rect.left + 1) * (rect.bottom - rect.top + 1);
        if (i == 0)
            continue;
        clipping_rect previous = region.RectAtInt(i - 1);
        // An equal top means the same band, so the bottoms must match and at least one free column
        // must lie between neighbours: after right 2 the next left may be 4, but not 3.
        if (previous.top == rect.top) {
            ASSERT_EQ(previous.bottom, rect.bottom);
            ASSERT_LT(previous.right + 1, rect.left) << "touching rectangles in one band";
        } else {
            // Bands may touch, so bottom 2 followed by top 3 passes.
            ASSERT_LT(previous.bottom, rect.top) << "bands overlap";
        }
    }
    // The sum counts a shared pixel twice and the set counts it once, so the two agree only
    // without overlap.
    EXPECT_EQ(covered, static_cast<int64>(pixelsOf(region).size())) << "rectangles overlap";
}

// Ordering each pair by min and max means the result is never inverted; equal draws give a
// rectangle one pixel wide or high.
clipping_rect randomRect(std::mt19937& random) {
    std::uniform_int_distribution<int> coordinate(kLow, kHigh);
    int x0 = coordinate(random), x1 = coordinate(random);
    int y0 = coordinate(random), y1 = coordinate(random);
    return clipping_rect{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

BRect asBRect(const clipping_rect& rect) {
    return BRect(rect.left, rect.top, rect.right, rect.bottom);
}

TEST(BRegionTest, AlgebraMatchesPixelSetsOnRandomRectangles) {
    // The fixed seed makes a failing round and step repeat on the next run.
    std::mt19937 random(7);
    for (int round = 0; round < 300; round++) {
        BRegion region;
        Pixels expected;
        // The steps share one region, so each operation starts from the result of the earlier
        // ones.
        for (int step = 0; step < 8; step++) {
            clipping_rect rect = randomRect(random);
            Pixels pixels = pixelsOf(rect);
            // Two random rectangles make up the operand, so the region overloads also meet shapes
            // that a single rectangle can't describe.
            BRegion other;
            other.Set(randomRect(random));
            other.Include(randomRect(random));
            Pixels otherPixels = pixelsOf(other);
            switch (random() % 5) {
            case 0:
                region.Include(asBRect(rect));
                expected.insert(pixels.begin(), pixels.end());
                break;
            case 1:
                region.Exclude(asBRect(rect));
                for (const auto& p : pixels)
                    expected.erase(p);
                break;
            case 2:
                region.Include(&other);
                expected.insert(otherPixels.begin(), otherPixels.end());
                break;
            case 3:
                region.Exclude(&other);
                for (const auto& p : otherPixels)
                    expected.erase(p);
                break;
            case 4: {
                region.IntersectWith(&other);
                Pixels kept;
                for (const auto& p : expected)
                    if (otherPixels.count(p))
                        kept.insert(p);
                expected = kept;
                break;
            }
            }
            // Stop at the first mismatch, since region and expected would stay out of step and
            // later failures would say nothing new.
            ASSERT_EQ(expected, pixelsOf(region)) << "round " << round << " step " << step;
            expectBanded(region);
        }

        // Frame, Contains and Intersects against the same pixels.
        if (expected.empty()) {
            EXPECT_FALSE(region.Frame().IsValid());
        } else {
            // Starting from the opposite extremes lets the first pixel set all four edges. With no
            // pixels the result would stay inverted, hence the separate empty branch.
            int left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
            for (const auto& [x, y] : expected) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
            EXPECT_EQ(BRect(left, top, right, bottom), region.Frame());
        }
        for (int probe = 0; probe < 20; probe++) {
            // The remainder is 0 to 31, which shifts to -4 to 27. The cast comes before the
            // addition so that the negative offset is added in signed arithmetic.
            int x = kLow + static_cast<int>(random() % (kHigh - kLow + 1));
            int y = kLow + static_cast<int>(random() % (kHigh - kLow + 1));
            EXPECT_EQ(expected.count({x, y}) == 1, region.Contains(BPoint(x, y)));
            EXPECT_EQ(expected.count({x, y}) == 1, region.Contains(x, y));
            clipping_rect rect = randomRect(random);
            bool overlaps = false;
            for (const auto& p : pixelsOf(rect))
                overlaps = overlaps || expected.count(p);
            EXPECT_EQ(overlaps, region.Intersects(asBRect(rect)));
        }
    }
}

// Including the same rectangles in reverse order covers the same area, so the banded form must
// come out identical for operator== to hold.
TEST(BRegionTest, EqualAreasBuiltInDifferentOrdersHaveEqualRectangles) {
    std::mt19937 random(11);
    for (int round = 0; round < 100; round++) {
        std::vector<clipping_rect> rects;
        for (int i = 0; i < 6; i++)
            rects.push_back(randomRect(random));
        BRegion forward, backward;
        for (const clipping_rect& rect : rects)
            forward.Include(rect);
        for (auto rect = rects.rbegin(); rect != rects.rend(); ++rect)
            backward.Include(*rect);
        ASSERT_EQ(forward.CountRects(), backward.CountRects());
        EXPECT_TRUE(forward == backward);
    }
}

// The expected values follow floor(x + 0.5): 0.5 becomes 1, -0.5 becomes 0, -1.5 becomes -1 and
// -2.6 becomes -3. Rounding halves away from zero would fail the second case.
TEST(BRegionTest, FractionalEdgesRoundToTheNearestPixelHalvesUp) {
    struct Case {
        BRect rect;
        clipping_rect pixels; // invalid when nothing is covered
    } cases[] = {
        {BRect(0.5f, 0, 2.4f, 1), {1, 0, 2, 1}},
        {BRect(-0.5f, -1.5f, 0.49f, 1.5f), {0, -1, 0, 2}},
        {BRect(0.2f, 0.2f, 0.4f, 0.4f), {0, 0, 0, 0}},
        {BRect(3, 3, 2.9f, 5), {0, 0, -1, -1}}, // invalid before rounding
        {BRect(-2.6f, 0, -2.4f, 0), {-3, 0, -2, 0}},
    };
    for (const Case& c : cases) {
        BRegion region(c.rect);
        // An inverted expectation stands for an empty region. In that case 2.9 would round up to 3
        // and yield a valid column, so validity has to be judged on the unrounded edges.
        if (c.pixels.left > c.pixels.right) {
            EXPECT_EQ(0, region.CountRects());
            continue;
        }
        ASSERT_EQ(1, region.CountRects());
        clipping_rect got = region.RectAtInt(0);
        EXPECT_EQ(c.pixels.left, got.left);
        EXPECT_EQ(c.pixels.top, got.top);
        EXPECT_EQ(c.pixels.right, got.right);
        EXPECT_EQ(c.pixels.bottom, got.bottom);
    }
}

TEST(BRegionTest, NotANumberAndHugeEdgesAreSafe) {
    float nan = std::numeric_limits<float>::quiet_NaN();
    BRegion region(BRect(nan, 0, 5, 5));
    EXPECT_EQ(0, region.CountRects());
    region.Include(BRect(-1e30f, -1e30f, 1e30f, 1e30f));
    ASSERT_EQ(1, region.CountRects());
    EXPECT_TRUE(region.Contains(BPoint(1e6f, -1e6f)));
    // The rectangle already reaches beyond a million, so plain 32-bit addition of this offset
    // would overflow; the region must still hold one rectangle.
    region.OffsetBy(INT32_MAX, INT32_MAX);
    EXPECT_EQ(1, region.CountRects());
    EXPECT_FALSE(region.Intersects(BRect(nan, nan, nan, nan)));
}

TEST(BRegionTest, ContainsComparesThePointWithPixelEdges) {
    BRegion region(BRect(0, 0, 9, 9));
    EXPECT_TRUE(region.Contains(BPoint(9, 9)));
    EXPECT_FALSE(region.Contains(BPoint(9.5f, 0)));
    // The point isn't rounded first: -0.1 would round to pixel 0 and count as inside, yet it lies
    // left of edge 0.
    EXPECT_FALSE(region.Contains(BPoint(-0.1f, 0)));
}

TEST(BRegionTest, EmptyNullAndCopyBehaveAsValues) {
    BRegion empty;
    EXPECT_EQ(0, empty.CountRects());
    EXPECT_FALSE(empty.Frame().IsValid());
    EXPECT_FALSE(empty.RectAt(0).IsValid());
    EXPECT_FALSE(empty.Intersects(BRect(0, 0, 100, 100)));

    BRegion region(BRect(0, 0, 4, 4));
    // The cast selects the region pointer overload, as Include also accepts rectangles. A null
    // operand leaves the region unchanged, even for IntersectWith, where treating it as empty
    // would clear everything.
    region.Include(static_cast<const BRegion*>(NULL));
    region.Exclude(static_cast<const BRegion*>(NULL));
    region.IntersectWith(NULL);
    EXPECT_EQ(BRect(0, 0, 4, 4), region.Frame());

    BRegion copy(region);
    // Cutting row 0 from the copy must not reach the original, so the two can't share modifiable
    // rectangles.
    copy.Exclude(BRect(0, 0, 4, 0));
    EXPECT_EQ(BRect(0, 0, 4, 4), region.Frame());
    EXPECT_EQ(BRect(0, 1, 4, 4), copy.Frame());
    region = copy;
    EXPECT_TRUE(region == copy);
    region.MakeEmpty();
    EXPECT_EQ(0, region.CountRects());
    // An index out of range yields an invalid rectangle, just as index 0 does on an empty region.
    EXPECT_FALSE(region.RectAt(-1).IsValid());
}

TEST(BRegionTest, ExcludingTheMiddleLeavesFourBandedRectangles) {
    BRegion region(BRect(0, 0, 9, 9));
    // The hole splits rows 3 to 6 into left and right parts, between full-width bands for rows 0
    // to 2 and 7 to 9.
    region.Exclude(BRect(3, 3, 6, 6));
    ASSERT_EQ(4, region.CountRects());
    EXPECT_EQ(BRect(0, 0, 9, 2), region.RectAt(0));
    EXPECT_EQ(BRect(0, 3, 2, 6), region.RectAt(1));
    EXPECT_EQ(BRect(7, 3, 9, 6), region.RectAt(2));
    EXPECT_EQ(BRect(0, 7, 9, 9), region.RectAt(3));
    // Refilling the hole must merge neighbours within the band and then the three equal bands, or
    // more than one rectangle would remain.
    region.Include(BRect(3, 3, 6, 6));
    ASSERT_EQ(1, region.CountRects());
    EXPECT_EQ(BRect(0, 0, 9, 9), region.RectAt(0));
}

TEST(BRegionTest, OffsetByMovesEveryRectangle) {
    BRegion region(BRect(0, 0, 1, 1));
    region.Include(BRect(5, 5, 6, 6));
    region.OffsetBy(10, -2);
    ASSERT_EQ(2, region.CountRects());
    EXPECT_EQ(BRect(10, -2, 11, -1), region.RectAt(0));
    EXPECT_EQ(BRect(15, 3, 16, 4), region.RectAt(1));
}

TEST(BRegionTest, PrintToStreamListsFrameAndRectanglesOnStandardOutput) {
    BRegion region(BRect(0, 0, 1, 1));
    region.Include(BRect(4, 0, 5, 1));
    // Capturing has to begin before the print; GetCapturedStdout ends it and returns the text.
    testing::internal::CaptureStdout();
    region.PrintToStream();
    // Columns 2 and 3 are free, so the rectangles stay separate while the frame spans the gap. The
    // comparison is exact, including indentation and the final newline.
    EXPECT_EQ("BRegion(frame l:0, t:0, r:5, b:1; 2 rects)\n"
              "  rect(l:0, t:0, r:1, b:1)\n"
              "  rect(l:4, t:0, r:5, b:1)\n",
              testing::internal::GetCapturedStdout());
}

} // namespace
