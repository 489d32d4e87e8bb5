// Images: PNG files made by Python load with their size, sizes are kept per bitmap, saving
// rewrites the loaded file in its own format (whole, attributes kept, never half-written),
// JPEG files are left alone, and file icons load as 16 × 16 bitmaps.
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BBitmap.h"
#include "BFile.h"
#include "BList.h"
#include "BNode.h"
#include "BNodeInfo.h"
#include "BTranslatorRoster.h"
#include "Errors.h"
#include "PythonOracle.h"
#include "ScratchFolder.h"
#include "TranslationTestSupport.h"
#include "TypeConstants.h"
#include "fArgument.h"
#include "fImage.h"

using namespace translation_testing;

namespace {

// An RGBA PNG of width × height whose pixel (x, y) is (16x, 16y, 128, 255) mod 256, written
// by Python's own zlib.
const char* const kPngWriter = R"(
import struct, sys, zlib
width, height = map(int, sys.stdin.read().split())
def chunk(kind, data):
    body = kind + data
    return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xffffffff)
rows = bytearray()
for y in range(height):
    rows.append(0)
    for x in range(width):
        rows += bytes(((16 * x) % 256, (16 * y) % 256, 128, 255))
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0))
png += chunk(b'IDAT', zlib.compress(bytes(rows))) + chunk(b'IEND', b'')
sys.stdout.buffer.write(png)
)";

// The script reads both sizes from its standard input, so they are passed as one text such as "37
// 5". The check is an EXPECT because an ASSERT needs a function returning void; after a failure
// the caller goes on with whatever bytes came back.
std::vector<uint8> pythonPng(int width, int height) {
    bool ok = false;
    std::string png = testing_support::runPython(
        kPngWriter, std::to_string(width) + " " + std::to_string(height), ok);
    EXPECT_TRUE(ok) << "the PNG writer did not run";
    return std::vector<uint8>(png.begin(), png.end());
}

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty vector, not
// an error, so a missing file shows up only in the comparison that follows.
std::vector<uint8> fileContent(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8>(std::istreambuf_iterator<char>(file), {});
}

// Opening the stream cuts an existing file to nothing first. The temporary stream closes at the
// end of the statement, so the bytes are written out before the function returns.
void writeContent(const std::string& path, const std::vector<uint8>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
}

// The bitmap, which this deletes, translated into type in memory.
std::vector<uint8> translated(BBitmap* bitmap, uint32 type) {
    // The stream owns the bitmap from here and deletes it on return. Callers therefore pass a
    // copy, or a bitmap they have taken out of its image, never one an fImage still holds.
    BBitmapStream stream(bitmap);
    BMallocIO output;
    EXPECT_EQ(BTranslatorRoster::Default()->Translate(&stream, nullptr, nullptr, &output, type),
              B_OK);
    return contentOf(output);
}

// The list stores only a pointer to the local argument, which is enough because both live until
// doMethod returns. In the result, getValid() tells whether the call was accepted and the bool
// value tells whether the work succeeded.
fReturnValue call(fImage& image, const char* method, const char* text) {
    BList arguments;
    fArgument argument(text);
    arguments.AddItem(&argument);
    return image.doMethod(method, arguments);
}

class fImageTest : public testing::Test {
protected:
    testing_support::ScratchVolume volume;
};

TEST_F(fImageTest, ImageFilesLoadWithTheirSize) {
    // 37 × 5 is not square, so exchanged sides would be noticed, and it is wide enough for the red
    // ramp to wrap around.
    for (auto [width, height] : {std::pair{1, 1}, std::pair{16, 16}, std::pair{37, 5}}) {
        std::string path = volume.path("image.png");
        writeContent(path, pythonPng(width, height));
        fImage image;
        fReturnValue result = call(image, "ImageFile", path.c_str());
        EXPECT_TRUE(result.getValid());
        EXPECT_TRUE(static_cast<bool>(result)) << width << " × " << height;
        EXPECT_EQ(image.getSize(), fPoint(width, height));
        ASSERT_NE(image.getBitmap(), nullptr);
        std::vector<uint8> pixels = pixelsOf(*image.getBitmap());
        // For 37 × 5 the last pixel starts at byte (185 - 1) * 4 = 736. Its red is 16 * 36 = 576,
        // which is 64 mod 256, and its green is 16 * 4 = 64.
        size_t last = (static_cast<size_t>(height) * width - 1) * 4; // blue, green, red, alpha
        EXPECT_EQ(pixels[last + 2], (16 * (width - 1)) % 256);
        EXPECT_EQ(pixels[last + 1], (16 * (height - 1)) % 256);
        EXPECT_EQ(pixels[last + 0], 128);
    }
}

TEST_F(fImageTest, AFileThatDoesNotLoadLeavesTheImageAsItWas) {
    std::string png = volume.path("good.png"), text = volume.path("text");
    writeContent(png, pythonPng(3, 2));
    writeContent(text, {'n', 'o', ' ', 'i', 'm', 'a', 'g', 'e'});
    fImage image;
    ASSERT_TRUE(image.loadFromFile(png.c_str()));
    // The pointer is kept to show that a failed load does not even replace the bitmap by an equal
    // one.
    BBitmap* bitmap = image.getBitmap();
    // One path has no file and the other has a file that no translator recognises. Both are valid
    // calls with a false result, unlike the null text further down, which makes the call itself
    // invalid.
    for (const std::string& path : {volume.path("missing.png"), text}) {
        fReturnValue result = call(image, "ImageFile", path.c_str());
        EXPECT_TRUE(result.getValid()) << path;
        EXPECT_FALSE(static_cast<bool>(result)) << path;
        EXPECT_EQ(image.getBitmap(), bitmap);
    }
    EXPECT_FALSE(image.loadFromFile(nullptr));
    EXPECT_FALSE(call(image, "ImageFile", nullptr).getValid());
    // The loaded file is still the one a save goes to.
    EXPECT_TRUE(image.saveToFile(nullptr));
    // removeBitmap() hands the bitmap over, so translated() may delete it. Comparing the length is
    // enough to tell that the PNG was written again from this bitmap.
    EXPECT_EQ(fileContent(png).size(), translated(image.removeBitmap(), B_PNG_FORMAT).size());
}

TEST_F(fImageTest, TheSizeIsKeptPerBitmap) {
    fImage image;
    EXPECT_EQ(image.getSize(), fPoint(0, 0));
    // A BRect includes its right and bottom edges, so 0 to 15 is 16 pixels.
    image.setBitmap(new BBitmap(BRect(0, 0, 15, 15), B_RGBA32));
    // The reference is held across the next setBitmap() because getSize() has to go on returning
    // the same object, with its values brought up to date.
    const fPoint& size = image.getSize();
    EXPECT_EQ(size, fPoint(16, 16));
    image.setBitmap(new BBitmap(BRect(0, 0, 7, 3), B_RGB32));
    EXPECT_EQ(image.getSize(), fPoint(8, 4));
    EXPECT_EQ(&image.getSize(), &size);
    // A setter that deleted the old bitmap before storing the new one would leave a dangling
    // pointer here.
    image.setBitmap(image.getBitmap()); // its own bitmap again
    EXPECT_EQ(image.getSize(), fPoint(8, 4));
    // Ownership passes to the caller on removal, hence the unique_ptr. The image is then back to
    // no bitmap and size (0, 0).
    std::unique_ptr<BBitmap> removed(image.removeBitmap());
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(image.getBitmap(), nullptr);
    EXPECT_EQ(image.getSize(), fPoint(0, 0));
}

TEST_F(fImageTest, SavingRewritesTheFileInItsFormatAndKeepsItsAttributes) {
    struct Case {
        const char* label;
        uint32 format;
    };
    for (const Case& testCase : {Case{"png", B_PNG_FORMAT}, Case{"bitmap stream", 'bits'}}) {
        // A larger old file: the image followed by bytes a decoder ignores.
        std::vector<uint8> original = pythonPng(20, 10);
        if (testCase.format == 'bits')
            original = translated(decode(original), 'bits');
        std::vector<uint8> old = original;
        // The 5000 extra bytes make the old file longer than the new one. If saving wrote over the
        // start without shortening the file, this tail would survive and the comparison with the
        // expected bytes would fail.
        old.insert(old.end(), 5000, 0xee);
        std::string path = volume.path("saved");
        writeContent(path, old);
        BNode node(path.c_str());
        // The length 4 counts the terminating zero of "yes", so the value read back later is a
        // complete C string.
        ASSERT_EQ(node.WriteAttr("test:kept", B_STRING_TYPE, 0, "yes", 4), 4);

        fImage image;
        ASSERT_TRUE(image.loadFromFile(path.c_str())) << testCase.label;
        // Paint one pixel so the saved file holds something new.
        static_cast<uint8*>(image.getBitmap()->Bits())[0] = 0x01;
        BBitmap* bitmap = image.getBitmap();
        // The expected bytes are made from a copy because translated() deletes its bitmap while
        // the image still needs its own. Equal bounds and colour space give both the same memory
        // layout, so one memcpy is enough.
        auto* copy = new BBitmap(bitmap->Bounds(), bitmap->ColorSpace());
        memcpy(copy->Bits(), bitmap->Bits(), bitmap->BitsLength());
        std::vector<uint8> expected = translated(copy, testCase.format);

        // The argument does not choose the target: the result is looked for at the path the image
        // was loaded from.
        ASSERT_TRUE(image.saveToFile("ignored")) << testCase.label;
        EXPECT_EQ(image.getBitmap(), bitmap) << "the image keeps its bitmap";
        std::vector<uint8> saved = fileContent(path);
        EXPECT_EQ(saved, expected) << testCase.label << ": exactly the new image, nothing stale";
        char kept[4] = {};
        // A new node is opened by path, so the attribute is read from the file that now has this
        // name. The older node could still refer to a file that was replaced.
        EXPECT_EQ(BNode(path.c_str()).ReadAttr("test:kept", B_STRING_TYPE, 0, kept, 4), 4);
        EXPECT_STREQ(kept, "yes");

        fImage reloaded;
        ASSERT_TRUE(reloaded.loadFromFile(path.c_str())) << testCase.label;
        EXPECT_EQ(pixelsOf(*reloaded.getBitmap()), pixelsOf(*bitmap)) << testCase.label;
    }
}

TEST_F(fImageTest, SavesThatCannotBeMadeLeaveTheFileUntouched) {
    std::vector<uint8> rgb(8 * 8 * 3, 100);
    std::string jpegPath = volume.path("photo.jpg"), pngPath = volume.path("picture.png");
    writeContent(jpegPath, makeJpeg(8, 8, 3, rgb));
    writeContent(pngPath, pythonPng(4, 4));
    std::vector<uint8> jpegBefore = fileContent(jpegPath), pngBefore = fileContent(pngPath);

    fImage jpeg;
    ASSERT_TRUE(jpeg.loadFromFile(jpegPath.c_str()));
    EXPECT_FALSE(jpeg.saveToFile(nullptr)) << "no translator writes a JPEG";
    EXPECT_NE(jpeg.getBitmap(), nullptr);
    EXPECT_EQ(fileContent(jpegPath), jpegBefore);

    // An invalid bitmap does not translate.
    fImage png;
    // Loading first gives the image a file to save to, so the failure below can come only from the
    // bitmap.
    ASSERT_TRUE(png.loadFromFile(pngPath.c_str()));
    auto* invalid = new BBitmap(BRect(0, 0, -1, -1), B_RGBA32);
    png.setBitmap(invalid);
    EXPECT_FALSE(png.saveToFile(nullptr));
    EXPECT_EQ(png.getBitmap(), invalid);
    EXPECT_EQ(fileContent(pngPath), pngBefore);

    fImage empty;
    EXPECT_FALSE(empty.saveToFile(nullptr));
    // The bitmap must leave the image before it is deleted, or the image would keep a dangling
    // pointer. Afterwards the image still knows its file but has nothing to write, the reverse of
    // an icon.
    png.removeBitmap();
    delete invalid;
    EXPECT_FALSE(png.saveToFile(nullptr)) << "no bitmap";
    EXPECT_EQ(fileContent(pngPath), pngBefore);
}

TEST_F(fImageTest, IconsLoadAsSixteenBySixteenBitmaps) {
    std::string withIcon = volume.path("with-icon"), without = volume.path("without-icon");
    writeContent(withIcon, {'x'});
    writeContent(without, {'x'});
    BBitmap icon(BRect(0, 0, 15, 15), B_CMAP8);
    // Everything starts out transparent, so only the first pixel, set below, is opaque.
    memset(icon.Bits(), B_TRANSPARENT_MAGIC_CMAP8, icon.BitsLength());
    // The colour is looked up in the system palette by the same index that is stored in the icon,
    // so the expected value holds for whatever the palette contains.
    const rgb_color red = system_colors()->color_list[system_colors()->index_map[0x1f]];
    static_cast<uint8*>(icon.Bits())[0] = system_colors()->index_map[0x1f];
    BNode node(withIcon.c_str());
    ASSERT_EQ(BNodeInfo(&node).SetIcon(&icon, B_MINI_ICON), B_OK);

    fImage image;
    fReturnValue result = call(image, "BigIcon", withIcon.c_str());
    EXPECT_TRUE(result.getValid());
    EXPECT_TRUE(static_cast<bool>(result));
    ASSERT_NE(image.getBitmap(), nullptr);
    EXPECT_EQ(image.getBitmap()->ColorSpace(), B_RGBA32);
    EXPECT_EQ(image.getSize(), fPoint(16, 16));
    // Each pixel takes four bytes in the order blue, green, red, alpha: byte 2 is the first
    // pixel's red, byte 3 its alpha, and byte 7 the alpha of the second pixel.
    const auto* pixels = static_cast<const uint8*>(image.getBitmap()->Bits());
    EXPECT_EQ(pixels[2], red.red);
    EXPECT_EQ(pixels[3], 255);
    EXPECT_EQ(pixels[7], 0) << "transparent";
    EXPECT_FALSE(image.saveToFile(nullptr)) << "an icon names no file to save to";

    // A node that opens but has no icon clears the earlier bitmap, whereas a node that does not
    // open, tried last, keeps it.
    result = call(image, "BigIcon", without.c_str());
    EXPECT_TRUE(result.getValid());
    EXPECT_FALSE(static_cast<bool>(result));
    EXPECT_EQ(image.getBitmap(), nullptr);
    EXPECT_EQ(image.getSize(), fPoint(0, 0));

    // A node that does not open leaves the image alone.
    image.setBitmap(new BBitmap(BRect(0, 0, 1, 1), B_RGBA32));
    EXPECT_FALSE(image.loadBigIcon(volume.path("missing").c_str()));
    EXPECT_NE(image.getBitmap(), nullptr);
}

} // namespace
