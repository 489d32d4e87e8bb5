// The translators: PNG files made by an independent writer decode to exact pixels, JPEG files
// to the right size and colours, bitmap streams copy and encode to PNG that an independent
// reader checks, damaged, truncated and absurd files fail, and saving cuts a longer file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "BFileDescriptorIO.h"
#include "PythonOracle.h"
#include "TranslationTestSupport.h"

using namespace translation_testing;

namespace {

// Writes PNG files with zlib and struct only, one per line: name, PNG, expected blue, green,
// red, alpha bytes (hex, or - for none), width, height.
const char* const kPngWriter = R"PY(
import struct, sys, zlib

def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)

def png(width, height, depth, colour, raw, extra=b'', interlace=0):
    header = struct.pack('>IIBBBBB', width, height, depth, colour, 0, 0, interlace)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + extra +
            chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))

pixels = [[(255, 0, 0, 255), (0, 255, 0, 128), (0, 0, 255, 0)],
          [(10, 20, 30, 40), (200, 150, 100, 255), (1, 2, 3, 4)]]
W, H = 3, 2
flat = [p for row in pixels for p in row]

def bgra(p):
    return bytes([p[2], p[1], p[0], p[3]])

def emit(name, data, expected, width=W, height=H):
    print(name, data.hex(), expected.hex() or '-', width, height)

def sub(row, bpp):
    return bytes((row[i] - (row[i - bpp] if i >= bpp else 0)) & 255 for i in range(len(row)))

def up(row, prev):
    return bytes((row[i] - prev[i]) & 255 for i in range(len(row)))

expected = b''.join(bgra(p) for p in flat)
rows = [b''.join(bytes(p) for p in row) for row in pixels]
emit('rgba8', png(W, H, 8, 6, b'\x01' + sub(rows[0], 4) + b'\x02' + up(rows[1], rows[0])), expected)
emit('rgb8', png(W, H, 8, 2, b''.join(b'\x00' + b''.join(bytes(p[:3]) for p in row) for row in pixels)),
     b''.join(bgra(p[:3] + (255,)) for p in flat))
emit('gray8', png(W, H, 8, 0, b''.join(b'\x00' + bytes(p[0] for p in row) for row in pixels)),
     b''.join(bytes([p[0]] * 3 + [255]) for p in flat))
emit('grayalpha8', png(W, H, 8, 4, b''.join(b'\x00' + b''.join(bytes([p[0], p[3]]) for p in row) for row in pixels)),
     b''.join(bytes([p[0]] * 3 + [p[3]]) for p in flat))
palette = chunk(b'PLTE', b''.join(bytes(p[:3]) for p in flat)) + chunk(b'tRNS', bytes(p[3] for p in flat))
emit('palette', png(W, H, 8, 3, b'\x00' + bytes([0, 1, 2]) + b'\x00' + bytes([3, 4, 5]), palette), expected)
emit('rgba16', png(W, H, 16, 6, b''.join(b'\x00' + b''.join(struct.pack('>4H', *(c * 257 for c in p)) for p in row) for row in pixels)),
     expected)
# One bit a pixel: 1 0 1 / 0 1 1.
emit('gray1', png(W, H, 1, 0, b'\x00' + bytes([0b10100000]) + b'\x00' + bytes([0b01100000])),
     b''.join(bytes([v] * 3 + [255]) for v in (255, 0, 255, 0, 255, 255)))
passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
raw = b''
for xs, ys, dx, dy in passes:
    for y in range(ys, H, dy):
        row = [pixels[y][x] for x in range(xs, W, dx)]
        if row:
            raw += b'\x00' + b''.join(bytes(p) for p in row)
emit('interlaced', png(W, H, 8, 6, raw, interlace=1), expected)
# Limits: too wide for any side, and too many pixels although each side is allowed.
emit('too-wide', png(100000, 1, 8, 0, b'\x00' * 100001), b'', 100000, 1)
emit('too-many', png(16384, 4097, 8, 0, b'\x00'), b'', 16384, 4097)
)PY";

// Reads one 8-bit RGBA PNG (any filters) from standard input and prints width, height and
// the pixels in hex.
const char* const kPngReader = R"PY(
import struct, sys, zlib
data = bytes.fromhex(sys.stdin.read().strip())
assert data[:8] == b'\x89PNG\r\n\x1a\n'
pos, idat, kinds = 8, b'', []
while pos < len(data):
    length, = struct.unpack('>I', data[pos:pos + 4])
    kind = data[pos + 4:pos + 8]
    body = data[pos + 8:pos + 8 + length]
    crc, = struct.unpack('>I', data[pos + 8 + length:pos + 12 + length])
    assert crc == zlib.crc32(kind + body) & 0xffffffff
    kinds.append(kind)
    if kind == b'IHDR':
        width, height, depth, colour, _, _, interlace = struct.unpack('>IIBBBBB', body)
        assert (depth, colour, interlace) == (8, 6, 0)
    if kind == b'IDAT':
        idat += body
    pos += 12 + length
assert kinds[0] == b'IHDR' and kinds[-1] == b'IEND'
raw = zlib.decompress(idat)
stride = width * 4
out, prev = b'', bytes(stride)
for y in range(height):
    kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for i in range(stride):
        a = line[i - 4] if i >= 4 else 0
        b = prev[i]
        c = prev[i - 4] if i >= 4 else 0
        if kind == 1: line[i] = (line[i] + a) & 255
        elif kind == 2: line[i] = (line[i] + b) & 255
        elif kind == 3: line[i] = (line[i] + (a + b) // 2) & 255
        elif kind == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    out += bytes(line)
    prev = bytes(line)
print(width, height, out.hex())
)PY";

// One line of kPngWriter's output. The expected bytes are blue, green, red, alpha with rows
// packed, the same layout pixelsOf gives, and are empty for files that must be refused.
struct PngCase {
    std::string name;
    std::vector<uint8> png;
    std::vector<uint8> expected;
    int32 width;
    int32 height;
};

// Runs the Python writer and gathers its files by name. A failed run is recorded as a test failure
// but does not stop the caller, so callers that index the map check first that their case is there
// or not empty.
std::map<std::string, PngCase> pngCases() {
    bool ok = false;
    std::string output = testing_support::runPython(kPngWriter, "", ok);
    EXPECT_TRUE(ok) << "the PNG writer did not run";
    std::map<std::string, PngCase> cases;
    std::istringstream lines(output);
    std::string name, png, expected;
    int32 width, height;
    // The five fields are split at white space. An empty hex field would vanish and shift the
    // width into its place, which is why the writer prints "-" and it is turned back into no bytes
    // here.
    while (lines >> name >> png >> expected >> width >> height)
        cases[name] = {name, fromHex(png), fromHex(expected == "-" ? "" : expected), width, height};
    return cases;
}

// A B_RGBA32 bitmap of width × height whose bytes, alpha included, follow a fixed pattern.
BBitmap* makeBitmap(int32 width, int32 height) {
    // Bounds are inclusive, so 5 × 3 pixels need (0, 0, 4, 2). The caller owns the bitmap, or
    // hands it to a BBitmapStream that does.
    BBitmap* bitmap = new BBitmap(BRect(0, 0, width - 1, height - 1), B_RGBA32);
    uint8* bits = static_cast<uint8*>(bitmap->Bits());
    // The bytes run 11, 48, 85, 122 and so on, modulo 256: byte 7 is 270 - 256 = 14. As 37 is odd,
    // a value comes back only after 256 bytes, so swapped channels or shifted rows show up. Being
    // fixed, the pattern also lets a second call serve as the reference for a bitmap already given
    // away.
    for (int32 i = 0; i < bitmap->BitsLength(); i++)
        bits[i] = static_cast<uint8>(i * 37 + 11);
    return bitmap;
}

// Covers the conversions decodePng asks of libpng: palette and low bit depths expanded, 16 bits
// cut to 8, grey spread over three channels, missing alpha filled with 255, and interlacing
// undone. The pixel (10, 20, 30, 40) of rgba8 must come out as the bytes 30, 20, 10, 40.
TEST(TranslatorTest, PngFilesDecodeToExactPixels) {
    std::map<std::string, PngCase> cases = pngCases();
    for (const char* name :
         {"rgba8", "rgb8", "gray8", "grayalpha8", "palette", "rgba16", "gray1", "interlaced"}) {
        SCOPED_TRACE(name);
        // Indexing the map with a missing name would insert an empty case, so its presence is
        // checked first.
        ASSERT_EQ(cases.count(name), 1u);
        const PngCase& testCase = cases[name];
        // Starts as an error, so that B_OK can only have come from decode.
        status_t status = B_ERROR;
        std::unique_ptr<BBitmap> bitmap(decode(testCase.png, &status));
        ASSERT_EQ(status, B_OK);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->ColorSpace(), B_RGBA32);
        EXPECT_EQ(bitmap->Bounds(), BRect(0, 0, testCase.width - 1, testCase.height - 1));
        // Compared as hex so that a failure prints both pixel rows readably. The pixel (0, 0, 255,
        // 0) must keep its blue although its alpha is 0, which shows that colours are not
        // premultiplied.
        EXPECT_EQ(toHex(pixelsOf(*bitmap).data(), pixelsOf(*bitmap).size()),
                  toHex(testCase.expected.data(), testCase.expected.size()));
    }
}

// The cut files keep the 8-byte signature, so they are still recognised as PNG. They must
// therefore fail with B_ILLEGAL_DATA, not with the B_NO_TRANSLATOR that unknown data gives.
TEST(TranslatorTest, DamagedTruncatedAndAbsurdPngFilesFail) {
    std::map<std::string, PngCase> cases = pngCases();
    const std::vector<uint8>& good = cases["rgba8"].png;
    // Without this, an empty file would make good.size() - 20 wrap around to a huge length.
    ASSERT_FALSE(good.empty());
    std::vector<std::pair<std::string, std::vector<uint8>>> bad;
    // A cut at 8 leaves the signature alone, 20 ends inside IHDR and 33 right after it (8 + 8 + 13
    // + 4). From the end, 12 removes exactly the IEND chunk and 1 only the last byte of its CRC,
    // so even a file whose pixels are complete must be refused.
    for (size_t length : {size_t(8), size_t(20), size_t(33), size_t(50), good.size() - 20,
                          good.size() - 12, good.size() - 1})
        bad.emplace_back("cut at " + std::to_string(length),
                         std::vector<uint8>(good.begin(), good.begin() + length));
    std::vector<uint8> flipped = good;
    // The file ends with 12 bytes of IEND, preceded by the 4-byte CRC of IDAT, so the byte 20 from
    // the end still belongs to IDAT's data.
    flipped[good.size() - 20] ^= 0x40; // inside the compressed data: its checksum fails
    bad.emplace_back("flipped", flipped);
    bad.emplace_back("too wide", cases["too-wide"].png);
    // 16384 × 4097 is 67125248 pixels, one row more than kMaxPixels (67108864), while both sides
    // are within kMaxSide. The file holds hardly any pixel data, as the header alone must be
    // enough to refuse it.
    bad.emplace_back("too many pixels", cases["too-many"].png);
    for (const auto& [name, bytes] : bad) {
        // Starts as B_OK, so a failure that decode did not report would be noticed.
        status_t status = B_OK;
        std::unique_ptr<BBitmap> bitmap(decode(bytes, &status));
        EXPECT_EQ(bitmap, nullptr) << name;
        EXPECT_EQ(status, B_ILLEGAL_DATA) << name;
    }
}

// JPEG is lossy, so colours are compared with a tolerance, and only well inside two flat halves.
// Size, colour space and alpha must match exactly.
TEST(TranslatorTest, JpegDecodesToTheSizeAndRoughlyTheColours) {
    const int width = 32, height = 16;
    std::vector<uint8> rgb, gray;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            // The edge lies at x = 16, on a boundary of the 8 × 8 blocks JPEG compresses, so no
            // block mixes the two colours.
            bool left = x < width / 2;
            rgb.insert(rgb.end(),
                       {uint8(left ? 220 : 20), uint8(left ? 30 : 40), uint8(left ? 40 : 210)});
            gray.push_back(left ? 40 : 200);
        }
    // Expected colours are listed red first, while the bitmap's bytes start with blue; the checks
    // below pick the index to match. For the grey file the three channels must agree, since one
    // sample becomes all three.
    struct Case {
        const char* name;
        std::vector<uint8> jpeg;
        uint8 leftRed, leftGreen, leftBlue, rightRed, rightGreen, rightBlue;
    } cases[] = {
        {"colour", makeJpeg(width, height, 3, rgb), 220, 30, 40, 20, 40, 210},
        {"grey", makeJpeg(width, height, 1, gray), 40, 40, 40, 200, 200, 200},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        status_t status = B_ERROR;
        std::unique_ptr<BBitmap> bitmap(decode(testCase.jpeg, &status));
        ASSERT_EQ(status, B_OK);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->ColorSpace(), B_RGBA32);
        EXPECT_EQ(bitmap->Bounds(), BRect(0, 0, width - 1, height - 1));
        const uint8* bits = static_cast<const uint8*>(bitmap->Bits());
        // Row 8 of 16 and pixel 4 of 32, in the middle of the height and 12 pixels from the edge
        // between the halves. Pixel 27 does the same on the right. Smoothing of the colour
        // channels at the edge does not reach that far.
        const uint8* left = bits + 8 * bitmap->BytesPerRow() + 4 * 4;
        const uint8* right = bits + 8 * bitmap->BytesPerRow() + 27 * 4;
        EXPECT_NEAR(left[2], testCase.leftRed, 12);
        EXPECT_NEAR(left[1], testCase.leftGreen, 12);
        EXPECT_NEAR(left[0], testCase.leftBlue, 12);
        // JPEG has no alpha, so the decoder must supply exactly 255; no tolerance applies here.
        EXPECT_EQ(left[3], 255);
        EXPECT_NEAR(right[2], testCase.rightRed, 12);
        EXPECT_NEAR(right[1], testCase.rightGreen, 12);
        EXPECT_NEAR(right[0], testCase.rightBlue, 12);
        EXPECT_EQ(right[3], 255);
    }
}

// libjpeg by itself only warns when data ends early and fills in the rest. These cases depend on
// jpegMessage turning that warning into an error.
TEST(TranslatorTest, TruncatedAndAbsurdJpegFilesFail) {
    std::vector<uint8> rgb(64 * 64 * 3, 128);
    std::vector<uint8> jpeg = makeJpeg(64, 64, 3, rgb);
    std::vector<std::pair<std::string, std::vector<uint8>>> bad;
    // Three bytes are just enough for isJpeg, so even that cut counts as a damaged JPEG and not as
    // unknown data. The last cut removes only the two bytes of the end marker: the compressed
    // pixels are complete, yet the file must still fail.
    for (size_t length : {size_t(3), size_t(100), jpeg.size() / 2, jpeg.size() - 2})
        bad.emplace_back("cut at " + std::to_string(length),
                         std::vector<uint8>(jpeg.begin(), jpeg.begin() + length));
    // The frame header (FF C0, length, precision, height, width) claims 30000 × 30000.
    std::vector<uint8> huge = jpeg;
    // From the FF at i, the height is at i + 5 and the width at i + 7, both with the high byte
    // first: 30000 is 0x7530, so 0x75 then 0x30. The loop bound keeps i + 8 inside the file.
    for (size_t i = 0; i + 8 < huge.size(); i++)
        if (huge[i] == 0xff && huge[i + 1] == 0xc0) {
            huge[i + 5] = 30000 >> 8;
            huge[i + 6] = 30000 & 0xff;
            huge[i + 7] = 30000 >> 8;
            huge[i + 8] = 30000 & 0xff;
            break;
        }
    // libjpeg itself accepts sides up to 65500, so the refusal has to come from withinLimits,
    // before pixel memory is asked for. Had no frame header been found, the file would be
    // unchanged, would decode, and the test would fail.
    bad.emplace_back("huge", huge);
    for (const auto& [name, bytes] : bad) {
        status_t status = B_OK;
        std::unique_ptr<BBitmap> bitmap(decode(bytes, &status));
        EXPECT_EQ(bitmap, nullptr) << name;
        EXPECT_EQ(status, B_ILLEGAL_DATA) << name;
    }
}

// Goes from bitmap to bytes and back to a bitmap, checking the bytes in the middle as well, so
// that two errors cancelling each other out would not pass.
TEST(TranslatorTest, BitmapStreamCopiesToAnIdenticalBitmap) {
    BBitmapStream source(makeBitmap(5, 3));
    BMallocIO copy;
    // No hint is given, so the roster has to recognise the source by its content.
    ASSERT_EQ(BTranslatorRoster::Default()->Translate(&source, nullptr, nullptr, &copy,
                                                      B_TRANSLATOR_BITMAP),
              B_OK);
    off_t size = 0;
    source.GetSize(&size);
    EXPECT_EQ(static_cast<off_t>(copy.BufferLength()), size);
    std::vector<uint8> original(static_cast<size_t>(size));
    // ReadAt takes its own offset, so it does not matter where Translate left the source's
    // position.
    source.ReadAt(0, original.data(), original.size());
    EXPECT_EQ(contentOf(copy), original);

    // Translate starts at the source's current position, so the copy has to be set back to its
    // header.
    copy.Seek(0, SEEK_SET);
    BBitmapStream target;
    // A wanted type of 0 names no format. The result must still be a bitmap stream, or target
    // would have no bitmap to detach below.
    ASSERT_EQ(BTranslatorRoster::Default()->Translate(&copy, nullptr, nullptr, &target, 0), B_OK);
    BBitmap* bitmap = nullptr;
    ASSERT_EQ(target.DetachBitmap(&bitmap), B_OK);
    std::unique_ptr<BBitmap> owned(bitmap);
    // source still owns the first bitmap, so an equal one is made for the comparison.
    std::unique_ptr<BBitmap> expected(makeBitmap(5, 3));
    EXPECT_EQ(bitmap->Bounds(), expected->Bounds());
    ASSERT_EQ(bitmap->BitsLength(), expected->BitsLength());
    EXPECT_EQ(memcmp(bitmap->Bits(), expected->Bits(), bitmap->BitsLength()), 0);
}

// Runs once through the Translate that takes a type code and once through the one that takes a
// MIME string; both must give the same pixels.
TEST(TranslatorTest, BitmapToPngIsReadableByAnIndependentReaderAndDecodesBack) {
    for (const std::string& want : {std::string("type"), std::string("mime")}) {
        SCOPED_TRACE(want);
        BBitmapStream source(makeBitmap(7, 4));
        BMallocIO png;
        status_t status = want == "type"
                              ? BTranslatorRoster::Default()->Translate(&source, nullptr, nullptr,
                                                                        &png, B_PNG_FORMAT)
                              : BTranslatorRoster::Default()->Translate(
                                    &source, nullptr, nullptr, &png, std::string("image/png"));
        ASSERT_EQ(status, B_OK);
        std::vector<uint8> bytes = contentOf(png);

        std::unique_ptr<BBitmap> expected(makeBitmap(7, 4));
        std::vector<uint8> bgra = pixelsOf(*expected);
        std::string rgbaHex;
        // The bitmap stores blue first, PNG red first. The first pixel's bytes 11, 48, 85, 122 are
        // therefore expected from the reader as 85, 48, 11, 122, or 55300b7a.
        for (size_t i = 0; i < bgra.size(); i += 4) {
            uint8 rgba[4] = {bgra[i + 2], bgra[i + 1], bgra[i], bgra[i + 3]};
            rgbaHex += toHex(rgba, 4);
        }
        bool ok = false;
        std::string read =
            testing_support::runPython(kPngReader, toHex(bytes.data(), bytes.size()), ok);
        // The script asserts the signature, the CRCs and the chunk order while reading, so ok
        // covers the file's structure as well as the run itself.
        ASSERT_TRUE(ok) << read;
        // 7 × 4 pixels of 4 bytes make 224 hex digits after the size. The newline is the one
        // Python's print adds.
        EXPECT_EQ(read, "7 4 " + rgbaHex + "\n");

        // Decoding with our own reader as well checks the way back, including the return to
        // blue-first order.
        std::unique_ptr<BBitmap> decoded(decode(bytes));
        ASSERT_NE(decoded, nullptr);
        EXPECT_EQ(pixelsOf(*decoded), bgra);
    }
}

// A bitmap stream of 2 × 1 pixels in space, written by hand.
std::vector<uint8> handStream(color_space space, uint32 rowBytes, std::vector<uint8> pixels) {
    // The right edge is 1.0 (0x3f800000) and the other three bounds are 0, which with inclusive
    // bounds is 2 × 1 pixels. Bytes not listed start as zero.
    uint8 header[32] = {'b', 'i', 't', 's', 0, 0, 0, 0, 0, 0, 0, 0, 0x3f, 0x80, 0, 0, 0, 0, 0, 0};
    // Stream integers are big-endian, so the highest byte goes first whatever the machine's own
    // order.
    header[20] = uint8(rowBytes >> 24), header[21] = uint8(rowBytes >> 16);
    header[22] = uint8(rowBytes >> 8), header[23] = uint8(rowBytes);
    header[24] = uint8(uint32(space) >> 24), header[25] = uint8(uint32(space) >> 16);
    header[26] = uint8(uint32(space) >> 8), header[27] = uint8(space);
    // Only the low byte of dataSize is set, so rowBytes must stay below 256; the callers use 4 and
    // 8. With a height of 1, dataSize equals rowBytes.
    header[31] = uint8(rowBytes); // one row
    // pixels must hold rowBytes bytes, padding included, for the stream to match its header.
    std::vector<uint8> stream(32 + pixels.size());
    memcpy(stream.data(), header, 32);
    for (size_t i = 0; i < pixels.size(); i++)
        stream[32 + i] = pixels[i];
    return stream;
}

// PNG output goes through toRGBA, so encoding and decoding again shows how a pixel of each listed
// space is read. Only spaces with alpha keep it; the others must come back as 255.
TEST(TranslatorTest, EveryStreamColourSpaceEncodesToPng) {
    struct Case {
        const char* name;
        color_space space;
        uint32 rowBytes;
        // One full row with its padding: rgb24 uses 6 of 8 bytes and gray8 2 of 4. The bytes left
        // over must not turn up as pixels.
        std::vector<uint8> pixels;
        std::vector<uint8> bgra; // expected after PNG and back
    } cases[] = {
        {"rgba32", B_RGBA32, 8, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"rgb32 opaque", B_RGB32, 8, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 255, 5, 6, 7, 255}},
        {"rgb24", B_RGB24, 8, {10, 20, 30, 40, 50, 60, 0, 0}, {30, 20, 10, 255, 60, 50, 40, 255}},
        {"gray8", B_GRAY8, 4, {0, 200, 0, 0}, {0, 0, 0, 255, 200, 200, 200, 255}},
        // 0xF800 red, 0x07E0 green, little-endian words.
        {"rgb16", B_RGB16, 4, {0x00, 0xf8, 0xe0, 0x07}, {0, 0, 255, 255, 0, 255, 0, 255}},
        // 0x801F opaque blue, 0x7C00 red without the alpha bit.
        {"rgba15", B_RGBA15, 4, {0x1f, 0x80, 0x00, 0x7c}, {255, 0, 0, 255, 0, 0, 255, 0}},
        {"rgb15", B_RGB15, 4, {0x1f, 0x00, 0x00, 0x7c}, {255, 0, 0, 255, 0, 0, 255, 255}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        BMallocIO source, png;
        fill(&source, handStream(testCase.space, testCase.rowBytes, testCase.pixels));
        ASSERT_EQ(
            BTranslatorRoster::Default()->Translate(&source, nullptr, nullptr, &png, B_PNG_FORMAT),
            B_OK);
        // Whatever the source space, the decoded bitmap is B_RGBA32, so one comparison of 4-byte
        // pixels serves all cases.
        std::unique_ptr<BBitmap> decoded(decode(contentOf(png)));
        ASSERT_NE(decoded, nullptr);
        EXPECT_EQ(pixelsOf(*decoded), testCase.bgra);
    }
    // Palette pixels take the system colours.
    BMallocIO source, png;
    // The first and last palette entries are used, and the two zero bytes after them are padding.
    fill(&source, handStream(B_CMAP8, 4, {0, 255, 0, 0}));
    ASSERT_EQ(
        BTranslatorRoster::Default()->Translate(&source, nullptr, nullptr, &png, B_PNG_FORMAT),
        B_OK);
    std::unique_ptr<BBitmap> decoded(decode(contentOf(png)));
    ASSERT_NE(decoded, nullptr);
    // Expected colours come from the system table itself, so the test does not depend on what the
    // palette holds.
    rgb_color first = system_colors()->color_list[0], last = system_colors()->color_list[255];
    EXPECT_EQ(pixelsOf(*decoded), (std::vector<uint8>{first.blue, first.green, first.red, 255,
                                                      last.blue, last.green, last.red, 255}));
}

// Two kinds of failure are kept apart. Data recognised as a bitmap stream but broken gives
// B_ILLEGAL_DATA; data nobody recognises, or a conversion nobody offers, gives B_NO_TRANSLATOR.
TEST(TranslatorTest, BadStreamsAndUnsupportedRequestsFail) {
    std::map<std::string, PngCase> pngs = pngCases();
    std::vector<uint8> stream = handStream(B_RGBA32, 8, {1, 2, 3, 4, 5, 6, 7, 8});
    // Copies the good stream and changes one byte, so a case differs from a working one in a
    // single field. Byte 27 turns B_RGBA32 (0x2008) into 0x2077, byte 23 makes rowBytes 4 where
    // two pixels need 8, byte 31 claims 9 data bytes for an 8-byte row, and byte 13 turns 0x3f80
    // into 0x3fc0, which is 1.5.
    auto with = [&stream](size_t at, uint8 value) {
        std::vector<uint8> changed = stream;
        changed[at] = value;
        return changed;
    };
    // Only the translator id is filled in. A hint limits the choice to that translator: a good
    // stream hinted as PNG must fail although another translator could read it.
    translator_info pngHint = {};
    pngHint.translator = B_PNG_TRANSLATOR;
    translator_info streamHint = {};
    streamHint.translator = B_BITMAP_STREAM_TRANSLATOR;
    struct Case {
        const char* name;
        std::vector<uint8> source;
        const translator_info* hint;
        uint32 want;
        status_t expected;
    } cases[] = {
        {"good stream", stream, nullptr, B_TRANSLATOR_BITMAP, B_OK},
        {"stream with its hint", stream, &streamHint, B_TRANSLATOR_BITMAP, B_OK},
        {"stream with another hint", stream, &pngHint, B_TRANSLATOR_BITMAP, B_NO_TRANSLATOR},
        {"truncated pixels", std::vector<uint8>(stream.begin(), stream.end() - 1), nullptr,
         B_TRANSLATOR_BITMAP, B_ILLEGAL_DATA},
        {"truncated header", std::vector<uint8>(stream.begin(), stream.begin() + 20), nullptr,
         B_TRANSLATOR_BITMAP, B_ILLEGAL_DATA},
        {"unknown colour space", with(27, 0x77), nullptr, B_TRANSLATOR_BITMAP, B_ILLEGAL_DATA},
        {"row too short", with(23, 4), nullptr, B_TRANSLATOR_BITMAP, B_ILLEGAL_DATA},
        {"data size wrong", with(31, 9), nullptr, B_TRANSLATOR_BITMAP, B_ILLEGAL_DATA},
        // right = 20000 (0x469C4000)
        {"too wide",
         [&] {
             // Byte 15 is already 0. With inclusive bounds the width would be 20001, beyond
             // kMaxSide.
             std::vector<uint8> wide = with(12, 0x46);
             wide[13] = 0x9c, wide[14] = 0x40;
             return wide;
         }(),
         nullptr, B_TRANSLATOR_BITMAP, B_ILLEGAL_DATA},
        // right = 1.5
        {"fractional bounds", with(13, 0xc0), nullptr, B_TRANSLATOR_BITMAP, B_ILLEGAL_DATA},
        {"not an image", {'h', 'e', 'l', 'l', 'o'}, nullptr, B_TRANSLATOR_BITMAP, B_NO_TRANSLATOR},
        {"empty", {}, nullptr, B_TRANSLATOR_BITMAP, B_NO_TRANSLATOR},
        {"png to png", pngs["rgba8"].png, nullptr, B_PNG_FORMAT, B_NO_TRANSLATOR},
        {"stream to jpeg", stream, nullptr, B_JPEG_FORMAT, B_NO_TRANSLATOR},
        {"png with its hint", pngs["rgba8"].png, &pngHint, 0, B_OK},
    };
    for (const Case& testCase : cases) {
        // New streams for each case, so no bytes or position carry over from the one before.
        BMallocIO source, destination;
        fill(&source, testCase.source);
        EXPECT_EQ(BTranslatorRoster::Default()->Translate(&source, testCase.hint, nullptr,
                                                          &destination, testCase.want),
                  testCase.expected)
            << testCase.name;
    }
    // A missing source or destination is a caller's mistake and is reported as B_BAD_VALUE, unlike
    // data that cannot be translated.
    BMallocIO io;
    EXPECT_EQ(BTranslatorRoster::Default()->Translate(nullptr, nullptr, nullptr, &io, 0),
              B_BAD_VALUE);
    EXPECT_EQ(BTranslatorRoster::Default()->Translate(&io, nullptr, nullptr, nullptr, 0),
              B_BAD_VALUE);
    EXPECT_EQ(BTranslatorRoster::Default()->Translate(&io, nullptr, nullptr, &io,
                                                      std::string("image/gif")),
              B_NO_TRANSLATOR);
}

// An image may be embedded behind other data: recognising and decoding must both count from the
// position the caller set, not from byte 0.
TEST(TranslatorTest, SourceIsReadFromItsPosition) {
    std::map<std::string, PngCase> pngs = pngCases();
    BMallocIO source;
    // Read from the start, these four bytes would hide the PNG signature and no translator would
    // match.
    source.WriteAt(0, "junk", 4);
    source.WriteAt(4, pngs["rgb8"].png.data(), pngs["rgb8"].png.size());
    source.Seek(4, SEEK_SET);
    BBitmapStream stream;
    EXPECT_EQ(BTranslatorRoster::Default()->Translate(&source, nullptr, nullptr, &stream,
                                                      B_TRANSLATOR_BITMAP),
              B_OK);
    // The 32-byte header and 3 × 2 pixels of 4 bytes make 56. The file has 3 bytes a pixel, but
    // decoded pixels also carry alpha.
    EXPECT_EQ(stream.Size(), 32 + 3 * 2 * 4);
}

// Without the cut, the old bytes would remain behind the new image, and the file would be longer
// than its header says.
TEST(TranslatorTest, SavingOverALongerFileCutsIt) {
    char path[] = "/tmp/kessaly-translation-XXXXXX";
    // mkstemp writes the chosen name over the X characters, so path has to be a modifiable array.
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // Far longer than the 64 bytes about to be written, so leftovers would be plain in the size.
    std::vector<uint8> junk(10000, 0xee);
    ASSERT_EQ(write(fd, junk.data(), junk.size()), static_cast<ssize_t>(junk.size()));
    close(fd);
    {
        // Opened for writing without truncating, as an image saver does.
        BFileDescriptorIO file(path, O_WRONLY | O_CREAT);
        ASSERT_EQ(file.InitCheck(), B_OK);
        BBitmapStream source(makeBitmap(4, 2));
        ASSERT_EQ(BTranslatorRoster::Default()->Translate(&source, nullptr, nullptr, &file,
                                                          B_TRANSLATOR_BITMAP),
                  B_OK);
    }
    struct stat status;
    ASSERT_EQ(stat(path, &status), 0);
    // The header's 32 bytes plus 4 × 2 pixels of 4 bytes, 64 in all, with nothing left of the
    // 10000.
    EXPECT_EQ(status.st_size, 32 + 4 * 2 * 4);
    // Reading the file back shows that cutting it did not harm the image that was just saved.
    BFileDescriptorIO file(path, O_RDONLY);
    BBitmapStream loaded;
    ASSERT_EQ(BTranslatorRoster::Default()->Translate(&file, nullptr, nullptr, &loaded,
                                                      B_TRANSLATOR_BITMAP),
              B_OK);
    BBitmap* bitmap = nullptr;
    ASSERT_EQ(loaded.DetachBitmap(&bitmap), B_OK);
    std::unique_ptr<BBitmap> owned(bitmap);
    std::unique_ptr<BBitmap> expected(makeBitmap(4, 2));
    EXPECT_EQ(memcmp(bitmap->Bits(), expected->Bits(), expected->BitsLength()), 0);
    // The file is still open here; on POSIX systems the name goes at once and the data when the
    // descriptor is closed.
    unlink(path);
}

} // namespace
