// Tests of BNodeInfo: the file type in "BEOS:TYPE" with its NUL and MIME string type, and the
// mini and large icons as palette indices in their attributes.
#include "BNodeInfo.h"
#include "BBitmap.h"
#include "BNode.h"
#include "InterfaceDefs.h"
#include "StorageTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using storage_testing::readValue;
using storage_testing::TemporaryVolume;
using storage_testing::writeFile;

// Gives each test a file of its own on a temporary volume, so attributes written by one test can't
// be seen by another. The tests open their own BNode on the path, because several of them also
// need nodes that are unset or info objects without a node.
class BNodeInfoTest : public ::testing::Test {
protected:
    // A fatal failure here makes the test framework skip the test body, so the tests can open the
    // path without checking that the file exists.
    void SetUp() override {
        path = volume.path("message");
        ASSERT_TRUE(writeFile(path));
    }

    TemporaryVolume volume;
    std::string path;
};

// Checks the stored form through the node first and only then through GetType, so a mistake made
// the same way in writing and reading would still show.
TEST_F(BNodeInfoTest, SetTypeStoresTheMimeStringWithItsNul) {
    BNode node(path.c_str());
    BNodeInfo info(&node);
    ASSERT_EQ(info.InitCheck(), B_OK);
    ASSERT_EQ(info.SetType("message/rfc822"), B_OK);
    attr_info attribute;
    ASSERT_EQ(node.GetAttrInfo("BEOS:TYPE", &attribute), B_OK);
    EXPECT_EQ(attribute.type, static_cast<uint32>(B_MIME_STRING_TYPE));
    // The type has 14 characters, and the explicit length of 15 keeps the NUL in the expected
    // string. Without it the std::string would end before the NUL and the comparison would miss
    // it.
    EXPECT_EQ(readValue(node, "BEOS:TYPE"), std::string("message/rfc822\0", 15));
    char type[B_MIME_TYPE_LENGTH];
    // A second BNodeInfo on the same node does the reading, so the answer has to come from the
    // attribute and not from anything the first object might remember.
    ASSERT_EQ(BNodeInfo(&node).GetType(type), B_OK);
    EXPECT_STREQ(type, "message/rfc822");
}

// Walks one file through the states no type, longest type and removed type. The order matters: the
// first GetType needs a file without the attribute, and the last one needs a type to have been
// there.
TEST_F(BNodeInfoTest, MissingTooLongAndRemovedTypes) {
    BNode node(path.c_str());
    BNodeInfo info(&node);
    char type[B_MIME_TYPE_LENGTH];
    EXPECT_EQ(info.GetType(type), B_ENTRY_NOT_FOUND);
    // B_MIME_TYPE_LENGTH counts the NUL, so a string of that many characters is one byte too long
    // and is refused, not cut.
    EXPECT_EQ(info.SetType(std::string(B_MIME_TYPE_LENGTH, 'x').c_str()), B_BAD_VALUE);
    // One character less is the longest type that fits a GetType buffer together with its NUL.
    std::string longest(B_MIME_TYPE_LENGTH - 1, 'y');
    ASSERT_EQ(info.SetType(longest.c_str()), B_OK);
    ASSERT_EQ(info.GetType(type), B_OK);
    EXPECT_EQ(std::string(type), longest);
    // A null type removes the attribute, which is why the next GetType reports B_ENTRY_NOT_FOUND
    // and not an empty string.
    ASSERT_EQ(info.SetType(nullptr), B_OK);
    EXPECT_EQ(info.GetType(type), B_ENTRY_NOT_FOUND);
}

// The attribute is written past BNodeInfo here, as another program could do it, so GetType can
// rely on neither a NUL nor a length limit in the stored value.
TEST_F(BNodeInfoTest, TypeWrittenWithoutNulOrTooLongIsCut) {
    BNode node(path.c_str());
    // Ten bytes are exactly the characters of "text/plain", so the NUL that EXPECT_STREQ needs has
    // to be added by GetType.
    ASSERT_EQ(node.WriteAttr("BEOS:TYPE", B_MIME_STRING_TYPE, 0, "text/plain", 10), 10);
    char type[B_MIME_TYPE_LENGTH];
    ASSERT_EQ(BNodeInfo(&node).GetType(type), B_OK);
    EXPECT_STREQ(type, "text/plain");
    std::string huge(1000, 'z');
    // Overwrites the ten bytes from offset 0 with 1000 bytes that hold no NUL. GetType must stop
    // at B_MIME_TYPE_LENGTH - 1 characters to keep room for the NUL in the caller's buffer.
    ASSERT_EQ(node.WriteAttr("BEOS:TYPE", B_MIME_STRING_TYPE, 0, huge.c_str(), huge.size()), 1000);
    ASSERT_EQ(BNodeInfo(&node).GetType(type), B_OK);
    EXPECT_EQ(std::string(type), std::string(B_MIME_TYPE_LENGTH - 1, 'z'));
}

// Tells two errors apart: a null node is a bad argument, while no node at all or a node that was
// never set gives B_NO_INIT. SetType reports the same status as InitCheck instead of trying to
// write.
TEST_F(BNodeInfoTest, NeedsAnInitialisedNode) {
    EXPECT_EQ(BNodeInfo().InitCheck(), B_NO_INIT);
    EXPECT_EQ(BNodeInfo(nullptr).InitCheck(), B_BAD_VALUE);
    BNode unset;
    BNodeInfo info(&unset);
    EXPECT_EQ(info.InitCheck(), B_NO_INIT);
    EXPECT_EQ(info.SetType("text/plain"), B_NO_INIT);
}

// Ties an icon size to the attribute name and type code it must be stored under.
struct IconKind {
    // Also serves as the side length in pixels, so a mini icon holds 16 * 16 = 256 index bytes and
    // a large one 32 * 32 = 1024.
    icon_size which;
    const char* attribute;
    type_code type;
};

// The mini icon comes first on purpose of the round trip test, which reads it again after the
// large one has been written.
const IconKind kIconKinds[] = {
    {B_MINI_ICON, "BEOS:M:STD_ICON", 'MICN'},
    {B_LARGE_ICON, "BEOS:L:STD_ICON", 'ICON'},
};

// BRect edges are inclusive, so a width of 16 needs a right edge of 15. Passing the width itself
// would give a bitmap one column and one row too large.
std::unique_ptr<BBitmap> iconBitmap(int32 width, int32 height, color_space space) {
    return std::make_unique<BBitmap>(BRect(0, 0, width - 1, height - 1), space);
}

// Indices covering the whole palette, transparent ones among them, no two rows alike.
std::string indexPattern(int32 size) {
    std::string indices;
    // Each seventh index is the transparent one. The i / size term shifts the sequence from row to
    // row: for size 16, pixel 1 gets 13, pixel 3 gets 255 and pixel 16, the first of row 1, gets
    // (208 + 1) % 256 = 209.
    for (int32 i = 0; i < size * size; i++)
        indices += static_cast<char>(i % 7 == 3 ? 255 : (i * 13 + i / size) % 256);
    return indices;
}

// Copies the whole buffer, including any padding at the row ends, so comparing it with plain
// indices only works for bitmaps whose rows have none.
std::string bitmapBytes(const BBitmap& bitmap) {
    return std::string(static_cast<const char*>(bitmap.Bits()),
                       static_cast<size_t>(bitmap.BitsLength()));
}

// Blue, green, red, alpha at (x, y) of a B_RGBA32 bitmap.
const uint8* pixelAt(const BBitmap& bitmap, int32 x, int32 y) {
    // Steps by BytesPerRow and not by width * 4, so the address stays right if rows are padded.
    return static_cast<const uint8*>(bitmap.Bits()) + y * bitmap.BytesPerRow() + x * 4;
}

// Checks three things for each size: the raw attribute, reading back into an indexed bitmap, and
// reading back into a 32-bit one. The last needs the palette, the first two must keep the bytes as
// they are.
TEST_F(BNodeInfoTest, IndexedIconsRoundTripThroughTheirAttributes) {
    for (const IconKind& kind : kIconKinds) {
        SCOPED_TRACE(kind.attribute);
        BNode node(path.c_str());
        BNodeInfo info(&node);
        std::string indices = indexPattern(kind.which);
        std::unique_ptr<BBitmap> icon = iconBitmap(kind.which, kind.which, B_CMAP8);
        // The indices are copied as one block below, which is only correct when a row takes
        // exactly one byte per pixel and no padding.
        ASSERT_EQ(icon->BytesPerRow(), kind.which);
        memcpy(icon->Bits(), indices.data(), indices.size());
        ASSERT_EQ(info.SetIcon(icon.get(), kind.which), B_OK);

        attr_info attribute;
        ASSERT_EQ(node.GetAttrInfo(kind.attribute, &attribute), B_OK);
        EXPECT_EQ(attribute.type, kind.type);
        EXPECT_EQ(readValue(node, kind.attribute), indices);

        std::unique_ptr<BBitmap> back = iconBitmap(kind.which, kind.which, B_CMAP8);
        ASSERT_EQ(BNodeInfo(&node).GetIcon(back.get(), kind.which), B_OK);
        EXPECT_EQ(bitmapBytes(*back), indices);

        // The palette colours, opaque; transparent pixels are (0, 0, 0, 0).
        std::unique_ptr<BBitmap> colours = iconBitmap(kind.which, kind.which, B_RGBA32);
        // Fills the bitmap with a value that is neither 0 nor 255 in the alpha byte, so a pixel
        // that GetIcon fails to write can't pass for a transparent or an opaque one.
        memset(colours->Bits(), 0x5a, static_cast<size_t>(colours->BitsLength()));
        ASSERT_EQ(info.GetIcon(colours.get(), kind.which), B_OK);
        const rgb_color* palette = system_colors()->color_list;
        for (int32 y = 0; y < kind.which; y++) {
            for (int32 x = 0; x < kind.which; x++) {
                // The cast to uint8 matters where char is signed: index 255 would otherwise turn
                // into -1 before it reaches the palette.
                uint8 index = static_cast<uint8>(indices[y * kind.which + x]);
                const uint8* pixel = pixelAt(*colours, x, y);
                // The bitmap holds blue first, while rgb_color starts with red, so bytes 2 and 0
                // change places.
                rgb_color got = {pixel[2], pixel[1], pixel[0], pixel[3]};
                rgb_color expected =
                    index == B_TRANSPARENT_MAGIC_CMAP8 ? rgb_color{0, 0, 0, 0} : palette[index];
                ASSERT_EQ(got, expected) << x << "," << y << " index " << int(index);
            }
        }
    }
    // Each size has its own attribute.
    BNode node(path.c_str());
    // Both icons are on the file by now and the large one was written last. Getting the mini
    // pattern back shows that the second SetIcon left the first attribute alone.
    std::unique_ptr<BBitmap> mini = iconBitmap(16, 16, B_CMAP8);
    ASSERT_EQ(BNodeInfo(&node).GetIcon(mini.get(), B_MINI_ICON), B_OK);
    EXPECT_EQ(bitmapBytes(*mini), indexPattern(16));
}

// Works out the expected indices on its own from the system colour map and compares all 256 bytes,
// so both the conversion and the position of each pixel are checked.
TEST_F(BNodeInfoTest, ColourIconIsStoredAsNearestPaletteIndicesWithTransparency) {
    BNode node(path.c_str());
    BNodeInfo info(&node);
    const color_map* map = system_colors();
    struct Pixel {
        uint8 red, green, blue, alpha;
    };
    // Every pixel not listed is opaque black.
    const std::vector<Pixel> pixels = {
        {255, 255, 255, 255}, // white is a palette colour, not the transparent index
        {255, 0, 0, 255},     // a palette colour
        {0, 153, 51, 128},    // a palette colour; alpha from 128 on is opaque
        {10, 200, 77, 255},   // between palette colours
        {123, 45, 67, 200},   // between palette colours
        {0, 0, 0, 127},       // below 128 is transparent
        {255, 255, 255, 0},   // transparent whatever the colour
        {77, 77, 77, 0},      // the transparent view colour
    };
    // Only the alpha bytes are set in the loop that follows, so the black background depends on a
    // new bitmap starting with zero bytes.
    std::unique_ptr<BBitmap> icon = iconBitmap(16, 16, B_RGBA32);
    auto at = [&](int32 x, int32 y) {
        return static_cast<uint8*>(icon->Bits()) + y * icon->BytesPerRow() + x * 4;
    };
    for (int32 y = 0; y < 16; y++) {
        for (int32 x = 0; x < 16; x++)
            at(x, y)[3] = 255;
    }
    // Pixel i goes to column i * 3 % 16 and row i * 2: pixel 1 lands at (3, 2) and pixel 5 at (15,
    // 10). The row limits the list to eight entries, since a ninth would fall on row 16.
    for (size_t i = 0; i < pixels.size(); i++) {
        // Spread over rows and columns, so row order matters.
        uint8* pixel = at(int32(i * 3 % 16), int32(i * 2));
        pixel[0] = pixels[i].blue;
        pixel[1] = pixels[i].green;
        pixel[2] = pixels[i].red;
        pixel[3] = pixels[i].alpha;
    }
    // Leaves the size out, and the read of "BEOS:M:STD_ICON" below shows that it defaults to the
    // mini icon.
    ASSERT_EQ(info.SetIcon(icon.get()), B_OK);

    std::string stored = readValue(node, "BEOS:M:STD_ICON");
    ASSERT_EQ(stored.size(), 256u);
    // Starts with opaque black everywhere, whose key in the index map is 0.
    std::string expected(256, static_cast<char>(map->index_map[0]));
    for (size_t i = 0; i < pixels.size(); i++) {
        const Pixel& p = pixels[i];
        // The key takes the upper five bits of each channel, red lowest, then green, then blue.
        // For (10, 200, 77) that is 1 + 800 + 9216 = 10017. Alpha is tested first, so a
        // transparent pixel's colour plays no part.
        uint8 index =
            p.alpha < 128
                ? B_TRANSPARENT_MAGIC_CMAP8
                : map->index_map[(p.red >> 3) + ((p.green & 0xF8) << 2) + ((p.blue & 0xF8) << 7)];
        // Row times 16 plus column, the same place the pixel was drawn at: pixel 6 is expected at
        // 12 * 16 + 2 = 194.
        expected[i * 2 * 16 + i * 3 % 16] = static_cast<char>(index);
    }
    EXPECT_EQ(stored, expected);
    // Pixel 0 is the white one at (0, 0). White must find its own palette entry, because taking
    // the transparent index instead would make holes in the icon.
    uint8 white = static_cast<uint8>(stored[0]);
    EXPECT_NE(white, B_TRANSPARENT_MAGIC_CMAP8);
    EXPECT_EQ(map->color_list[white], (rgb_color{255, 255, 255, 255}));

    // Palette colours come back exactly; the rest as their nearest palette colour.
    std::unique_ptr<BBitmap> back = iconBitmap(16, 16, B_RGBA32);
    ASSERT_EQ(info.GetIcon(back.get()), B_OK);
    const uint8* red = pixelAt(*back, 3, 2);
    EXPECT_EQ((rgb_color{red[2], red[1], red[0], red[3]}), (rgb_color{255, 0, 0, 255}));
    // Pixel 2 went in with alpha 128 and comes back with 255: an index can only say opaque or
    // transparent, so partial alpha is lost.
    const uint8* half = pixelAt(*back, 6, 4);
    EXPECT_EQ((rgb_color{half[2], half[1], half[0], half[3]}), (rgb_color{0, 153, 51, 255}));
    // Pixel 5 had alpha 127, one below the limit, so it returns with all four bytes zero.
    const uint8* gone = pixelAt(*back, 15, 10);
    EXPECT_EQ((rgb_color{gone[2], gone[1], gone[0], gone[3]}), (rgb_color{0, 0, 0, 0}));
}

// An absent attribute gives B_ENTRY_NOT_FOUND, while one with the wrong type or length gives
// B_BAD_DATA. Using an indexed and a 32-bit bitmap runs the refusal through both output formats.
TEST_F(BNodeInfoTest, MissingOrMalformedIconAttributesAreRefused) {
    BNode node(path.c_str());
    BNodeInfo info(&node);
    std::unique_ptr<BBitmap> mini = iconBitmap(16, 16, B_CMAP8);
    std::unique_ptr<BBitmap> large = iconBitmap(32, 32, B_RGBA32);
    EXPECT_EQ(info.GetIcon(mini.get(), B_MINI_ICON), B_ENTRY_NOT_FOUND);
    EXPECT_EQ(info.GetIcon(large.get(), B_LARGE_ICON), B_ENTRY_NOT_FOUND);

    struct Case {
        const char* attribute;
        type_code type;
        size_t length;
        icon_size which;
    };
    // Type and length must both fit the requested size exactly. The lengths one below and one
    // above 256 show that a short value isn't padded and a long one isn't cut.
    const Case cases[] = {
        {"BEOS:M:STD_ICON", 'ICON', 256, B_MINI_ICON}, // the large icon's type
        {"BEOS:M:STD_ICON", B_RAW_TYPE, 256, B_MINI_ICON},
        {"BEOS:M:STD_ICON", 'MICN', 255, B_MINI_ICON},
        {"BEOS:M:STD_ICON", 'MICN', 257, B_MINI_ICON},
        {"BEOS:M:STD_ICON", 'MICN', 1024, B_MINI_ICON}, // a large icon's length
        {"BEOS:M:STD_ICON", 'MICN', 0, B_MINI_ICON},
        {"BEOS:L:STD_ICON", 'MICN', 1024, B_LARGE_ICON},
        {"BEOS:L:STD_ICON", 'ICON', 256, B_LARGE_ICON},
        {"BEOS:L:STD_ICON", 'ICON', 1023, B_LARGE_ICON},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.attribute) + " " + std::to_string(c.length));
        std::string value(c.length, '\x07');
        ASSERT_EQ(node.WriteAttr(c.attribute, c.type, 0, value.data(), value.size()),
                  static_cast<ssize_t>(c.length));
        BBitmap* bitmap = c.which == B_MINI_ICON ? mini.get() : large.get();
        // Marks the bitmap so that the comparison after GetIcon can show that a refused read
        // writes nothing, not even part of the icon.
        memset(bitmap->Bits(), 0x33, static_cast<size_t>(bitmap->BitsLength()));
        EXPECT_EQ(info.GetIcon(bitmap, c.which), B_BAD_DATA);
        EXPECT_EQ(bitmapBytes(*bitmap),
                  std::string(static_cast<size_t>(bitmap->BitsLength()), '\x33'));
        // Removes the value so that the next case starts without the type and length of this one.
        ASSERT_EQ(node.RemoveAttr(c.attribute), B_OK);
    }
}

// Stores a valid icon of each size first, then makes calls that must all fail, and last checks
// that the stored icons are unchanged.
TEST_F(BNodeInfoTest, IconBitmapsOfTheWrongSizeOrSpaceAreRefused) {
    BNode node(path.c_str());
    BNodeInfo info(&node);
    std::unique_ptr<BBitmap> good = iconBitmap(16, 16, B_CMAP8);
    ASSERT_EQ(info.SetIcon(good.get(), B_MINI_ICON), B_OK);
    ASSERT_EQ(info.SetIcon(iconBitmap(32, 32, B_CMAP8).get(), B_LARGE_ICON), B_OK);

    // Owning the bitmap through unique_ptr makes a case movable but not copyable, so the cases are
    // pushed one by one and not given as an initialiser list.
    struct Case {
        const char* name;
        std::unique_ptr<BBitmap> bitmap; // NULL stays NULL
        icon_size which;
    };
    std::vector<Case> cases;
    cases.push_back({"large bitmap for the mini icon", iconBitmap(32, 32, B_CMAP8), B_MINI_ICON});
    cases.push_back({"mini bitmap for the large icon", iconBitmap(16, 16, B_RGBA32), B_LARGE_ICON});
    cases.push_back({"one row too many", iconBitmap(16, 17, B_CMAP8), B_MINI_ICON});
    cases.push_back({"one column too few", iconBitmap(15, 16, B_RGBA32), B_MINI_ICON});
    cases.push_back({"B_RGB32", iconBitmap(16, 16, B_RGB32), B_MINI_ICON});
    cases.push_back({"B_GRAY8", iconBitmap(32, 32, B_GRAY8), B_LARGE_ICON});
    cases.push_back({"B_RGB15", iconBitmap(16, 16, B_RGB15), B_MINI_ICON});
    // A default BRect has its right edge left of its left edge, so the bitmap built from it is
    // invalid.
    cases.push_back({"invalid bitmap", std::make_unique<BBitmap>(BRect(), B_CMAP8), B_MINI_ICON});
    // The bitmap really is 24 by 24, so it matches the number asked for and only the size itself
    // can be the reason for the refusal.
    cases.push_back({"no such icon size", iconBitmap(24, 24, B_CMAP8), static_cast<icon_size>(24)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(info.GetIcon(c.bitmap.get(), c.which), B_BAD_VALUE);
        EXPECT_EQ(info.SetIcon(c.bitmap.get(), c.which), B_BAD_VALUE);
    }
    // Only GetIcon is tried with a null bitmap, because for SetIcon null is a valid request to
    // remove the icon.
    EXPECT_EQ(info.GetIcon(nullptr, B_MINI_ICON), B_BAD_VALUE);
    // The refused calls left both icons alone.
    EXPECT_EQ(readValue(node, "BEOS:M:STD_ICON"), std::string(256, '\0'));
    EXPECT_EQ(readValue(node, "BEOS:L:STD_ICON"), std::string(1024, '\0'));
}

// Stores both sizes, removes the mini one and reads both, so a removal that took the wrong
// attribute or both of them would show.
TEST_F(BNodeInfoTest, NullIconRemovesOnlyThatSize) {
    BNode node(path.c_str());
    BNodeInfo info(&node);
    ASSERT_EQ(info.SetIcon(iconBitmap(16, 16, B_CMAP8).get(), B_MINI_ICON), B_OK);
    ASSERT_EQ(info.SetIcon(iconBitmap(32, 32, B_CMAP8).get(), B_LARGE_ICON), B_OK);
    ASSERT_EQ(info.SetIcon(nullptr, B_MINI_ICON), B_OK);
    std::unique_ptr<BBitmap> mini = iconBitmap(16, 16, B_CMAP8);
    std::unique_ptr<BBitmap> large = iconBitmap(32, 32, B_CMAP8);
    EXPECT_EQ(info.GetIcon(mini.get(), B_MINI_ICON), B_ENTRY_NOT_FOUND);
    EXPECT_EQ(info.GetIcon(large.get(), B_LARGE_ICON), B_OK);
    // Removing an icon that is not there is no error.
    EXPECT_EQ(info.SetIcon(nullptr, B_MINI_ICON), B_OK);
    EXPECT_EQ(info.SetIcon(nullptr), B_OK);
}

TEST_F(BNodeInfoTest, IconsNeedANode) {
    std::unique_ptr<BBitmap> mini = iconBitmap(16, 16, B_CMAP8);
    BNodeInfo none;
    EXPECT_EQ(none.GetIcon(mini.get()), B_NO_INIT);
    EXPECT_EQ(none.SetIcon(mini.get()), B_NO_INIT);
    // Removing an icon needs a node as well: the missing node is reported even though removing an
    // absent icon counts as success.
    EXPECT_EQ(none.SetIcon(nullptr), B_NO_INIT);
    BNode unset;
    BNodeInfo onUnset(&unset);
    EXPECT_EQ(onUnset.GetIcon(mini.get(), B_MINI_ICON), B_NO_INIT);
    EXPECT_EQ(onUnset.SetIcon(mini.get(), B_MINI_ICON), B_NO_INIT);
}

} // namespace
