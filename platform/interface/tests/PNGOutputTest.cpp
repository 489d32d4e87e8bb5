// PNG output of bitmaps and surfaces, decoded independently by a Python reader built on
// zlib and struct.
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>

#include "BBitmap.h"
#include "DrawingSurface.h"
#include "DrawingTestSupport.h"
#include "PythonOracle.h"

namespace {

using drawing_testing::setPixelOf;

// Prints "width height colourType" and then one line per row of space-separated channel
// values, checking the signature, chunk CRCs and every filter type on the way.
const char* kDecoder = R"PY(
import struct, sys, zlib
path = sys.stdin.read().strip()
data = open(path, 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n', 'signature'
pos, idat, header = 8, b'', None
while pos < len(data):
    length, kind = struct.unpack('>I4s', data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + length]
    crc, = struct.unpack('>I', data[pos + 8 + length:pos + 12 + length])
    assert zlib.crc32(kind + body) & 0xffffffff == crc, 'crc'
    if kind == b'IHDR':
        header = struct.unpack('>IIBBBBB', body)
    elif kind == b'IDAT':
        idat += body
    elif kind == b'IEND':
        break
    pos += 12 + length
width, height, depth, colour, _, _, interlace = header
assert depth == 8 and interlace == 0
channels = {2: 3, 6: 4}[colour]
raw = zlib.decompress(idat)
stride = width * channels
rows, previous, offset = [], bytearray(stride), 0
for y in range(height):
    kind = raw[offset]
    line = bytearray(raw[offset + 1:offset + 1 + stride])
    offset += 1 + stride
    for i in range(stride):
        a = line[i - channels] if i >= channels else 0
        b = previous[i]
        c = previous[i - channels] if i >= channels else 0
        if kind == 1:
            line[i] = (line[i] + a) & 255
        elif kind == 2:
            line[i] = (line[i] + b) & 255
        elif kind == 3:
            line[i] = (line[i] + (a + b) // 2) & 255
        elif kind == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            predictor = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
            line[i] = (line[i] + predictor) & 255
    rows.append(line)
    previous = line
print(width, height, colour)
for line in rows:
    print(' '.join(str(v) for v in line))
)PY";

// The process id keeps test runs that share /tmp apart, and the name keeps tests within one run
// apart. The file is not created here, and each caller unlinks it after decoding.
std::string temporaryPath(const char* name) {
    return std::string("/tmp/kessaly-png-") + std::to_string(getpid()) + "-" + name + ".png";
}

// The path reaches the script on its standard input. A failed assertion in the script makes ok
// false, and its output becomes the failure message. EXPECT is needed here because the ASSERT
// macros return without a value and so cannot be used in a function that returns a string.
std::string decode(const std::string& path) {
    bool ok = false;
    std::string output = testing_support::runPython(kDecoder, path, ok);
    EXPECT_TRUE(ok) << output;
    return output;
}

TEST(PNGOutputTest, OpaqueBitmapIsWrittenAsRgbWithItsExactPixels) {
    BBitmap bitmap(BRect(0, 0, 2, 1), B_RGB32);
    // The fourth byte of a B_RGB32 pixel is not alpha. The odd values 7, 0, 4, 128 and 253 must
    // neither reach the file nor alter the colours.
    setPixelOf(bitmap, 0, 0, rgb_color{255, 0, 0, 7});
    setPixelOf(bitmap, 1, 0, rgb_color{0, 255, 0, 0});
    setPixelOf(bitmap, 2, 0, rgb_color{0, 0, 255, 255});
    setPixelOf(bitmap, 0, 1, rgb_color{1, 2, 3, 4});
    setPixelOf(bitmap, 1, 1, rgb_color{128, 128, 128, 128});
    setPixelOf(bitmap, 2, 1, rgb_color{250, 251, 252, 253});
    std::string path = temporaryPath("rgb");
    ASSERT_EQ(B_OK, bitmap.WriteToPNG(path.c_str()));
    // The header line reads 3 wide, 2 high, colour type 2, which in PNG is RGB without alpha.
    // BRect(0, 0, 2, 1) gives 3 by 2 because its edges are inclusive.
    EXPECT_EQ("3 2 2\n"
              "255 0 0 0 255 0 0 0 255\n"
              "1 2 3 128 128 128 250 251 252\n",
              decode(path));
    unlink(path.c_str());
}

TEST(PNGOutputTest, Rgba32BitmapKeepsItsUnpremultipliedAlpha) {
    BBitmap bitmap(BRect(0, 0, 1, 0), B_RGBA32);
    // These values expose a detour through premultiplied alpha. Green 227 at alpha 150 would be
    // stored as 134 and come back as 228.
    setPixelOf(bitmap, 0, 0, rgb_color{231, 227, 231, 150});
    // A fully transparent pixel must keep its colour too; premultiplying would turn 10, 20, 30
    // into zeros for good.
    setPixelOf(bitmap, 1, 0, rgb_color{10, 20, 30, 0});
    std::string path = temporaryPath("rgba");
    ASSERT_EQ(B_OK, bitmap.WriteToPNG(path.c_str()));
    EXPECT_EQ("2 1 6\n231 227 231 150 10 20 30 0\n", decode(path));
    unlink(path.c_str());
}

TEST(PNGOutputTest, DrawnSurfaceMatchesItsPixelsAndReplacesAnOlderFile) {
    DrawingSurface surface(37, 23, true);
    // The pattern varies each channel differently along x and y, so swapped channels, swapped axes
    // or shifted rows change the output. Products wrap at 256: at x = 36, y = 19 the blue value is
    // 55 * 5 = 275, stored as 19.
    for (int32 y = 0; y < 23; y++)
        for (int32 x = 0; x < 37; x++)
            surface.setPixel(x, y, rgb_color{uint8(x * 7), uint8(y * 11), uint8((x ^ y) * 5), 255});
    std::string path = temporaryPath("surface");
    {
        // A longer file first: writing must truncate it.
        std::ofstream old(path, std::ios::binary);
        // The stream is destroyed at the end of this block, which flushes and closes it before the
        // PNG goes to the same path.
        old << std::string(100000, 'x');
    }
    ASSERT_EQ(B_OK, writeSurfacePNG(surface, path.c_str()));
    // The expected text is rebuilt from the surface's own pixels in the decoder's format, with
    // single spaces between values and none at the end of a row, so the two strings can be
    // compared whole.
    std::ostringstream expected;
    expected << "37 23 2\n";
    for (int32 y = 0; y < 23; y++) {
        for (int32 x = 0; x < 37; x++) {
            rgb_color c = surface.pixelAt(x, y);
            expected << (x ? " " : "") << int(c.red) << " " << int(c.green) << " " << int(c.blue);
        }
        expected << "\n";
    }
    EXPECT_EQ(expected.str(), decode(path));
    unlink(path.c_str());
}

TEST(PNGOutputTest, PaletteAndGreyBitmapsAreWrittenInTheirColours) {
    BBitmap gray(BRect(0, 0, 1, 0), B_GRAY8);
    uint8 levels[2] = {0, 77};
    gray.SetBits(levels, 2, 0, B_GRAY8);
    std::string path = temporaryPath("gray");
    ASSERT_EQ(B_OK, gray.WriteToPNG(path.c_str()));
    // Grey levels are spread over three equal channels: the file has colour type 2, and level 77
    // becomes 77 77 77.
    EXPECT_EQ("2 1 2\n0 0 0 77 77 77\n", decode(path));

    BBitmap palette(BRect(0, 0, 0, 0), B_CMAP8);
    uint8 index = 5;
    palette.SetBits(&index, 1, 0, B_CMAP8);
    ASSERT_EQ(B_OK, palette.WriteToPNG(path.c_str()));
    // The bitmap stores only the index 5. The file must hold the colour that the system palette
    // gives for it, not the index itself.
    rgb_color c = system_colors()->color_list[5];
    EXPECT_EQ("1 1 2\n" + std::to_string(c.red) + " " + std::to_string(c.green) + " " +
                  std::to_string(c.blue) + "\n",
              decode(path));
    unlink(path.c_str());
}

TEST(PNGOutputTest, WritingFailsCleanlyForBadPathsAndEmptySurfaces) {
    BBitmap bitmap(BRect(0, 0, 0, 0), B_RGB32);
    EXPECT_EQ(B_BAD_VALUE, bitmap.WriteToPNG(NULL));
    // Only failure is required, not a particular code, since the error comes from opening a file
    // in a folder that does not exist.
    EXPECT_NE(B_OK, bitmap.WriteToPNG("/nonexistent-folder/out.png"));
    // A default-constructed surface has no pixels, and this is refused as a bad value although the
    // path is usable.
    DrawingSurface empty;
    EXPECT_EQ(B_BAD_VALUE, writeSurfacePNG(empty, "/tmp/kessaly-never.png"));
}

} // namespace
