// Views drawing into bitmaps and into a bare owner: exact pixels of the drawing calls,
// patterns, modes, the state stack and clipping, the view tree, text placement and
// invalidation.
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <string>

#include "BBitmap.h"
#include "BFont.h"
#include "BView.h"
#include "BWindow.h"
#include "DrawingTestSupport.h"
#include "ViewOwner.h"

namespace {

using drawing_testing::Canvas;
using drawing_testing::kBlack;
using drawing_testing::kWhite;
using drawing_testing::pixelOf;
using drawing_testing::setPixelOf;

// Both edges of a rectangle count, so one from 1 to 3 covers three columns and one from 4 to 4
// still covers one pixel. A stroke runs on the edge pixels themselves, which is why a rectangle
// one row high strokes as a plain row.
TEST(BViewDrawingTest, FillAndStrokeOfARectanglePaintInclusiveEdges) {
    // Each picture has one text line per pixel row, with # for ink, and must keep the six by five
    // size of the canvas below. The last case rounds every edge before filling: 0.5 becomes 1, 2.5
    // becomes 3, 0.4 becomes 0 and 1.6 becomes 2, so columns 1 to 3 and rows 0 to 2 are inked.
    struct Case {
        const char* name;
        bool fill;
        BRect rect;
        const char* picture;
    } cases[] = {
        {"fill 3x2", true, BRect(1, 1, 3, 2),
         "......\n"
         ".###..\n"
         ".###..\n"
         "......\n"
         "......\n"},
        {"fill one pixel", true, BRect(4, 3, 4, 3),
         "......\n"
         "......\n"
         "......\n"
         "....#.\n"
         "......\n"},
        {"stroke ring", false, BRect(0, 0, 4, 3),
         "#####.\n"
         "#...#.\n"
         "#...#.\n"
         "#####.\n"
         "......\n"},
        {"stroke one row", false, BRect(1, 4, 4, 4),
         "......\n"
         "......\n"
         "......\n"
         "......\n"
         ".####.\n"},
        {"fractional edges round halves up", true, BRect(0.5f, 0.4f, 2.5f, 1.6f),
         ".###..\n"
         ".###..\n"
         ".###..\n"
         "......\n"
         "......\n"},
    };
    for (const Case& c : cases) {
        // A new canvas for each case keeps the ink of one case out of the next picture.
        Canvas canvas(6, 5);
        if (c.fill)
            canvas.view->FillRect(c.rect);
        else
            canvas.view->StrokeRect(c.rect);
        EXPECT_EQ(c.picture, canvas.picture()) << c.name;
    }
}

// One canvas takes all seven calls for a rectangle and is searched once at the end. InvertRect()
// belongs in the list because inverting the white background would turn it black, which the
// picture shows as ink.
TEST(BViewDrawingTest, InvalidRectanglesDrawNothing) {
    float nan = std::numeric_limits<float>::quiet_NaN();
    // Validity is judged on the raw edges, before rounding. The third rectangle runs from 2 to 1.9
    // and the last from 0 to -0.4; each pair rounds to a single pixel, yet it must count as empty.
    // With a NaN edge a test such as left > right is false, so that test alone would let the
    // rectangle through.
    BRect invalid[] = {BRect(), BRect(5, 5, 4, 9), BRect(2, 2, 3, 1.9f), BRect(nan, 0, 3, 3),
                       BRect(0, 0, -0.4f, 3)};
    for (const BRect& rect : invalid) {
        Canvas canvas(8, 8);
        canvas.view->FillRect(rect);
        canvas.view->StrokeRect(rect);
        canvas.view->InvertRect(rect);
        canvas.view->FillEllipse(rect);
        canvas.view->StrokeEllipse(rect);
        canvas.view->FillArc(rect, 0, 90);
        canvas.view->StrokeArc(rect, 0, 90);
        EXPECT_EQ(std::string::npos, canvas.picture().find('#'))
            << rect.left << "," << rect.top << "," << rect.right << "," << rect.bottom;
    }
}

// The one-point form starts at the pen: from (1, 1) the calls go right to (5, 1), down to (5, 4)
// and back to (1, 4). The two-point form takes its own start but still moves the pen, so the dot
// at (3, 2) becomes the new pen position.
TEST(BViewDrawingTest, ChainedLinesContinueFromThePenAndLeaveItAtTheEnd) {
    Canvas canvas(7, 6);
    canvas.view->MovePenTo(BPoint(1, 1));
    canvas.view->StrokeLine(BPoint(5, 1));
    canvas.view->StrokeLine(BPoint(5, 4));
    canvas.view->StrokeLine(BPoint(1, 4));
    EXPECT_EQ(BPoint(1, 4), canvas.view->PenLocation());
    canvas.view->StrokeLine(BPoint(3, 2), BPoint(3, 2));
    EXPECT_EQ(BPoint(3, 2), canvas.view->PenLocation());
    // Column 1 stays blank in rows 2 and 3, since no call closes the shape back to its first
    // point.
    EXPECT_EQ(".......\n"
              ".#####.\n"
              "...#.#.\n"
              ".....#.\n"
              ".#####.\n"
              ".......\n",
              canvas.picture());
}

// A line includes both of its ends, so equal ends leave one pixel rather than none.
TEST(BViewDrawingTest, ZeroLengthLinePaintsExactlyOnePixel) {
    Canvas canvas(4, 3);
    canvas.view->StrokeLine(BPoint(2, 1), BPoint(2, 1));
    EXPECT_EQ("....\n"
              "..#.\n"
              "....\n",
              canvas.picture());
}

// The line falls one row for every two columns. At odd columns the exact height lies halfway
// between two rows and the lower one gets the ink: x = 1 gives 0.5 and lands on row 1, x = 5 gives
// 2.5 and lands on row 3.
TEST(BViewDrawingTest, DiagonalLinesInkOnePixelPerColumn) {
    Canvas canvas(7, 4);
    canvas.view->StrokeLine(BPoint(0, 0), BPoint(6, 3));
    EXPECT_EQ("#......\n"
              ".##....\n"
              "...##..\n"
              ".....##\n",
              canvas.picture());
}

// A pattern holds one byte per row; set bits take the high colour and clear bits the low one. In
// the last case 0x80 inks columns 0 and 8 of row 0, and 0x40 inks columns 1 and 9 of row 2. 0x55
// has its top bit clear, so its ink starts at column 1.
TEST(BViewDrawingTest, PatternBitsPaintHighAndLowWithTheMostSignificantBitLeftmost) {
    struct Case {
        const char* name;
        pattern fill;
        const char* picture;
    } cases[] = {
        {"mixed colours", B_MIXED_COLORS,
         "#.#.#.#.#.\n"
         ".#.#.#.#.#\n"
         "#.#.#.#.#.\n"},
        {"every byte 0x55",
         {{0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}},
         ".#.#.#.#.#\n"
         ".#.#.#.#.#\n"
         ".#.#.#.#.#\n"},
        {"top bit only, repeating every 8",
         {{0x80, 0x00, 0x40, 0, 0, 0, 0, 0}},
         "#.......#.\n"
         "..........\n"
         ".#.......#\n"},
    };
    for (const Case& c : cases) {
        Canvas canvas(10, 3);
        // The low colour equals the white background, so the clear bits paint without showing and
        // the picture holds the set bits alone.
        canvas.view->SetLowColor(kWhite);
        canvas.view->FillRect(canvas.view->Bounds(), c.fill);
        EXPECT_EQ(c.picture, canvas.picture()) << c.name;
    }
}

// Were the pattern counted from the bitmap's corner, 0x80 would ink bitmap columns 0 and 8 and
// leave column 3 white. The view is seven columns wide, so only its first column falls on the set
// bit.
TEST(BViewDrawingTest, PatternsAreAnchoredAtTheViewOrigin) {
    // The last argument lets the bitmap take views; a bitmap made without it refuses them and
    // cannot be locked.
    BBitmap bitmap(BRect(0, 0, 9, 3), B_RGB32, true);
    BView* view = new BView(BRect(3, 1, 9, 3), "child", B_FOLLOW_NONE, B_WILL_DRAW);
    bitmap.AddChild(view);
    // The bitmap's lock covers its views, so it is held from the first drawing call to the last
    // pixel read.
    ASSERT_TRUE(bitmap.Lock());
    view->SetLowColor(kWhite);
    view->FillRect(view->Bounds(), pattern{{0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80}});
    // The view's column 0 is bitmap column 3 and gets the set bit (black); outside the view
    // the bitmap stays as created (zero).
    EXPECT_EQ((rgb_color{0, 0, 0, 255}), pixelOf(bitmap, 3, 1));
    // This white was painted by the clear bits in the low colour, as the bitmap itself started at
    // zero.
    EXPECT_EQ((rgb_color{255, 255, 255, 255}), pixelOf(bitmap, 4, 1));
    EXPECT_EQ((rgb_color{255, 255, 255, 255}), pixelOf(bitmap, 9, 2));
    EXPECT_EQ((rgb_color{0, 0, 0, 255}), pixelOf(bitmap, 3, 3));
    // Alpha 0 tells an untouched pixel from one painted black, which would read back with alpha
    // 255.
    EXPECT_EQ((rgb_color{0, 0, 0, 0}), pixelOf(bitmap, 2, 1));
    bitmap.Unlock();
}

// B_SOLID_HIGH has every bit set and B_SOLID_LOW has none, so each case shows what a mode does
// with one kind of bit. Copy writes both colours, over writes the set bits only, and erase writes
// the low colour at the set bits and leaves the rest.
TEST(BViewDrawingTest, CopyPaintsTheBackPatternButOverLeavesIt) {
    struct Case {
        drawing_mode mode;
        pattern fill;
        rgb_color expected;
    } cases[] = {
        {B_OP_COPY, B_SOLID_LOW, {0, 0, 255, 255}},   {B_OP_COPY, B_SOLID_HIGH, {255, 0, 0, 255}},
        {B_OP_OVER, B_SOLID_LOW, {0, 255, 0, 255}},   {B_OP_OVER, B_SOLID_HIGH, {255, 0, 0, 255}},
        {B_OP_ERASE, B_SOLID_HIGH, {0, 0, 255, 255}}, {B_OP_ERASE, B_SOLID_LOW, {0, 255, 0, 255}},
    };
    for (const Case& c : cases) {
        Canvas canvas(2, 2);
        // Background, high and low colour all differ, so the final pixel tells whether the mode
        // kept the green, painted the red or painted the blue.
        canvas.view->SetHighColor(0, 255, 0);
        canvas.view->FillRect(canvas.view->Bounds());
        canvas.view->SetDrawingMode(c.mode);
        canvas.view->SetHighColor(255, 0, 0);
        canvas.view->SetLowColor(0, 0, 255);
        canvas.view->FillRect(canvas.view->Bounds(), c.fill);
        EXPECT_EQ(c.expected, canvas.at(1, 1)) << c.mode;
    }
}

TEST(BViewDrawingTest, BlendAveragesSourceAndDestination) {
    Canvas canvas(1, 1);
    canvas.view->SetHighColor(200, 100, 0);
    canvas.view->FillRect(canvas.view->Bounds());
    canvas.view->SetDrawingMode(B_OP_BLEND);
    canvas.view->SetHighColor(100, 51, 255);
    canvas.view->FillRect(canvas.view->Bounds());
    EXPECT_EQ((rgb_color{150, 75, 127, 255}), canvas.at(0, 0));
}

// Alpha 102 is 102 / 255 = 0.4 of the ink. Black over white leaves 255 * 0.6 = 153, and white over
// black gives 255 * 0.4 = 102. The ends of the range are exact: alpha 0 changes nothing and alpha
// 255 replaces the background.
TEST(BViewDrawingTest, ConstantAlphaOverlayOfAlpha102OverWhiteAndBlack) {
    struct Case {
        rgb_color background;
        rgb_color ink;
        rgb_color expected;
    } cases[] = {
        {{255, 255, 255, 255}, {0, 0, 0, 102}, {153, 153, 153, 255}},
        {{0, 0, 0, 255}, {255, 255, 255, 102}, {102, 102, 102, 255}},
        {{255, 255, 255, 255}, {0, 0, 0, 0}, {255, 255, 255, 255}},
        {{0, 0, 0, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        Canvas canvas(2, 1);
        canvas.view->SetHighColor(c.background);
        canvas.view->FillRect(canvas.view->Bounds());
        canvas.view->SetDrawingMode(B_OP_ALPHA);
        canvas.view->SetBlendingMode(B_CONSTANT_ALPHA, B_ALPHA_OVERLAY);
        canvas.view->SetHighColor(c.ink);
        // Only the left pixel is inked. The right one keeps the background, so a fill that runs
        // one column too far is caught.
        canvas.view->FillRect(BRect(0, 0, 0, 0));
        EXPECT_EQ(c.expected, canvas.at(0, 0));
        EXPECT_EQ(c.background, canvas.at(1, 0));
    }
}

// The alpha of 40 neither weakens the colour nor reaches the bitmap, where the pixel reads back
// opaque.
TEST(BViewDrawingTest, CopyModeIgnoresTheColourAlpha) {
    Canvas canvas(1, 1);
    canvas.view->SetHighColor(10, 20, 30, 40);
    canvas.view->FillRect(canvas.view->Bounds());
    EXPECT_EQ((rgb_color{10, 20, 30, 255}), canvas.at(0, 0));
}

TEST(BViewDrawingTest, PixelAlphaComesFromTheBitmapsPixels) {
    // The four pixels have alpha 0, 1, 0.4 and 0.2 as fractions of 255. Red at 0.2 over white
    // keeps red at 255 and leaves green and blue at 255 * 0.8 = 204.
    BBitmap image(BRect(0, 0, 3, 0), B_RGBA32);
    setPixelOf(image, 0, 0, rgb_color{0, 0, 0, 0});
    setPixelOf(image, 1, 0, rgb_color{0, 0, 0, 255});
    setPixelOf(image, 2, 0, rgb_color{0, 0, 0, 102});
    setPixelOf(image, 3, 0, rgb_color{255, 0, 0, 51});
    // A source pixel with alpha 0 is skipped under constant alpha and under over, so white stays,
    // while copy writes it as opaque black. Over does not blend the others: the pixel with alpha
    // 102 comes out as full black.
    struct Case {
        drawing_mode mode;
        source_alpha source;
        rgb_color expected[4];
    } cases[] = {
        {B_OP_ALPHA,
         B_PIXEL_ALPHA,
         {{255, 255, 255, 255}, {0, 0, 0, 255}, {153, 153, 153, 255}, {255, 204, 204, 255}}},
        // Constant alpha takes the high colour's alpha (255 here) for every drawn pixel.
        {B_OP_ALPHA,
         B_CONSTANT_ALPHA,
         {{255, 255, 255, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}, {255, 0, 0, 255}}},
        {B_OP_COPY,
         B_PIXEL_ALPHA,
         {{0, 0, 0, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}, {255, 0, 0, 255}}},
        {B_OP_OVER,
         B_PIXEL_ALPHA,
         {{255, 255, 255, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}, {255, 0, 0, 255}}},
    };
    for (const Case& c : cases) {
        Canvas canvas(5, 2);
        canvas.view->SetDrawingMode(c.mode);
        canvas.view->SetBlendingMode(c.source, B_ALPHA_OVERLAY);
        // The image lands at (1, 1), so its column x is read back at x + 1 in row 1. Column 0 and
        // row 0 lie outside it and must stay white.
        canvas.view->DrawBitmap(&image, BPoint(1, 1));
        for (int32 x = 0; x < 4; x++)
            EXPECT_EQ(c.expected[x], canvas.at(x + 1, 1)) << c.mode << " pixel " << x;
        EXPECT_EQ(kWhite, canvas.at(0, 1));
        EXPECT_EQ(kWhite, canvas.at(1, 0));
    }
}

// The call without a point puts the image's top left at the pen, (4, 0), which gives the small
// diagonal on the right. The call with two rectangles stretches two by two pixels over four by
// four, so each source pixel becomes a block of two by two.
TEST(BViewDrawingTest, DrawBitmapWithoutAPointUsesThePenAndRectFormsScale) {
    BBitmap image(BRect(0, 0, 1, 1), B_RGB32);
    setPixelOf(image, 0, 0, kBlack);
    setPixelOf(image, 1, 0, kWhite);
    setPixelOf(image, 0, 1, kWhite);
    setPixelOf(image, 1, 1, kBlack);
    Canvas canvas(6, 4);
    canvas.view->MovePenTo(4, 0);
    canvas.view->DrawBitmapAsync(&image);
    canvas.view->DrawBitmap(&image, image.Bounds(), BRect(0, 0, 3, 3));
    EXPECT_EQ("##..#.\n"
              "##...#\n"
              "..##..\n"
              "..##..\n",
              canvas.picture());
}

// Colour is stored as given, not multiplied by its alpha: over a fully transparent pixel the first
// layer comes back unchanged, with alpha 150 beside it.
TEST(BViewDrawingTest, CompositeIntoAnRgba32BitmapWritesColourAndAlphaExactly) {
    Canvas canvas(3, 1, B_RGBA32);
    // The canvas cleared itself opaque white; start from transparent instead.
    memset(canvas.bitmap.Bits(), 0, canvas.bitmap.BitsLength());
    canvas.view->SetDrawingMode(B_OP_ALPHA);
    canvas.view->SetBlendingMode(B_PIXEL_ALPHA, B_ALPHA_COMPOSITE);
    canvas.view->SetHighColor(231, 227, 231, 150);
    canvas.view->FillRect(BRect(0, 0, 1, 0));
    // The bytes are read directly so that their order in memory is pinned along with their values.
    const uint8* bytes = static_cast<const uint8*>(canvas.bitmap.Bits());
    EXPECT_EQ(231, bytes[0]); // blue
    EXPECT_EQ(227, bytes[1]); // green
    EXPECT_EQ(231, bytes[2]); // red
    EXPECT_EQ(150, bytes[3]); // alpha
    // A second layer of alpha 160 over alpha 150.
    canvas.view->SetHighColor(0, 0, 0, 160);
    // The new alpha is 160 + 150 * (1 - 160 / 255), about 215.9, stored as 216. The old colour
    // accounts for 55.9 of that, so red is 231 * 55.9 / 215.9, about 59.8, stored as 60, and green
    // 227 comes to 58.8, stored as 59.
    canvas.view->FillRect(BRect(1, 0, 1, 0));
    EXPECT_EQ((rgb_color{60, 59, 60, 216}), canvas.at(1, 0));
    EXPECT_EQ((rgb_color{0, 0, 0, 0}), canvas.at(2, 0));
}

// This format has room for alpha, yet copy stores 255 and not the 4 of the high colour.
TEST(BViewDrawingTest, CopyModeIntoRgba32WritesOpaquePixels) {
    Canvas canvas(1, 1, B_RGBA32);
    canvas.view->SetHighColor(1, 2, 3, 4);
    canvas.view->FillRect(canvas.view->Bounds());
    EXPECT_EQ((rgb_color{1, 2, 3, 255}), canvas.at(0, 0));
}

TEST(BViewDrawingTest, InvertingTwiceRestoresEveryPixel) {
    Canvas canvas(6, 5);
    // The largest values are 5 * 40 = 200, 4 * 50 = 200 and 5 * 4 * 7 = 140, so no cast to uint8
    // wraps. Raising a factor or the canvas size can break that.
    for (int32 y = 0; y < 5; y++)
        for (int32 x = 0; x < 6; x++)
            setPixelOf(canvas.bitmap, x, y,
                       rgb_color{uint8(x * 40), uint8(y * 50), uint8(x * y * 7), 255});
    // The copy's BitsLength() sets how much is copied here and compared at the end, so its bounds
    // and format must match those of the canvas bitmap for the bytes to line up.
    BBitmap before(canvas.bitmap.Bounds(), B_RGB32);
    memcpy(before.Bits(), canvas.bitmap.Bits(), before.BitsLength());
    canvas.view->SetDrawingMode(B_OP_BLEND); // InvertRect ignores the mode
    canvas.view->InvertRect(BRect(1, 1, 4, 3));
    // The expected colour comes from the copy, since the canvas is already inverted. At (2, 2) the
    // pixel 80, 100, 28 becomes 175, 155, 227, and its alpha stays at 255.
    rgb_color inside = pixelOf(before, 2, 2);
    EXPECT_EQ((rgb_color{uint8(255 - inside.red), uint8(255 - inside.green),
                         uint8(255 - inside.blue), 255}),
              canvas.at(2, 2));
    EXPECT_EQ(pixelOf(before, 0, 0), canvas.at(0, 0));
    canvas.view->InvertRect(BRect(1, 1, 4, 3));
    // Comparing the whole buffer also covers the pixels outside the rectangle.
    EXPECT_EQ(0, memcmp(before.Bits(), canvas.bitmap.Bits(), before.BitsLength()));
}

// Inside a pushed state the clip is the new region cut with the one in force before the push. The
// wider region therefore still ends up as columns 2 to 5 and rows 1 to 4.
TEST(BViewStateTest, NestedClipCannotWiden) {
    Canvas canvas(8, 6);
    BRegion outer(BRect(2, 1, 5, 4));
    canvas.view->ConstrainClippingRegion(&outer);
    canvas.view->PushState();
    BRegion wider(BRect(0, 0, 7, 5));
    canvas.view->ConstrainClippingRegion(&wider);
    canvas.view->FillRect(canvas.view->Bounds());
    // NULL lifts the constraint of the current state only. Row 5 lies outside the outer region, so
    // the line drawn next leaves no ink.
    canvas.view->ConstrainClippingRegion(NULL);
    canvas.view->StrokeLine(BPoint(0, 5), BPoint(7, 5));
    // Cut with the outer region, this leaves column 3 in rows 1 to 4. Its red replaces the black
    // there, which is the gap in the first picture and the ink in the second.
    BRegion narrower(BRect(3, 0, 3, 5));
    canvas.view->ConstrainClippingRegion(&narrower);
    canvas.view->SetHighColor(255, 0, 0);
    canvas.view->FillRect(canvas.view->Bounds());
    EXPECT_EQ("........\n"
              "..#.##..\n"
              "..#.##..\n"
              "..#.##..\n"
              "..#.##..\n"
              "........\n",
              canvas.picture());
    EXPECT_EQ("........\n"
              "...#....\n"
              "...#....\n"
              "...#....\n"
              "...#....\n"
              "........\n",
              canvas.picture(rgb_color{255, 0, 0, 255}));
}

// An empty region and NULL mean opposite things: the first lets no pixel through, the second lifts
// the limit.
TEST(BViewStateTest, EmptyClipDrawsNothingAndNullRemovesTheConstraint) {
    Canvas canvas(3, 1);
    BRegion empty;
    canvas.view->ConstrainClippingRegion(&empty);
    canvas.view->FillRect(canvas.view->Bounds());
    EXPECT_EQ("...\n", canvas.picture());
    canvas.view->ConstrainClippingRegion(NULL);
    canvas.view->FillRect(canvas.view->Bounds());
    EXPECT_EQ("###\n", canvas.picture());
}

TEST(BViewStateTest, PushedStateStartsAsACopyAndPopRestoresColoursPenAndClip) {
    Canvas canvas(6, 3);
    BView* view = canvas.view;
    BFont font;
    font.SetSize(20);
    view->SetFont(&font);
    view->SetHighColor(255, 0, 0);
    view->SetLowColor(0, 255, 0);
    view->SetDrawingMode(B_OP_OVER);
    view->SetBlendingMode(B_CONSTANT_ALPHA, B_ALPHA_COMPOSITE);
    // The point lies below the three rows of the canvas. The pen is only a position, so it is kept
    // as given.
    view->MovePenTo(BPoint(3, 4));
    view->SetPenSize(2);
    BRegion clip(BRect(0, 0, 1, 2));
    view->ConstrainClippingRegion(&clip);

    view->PushState();
    // These values are read before anything is changed, so they show that the push copies the
    // state rather than resetting it.
    EXPECT_EQ((rgb_color{255, 0, 0, 255}), view->HighColor());
    EXPECT_EQ(BPoint(3, 4), view->PenLocation());
    EXPECT_EQ(2, view->PenSize());
    EXPECT_EQ(B_OP_OVER, view->DrawingMode());
    // Each property now gets a value other than the pushed one, so any that PopState() left behind
    // would show in the checks after it.
    view->SetHighColor(0, 0, 255);
    view->SetLowColor(1, 1, 1);
    view->SetDrawingMode(B_OP_INVERT);
    view->SetBlendingMode(B_PIXEL_ALPHA, B_ALPHA_OVERLAY);
    view->MovePenTo(BPoint(9, 9));
    view->SetPenSize(5);
    BFont other;
    other.SetSize(7);
    view->SetFont(&other);
    // Cut with the outer clip this leaves column 1 alone. If it outlived the pop, the fill further
    // down would ink one column and not two.
    BRegion inner(BRect(1, 0, 5, 2));
    view->ConstrainClippingRegion(&inner);
    view->PopState();

    EXPECT_EQ((rgb_color{255, 0, 0, 255}), view->HighColor());
    EXPECT_EQ((rgb_color{0, 255, 0, 255}), view->LowColor());
    EXPECT_EQ(B_OP_OVER, view->DrawingMode());
    source_alpha source;
    alpha_function function;
    view->GetBlendingMode(&source, &function);
    EXPECT_EQ(B_CONSTANT_ALPHA, source);
    EXPECT_EQ(B_ALPHA_COMPOSITE, function);
    EXPECT_EQ(BPoint(3, 4), view->PenLocation());
    EXPECT_EQ(2, view->PenSize());
    BFont restored;
    view->GetFont(&restored);
    EXPECT_EQ(20, restored.Size());
    view->SetDrawingMode(B_OP_COPY);
    // The fill asks for the whole view, and the restored clip lets columns 0 and 1 through. It
    // runs in the restored red, so the picture is taken for that colour.
    view->FillRect(view->Bounds());
    EXPECT_EQ("##....\n##....\n##....\n", canvas.picture(rgb_color{255, 0, 0, 255}));
    // An unmatched PopState keeps the state.
    view->PopState();
    EXPECT_EQ((rgb_color{255, 0, 0, 255}), view->HighColor());
}

TEST(BViewStateTest, SetFontTakesOnlyTheMaskedProperties) {
    Canvas canvas(1, 1);
    BFont font;
    font.SetSize(30);
    font.SetRotation(45);
    // The mask names the size alone, so the view takes 30 and keeps its own rotation of 0 instead
    // of 45.
    canvas.view->SetFont(&font, B_FONT_SIZE);
    BFont got;
    canvas.view->GetFont(&got);
    EXPECT_EQ(30, got.Size());
    EXPECT_EQ(0, got.Rotation());
    // A NULL font leaves the view's font as it is, so the size read next is still 30.
    canvas.view->SetFont(NULL);
    canvas.view->GetFont(&got);
    EXPECT_EQ(30, got.Size());
}

TEST(BViewShapeTest, ArcFromBottomCountsCounterClockwiseToThreeOClock) {
    // Centre (l + 3, b − 3), radius 3, from 270 degrees over 90: (l + 3, b) to (l + 6, b − 3).
    Canvas canvas(9, 9);
    // With these values the centre is (4, 4), and the arc runs from (4, 7) at the bottom to (7, 4)
    // on the right. Rows grow downwards, yet angles still count counterclockwise as seen on the
    // screen, so 270 degrees is the bottom.
    float left = 1, bottom = 7;
    canvas.view->StrokeArc(BPoint(left + 3, bottom - 3), 3, 3, 270, 90);
    EXPECT_EQ(".........\n"
              ".........\n"
              ".........\n"
              ".........\n"
              ".......#.\n"
              ".......#.\n"
              "......#..\n"
              "....##...\n"
              ".........\n",
              canvas.picture());
}

TEST(BViewShapeTest, ArcsAndEllipsesInBothForms) {
    // The rectangle BRect(0, 0, 6, 6) and the centre (3, 3) with radii of 3 describe the same
    // seven by seven pixels. Starting at 90 and turning by -90 covers the same quarter as starting
    // at 0 and turning by 90. The four by four ellipse has no centre pixel and mirrors about the
    // line between columns 2 and 3.
    struct Case {
        const char* name;
        // The lambdas convert to this plain function pointer because they capture nothing; a case
        // that captured a variable would not compile.
        void (*draw)(BView* view);
        const char* picture;
    } cases[] = {
        {"stroke ellipse in rect", [](BView* view) { view->StrokeEllipse(BRect(0, 0, 6, 6)); },
         "..###..\n"
         ".#...#.\n"
         "#.....#\n"
         "#.....#\n"
         "#.....#\n"
         ".#...#.\n"
         "..###..\n"},
        {"fill ellipse by centre", [](BView* view) { view->FillEllipse(BPoint(3, 3), 3, 3); },
         "..###..\n"
         ".#####.\n"
         "#######\n"
         "#######\n"
         "#######\n"
         ".#####.\n"
         "..###..\n"},
        {"pie of the first quadrant", [](BView* view) { view->FillArc(BRect(0, 0, 6, 6), 0, 90); },
         "...##..\n"
         "...###.\n"
         "...####\n"
         "...####\n"
         ".......\n"
         ".......\n"
         ".......\n"},
        {"negative arc runs clockwise",
         [](BView* view) { view->StrokeArc(BPoint(3, 3), 3, 3, 90, -90); },
         "...##..\n"
         ".....#.\n"
         "......#\n"
         "......#\n"
         ".......\n"
         ".......\n"
         ".......\n"},
        {"full turn strokes the whole ellipse",
         [](BView* view) { view->StrokeArc(BRect(0, 0, 6, 6), 45, 360); },
         "..###..\n"
         ".#...#.\n"
         "#.....#\n"
         "#.....#\n"
         "#.....#\n"
         ".#...#.\n"
         "..###..\n"},
        {"zero arc draws nothing", [](BView* view) { view->FillArc(BRect(0, 0, 6, 6), 45, 0); },
         ".......\n"
         ".......\n"
         ".......\n"
         ".......\n"
         ".......\n"
         ".......\n"
         ".......\n"},
        {"even ellipse 4x4", [](BView* view) { view->FillEllipse(BRect(1, 1, 4, 4)); },
         ".......\n"
         "..##...\n"
         ".####..\n"
         ".####..\n"
         "..##...\n"
         ".......\n"
         ".......\n"},
        {"flat ellipse", [](BView* view) { view->StrokeEllipse(BRect(0, 2, 6, 4)); },
         ".......\n"
         ".......\n"
         ".#####.\n"
         "#.....#\n"
         ".#####.\n"
         ".......\n"
         ".......\n"},
    };
    for (const Case& c : cases) {
        Canvas canvas(7, 7);
        c.draw(canvas.view);
        EXPECT_EQ(c.picture, canvas.picture()) << c.name;
    }
}

TEST(BViewShapeTest, FillRegionFillsEveryRectangleThroughThePattern) {
    Canvas canvas(6, 3);
    BRegion region(BRect(0, 0, 1, 2));
    // The second rectangle touches no pixel of the first, so the blank columns 2 and 3 show that
    // the parts are filled and not the frame around them. The NULL region drawn afterwards adds
    // nothing.
    region.Include(BRect(4, 1, 5, 1));
    canvas.view->FillRegion(&region);
    canvas.view->FillRegion(NULL);
    EXPECT_EQ("##....\n"
              "##..##\n"
              "##....\n",
              canvas.picture());
}

// The children overlap in column 4, rows 2 and 3. The sibling was added later and is also painted
// last, so its blue shows there.
TEST(BViewTreeTest, ChildrenDrawInTheirFrameAndParentsDoNotDrawOverThem) {
    BBitmap bitmap(BRect(0, 0, 7, 4), B_RGB32, true);
    BView* parent = new BView(BRect(0, 0, 7, 4), "parent", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
    BView* child = new BView(BRect(2, 1, 4, 3), "child", B_FOLLOW_NONE, B_WILL_DRAW);
    BView* sibling = new BView(BRect(4, 2, 6, 4), "sibling", B_FOLLOW_NONE, B_WILL_DRAW);
    parent->AddChild(child);
    parent->AddChild(sibling);
    bitmap.AddChild(parent);
    ASSERT_TRUE(bitmap.Lock());
    parent->SetHighColor(255, 255, 255);
    // The rectangle reaches far past the parent on every side. What is painted is decided by
    // clipping to the parent's area without its children, so this fill must leave the children's
    // pixels at zero.
    parent->FillRect(BRect(-100, -100, 100, 100));
    EXPECT_EQ(0, pixelOf(bitmap, 3, 2).red) << "parent painted over its child";
    child->SetHighColor(255, 0, 0);
    child->FillRect(BRect(-100, -100, 100, 100));
    sibling->SetHighColor(0, 0, 255);
    sibling->FillRect(sibling->Bounds());
    std::string picture;
    for (int32 y = 0; y <= 4; y++) {
        for (int32 x = 0; x <= 7; x++) {
            rgb_color c = pixelOf(bitmap, x, y);
            // White also has red at 255, so it is tested before plain red. A pixel that no view
            // painted becomes 0 and would show up as a gap in the picture.
            picture += c.red == 255 && c.green == 255 ? '.'
                       : c.red == 255                 ? 'r'
                       : c.blue == 255                ? 'b'
                                                      : '0';
        }
        picture += '\n';
    }
    EXPECT_EQ("........\n"
              "..rrr...\n"
              "..rrbbb.\n"
              "..rrbbb.\n"
              "....bbb.\n",
              picture);
    EXPECT_EQ(parent, child->Parent());
    EXPECT_EQ(child, bitmap.FindView("child"));
    EXPECT_EQ(parent, bitmap.ChildAt(0));
    EXPECT_EQ(1, bitmap.CountChildren());
    EXPECT_EQ(2, parent->CountChildren());
    // The child's top left is (2, 1) in its parent, so (3, 3) becomes (5, 4). Converting its frame
    // the other way gives its bounds.
    EXPECT_EQ(BPoint(5, 4), child->ConvertToParent(BPoint(3, 3)));
    EXPECT_EQ(BRect(0, 0, 2, 2), child->ConvertFromParent(child->Frame()));
    EXPECT_EQ(BRect(0, 0, 2, 2), child->Bounds());
    // Removing a view hands it back to the caller, which is why the sibling is deleted here while
    // the other views stay with the bitmap. The second call finds no such child and returns false.
    EXPECT_TRUE(parent->RemoveChild(sibling));
    EXPECT_FALSE(parent->RemoveChild(sibling));
    EXPECT_EQ(NULL, sibling->Parent());
    delete sibling;
    bitmap.Unlock();
}

// Building the tree calls no hook, because neither view has an owner yet. Adding the top view to
// the bitmap then reaches both, the parent before its child.
TEST(BViewTreeTest, AttachingCallsTheHookParentsFirstWithDrawingPossible) {
    // A local class cannot use the automatic variables of the function around it, so the log is
    // static. Clearing it keeps a repeated run in the same process from starting with old names.
    static std::string order;
    order.clear();
    class Recorder : public BView {
    public:
        Recorder(const char* name) : BView(BRect(0, 0, 3, 3), name, B_FOLLOW_NONE, 0) {}
        void AttachedToWindow() override {
            order += Name();
            FillRect(Bounds());
        }
    };
    BBitmap bitmap(BRect(0, 0, 3, 3), B_RGB32, true);
    Recorder* top = new Recorder("a");
    top->AddChild(new Recorder("b"));
    EXPECT_EQ("", order);
    bitmap.AddChild(top);
    EXPECT_EQ("ab", order);
    // A bitmap's views are in its offscreen window, whose lock is the bitmap's.
    ASSERT_NE(nullptr, top->Window());
    // Locking through the window and asking the bitmap shows that both use one lock.
    EXPECT_TRUE(top->Window()->Lock());
    EXPECT_TRUE(bitmap.IsLocked());
    top->Window()->Unlock();
    EXPECT_FALSE(bitmap.IsLocked());
    // An added child of an attached view hears at once.
    top->AddChild(new Recorder("c"));
    EXPECT_EQ("abc", order);
}

// A refused call leaves both trees as they were, so the child keeps its first parent and the count
// stays at 1.
TEST(BViewTreeTest, AddingRefusesViewsThatAlreadyHaveAPlaceOrWouldMakeACycle) {
    BView parent(BRect(0, 0, 9, 9), "parent", B_FOLLOW_NONE, 0);
    // A parent deletes its children, so the child is made with new. The two views on the stack
    // never get a parent.
    BView* child = new BView(BRect(0, 0, 1, 1), "child", B_FOLLOW_NONE, 0);
    parent.AddChild(child);
    BView other(BRect(0, 0, 9, 9), "other", B_FOLLOW_NONE, 0);
    other.AddChild(child);
    EXPECT_EQ(&parent, child->Parent());
    // The parent already stands above the child, so accepting it here would close a loop.
    child->AddChild(&parent);
    EXPECT_EQ(NULL, parent.Parent());
    parent.AddChild(&parent);
    EXPECT_EQ(1, parent.CountChildren());
    BBitmap notForViews(BRect(0, 0, 1, 1), B_RGB32);
    // The bitmap refuses this view and does not take it over, so the test has to delete it.
    BView* loose = new BView(BRect(0, 0, 1, 1), "loose", B_FOLLOW_NONE, 0);
    notForViews.AddChild(loose);
    EXPECT_EQ(0, notForViews.CountChildren());
    EXPECT_FALSE(notForViews.Lock());
    delete loose;
}

// Without an owner there is no surface to draw on, but the pen still moves. Where it ends depends
// on the width of the text in the default font, so the check only asks that it left (0, 0).
TEST(BViewTreeTest, ViewsOutsideAnyOwnerDrawNothingAndKeepTheirState) {
    BView view(BRect(0, 0, 9, 9), "alone", B_FOLLOW_NONE, B_WILL_DRAW);
    view.FillRect(view.Bounds());
    view.StrokeLine(BPoint(4, 5));
    view.DrawString("text");
    view.Invalidate();
    view.Sync();
    EXPECT_EQ(NULL, view.Window());
    EXPECT_NE(BPoint(0, 0), view.PenLocation());
}

// A bare owner, as a window will be: its own opaque surface and an update confinement.
class TestOwner : public ViewOwner {
public:
    TestOwner(int32 width, int32 height) : surface(width, height, true) {}
    // The views are deleted in this body, while the surface and the region still exist and the
    // overrides below still apply. In the base destructor both would already be gone.
    ~TestOwner() override { deleteViews(); }
    DrawingSurface* ownerSurface() override { return &surface; }
    // NULL stands for no limit, which differs from an empty region.
    const BRegion* drawingConfinement() const override { return confined ? &confinement : NULL; }
    void syncDrawing() override { syncs++; }

    DrawingSurface surface;
    BRegion confinement;
    // After changing this flag or the region a test must call layoutChanged(), so that the views
    // work out their clipping again.
    bool confined = false;
    int syncs = 0;
};

TEST(BViewOwnerTest, InvalidateRecordsTheAreaWithinTheViewsFrame) {
    TestOwner owner(20, 20);
    BView* view = new BView(BRect(5, 5, 14, 14), "view", B_FOLLOW_NONE, B_WILL_DRAW);
    ASSERT_TRUE(owner.addView(view));
    // The view already has a place, so even the same owner refuses it.
    EXPECT_FALSE(owner.addView(view));
    // The rectangle is in view coordinates. Moved by the frame's corner (5, 5) it becomes (2, 7,
    // 8, 9), and the frame then cuts its left edge to 5.
    view->Invalidate(BRect(-3, 2, 3, 4));
    BRegion area = owner.takeInvalidArea();
    ASSERT_EQ(1, area.CountRects());
    EXPECT_EQ(BRect(5, 7, 8, 9), area.RectAt(0));
    view->Invalidate();
    EXPECT_EQ(BRect(5, 5, 14, 14), owner.takeInvalidArea().Frame());
    // Taking the area also empties it, so the next reading starts from nothing.
    EXPECT_EQ(0, owner.invalidArea().CountRects());
    // The edges are reversed, so this marks nothing, unlike the call without a rectangle, which
    // marks the whole view.
    view->Invalidate(BRect(3, 3, 2, 2));
    EXPECT_EQ(0, owner.invalidArea().CountRects());
    view->Sync();
    EXPECT_EQ(1, owner.syncs);
}

TEST(BViewOwnerTest, ConfinementLimitsDrawingAndIsReadAgainAfterLayoutChanged) {
    TestOwner owner(6, 1);
    BView* view = new BView(BRect(0, 0, 5, 0), "view", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
    owner.addView(view);
    view->SetHighColor(0, 0, 0);
    // Only columns 1 and 2 may be painted, so columns 0 and 3 keep the white the surface started
    // with although the fill covers the whole view.
    owner.confinement.Set(BRect(1, 0, 2, 0));
    owner.confined = true;
    owner.layoutChanged();
    view->FillRect(view->Bounds());
    EXPECT_EQ(kWhite, owner.surface.pixelAt(0, 0));
    EXPECT_EQ(kBlack, owner.surface.pixelAt(1, 0));
    EXPECT_EQ(kWhite, owner.surface.pixelAt(3, 0));
    owner.confined = false;
    owner.layoutChanged();
    view->FillRect(view->Bounds());
    EXPECT_EQ(kBlack, owner.surface.pixelAt(5, 0));
    // Once removed, the view has no surface, so the red fill leaves the black pixel alone. The
    // test owns the view again and deletes it.
    EXPECT_TRUE(owner.removeView(view));
    view->SetHighColor(255, 0, 0);
    view->FillRect(view->Bounds());
    EXPECT_EQ(kBlack, owner.surface.pixelAt(5, 0));
    delete view;
}

// The upper view holds columns 2 and 3 although it never paints, so the first fill of the lower
// view stops after column 1 and column 2 stays white.
TEST(BViewOwnerTest, LaterTopLevelViewsCoverEarlierOnes) {
    TestOwner owner(4, 1);
    BView* below = new BView(BRect(0, 0, 3, 0), "below", B_FOLLOW_NONE, 0);
    BView* above = new BView(BRect(2, 0, 3, 0), "above", B_FOLLOW_NONE, 0);
    owner.addView(below);
    owner.addView(above);
    below->FillRect(below->Bounds());
    EXPECT_EQ(kBlack, owner.surface.pixelAt(1, 0));
    EXPECT_EQ(kWhite, owner.surface.pixelAt(2, 0));
    EXPECT_EQ(above, owner.findView("above"));
    delete above; // takes itself out of the owner
    EXPECT_EQ(1, owner.countViews());
    // With the upper view gone its columns are open again, without a call to layoutChanged() from
    // the test.
    below->FillRect(below->Bounds());
    EXPECT_EQ(kBlack, owner.surface.pixelAt(3, 0));
}

// Fixed metrics turn text positions into exact numbers that do not depend on the fonts of the
// machine. A failed ASSERT in SetUp() keeps the test body from running with another font.
class TestFaceText : public testing::Test {
protected:
    void SetUp() override {
        font_testing::TestFace face;
        face.family = "Drawing Test Face";
        face.size = 10;
        face.ascent = 7;
        face.descent = 2;
        face.defaultWidth = 4;
        ASSERT_EQ(B_OK, font_testing::installTestFace(face));
        ASSERT_EQ(B_OK, font.SetFamilyAndStyle("Drawing Test Face", "Regular"));
        font.SetSize(10);
    }
    BFont font;
};

TEST_F(TestFaceText, DrawStringPutsTheBaselineAtThePointAndAdvancesThePen) {
    Canvas canvas(12, 10);
    canvas.view->SetFont(&font);
    // Two characters of width 4 move the pen from 1 to 9. With an ascent of 7 and the baseline on
    // row 8, the boxes cover rows 2 to 8, in columns 1 to 3 and 5 to 7.
    canvas.view->DrawString("ab", BPoint(1, 8));
    EXPECT_EQ(BPoint(9, 8), canvas.view->PenLocation());
    // Each glyph is a box one pixel narrower than its advance of 4, as high as the ascent,
    // ending on the baseline row.
    EXPECT_EQ("............\n"
              "............\n"
              ".###.###....\n"
              ".###.###....\n"
              ".###.###....\n"
              ".###.###....\n"
              ".###.###....\n"
              ".###.###....\n"
              ".###.###....\n"
              "............\n",
              canvas.picture());
    // The second argument is a length, and without a point the text starts at the pen: 9 + 4 = 13.
    // That lies beyond the twelve columns of the canvas, which does not hold the pen back.
    canvas.view->DrawString("c", 1);
    EXPECT_EQ(BPoint(13, 8), canvas.view->PenLocation());
    canvas.view->DrawChar('d', BPoint(0, 0));
    EXPECT_EQ(BPoint(4, 0), canvas.view->PenLocation());
}

TEST_F(TestFaceText, DrawStringWithAlphaBlendsTheInkOnce) {
    Canvas canvas(6, 9);
    canvas.view->SetFont(&font);
    canvas.view->SetDrawingMode(B_OP_ALPHA);
    canvas.view->SetBlendingMode(B_CONSTANT_ALPHA, B_ALPHA_OVERLAY);
    canvas.view->SetHighColor(0, 0, 0, 102);
    canvas.view->DrawString("x", BPoint(0, 8));
    // One blend of 0.4 black over white gives 153; a second one over the same pixel would bring it
    // down to about 92. Column 4 lies past the glyph, which fills columns 0 to 2, and stays white.
    EXPECT_EQ((rgb_color{153, 153, 153, 255}), canvas.at(1, 5));
    EXPECT_EQ(kWhite, canvas.at(4, 5));
}

} // namespace
