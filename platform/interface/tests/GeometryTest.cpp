// Points, rectangles, the drawing constants' values and the system colour map.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <gtest/gtest.h>

#include "BPoint.h"
#include "BRect.h"
#include "InterfaceDefs.h"

namespace {

// Edges are inclusive: right and bottom name the last column and row covered. BRect(0, 0, 0, 0)
// therefore spans one pixel, and emptiness needs right below left, as in BRect(0, 0, -1, 0).
TEST(BRectTest, DefaultIsInvalidAndOnePixelRectIsValid) {
    EXPECT_FALSE(BRect().IsValid());
    EXPECT_TRUE(BRect(0, 0, 0, 0).IsValid());
    EXPECT_FALSE(BRect(0, 0, -1, 0).IsValid());
}

// The integer size is the distance between opposite edges rounded up, one less than the number of
// pixels covered: BRect(0, 0, 17, 16) has width 17 but touches 18 columns. In the fractional case
// 10 - 0.5 = 9.5 becomes 10 and 2.25 becomes 3. An empty rectangle keeps its -1 instead of being
// raised to 0.
TEST(BRectTest, IntegerSizesRoundUpTheEdgeDistance) {
    struct Case {
        BRect rect;
        int32 width;
        int32 height;
    } cases[] = {
        {BRect(0, 0, 17, 16), 17, 16},
        {BRect(0, 0, 0, 0), 0, 0},
        {BRect(0.5f, 0, 10, 2.25f), 10, 3},
        {BRect(0, 0, -1, -1), -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.width, c.rect.IntegerWidth());
        EXPECT_EQ(c.height, c.rect.IntegerHeight());
    }
    // The edges lie 6e38 apart, which is beyond both int32 and the largest finite float.
    // Converting such a value straight to an integer is undefined in C++, so the width has to be
    // clamped to INT32_MAX first.
    EXPECT_EQ(INT32_MAX, BRect(-3e38f, 0, 3e38f, 0).IntegerWidth());
}

TEST(BRectTest, ContainsCountsEdgesAsInside) {
    BRect rect(0, 0, 9, 9);
    EXPECT_TRUE(rect.Contains(BPoint(9, 9)));
    EXPECT_TRUE(rect.Contains(BPoint(0, 0)));
    // Points are compared as real coordinates, not as pixel cells, so 9.5 is already past the
    // right edge at 9.
    EXPECT_FALSE(rect.Contains(BPoint(9.5f, 0)));
    EXPECT_TRUE(rect.Contains(BRect(2, 2, 9, 9)));
    EXPECT_FALSE(rect.Contains(BRect(2, 2, 10, 9)));
}

// Intersection takes the larger left and top and the smaller right and bottom; union takes the
// opposite extremes. Neither operator looks at whether its operands are valid.
TEST(BRectTest, IntersectionAndUnionTakeEdgeExtremesWithoutNormalising) {
    // Left becomes max(0, 20) = 20 and right min(9, 29) = 9. The crossed edges are kept as they
    // are, so IsValid() on the result is how a caller learns that the two were disjoint.
    BRect apart = BRect(0, 0, 9, 9) & BRect(20, 20, 29, 29);
    EXPECT_EQ(BRect(20, 20, 9, 9), apart);
    EXPECT_FALSE(apart.IsValid());
    // The empty operand still takes part: its left and top of 0 win over 5, while its right and
    // bottom of -1 lose to 10. Starting a union from such a rectangle therefore pulls the origin
    // into the result.
    EXPECT_EQ(BRect(0, 0, 10, 10), BRect(5, 5, 10, 10) | BRect(0, 0, -1, -1));
    EXPECT_EQ(BRect(3, 4, 5, 9), BRect(0, 4, 5, 9) & BRect(3, 0, 8, 12));
}

TEST(BRectTest, IntersectsNeedsBothValidAndSharedEdges) {
    EXPECT_TRUE(BRect(0, 0, 5, 5).Intersects(BRect(5, 5, 8, 8)));
    // These two are neighbours in pixels, but with inclusive edges column 5 and column 6 share
    // nothing.
    EXPECT_FALSE(BRect(0, 0, 5, 5).Intersects(BRect(6, 0, 8, 8)));
    // BRect(2, 2, 1, 3) has its edges within the first rectangle's range, yet left is greater than
    // right, so the validity test must decide before the edges are compared.
    EXPECT_FALSE(BRect(0, 0, 5, 5).Intersects(BRect(2, 2, 1, 3)));
}

// The calls change the same rectangle in place, so each expectation builds on the one before.
// InsetBy moves opposite edges towards each other (10 + 2 and 30 - 2), and a negative inset undoes
// it. OffsetTo places the top left corner and keeps the 20 by 20 size.
TEST(BRectTest, InsetAndOffsetMoveEdges) {
    BRect rect(10, 20, 30, 40);
    rect.InsetBy(2, 3);
    EXPECT_EQ(BRect(12, 23, 28, 37), rect);
    rect.InsetBy(BPoint(-2, -3));
    EXPECT_EQ(BRect(10, 20, 30, 40), rect);
    rect.OffsetBy(5, -5);
    EXPECT_EQ(BRect(15, 15, 35, 35), rect);
    rect.OffsetTo(BPoint(0, 1));
    EXPECT_EQ(BRect(0, 1, 20, 21), rect);
}

TEST(BRectTest, PrintToStreamWritesOneLineToStandardOutput) {
    // Capturing must begin before the first print. GetCapturedStdout() below both returns the text
    // and ends the capture, so it is called once, after both prints.
    testing::internal::CaptureStdout();
    BRect(1, 2, 3.5f, 4).PrintToStream();
    BPoint(-1, 2).PrintToStream();
    EXPECT_EQ("BRect(l:1.0, t:2.0, r:3.5, b:4.0)\nBPoint(x:-1.0, y:2.0)\n",
              testing::internal::GetCapturedStdout());
}

TEST(BPointTest, ArithmeticIsPerCoordinate) {
    BPoint point(1, 2);
    point += BPoint(3, 4);
    EXPECT_EQ(BPoint(4, 6), point);
    point -= BPoint(1, 1);
    EXPECT_EQ(BPoint(3, 5), point);
    EXPECT_EQ(BPoint(2, 1), BPoint(3, 5) - BPoint(1, 4));
}

TEST(InterfaceDefsTest, ConstantsHaveThePlatformValues) {
    struct Case {
        const char* name;
        // 64 bits hold 0x80000000 as a positive number. A constant that had become a negative
        // 32-bit value would widen to -2147483648 and fail its row.
        int64 value;
        int64 expected;
    } cases[] = {
        {"B_OP_COPY", B_OP_COPY, 0},
        {"B_OP_OVER", B_OP_OVER, 1},
        {"B_OP_ERASE", B_OP_ERASE, 2},
        {"B_OP_INVERT", B_OP_INVERT, 3},
        {"B_OP_ADD", B_OP_ADD, 4},
        {"B_OP_SUBTRACT", B_OP_SUBTRACT, 5},
        {"B_OP_BLEND", B_OP_BLEND, 6},
        {"B_OP_MIN", B_OP_MIN, 7},
        {"B_OP_MAX", B_OP_MAX, 8},
        {"B_OP_SELECT", B_OP_SELECT, 9},
        {"B_OP_ALPHA", B_OP_ALPHA, 10},
        {"B_PIXEL_ALPHA", B_PIXEL_ALPHA, 0},
        {"B_CONSTANT_ALPHA", B_CONSTANT_ALPHA, 1},
        {"B_ALPHA_OVERLAY", B_ALPHA_OVERLAY, 0},
        {"B_ALPHA_COMPOSITE", B_ALPHA_COMPOSITE, 1},
        {"B_NO_COLOR_SPACE", B_NO_COLOR_SPACE, 0},
        {"B_GRAY8", B_GRAY8, 2},
        {"B_RGB24", B_RGB24, 3},
        {"B_CMAP8", B_CMAP8, 4},
        {"B_RGB16", B_RGB16, 5},
        {"B_RGB32", B_RGB32, 8},
        {"B_RGB15", B_RGB15, 0x10},
        {"B_RGBA32", B_RGBA32, 0x2008},
        {"B_RGBA15", B_RGBA15, 0x2010},
        {"B_WILL_DRAW", B_WILL_DRAW, 0x20000000},
        {"B_FRAME_EVENTS", B_FRAME_EVENTS, 0x04000000},
        {"B_FULL_UPDATE_ON_RESIZE", B_FULL_UPDATE_ON_RESIZE, 0x80000000},
        {"B_NAVIGABLE", B_NAVIGABLE, 0x02000000},
        {"B_FOLLOW_NONE", B_FOLLOW_NONE, 0},
        {"B_FOLLOW_ALL_SIDES", B_FOLLOW_ALL_SIDES, 0x1234},
        {"B_FOLLOW_ALL", B_FOLLOW_ALL, 0x1234},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.value) << c.name;
    // The flags occupy separate bits, so 0x20000000 and 0x04000000 combine to 0x24000000 without
    // loss.
    EXPECT_EQ(0x24000000u, static_cast<uint32>(B_WILL_DRAW | B_FRAME_EVENTS));
    // Every edge of a follow-all-sides view follows its own parent edge.
    EXPECT_EQ(static_cast<uint32>(B_FOLLOW_ALL_SIDES),
              static_cast<uint32>((B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP_BOTTOM)));
}

TEST(InterfaceDefsTest, ColourBytesAreRedGreenBlueAlphaInMemory) {
    rgb_color color = {1, 2, 3, 4};
    uint8 bytes[4];
    static_assert(sizeof(rgb_color) == 4);
    // Copying the bytes out shows the order in memory, whatever the byte order of the machine. It
    // differs from a 32-bit bitmap pixel, which pixelOf reads blue first, so one cannot be copied
    // over the other as raw bytes.
    memcpy(bytes, &color, 4);
    EXPECT_EQ(1, bytes[0]);
    EXPECT_EQ(2, bytes[1]);
    EXPECT_EQ(3, bytes[2]);
    EXPECT_EQ(4, bytes[3]);
    EXPECT_NE(color, (rgb_color{1, 2, 3, 5}));
    EXPECT_EQ((rgb_color{77, 77, 77, 0}), B_TRANSPARENT_32_BIT);
}

TEST(InterfaceDefsTest, SharedPatternsHaveTheirRows) {
    static_assert(sizeof(pattern) == 8);
    for (int row = 0; row < 8; row++) {
        EXPECT_EQ(0xff, B_SOLID_HIGH.data[row]);
        EXPECT_EQ(0x00, B_SOLID_LOW.data[row]);
        // Even rows are 10101010 and odd rows 01010101, which makes a one-pixel checkerboard of
        // set and clear bits.
        EXPECT_EQ(row % 2 == 0 ? 0xaa : 0x55, B_MIXED_COLORS.data[row]);
    }
}

TEST(SystemColorsTest, IndexMapGivesTheNearestPaletteColour) {
    const color_map* map = system_colors();
    ASSERT_NE(nullptr, map);
    // Repeated calls hand out the same table, so a pointer to it may be compared or kept.
    EXPECT_EQ(map, system_colors());
    // Spot checks against a brute-force search, including the corners of the colour cube.
    int indices[] = {0, 31, 0x3e0, 0x7c00, 0x7fff, 12345, 0x4210, 777, 30000};
    for (int index : indices) {
        // An index packs three five-bit channels. Each is widened to eight bits by repeating its
        // top three bits at the bottom, so 31 becomes 248 | 7 = 255 and 16 becomes 128 | 4 = 132.
        // Index 0x4210 holds 16 in all three and stands for the grey 132, 132, 132.
        int red = ((index & 0x1f) << 3) | ((index & 0x1f) >> 2);
        int green = (((index >> 5) & 0x1f) << 3) | (((index >> 5) & 0x1f) >> 2);
        int blue = (((index >> 10) & 0x1f) << 3) | (((index >> 10) & 0x1f) >> 2);
        // The start value lies above the largest possible squared distance, 3 * 255 * 255 =
        // 195075, so the first palette entry replaces it.
        int bestDistance = 1 << 30;
        for (int i = 0; i < 256; i++) {
            const rgb_color& c = map->color_list[i];
            int d = (c.red - red) * (c.red - red) + (c.green - green) * (c.green - green) +
                    (c.blue - blue) * (c.blue - blue);
            bestDistance = std::min(bestDistance, d);
        }
        // Distances are compared, not palette indices, so that of two equally near entries either
        // one is accepted.
        const rgb_color& chosen = map->color_list[map->index_map[index]];
        int chosenDistance = (chosen.red - red) * (chosen.red - red) +
                             (chosen.green - green) * (chosen.green - green) +
                             (chosen.blue - blue) * (chosen.blue - blue);
        EXPECT_EQ(bestDistance, chosenDistance) << index;
    }
    // The 15-bit layout: red in the low bits, blue in the high ones.
    EXPECT_EQ((rgb_color{255, 0, 0, 255}), map->color_list[map->index_map[255 >> 3]]);
    // 255 & 0xF8 is 248, which shifted left by 7 gives 0x7c00, the five blue bits. Shifted left by
    // 2 it gives 0x3e0, the green bits used in the next check.
    EXPECT_EQ((rgb_color{0, 0, 255, 255}), map->color_list[map->index_map[(255 & 0xF8) << 7]]);
    EXPECT_EQ((rgb_color{0, 255, 0, 255}), map->color_list[map->index_map[(255 & 0xF8) << 2]]);
}

} // namespace
