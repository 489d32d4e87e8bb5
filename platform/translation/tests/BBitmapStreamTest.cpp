// The bitmap stream: its exact header bytes, building a bitmap from written bytes (also with
// rows padded differently), the ownership of the bitmap, and the errors of writing.
#include <gtest/gtest.h>

#include <memory>

#include "TranslationTestSupport.h"

using namespace translation_testing;

namespace {

TEST(BBitmapStreamTest, HeaderIsThirtyTwoBigEndianBytes) {
    BBitmap* bitmap = new BBitmap(BRect(0, 0, 4, 2), B_RGBA32);
    BBitmapStream stream(bitmap);
    uint8 header[32];
    ASSERT_EQ(stream.ReadAt(0, header, sizeof header), 32);
    const uint8 expected[32] = {
        'b',  'i',  't',  's',  // magic
        0,    0,    0,    0,    // left 0.0
        0,    0,    0,    0,    // top 0.0
        0x40, 0x80, 0,    0,    // right 4.0
        0x40, 0,    0,    0,    // bottom 2.0
        0,    0,    0,    20,   // rowBytes
        0,    0,    0x20, 0x08, // B_RGBA32
        0,    0,    0,    60,   // dataSize
    };
    EXPECT_EQ(toHex(header, 32), toHex(expected, 32));
    EXPECT_EQ(stream.Size(), 92);
    off_t size = 0;
    EXPECT_EQ(stream.GetSize(&size), B_OK);
    EXPECT_EQ(size, 92);
    EXPECT_EQ(stream.Seek(0, SEEK_END), 92);
}

TEST(BBitmapStreamTest, ReadingGivesTheBitmapsBytes) {
    BBitmap* bitmap = new BBitmap(BRect(0, 0, 1, 1), B_RGBA32);
    uint8* bits = static_cast<uint8*>(bitmap->Bits());
    for (int i = 0; i < 16; i++)
        bits[i] = static_cast<uint8>(100 + i);
    BBitmapStream stream(bitmap);
    stream.Seek(30, SEEK_SET);
    uint8 bytes[8];
    ASSERT_EQ(stream.Read(bytes, sizeof bytes), 8);
    EXPECT_EQ(bytes[2], 100); // the first pixel byte follows the 32 header bytes
    EXPECT_EQ(bytes[7], 105);
    EXPECT_EQ(stream.Position(), 38);
    EXPECT_EQ(stream.ReadAt(46, bytes, 8), 2); // only two bytes are left
    EXPECT_EQ(bytes[1], 115);
    EXPECT_EQ(stream.ReadAt(48, bytes, 8), 0);
}

TEST(BBitmapStreamTest, WrittenStreamBecomesABitmap) {
    // Three B_RGB24 pixels a row: 9 bytes on the stream, 12 in the bitmap.
    std::vector<uint8> stream = {'b',  'i',  't', 's', 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0,
                                 0x3f, 0x80, 0,   0,   0, 0, 0, 9, 0, 0, 0, 3, 0,    0, 0, 18};
    for (int i = 0; i < 18; i++)
        stream.push_back(static_cast<uint8>(i + 1));
    BBitmapStream target;
    // In small pieces, as a slow writer would.
    for (size_t at = 0; at < stream.size(); at += 5) {
        size_t piece = std::min<size_t>(5, stream.size() - at);
        ASSERT_EQ(target.Write(stream.data() + at, piece), static_cast<ssize_t>(piece)) << at;
    }
    EXPECT_EQ(target.Size(), 50);
    std::vector<uint8> back(50);
    ASSERT_EQ(target.ReadAt(0, back.data(), back.size()), 50);
    EXPECT_EQ(back, stream);

    BBitmap* bitmap = nullptr;
    ASSERT_EQ(target.DetachBitmap(&bitmap), B_OK);
    std::unique_ptr<BBitmap> owned(bitmap);
    EXPECT_EQ(bitmap->ColorSpace(), B_RGB24);
    EXPECT_EQ(bitmap->Bounds(), BRect(0, 0, 2, 1));
    ASSERT_GE(bitmap->BytesPerRow(), 9);
    const uint8* bits = static_cast<const uint8*>(bitmap->Bits());
    EXPECT_EQ(bits[0], 1);
    EXPECT_EQ(bits[8], 9);
    EXPECT_EQ(bits[bitmap->BytesPerRow()], 10);
    EXPECT_EQ(bits[bitmap->BytesPerRow() + 8], 18);
}

TEST(BBitmapStreamTest, DetachGivesTheBitmapAwayOnce) {
    BBitmap* bitmap = new BBitmap(BRect(0, 0, 3, 3), B_RGBA32);
    BBitmapStream stream(bitmap);
    BBitmap* detached = nullptr;
    EXPECT_EQ(stream.DetachBitmap(nullptr), B_BAD_VALUE);
    ASSERT_EQ(stream.DetachBitmap(&detached), B_OK);
    EXPECT_EQ(detached, bitmap);
    EXPECT_EQ(stream.DetachBitmap(&detached), B_ERROR);
    EXPECT_EQ(stream.Size(), 0);
    delete detached;
    // A stream still holding its bitmap deletes it (the leak checker sees to that).
    BBitmapStream owning(new BBitmap(BRect(0, 0, 3, 3), B_RGBA32));
    BBitmapStream empty;
    EXPECT_EQ(empty.DetachBitmap(&detached), B_ERROR);
}

TEST(BBitmapStreamTest, InvalidBitmapGivesAnEmptyStream) {
    BBitmap* invalid = new BBitmap(BRect(0, 0, -1, 0), B_RGBA32);
    BBitmapStream stream(invalid);
    EXPECT_EQ(stream.Size(), 0);
    uint8 byte;
    EXPECT_EQ(stream.ReadAt(0, &byte, 1), 0);
    BBitmap* detached = nullptr;
    ASSERT_EQ(stream.DetachBitmap(&detached), B_OK);
    EXPECT_EQ(detached, invalid);
    delete detached;
}

TEST(BBitmapStreamTest, WritingErrors) {
    BBitmapStream stream(new BBitmap(BRect(0, 0, 0, 0), B_RGBA32));
    uint8 header[32];
    ASSERT_EQ(stream.ReadAt(0, header, 32), 32);
    // The same header again is accepted, another is not.
    EXPECT_EQ(stream.WriteAt(0, header, 32), 32);
    header[15] = 1;
    EXPECT_EQ(stream.WriteAt(0, header, 32), B_NOT_ALLOWED);
    uint8 pixel[4] = {1, 2, 3, 4};
    EXPECT_EQ(stream.WriteAt(32, pixel, 4), 4);
    EXPECT_EQ(stream.WriteAt(34, pixel, 4), 2); // the rest lies past the end
    EXPECT_EQ(stream.WriteAt(36, pixel, 4), B_BAD_VALUE);
    EXPECT_EQ(stream.SetSize(36), B_OK);
    EXPECT_EQ(stream.SetSize(40), B_NOT_ALLOWED);

    BBitmapStream empty;
    EXPECT_EQ(empty.WriteAt(32, pixel, 4), B_NO_INIT);
    uint8 bad[32] = {'b', 'i', 't', 'z'};
    EXPECT_EQ(empty.WriteAt(0, bad, 32), B_ILLEGAL_DATA);
    EXPECT_EQ(empty.Size(), 0);
    EXPECT_EQ(empty.Seek(-1, SEEK_SET), B_BAD_VALUE);
    EXPECT_EQ(empty.Seek(0, 77), B_BAD_VALUE);
}

} // namespace
