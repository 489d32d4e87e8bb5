// Bitmaps: invalid bounds, row layout, SetBits and its packed 24-bit form, the readable colour
// spaces, locking, attached views and drawing from several threads.
#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <thread>
#include <vector>

#include "BBitmap.h"
#include "BView.h"
#include "DrawingTestSupport.h"
#include "OS.h"

namespace {

using drawing_testing::Canvas;
using drawing_testing::kWhite;
using drawing_testing::pixelOf;
using drawing_testing::setPixelOf;

// Checks bitmaps from outside, by filling them through SetBits, Bits or an attached view and
// reading the pixels back. Rendered results come either from the bitmap itself through pixelOf or
// from a Canvas, whose view draws into a bitmap of its own that starts white. Tests that draw
// through a view they attached themselves do it between Lock and Unlock. The two threading tests
// show both ways to draw in parallel: a separate canvas for each thread, or one bitmap whose lock
// is taken around each round of drawing.
TEST(BBitmapTest, InvalidBoundsOrSpaceGiveAnInvalidBitmapThatFailsSafely) {
    float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        BRect bounds;
        color_space space;
    } cases[] = {
        {"width zero", BRect(0, 0, -1, 0), B_RGBA32},
        {"default rect", BRect(), B_RGB32},
        {"not a number", BRect(0, 0, nan, 5), B_RGB32},
        {"absurd size", BRect(0, 0, 1e9f, 1e9f), B_RGB32},
        {"no colour space", BRect(0, 0, 3, 3), B_NO_COLOR_SPACE},
        {"unknown colour space", BRect(0, 0, 3, 3), static_cast<color_space>(0x1234)},
    };
    for (const Case& c : cases) {
        BBitmap bitmap(c.bounds, c.space, true);
        EXPECT_FALSE(bitmap.IsValid()) << c.name;
        EXPECT_NE(B_OK, bitmap.InitCheck()) << c.name;
        EXPECT_FALSE(bitmap.Lock()) << c.name;
        // The Lock just before returned false, so this Unlock has no partner and the bitmap must
        // tolerate it.
        bitmap.Unlock();
        EXPECT_EQ(nullptr, bitmap.Bits()) << c.name;
        EXPECT_EQ(0, bitmap.BitsLength()) << c.name;
        EXPECT_FALSE(bitmap.Bounds().IsValid()) << c.name;
        uint8 data[12] = {};
        bitmap.SetBits(data, sizeof data, 0, B_RGB32);
        // The refused view stays with the caller, which is why it is deleted by hand below. Had
        // the bitmap taken it, it would delete the view a second time.
        BView* view = new BView(BRect(0, 0, 3, 3), "v", B_FOLLOW_NONE, 0);
        bitmap.AddChild(view);
        EXPECT_EQ(0, bitmap.CountChildren()) << c.name;
        delete view;
        EXPECT_EQ(B_BAD_VALUE, bitmap.WriteToPNG("/tmp/never-written.png")) << c.name;
        Canvas canvas(2, 2);
        // Drawing an invalid bitmap must leave the canvas as it was, white.
        canvas.view->DrawBitmap(&bitmap, BPoint(0, 0));
        EXPECT_EQ(kWhite, canvas.at(0, 0)) << c.name;
    }
}

TEST(BBitmapTest, RowsArePaddedToFourBytesAndBoundsStartAtTheOrigin) {
    // A row is width times bytes per pixel, rounded up to a multiple of four: 18 pixels of B_RGB24
    // take 54 bytes and so 56, 5 take 15 and so 16, and 3 pixels of B_RGB16 take 6 and so 8.
    struct Case {
        color_space space;
        float width;
        int32 bytesPerRow;
    } cases[] = {
        {B_RGB32, 18, 72}, {B_RGBA32, 1, 4}, {B_RGB24, 18, 56}, {B_RGB24, 5, 16}, {B_GRAY8, 5, 8},
        {B_CMAP8, 4, 4},   {B_RGB16, 3, 8},  {B_RGB15, 2, 4},   {B_RGBA15, 1, 4},
    };
    for (const Case& c : cases) {
        // Both edges are inclusive, so rows 10 to 26 make 17 rows. Bounds() then reports them
        // moved to the origin, as 0 to 16.
        BBitmap bitmap(BRect(10, 10, 10 + c.width - 1, 26), c.space);
        ASSERT_EQ(B_OK, bitmap.InitCheck());
        EXPECT_EQ(c.bytesPerRow, bitmap.BytesPerRow()) << c.space << " width " << c.width;
        EXPECT_EQ(c.bytesPerRow * 17, bitmap.BitsLength());
        EXPECT_EQ(BRect(0, 0, c.width - 1, 16), bitmap.Bounds());
        EXPECT_EQ(c.space, bitmap.ColorSpace());
        // A new bitmap is zero throughout, padding bytes included, because BitsLength covers whole
        // padded rows.
        std::vector<uint8> zero(bitmap.BitsLength(), 0);
        EXPECT_EQ(0, memcmp(zero.data(), bitmap.Bits(), zero.size()));
    }
}

TEST(BBitmapTest, SetBitsTakesPacked24BitDataForA32BitBitmapAndWritesItOpaque) {
    struct Case {
        int32 width;
        int32 height;
        // Exactly width × height × 3, such as 18 × 17 × 3 = 918. The source rows follow each other
        // without padding, although a B_RGB24 bitmap of that width has rows of 56 bytes.
        int32 length;
        color_space target;
        // What the caller says the data is. B_RGB32 and B_RGB24 must give the same result here:
        // three bytes per pixel.
        color_space given;
    } cases[] = {
        {18, 17, 918, B_RGB32, B_RGB32},
        {14, 13, 546, B_RGB32, B_RGB32},
        {13, 14, 546, B_RGB32, B_RGB24},
        {14, 13, 546, B_RGBA32, B_RGB32},
    };
    for (const Case& c : cases) {
        std::vector<uint8> data(c.length);
        // Steps of 7 make neighbouring bytes differ, so swapped channels or a shifted row show up
        // as wrong colours.
        for (int32 i = 0; i < c.length; i++)
            data[i] = static_cast<uint8>(i * 7 + 1);
        BBitmap bitmap(BRect(0, 0, c.width - 1, c.height - 1), c.target);
        bitmap.SetBits(data.data(), c.length, 0, c.given);
        for (int32 y = 0; y < c.height; y++) {
            for (int32 x = 0; x < c.width; x++) {
                // Source bytes run red, green, blue, whereas a 32-bit pixel lies in memory with
                // blue first, so SetBits has to reorder them as well as add the alpha.
                const uint8* rgb = &data[(y * c.width + x) * 3];
                ASSERT_EQ((rgb_color{rgb[0], rgb[1], rgb[2], 255}), pixelOf(bitmap, x, y))
                    << c.width << "x" << c.height << " at " << x << "," << y;
            }
        }
    }
}

TEST(BBitmapTest, SetBitsStaysInsideTheBitmapAndHonoursTheOffset) {
    // Four pixels correspond to 12 source bytes. The offset counts in those packed bytes, so 3
    // skips one pixel even though a stored pixel has four bytes; three pixels then fit and the
    // other three of the six are dropped.
    BBitmap bitmap(BRect(0, 0, 1, 1), B_RGB32);
    uint8 rgb[3 * 6];
    memset(rgb, 200, sizeof rgb);
    bitmap.SetBits(rgb, sizeof rgb, 3, B_RGB32); // from the second pixel, six pixels of data
    // The skipped pixel keeps its initial zeros, alpha included.
    EXPECT_EQ((rgb_color{0, 0, 0, 0}), pixelOf(bitmap, 0, 0));
    EXPECT_EQ((rgb_color{200, 200, 200, 255}), pixelOf(bitmap, 1, 1));

    BBitmap gray(BRect(0, 0, 2, 1), B_GRAY8); // 4 bytes a row
    uint8 bytes[6] = {1, 2, 3, 4, 5, 6};
    // Here the offset counts stored bytes, padding included: 4 is the start of the second row.
    // Only four of the six bytes fit before the end at 8, and the last of them lands in the
    // padding byte, bits[7].
    gray.SetBits(bytes, sizeof bytes, 4, B_GRAY8);
    const uint8* bits = static_cast<const uint8*>(gray.Bits());
    EXPECT_EQ(0, bits[3]);
    EXPECT_EQ(1, bits[4]);
    EXPECT_EQ(4, bits[7]);
    // Offset 8 equals BitsLength, so there is no room for even one byte.
    gray.SetBits(bytes, sizeof bytes, 8, B_GRAY8);
    gray.SetBits(bytes, -1, 0, B_GRAY8);
    gray.SetBits(bytes, 2, 0, B_RGB16); // another space: ignored
    // The negative length and the foreign colour space both aimed at offset 0, so a zero here
    // shows that neither wrote anything.
    EXPECT_EQ(0, bits[0]);
}

TEST(BBitmapTest, EveryReadableColourSpaceDrawsItsColours) {
    const color_map* map = system_colors();
    struct Case {
        const char* name;
        color_space space;
        // Bytes in memory order, so 16-bit values come low byte first: {0xe0, 0x07} is 0x07e0, the
        // middle six bits, full green. Red takes the low five bits and blue the high ones. In
        // B_RGBA15 the top bit is the alpha: 0x801f is opaque red, 0x001f transparent.
        std::vector<uint8> bytes;
        rgb_color expected; // alpha 0: nothing drawn over the white canvas in over mode
    } cases[] = {
        {"gray", B_GRAY8, {77}, {77, 77, 77, 255}},
        {"palette", B_CMAP8, {200}, map->color_list[200]},
        {"rgb24", B_RGB24, {10, 20, 30}, {10, 20, 30, 255}},
        {"rgb32", B_RGB32, {30, 20, 10, 0}, {10, 20, 30, 255}},
        {"rgba32", B_RGBA32, {30, 20, 10, 255}, {10, 20, 30, 255}},
        {"rgb16 red", B_RGB16, {0x1f, 0x00}, {255, 0, 0, 255}},
        {"rgb16 green", B_RGB16, {0xe0, 0x07}, {0, 255, 0, 255}},
        {"rgb16 blue", B_RGB16, {0x00, 0xf8}, {0, 0, 255, 255}},
        {"rgb15 blue", B_RGB15, {0x00, 0x7c}, {0, 0, 255, 255}},
        {"rgb15 green", B_RGB15, {0xe0, 0x03}, {0, 255, 0, 255}},
        {"rgba15 opaque red", B_RGBA15, {0x1f, 0x80}, {255, 0, 0, 255}},
        {"rgba15 transparent", B_RGBA15, {0x1f, 0x00}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        BBitmap image(BRect(0, 0, 0, 0), c.space);
        image.SetBits(c.bytes.data(), static_cast<int32>(c.bytes.size()), 0, c.space);
        // The copy puts the raw blue, green, red bytes in place of what SetBits made of them.
        // Their fourth byte is 0 and must be ignored, since this space has no alpha.
        if (c.space == B_RGB32) // SetBits reads 24-bit data for this space
            memcpy(image.Bits(), c.bytes.data(), c.bytes.size());
        Canvas canvas(1, 1);
        canvas.view->SetDrawingMode(B_OP_OVER);
        canvas.view->DrawBitmap(&image, BPoint(0, 0));
        rgb_color expected = c.expected.alpha == 0 ? kWhite : c.expected;
        // The canvas reads back opaque, whatever alpha the expected colour or palette entry
        // carries.
        expected.alpha = 255;
        EXPECT_EQ(expected, canvas.at(0, 0)) << c.name;
    }
}

TEST(BBitmapTest, Rgba32PixelsReadBackExactlyAfterCompositingOntoTransparent) {
    BBitmap image(BRect(0, 0, 0, 0), B_RGBA32);
    setPixelOf(image, 0, 0, rgb_color{231, 227, 231, 150});
    Canvas canvas(1, 1, B_RGBA32);
    // Clears the white canvas to fully transparent, so that the source pixel is the only
    // contribution to the result.
    memset(canvas.bitmap.Bits(), 0, canvas.bitmap.BitsLength());
    canvas.view->SetDrawingMode(B_OP_ALPHA);
    canvas.view->SetBlendingMode(B_PIXEL_ALPHA, B_ALPHA_COMPOSITE);
    canvas.view->DrawBitmap(&image, BPoint(0, 0));
    // Composited over nothing, the source must come back unchanged. Rounding halfway would show:
    // 227 × 150 / 255 rounds to 134, and 134 × 255 / 150 rounds to 228.
    EXPECT_EQ((rgb_color{231, 227, 231, 150}), canvas.at(0, 0));
    EXPECT_EQ((rgb_color{231, 227, 231, 150}), pixelOf(image, 0, 0));
}

TEST(BBitmapTest, OnlyViewAcceptingBitmapsLockAndTheLockIsRecursive) {
    BBitmap plain(BRect(0, 0, 1, 1), B_RGB32);
    EXPECT_FALSE(plain.Lock());
    EXPECT_FALSE(plain.IsLocked());

    BBitmap bitmap(BRect(0, 0, 1, 1), B_RGB32, true);
    ASSERT_TRUE(bitmap.Lock());
    // A second Lock by the same thread succeeds at once and needs its own Unlock.
    ASSERT_TRUE(bitmap.Lock());
    EXPECT_TRUE(bitmap.IsLocked());
    // Atomic because the other thread sets it while this one reads it.
    std::atomic<bool> otherHasIt{false};
    std::thread other([&] {
        bitmap.Lock();
        otherHasIt = true;
        bitmap.Unlock();
    });
    bitmap.Unlock();
    // Gives the other thread 20 milliseconds to get in if the first Unlock had wrongly released
    // the lock.
    snooze(20000);
    EXPECT_FALSE(otherHasIt) << "lock released while still held once";
    // Must come before the join: the other thread waits for this lock, so joining first would
    // never return.
    bitmap.Unlock();
    other.join();
    EXPECT_TRUE(otherHasIt);
    EXPECT_FALSE(bitmap.IsLocked());
}

TEST(BBitmapTest, AttachedViewsAreListedRemovedAndDeletedWithTheBitmap) {
    BView* kept = new BView(BRect(0, 0, 1, 1), "kept", B_FOLLOW_NONE, 0);
    {
        BBitmap bitmap(BRect(0, 0, 1, 1), B_RGBA32, true);
        BView* first = new BView(BRect(0, 0, 1, 1), "first", B_FOLLOW_NONE, 0);
        first->AddChild(new BView(BRect(0, 0, 0, 0), "inner", B_FOLLOW_NONE, 0));
        bitmap.AddChild(first);
        bitmap.AddChild(kept);
        // Adding a view that already has an owner is refused, so the count stays 2 and the view is
        // not listed twice.
        bitmap.AddChild(kept);
        EXPECT_EQ(2, bitmap.CountChildren());
        EXPECT_EQ(first, bitmap.ChildAt(0));
        EXPECT_EQ(kept, bitmap.ChildAt(1));
        EXPECT_EQ(nullptr, bitmap.ChildAt(2));
        EXPECT_EQ(first->ChildAt(0), bitmap.FindView("inner"));
        EXPECT_EQ(nullptr, bitmap.FindView("missing"));
        // Taking "kept" out before the block ends hands it back to the caller; otherwise the
        // bitmap's destructor would delete it and the delete at the end would be the second.
        EXPECT_TRUE(bitmap.RemoveChild(kept));
        EXPECT_FALSE(bitmap.RemoveChild(kept));
        EXPECT_EQ(1, bitmap.CountChildren());
    }
    // The bitmap deleted "first" and "inner"; "kept" is the caller's again.
    EXPECT_EQ(nullptr, kept->Parent());
    delete kept;
}

TEST(BBitmapTest, ViewsInOtherSpacesDrawNothing) {
    // A view can be attached to a B_GRAY8 bitmap and the bitmap can be locked; it is the drawing
    // that has no effect.
    BBitmap bitmap(BRect(0, 0, 1, 1), B_GRAY8, true);
    BView* view = new BView(BRect(0, 0, 1, 1), "v", B_FOLLOW_NONE, 0);
    bitmap.AddChild(view);
    ASSERT_TRUE(bitmap.Lock());
    view->FillRect(view->Bounds());
    EXPECT_EQ(0, static_cast<const uint8*>(bitmap.Bits())[0]);
    bitmap.Unlock();
}

TEST(BBitmapDrawingThreadsTest, ThreadsDrawIntoTheirOwnBitmapsAtTheSameTime) {
    // Shared by all threads but filled before they start and only read afterwards, so it needs no
    // lock.
    BBitmap palette(BRect(0, 0, 3, 3), B_CMAP8);
    memset(palette.Bits(), 17, palette.BitsLength());
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 4; t++) {
        // The thread number is captured by value, since the loop goes on changing t; the rest is
        // captured by reference and outlives the joins.
        threads.emplace_back([&, t] {
            Canvas canvas(40, 30);
            for (int round = 0; round < 50; round++) {
                canvas.view->SetHighColor(uint8(t * 50), uint8(round), 0);
                canvas.view->FillRect(BRect(round % 30, 0, round % 30 + 5, 20));
                canvas.view->StrokeEllipse(BRect(2, 2, 30, 25));
                canvas.view->DrawBitmap(&palette, BPoint(30, 20));
                canvas.view->DrawString("x", BPoint(5, 25));
            }
            // Pixel (31, 21) lies inside the 4 × 4 palette image drawn at (30, 20). The rectangles
            // end at row 20 and the ellipse at column 30, so no other shape here covers it.
            if (canvas.at(31, 21) != system_colors()->color_list[17])
                mismatches++;
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, mismatches);
}

TEST(BBitmapDrawingThreadsTest, ThreadsTakingTheLockShareOneBitmap) {
    BBitmap bitmap(BRect(0, 0, 7, 7), B_RGB32, true);
    BView* view = new BView(bitmap.Bounds(), "shared", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
    bitmap.AddChild(view);
    ASSERT_TRUE(bitmap.Lock());
    view->SetHighColor(10, 20, 30);
    view->FillRect(view->Bounds());
    bitmap.Unlock();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++) {
        threads.emplace_back([&] {
            for (int round = 0; round < 100; round++) {
                // The lock is taken afresh for each round, so the threads interleave. It also
                // guards the state stack and the pixels they share, because an inversion reads a
                // pixel and writes it back.
                ASSERT_TRUE(bitmap.Lock());
                view->PushState();
                // Each thread inverts columns 0 to 3 13 times and columns 4 to 7 12 times. Four
                // threads make that 52 and 48, both even, so the first colour returns; one lost
                // inversion would leave a column inverted.
                view->InvertRect(BRect(round % 8, 0, round % 8, 7));
                view->PopState();
                bitmap.Unlock();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Every column was inverted an even number of times.
    for (int32 x = 0; x < 8; x++)
        EXPECT_EQ((rgb_color{10, 20, 30, 255}), pixelOf(bitmap, x, 3)) << x;
}

} // namespace
