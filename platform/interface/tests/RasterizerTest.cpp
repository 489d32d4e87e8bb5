// The rasteriser on bare surfaces: drawing modes per pixel, alpha arithmetic, line and
// ellipse pixels, clipping, and coordinates far outside the surface.
#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <string>
#include <utility>

#include "DrawingSurface.h"
#include "Rasterizer.h"

namespace {

using Pixels = std::set<std::pair<int, int>>;

// A new opaque surface starts in this colour, and inkOf and pictureOf count a pixel as painted
// when it differs from it. Tests relying on them need an opaque surface and an ink other than
// white.
constexpr rgb_color kWhite = {255, 255, 255, 255};

BRegion wholeSurface(const DrawingSurface& surface) {
    BRegion region;
    region.Set(surface.bounds());
    return region;
}

// The pixels that differ from white.
Pixels inkOf(const DrawingSurface& surface) {
    // A set can be compared whole between two surfaces and asked for single pixels, whatever order
    // they were painted in.
    Pixels pixels;
    for (int32 y = 0; y < surface.height(); y++)
        for (int32 x = 0; x < surface.width(); x++)
            if (surface.pixelAt(x, y) != kWhite)
                pixels.insert({x, y});
    return pixels;
}

std::string pictureOf(const DrawingSurface& surface) {
    std::string rows;
    for (int32 y = 0; y < surface.height(); y++) {
        for (int32 x = 0; x < surface.width(); x++)
            rows += surface.pixelAt(x, y) != kWhite ? '#' : '.';
        rows += '\n';
    }
    return rows;
}

// Flood fill from one pixel, counting diagonal neighbours as joined: (0, 0) and (1, 1) are
// connected, (0, 0) and (2, 0) alone are not. An empty set counts as connected, so callers check
// separately that something was drawn.
bool eightConnected(const Pixels& pixels) {
    if (pixels.empty())
        return true;
    Pixels seen{*pixels.begin()};
    std::vector<std::pair<int, int>> pending{*pixels.begin()};
    while (!pending.empty()) {
        auto [x, y] = pending.back();
        pending.pop_back();
        // insert().second is true only the first time a pixel is met. Each pixel therefore enters
        // pending once and the loop ends, even though neighbours keep finding each other.
        for (int dy = -1; dy <= 1; dy++)
            for (int dx = -1; dx <= 1; dx++)
                if (pixels.count({x + dx, y + dy}) && seen.insert({x + dx, y + dy}).second)
                    pending.push_back({x + dx, y + dy});
    }
    // The fill started from a single pixel, so reaching all of them means that there is just one
    // connected piece.
    return seen.size() == pixels.size();
}

// Each case paints one pixel over a known destination. Add gives 100 + 200 = 300, held at 255, and
// subtract gives 100 - 200, held at 0. Blend takes the mean, (100 + 50) / 2 = 75 for blue. Over,
// erase and invert leave the pixel alone where the pattern bit is clear; copy, add, subtract,
// blend, min and max use the low colour there.
TEST(RasterizerTest, DrawingModesCombineEachPixelAsDefined) {
    const rgb_color high = {200, 100, 50, 255};
    const rgb_color low = {10, 20, 30, 255};
    const rgb_color grey = {100, 100, 100, 255};
    struct Case {
        const char* name;
        drawing_mode mode;
        bool highBit;
        rgb_color destination;
        // Min and max choose one whole colour by brightness and do not work per channel. Min of
        // grey 100, 100, 100 and high 200, 100, 50 stays grey, where a per-channel minimum would
        // give 100, 100, 50. Select swaps high and low only where the destination equals one of
        // them exactly.
        rgb_color expected;
    } cases[] = {
        {"copy high", B_OP_COPY, true, grey, high},
        {"copy low", B_OP_COPY, false, grey, low},
        {"over high", B_OP_OVER, true, grey, high},
        {"over low leaves", B_OP_OVER, false, grey, grey},
        {"erase high", B_OP_ERASE, true, grey, low},
        {"erase low leaves", B_OP_ERASE, false, grey, grey},
        {"invert high", B_OP_INVERT, true, grey, {155, 155, 155, 255}},
        {"invert low leaves", B_OP_INVERT, false, grey, grey},
        {"add saturates", B_OP_ADD, true, grey, {255, 200, 150, 255}},
        {"add low colour", B_OP_ADD, false, grey, {110, 120, 130, 255}},
        {"subtract saturates", B_OP_SUBTRACT, true, grey, {0, 0, 50, 255}},
        {"subtract low colour", B_OP_SUBTRACT, false, grey, {90, 80, 70, 255}},
        {"blend averages", B_OP_BLEND, true, grey, {150, 100, 75, 255}},
        {"blend low colour", B_OP_BLEND, false, grey, {55, 60, 65, 255}},
        {"min keeps darker destination", B_OP_MIN, true, grey, grey},
        {"min takes darker source", B_OP_MIN, false, grey, low},
        {"max takes lighter source", B_OP_MAX, true, grey, high},
        {"max keeps lighter destination", B_OP_MAX, false, grey, grey},
        {"select high becomes low", B_OP_SELECT, true, high, low},
        {"select low becomes high", B_OP_SELECT, true, low, high},
        {"select leaves others", B_OP_SELECT, true, grey, grey},
        {"select low bit leaves", B_OP_SELECT, false, high, high},
    };
    for (const Case& c : cases) {
        DrawingSurface surface(1, 1, true);
        surface.setPixel(0, 0, c.destination);
        PaintSettings settings;
        settings.mode = c.mode;
        settings.high = high;
        settings.low = low;
        // The pattern decides per pixel between the high and the low colour; a solid pattern makes
        // that choice the same wherever the pixel lies.
        settings.stipple = c.highBit ? B_SOLID_HIGH : B_SOLID_LOW;
        BRegion clip = wholeSurface(surface);
        Rasterizer(surface, clip, settings).fillRect(clipping_rect{0, 0, 0, 0});
        rgb_color got = surface.pixelAt(0, 0);
        EXPECT_EQ(c.expected, got) << c.name << ": got " << int(got.red) << "," << int(got.green)
                                   << "," << int(got.blue) << "," << int(got.alpha);
    }
}

// Non-premultiplied "over", rounded to the nearest value, computed independently in doubles.
rgb_color referenceComposite(rgb_color source, rgb_color destination, int alpha) {
    double as = alpha / 255.0, ad = destination.alpha / 255.0;
    // The resulting alpha is the source's share plus what the destination adds through the
    // remainder.
    double out = as + ad * (1 - as);
    // With both sides fully transparent there is no colour to compute, and the division by out
    // below would be by zero, so the destination stands.
    if (out == 0)
        return destination;
    auto channel = [&](int s, int d) {
        // Colours are weighted by their alphas and then divided by the resulting alpha, because
        // they are stored unpremultiplied. Source 200 at alpha 128 over an opaque 100 gives 200 *
        // 0.502 + 100 * 0.498 = 150.2, so 150.
        return static_cast<uint8>(std::lround((s * as + d * ad * (1 - as)) / out));
    };
    return rgb_color{channel(source.red, destination.red), channel(source.green, destination.green),
                     channel(source.blue, destination.blue),
                     static_cast<uint8>(std::lround(out * 255))};
}

TEST(RasterizerTest, AlphaCompositeMatchesTheReferenceFormula) {
    // The seed is fixed, so each run sees the same colours and the round number in a failure
    // message is enough to find the case again.
    std::mt19937 random(3);
    for (int round = 0; round < 2000; round++) {
        rgb_color source{uint8(random()), uint8(random()), uint8(random()), uint8(random())};
        rgb_color destination{uint8(random()), uint8(random()), uint8(random()), uint8(random())};
        // The surface must not be opaque here: an opaque one would hold the destination's alpha at
        // 255 and leave most of the formula untried.
        DrawingSurface surface(1, 1, false);
        surface.setPixel(0, 0, destination);
        PaintSettings settings;
        settings.mode = B_OP_ALPHA;
        // With B_PIXEL_ALPHA the weight is the alpha of the painted colour itself, which is why
        // source.alpha is passed to the reference.
        settings.sourceAlpha = B_PIXEL_ALPHA;
        settings.alphaFunction = B_ALPHA_COMPOSITE;
        settings.high = source;
        BRegion clip = wholeSurface(surface);
        Rasterizer(surface, clip, settings).fillRect(clipping_rect{0, 0, 0, 0});
        ASSERT_EQ(referenceComposite(source, destination, source.alpha), surface.pixelAt(0, 0))
            << round;
    }
}

TEST(RasterizerTest, AlphaOverlayKeepsTheDestinationAlpha) {
    DrawingSurface surface(1, 1, false);
    surface.setPixel(0, 0, rgb_color{0, 0, 0, 40});
    PaintSettings settings;
    settings.mode = B_OP_ALPHA;
    settings.sourceAlpha = B_CONSTANT_ALPHA;
    settings.alphaFunction = B_ALPHA_OVERLAY;
    // With B_CONSTANT_ALPHA the weight is the high colour's alpha: 102 / 255 = 0.4, and 0.4 * 255
    // over black gives 102. The destination alpha stays at 40, where B_ALPHA_COMPOSITE would raise
    // it to 102 + 40 * 0.6 = 126.
    settings.high = rgb_color{255, 255, 255, 102};
    BRegion clip = wholeSurface(surface);
    Rasterizer(surface, clip, settings).fillRect(clipping_rect{0, 0, 0, 0});
    EXPECT_EQ((rgb_color{102, 102, 102, 40}), surface.pixelAt(0, 0));
}

TEST(RasterizerTest, OpaqueSurfacesStayOpaqueInEveryMode) {
    // The loop relies on the modes being numbered without gaps from B_OP_COPY, 0, to B_OP_ALPHA,
    // 10, as GeometryTest.cpp checks.
    for (int mode = B_OP_COPY; mode <= B_OP_ALPHA; mode++) {
        DrawingSurface surface(2, 1, true);
        PaintSettings settings;
        settings.mode = static_cast<drawing_mode>(mode);
        settings.alphaFunction = B_ALPHA_COMPOSITE;
        settings.high = rgb_color{10, 20, 30, 60};
        // Both colours carry alphas below 255, so a mode that stored the source alpha unchanged
        // would be noticed.
        settings.low = rgb_color{40, 50, 60, 0};
        // Neighbouring bits in a row of this pattern differ, so the two pixels cover both the high
        // and the low colour.
        settings.stipple = B_MIXED_COLORS;
        BRegion clip = wholeSurface(surface);
        Rasterizer(surface, clip, settings).fillRect(clipping_rect{0, 0, 1, 0});
        EXPECT_EQ(255, surface.pixelAt(0, 0).alpha) << mode;
        EXPECT_EQ(255, surface.pixelAt(1, 0).alpha) << mode;
    }
}

TEST(RasterizerTest, LinesInkBothEndsOnePixelPerMajorStepInEitherDirection) {
    std::mt19937 random(5);
    // Coordinates stay within the 30 by 30 surface, so nothing is clipped and the pixel count
    // below can be exact.
    std::uniform_int_distribution<int> coordinate(0, 29);
    for (int round = 0; round < 300; round++) {
        int x0 = coordinate(random), y0 = coordinate(random);
        int x1 = coordinate(random), y1 = coordinate(random);
        Pixels forward, backward;
        // Each line is drawn from both ends on fresh surfaces. Equal results mean that where the
        // line passes midway between two pixels, the choice does not depend on the drawing
        // direction; otherwise a line redrawn backwards would leave stray pixels.
        for (int direction = 0; direction < 2; direction++) {
            DrawingSurface surface(30, 30, true);
            BRegion clip = wholeSurface(surface);
            PaintSettings settings;
            Rasterizer painter(surface, clip, settings);
            if (direction == 0)
                painter.strokeLine(x0, y0, x1, y1, 1);
            else
                painter.strokeLine(x1, y1, x0, y0, 1);
            (direction == 0 ? forward : backward) = inkOf(surface);
        }
        EXPECT_EQ(forward, backward);
        EXPECT_TRUE(forward.count({x0, y0}));
        EXPECT_TRUE(forward.count({x1, y1}));
        // There is one pixel per step along the longer axis, plus the starting one: from (2, 3) to
        // (9, 5) that is max(7, 2) + 1 = 8. Together with the connectedness check this rules out
        // both gaps and doubled corners.
        EXPECT_EQ(static_cast<size_t>(std::max(std::abs(x1 - x0), std::abs(y1 - y0)) + 1),
                  forward.size());
        EXPECT_TRUE(eightConnected(forward));
    }
}

TEST(RasterizerTest, EllipsesAreSymmetricTouchTheirBoxAndOutlineTheirFill) {
    for (int width = 1; width <= 16; width++) {
        for (int height = 1; height <= 16; height++) {
            // Boxes more than three times as long as they are wide are left out: 15 by 5 is
            // checked, 16 by 5 is not.
            if (width > 3 * height || height > 3 * width)
                continue;
            // The box includes its last column and row, hence the - 1. Different offsets for x and
            // y expose mixed-up axes, and the largest box ends at 17 and 18, inside the 24 by 24
            // surface.
            clipping_rect box{2, 3, 2 + width - 1, 3 + height - 1};
            DrawingSurface filled(24, 24, true), outlined(24, 24, true);
            BRegion clip = wholeSurface(filled);
            PaintSettings settings;
            Rasterizer(filled, clip, settings).fillEllipse(box);
            Rasterizer(outlined, clip, settings).strokeEllipse(box, 1);
            Pixels fill = inkOf(filled), outline = inkOf(outlined);
            // The start values lie outside the surface, so an ellipse that painted nothing fails
            // the four edge checks below.
            int minX = 100, maxX = -1, minY = 100, maxY = -1;
            for (const auto& [x, y] : fill) {
                // A column is mirrored within the box by left + right - x: in a box from 2 to 5,
                // column 2 pairs with 5 and 3 with 4.
                EXPECT_TRUE(fill.count({box.left + box.right - x, y})) << width << "x" << height;
                EXPECT_TRUE(fill.count({x, box.top + box.bottom - y})) << width << "x" << height;
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
            EXPECT_EQ(box.left, minX);
            EXPECT_EQ(box.right, maxX);
            EXPECT_EQ(box.top, minY);
            EXPECT_EQ(box.bottom, maxY);
            // The outline may not leave the fill; otherwise a filled and stroked ellipse of the
            // same box would not line up.
            for (const auto& p : outline)
                EXPECT_TRUE(fill.count(p));
            EXPECT_TRUE(eightConnected(outline)) << width << "x" << height;
        }
    }
}

// A pen is centred on the line: width 3 on row 3 covers rows 2 to 4. An even width has no centre
// pixel, and the extra one goes to the left or top, so width 2 on column 3 covers columns 2 and 3.
// Horizontal and vertical lines are not lengthened at their ends, while a single point becomes a
// full square of the pen's size.
TEST(RasterizerTest, ThickPensCoverTheirWidthAroundLinesAndRectangles) {
    struct Case {
        const char* name;
        float pen;
        bool rect;
        // For a rectangle these are its edges; for a line, left and top are the starting point and
        // right and bottom the end point. With pen 2 the rectangle 1, 1, 6, 4 paints columns 0 to
        // 1 and 5 to 6, leaving columns 2 to 4 of row 2 open.
        clipping_rect shape;
        const char* picture;
    } cases[] = {
        {"horizontal pen 3",
         3,
         false,
         {1, 3, 6, 3},
         "........\n"
         "........\n"
         ".######.\n"
         ".######.\n"
         ".######.\n"
         "........\n"},
        {"vertical pen 2",
         2,
         false,
         {3, 1, 3, 4},
         "........\n"
         "..##....\n"
         "..##....\n"
         "..##....\n"
         "..##....\n"
         "........\n"},
        {"point pen 3",
         3,
         false,
         {4, 2, 4, 2},
         "........\n"
         "...###..\n"
         "...###..\n"
         "...###..\n"
         "........\n"
         "........\n"},
        {"pen 1.4 is one pixel",
         1.4f,
         true,
         {1, 1, 4, 3},
         "........\n"
         ".####...\n"
         ".#..#...\n"
         ".####...\n"
         "........\n"
         "........\n"},
        {"rect pen 2",
         2,
         true,
         {1, 1, 6, 4},
         "#######.\n"
         "#######.\n"
         "##...##.\n"
         "#######.\n"
         "#######.\n"
         "........\n"},
    };
    for (const Case& c : cases) {
        DrawingSurface surface(8, 6, true);
        BRegion clip = wholeSurface(surface);
        PaintSettings settings;
        Rasterizer painter(surface, clip, settings);
        if (c.rect)
            painter.strokeRect(c.shape, c.pen);
        else
            painter.strokeLine(c.shape.left, c.shape.top, c.shape.right, c.shape.bottom, c.pen);
        EXPECT_EQ(c.picture, pictureOf(surface)) << c.name;
    }
}

TEST(RasterizerTest, OverlappingPartsOfOneShapeArePaintedOnce) {
    // A thick ellipse outline stamps overlapping squares; inverting paints each pixel once, so
    // no pixel returns to white inside the outline.
    DrawingSurface surface(20, 20, true);
    BRegion clip = wholeSurface(surface);
    PaintSettings settings;
    // Inverting shows repeated painting where a plain colour would hide it: white turns black
    // once, and a second pass over the same pixel turns it white again, so it drops out of inkOf.
    settings.mode = B_OP_INVERT;
    Rasterizer(surface, clip, settings).strokeEllipse(clipping_rect{2, 2, 17, 15}, 3);
    // The same outline drawn with default settings supplies the set of pixels to expect.
    DrawingSurface reference(20, 20, true);
    PaintSettings copy;
    Rasterizer(reference, clip, copy).strokeEllipse(clipping_rect{2, 2, 17, 15}, 3);
    EXPECT_EQ(inkOf(reference), inkOf(surface));
}

TEST(RasterizerTest, ClipRegionWithAHoleKeepsTheHoleUntouched) {
    DrawingSurface surface(6, 5, true);
    BRegion clip(BRect(0, 0, 5, 4));
    // The excluded rectangle has inclusive edges, so the hole is columns 2 to 3 of rows 1 to 3,
    // and the region is no longer a single rectangle.
    clip.Exclude(BRect(2, 1, 3, 3));
    PaintSettings settings;
    Rasterizer painter(surface, clip, settings);
    // The shape reaches past the surface on all sides, so a single call has to respect both the
    // outer border and the hole.
    painter.fillRect(clipping_rect{-10, -10, 10, 10});
    EXPECT_EQ("######\n"
              "##..##\n"
              "##..##\n"
              "##..##\n"
              "######\n",
              pictureOf(surface));
}

TEST(RasterizerTest, ShapesFarOutsideTheSurfaceFinishQuickly) {
    // A box from -far to far is 2^29 + 1 wide, which still fits in int32, but the squares used in
    // ellipse arithmetic reach about 2^58 and need 64 bits.
    constexpr int32 far = 1 << 28;
    DrawingSurface surface(10, 10, true);
    BRegion clip = wholeSurface(surface);
    PaintSettings settings;
    // A steady clock is not moved when the system time is changed, so the measured span can be
    // relied on.
    auto started = std::chrono::steady_clock::now();
    Rasterizer painter(surface, clip, settings);
    painter.strokeLine(-far, -far + 1, far, far, 1);
    painter.strokeLine(-far, 5, far, 5, 4);
    painter.fillEllipse(clipping_rect{-far, -far, far, far});
    painter.strokeEllipse(clipping_rect{-far, -far, far, 20}, 5);
    painter.strokeArc(clipping_rect{-far, -far, far, far}, 10, 300, 1);
    painter.fillArc(clipping_rect{-far, -far, far, far}, 10, -300);
    painter.strokeRect(clipping_rect{-far, -far, far, far}, 1);
    auto elapsed = std::chrono::steady_clock::now() - started;
    // The limit is wide enough for a slow machine. It is there to catch work that grows with the
    // size of the shape instead of with the visible part.
    EXPECT_LT(elapsed, std::chrono::seconds(20));
    // Finishing quickly by drawing nothing would not do: the line along row 5, for one, crosses
    // the whole surface.
    EXPECT_FALSE(inkOf(surface).empty());
}

TEST(RasterizerTest, NearestPixelScalingRepeatsSourcePixels) {
    uint8 gray[2] = {0, 200};
    PixelSource source;
    source.bits = gray;
    source.width = 2;
    source.height = 1;
    // The row length may exceed the pixels in use. The array holds just the two pixels without
    // padding, so only the first width bytes of the row may be read.
    source.bytesPerRow = 4;
    source.space = B_GRAY8;
    DrawingSurface surface(4, 2, true);
    BRegion clip = wholeSurface(surface);
    PaintSettings settings;
    Rasterizer(surface, clip, settings)
        .drawPixels(source, clipping_rect{0, 0, 1, 0}, clipping_rect{0, 0, 3, 1});
    // Two source columns fill four, each used twice, and the single source row fills both rows.
    // Smoothing would have produced values between 0 and 200 in the middle columns.
    for (int32 y = 0; y < 2; y++) {
        EXPECT_EQ((rgb_color{0, 0, 0, 255}), surface.pixelAt(0, y));
        EXPECT_EQ((rgb_color{0, 0, 0, 255}), surface.pixelAt(1, y));
        EXPECT_EQ((rgb_color{200, 200, 200, 255}), surface.pixelAt(2, y));
        EXPECT_EQ((rgb_color{200, 200, 200, 255}), surface.pixelAt(3, y));
    }
}

// Coverage 0 leaves the surface alone even in copy mode, where the low colour might be expected.
// At 128, copy mixes low and high, 255 * 127 / 255 = 127, while over mixes the surface and high,
// 200 * 127 / 255 = 99.6, rounded to 100. Invert has no partial step: a covered pixel becomes 255
// - 200 = 55 at 128 as well as at 255.
TEST(RasterizerTest, CoverageMixesLowAndHighInCopyAndTheSurfaceInOverWhereInked) {
    uint8 coverage[3] = {0, 128, 255};
    struct Case {
        drawing_mode mode;
        rgb_color expected[3];
    } cases[] = {
        {B_OP_COPY, {{200, 200, 200, 255}, {127, 127, 127, 255}, {0, 0, 0, 255}}},
        {B_OP_OVER, {{200, 200, 200, 255}, {100, 100, 100, 255}, {0, 0, 0, 255}}},
        {B_OP_INVERT, {{200, 200, 200, 255}, {55, 55, 55, 255}, {55, 55, 55, 255}}},
    };
    for (const Case& c : cases) {
        DrawingSurface surface(3, 1, true);
        // The surface is grey 200 and the low colour white, so the results show which of the two
        // was mixed in.
        surface.fill(rgb_color{200, 200, 200, 255});
        BRegion clip = wholeSurface(surface);
        PaintSettings settings;
        settings.mode = c.mode;
        settings.high = rgb_color{0, 0, 0, 255};
        settings.low = rgb_color{255, 255, 255, 255};
        Rasterizer(surface, clip, settings).paintCoverage(0, 0, 3, 1, coverage, 3);
        for (int32 x = 0; x < 3; x++)
            EXPECT_EQ(c.expected[x], surface.pixelAt(x, 0)) << c.mode << " at " << x;
    }
}

// Spans have inclusive ends, so 0 to 4 and 5 to 7 in row 2 touch and become 0 to 7, while 10 to 12
// stays apart because columns 8 and 9 are free. In row 1 the span 2 to 2 lies within 0 to 3 and
// vanishes. Rows come out in ascending order, and spans within a row from left to right.
TEST(SpanListTest, NormalizeSortsAndMergesTouchingSpansPerRow) {
    SpanList spans;
    spans.add(2, 5, 7);
    spans.add(1, 0, 3);
    spans.add(2, 0, 4);
    spans.add(2, 10, 12);
    spans.add(1, 2, 2);
    spans.add(1, 4, 3); // empty, dropped
    spans.normalize();
    ASSERT_EQ(3u, spans.spans().size());
    EXPECT_EQ(1, spans.spans()[0].y);
    EXPECT_EQ(0, spans.spans()[0].left);
    EXPECT_EQ(3, spans.spans()[0].right);
    EXPECT_EQ(0, spans.spans()[1].left);
    EXPECT_EQ(7, spans.spans()[1].right);
    EXPECT_EQ(10, spans.spans()[2].left);
}

TEST(DrawingSurfaceTest, ResizeKeepsTheTopLeftContent) {
    DrawingSurface surface(3, 2, true);
    // The alpha of 4 is not kept: an opaque surface stores 255, as the read after resizing shows.
    surface.setPixel(1, 1, rgb_color{1, 2, 3, 4});
    ASSERT_TRUE(surface.resize(5, 4));
    EXPECT_EQ(5, surface.width());
    EXPECT_EQ((rgb_color{1, 2, 3, 255}), surface.pixelAt(1, 1));
    // Pixels gained by growing start white, like those of a new opaque surface.
    EXPECT_EQ(kWhite, surface.pixelAt(4, 3));
    ASSERT_TRUE(surface.resize(1, 1));
    EXPECT_EQ(kWhite, surface.pixelAt(0, 0));
    // A negative size is refused through the return value, so callers have to check it before they
    // draw.
    EXPECT_FALSE(surface.resize(-1, 1));

    uint8 bits[16] = {};
    // This surface draws straight into the caller's array, 2 by 2 pixels with 8 bytes per row. It
    // cannot replace memory that it did not allocate, so growing it is refused, and the array must
    // outlive it.
    DrawingSurface borrowed(bits, 2, 2, 8, false);
    EXPECT_FALSE(borrowed.resize(3, 3));
    borrowed.setPixel(1, 1, rgb_color{9, 8, 7, 6});
    // Pixel (1, 1) starts at byte 1 * 8 + 1 * 4 = 12 and is stored as blue, green, red, alpha.
    // Blue 7 is therefore at 12, red 9 at 14 and alpha 6 at 15, unchanged because this surface is
    // not opaque.
    EXPECT_EQ(7, bits[12]);
    EXPECT_EQ(9, bits[14]);
    EXPECT_EQ(6, bits[15]);
}

} // namespace
