// The image magnifier and modifier: sizes and placement, pixels read from each colour space,
// the picture in a shown window, painting and reading back, cells under the pointer, and what
// the modifier writes back to its file.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "BBitmap.h"
#include "PrintValues.h"
#include "ScratchFolder.h"
#include "ScriptCall.h"
#include "ShownWindowTest.h"
#include "fImageMagnifier.h"
#include "fImageModifier.h"
#include "fWidgetCodes.h"

namespace {

using gui_testing::ApplicationTest;

// An image adopting a new bitmap of width × height in space, with bytes for its first rows.
fImage* imageOf(int32 width, int32 height, color_space space, const std::vector<uint8>& bytes) {
    // BRect edges are inclusive, so a bitmap 16 pixels wide runs from 0 to 15.
    auto* bitmap = new BBitmap(BRect(0, 0, width - 1, height - 1), space);
    const int32 bytesPerRow = bitmap->BytesPerRow();
    // The source bytes are packed, so a row's length is the total divided by the height: 768 bytes
    // for 16 × 16 in 24 bits give 48 a row. The height must not be 0, and the byte count must be a
    // multiple of it. The bitmap may pad its rows, which is why the copy steps through the two
    // buffers at different widths.
    const auto rowBytes = static_cast<int32>(bytes.size()) / height;
    for (int32 row = 0; row < height; row++)
        memcpy(static_cast<uint8*>(bitmap->Bits()) + row * bytesPerRow,
               bytes.data() + row * rowBytes, static_cast<size_t>(rowBytes));
    // The tests hand the returned image to setImage or to the Image script method and do not
    // delete it afterwards.
    auto* image = new fImage;
    image->setBitmap(bitmap);
    return image;
}

// The system palette's entry for a 15-bit colour, red in the top five bits, then green, then blue.
// 0x7c00 is full red, for example. The index must stay below 0x8000, as index_map has 32768
// entries. The result is a palette colour, so it can differ from the exact value of the index.
fColor mapped(uint16 index) {
    const color_map* map = system_colors();
    const rgb_color colour = map->color_list[map->index_map[index]];
    return fColor{colour.red, colour.green, colour.blue, 255};
}

// A modifier whose command a test chooses.
class Painter : public fImageModifier {
public:
    void setCommand(uint32 code) { command = code; }
};

using fImageMagnifierTest = ApplicationTest;

TEST_F(fImageMagnifierTest, TheMagnifiedSizeHoldsTheCellsAndTheGrid) {
    struct Case {
        int32 width, height;
        double factor, grid;
        fPoint size; // content, without the borders
    };
    // A side is cells × factor + (cells + 1) × grid, since grid lines enclose the cells on both
    // ends. Sixteen cells give 16 × 8 + 17 × 1 = 145, and 3 × 2 cells at factor 4 and grid 2 give
    // 12 + 8 = 20 by 8 + 6 = 14.
    const Case cases[] = {
        {16, 16, 8, 1, {145, 145}},
        {16, 16, 8, 0, {128, 128}},
        {16, 16, 1, 0, {16, 16}},
        {3, 2, 4, 2, {20, 14}},
    };
    for (const Case& entry : cases) {
        fImageMagnifier magnifier;
        magnifier.setBorders(0);
        // Grey takes one byte a pixel, so the pixel count is also the byte count.
        std::vector<uint8> bytes(static_cast<size_t>(entry.width * entry.height), 0);
        magnifier.setImage(imageOf(entry.width, entry.height, B_GRAY8, bytes));
        magnifier.setScaleFactor(entry.factor);
        magnifier.setGridSize(entry.grid);
        EXPECT_EQ(magnifier.getPreferredSize(), entry.size);
        EXPECT_EQ(magnifier.getMinimumSize(), entry.size);
        // The maximum is the same for each case: it does not follow the image, the factor or the
        // grid.
        EXPECT_EQ(magnifier.getMaximumSize(), fPoint(4000, 4000));
    }
    fImageMagnifier empty;
    EXPECT_EQ(empty.getPreferredSize(), fPoint(7, 7)) << "(5, 5) and the borders";
    // Negative values are ignored, as is a null image.
    fImageMagnifier magnifier;
    // The values expected below are the ones a new magnifier starts with, so a setter that clamped
    // a negative value to 0 would fail as well.
    magnifier.setScaleFactor(-2);
    magnifier.setGridSize(-1);
    magnifier.setImage(nullptr);
    EXPECT_EQ(magnifier.getScaleFactor(), 8);
    EXPECT_EQ(magnifier.getGridSize(), 1);
}

TEST_F(fImageMagnifierTest, ThePictureIsPlacedByTheAlignments) {
    struct Case {
        fObject::HorizontalAlignment horizontal;
        fObject::VerticalAlignment vertical;
        fPoint origin;
    };
    // A 2 × 2 picture of 19 × 19 in 101 × 51 with borders 1.
    const Case cases[] = {
        {fObject::AlignHorizontalCenter, fObject::AlignVerticalCenter, {41, 16}},
        {fObject::AlignLeft, fObject::AlignTop, {1, 1}},
        {fObject::AlignRight, fObject::AlignBottom, {81, 31}},
    };
    for (const Case& entry : cases) {
        fImageMagnifier magnifier;
        magnifier.setImage(imageOf(2, 2, B_GRAY8, {0, 0, 0, 0}));
        magnifier.setHorizontalAlignment(entry.horizontal);
        magnifier.setVerticalAlignment(entry.vertical);
        magnifier.setSize(fPoint(101, 51));
        EXPECT_EQ(magnifier.getImageOrigin(), entry.origin);
        // Once a size is set, it is the preferred size, in place of the 21 × 21 that the picture
        // and its borders need.
        EXPECT_EQ(magnifier.getPreferredSize(), fPoint(101, 51));
    }
}

TEST_F(fImageMagnifierTest, PixelsAreReadByTheirColourSpace) {
    struct Case {
        const char* name;
        color_space space;
        std::vector<uint8> bytes; // one row, two pixels
        fColor first, second;
    };
    // Pixels of 15 and 16 bits are stored low byte first, so {0xe0, 0x07} is 0x07e0. They are
    // expected as palette colours, looked up by a 15-bit index: in 5-6-5 green loses its lowest
    // bit, which turns 0x07e0 into 0x03e0. Without an alpha channel the colour is opaque whatever
    // the spare byte holds, as the 0 and the 99 of the 32-bit row show.
    const Case cases[] = {
        {"grey", B_GRAY8, {0, 200}, {0, 0, 0, 255}, {200, 200, 200, 255}},
        {"palette", B_CMAP8, {0, 63}, fColor::White, fColor::White}, // from the map below
        {"24-bit", B_RGB24, {10, 20, 30, 40, 50, 60}, {10, 20, 30, 255}, {40, 50, 60, 255}},
        // The platform's byte order: blue, green, red.
        {"32-bit", B_RGB32, {30, 20, 10, 0, 60, 50, 40, 99}, {10, 20, 30, 255}, {40, 50, 60, 255}},
        {"32-bit alpha",
         B_RGBA32,
         {30, 20, 10, 7, 60, 50, 40, 255},
         {10, 20, 30, 7},
         {40, 50, 60, 255}},
        // 0xffff: red 31, green 63, blue 31 in 5-6-5; 0x07e0 pure green.
        {"16-bit", B_RGB16, {0xff, 0xff, 0xe0, 0x07}, mapped(0x7fff), mapped(0x03e0)},
        // The top bit of an opaque pixel is masked.
        {"15-bit alpha", B_RGBA15, {0x1f, 0x80, 0xe0, 0xff}, mapped(0x001f), mapped(0x7fe0)},
        {"15-bit", B_RGB15, {0x00, 0x7c, 0x00, 0x80}, mapped(0x7c00), mapped(0x0000)},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        fImageMagnifier magnifier;
        magnifier.setImage(imageOf(2, 1, entry.space, entry.bytes));
        fColor first = entry.first, second = entry.second;
        // The palette belongs to the running system, so its expected colours are looked up here
        // and replace the white in the table.
        if (entry.space == B_CMAP8) {
            const rgb_color* list = system_colors()->color_list;
            first = fColor{list[0].red, list[0].green, list[0].blue, 255};
            second = fColor{list[63].red, list[63].green, list[63].blue, 255};
        }
        EXPECT_EQ(magnifier.pixelColor(0, 0), first);
        EXPECT_EQ(magnifier.pixelColor(1, 0), second);
    }
    // With no image there are no bits to read, and the answer is white.
    fImageMagnifier empty;
    EXPECT_EQ(empty.pixelColor(0, 0), fColor::White);
}

TEST_F(fImageMagnifierTest, PaintedPixelsReadBackAsThePaintColour) {
    struct Case {
        const char* name;
        color_space space;
        uint32 command;
        std::vector<uint8> before, after; // the first pixel's bytes
        fColor shown;
    };
    // No call here sets a paint colour, so this is the one a new modifier starts with. Its red and
    // blue are equal, so the painted bytes look the same in either byte order.
    const fColor paint{231, 227, 231, 150};
    // 'SETA' changes just the alpha byte where the space has alpha; in B_RGB32 it paints the
    // colour as 'SETC' does and leaves the fourth byte at 4. For 16 bits the channels shrink to
    // 28, 56 and 28, which pack to 0xe71c, stored as 0x1c, 0xe7. In 15 bits green is 28 too,
    // giving 0x739c.
    const Case cases[] = {
        {"32-bit alpha", B_RGBA32, 'SETC', {1, 2, 3, 4}, {231, 227, 231, 150}, paint},
        {"32-bit alpha, alpha only",
         B_RGBA32,
         'SETA',
         {1, 2, 3, 4},
         {1, 2, 3, 150},
         {3, 2, 1, 150}},
        {"32-bit", B_RGB32, 'SETC', {1, 2, 3, 4}, {231, 227, 231, 4}, {231, 227, 231, 255}},
        {"32-bit, alpha only",
         B_RGB32,
         'SETA',
         {1, 2, 3, 4},
         {231, 227, 231, 4},
         {231, 227, 231, 255}},
        // (299 × 231 + 587 × 227 + 114 × 231 + 500) / 1000 = 229
        {"grey", B_GRAY8, 'SETC', {0}, {229}, {229, 229, 229, 255}},
        {"24-bit", B_RGB24, 'SETC', {0, 0, 0}, {231, 227, 231}, {231, 227, 231, 255}},
        {"16-bit", B_RGB16, 'SETC', {0, 0}, {0x1c, 0xe7}, mapped(0x739c)},
        {"15-bit", B_RGB15, 'SETC', {0, 0}, {0x9c, 0x73}, mapped(0x739c)},
        {"nothing", B_RGB24, 'PICK', {5, 6, 7}, {5, 6, 7}, {5, 6, 7, 255}},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        Painter painter;
        painter.setCommand(entry.command);
        painter.setBorders(0);
        std::vector<uint8> row(entry.before);
        // The image is two pixels wide, so the row is doubled in length, with zeros for the second
        // pixel.
        row.resize(entry.before.size() * 2, 0);
        painter.setImage(imageOf(2, 1, entry.space, row));
        // At its preferred size and without borders the picture starts at (0, 0), which the click
        // position below relies on.
        painter.setSize(painter.getPreferredSize());
        // The first cell spans (1, 1) to (8, 8).
        EXPECT_TRUE(painter.mouseDown(1, fPoint(4, 4), 1));
        EXPECT_TRUE(painter.mouseUp(1, fPoint(4, 4), 1));
        // The raw bytes are compared apart from pixelColor, so an error made alike in writing and
        // reading would still show.
        const auto* bits = static_cast<const uint8*>(painter.getImage()->getBitmap()->Bits());
        EXPECT_EQ(std::vector<uint8>(bits, bits + entry.after.size()), entry.after);
        EXPECT_EQ(painter.pixelColor(0, 0), entry.shown);
        // The flag outlasts the release of the button. 'PICK' takes the click as well but leaves
        // the flag unset.
        EXPECT_EQ(painter.getPainted(), entry.command != 'PICK');
    }
}

TEST_F(fImageMagnifierTest, OnlyPointsOnThePictureAreCells) {
    fImageModifier modifier;
    modifier.setBorders(0);
    modifier.setImage(imageOf(2, 2, B_GRAY8, {0, 0, 0, 0}));
    modifier.setPosition(fPoint(10, 20));
    modifier.setSize(modifier.getPreferredSize());
    struct Case {
        fPoint point;
        bool cell;
        fPoint expected;
    };
    // Cells repeat every 8 + 1 = 9, and the picture is 19 × 19, so it covers (10, 20) to (28, 38).
    // An offset of 18 is the closing grid line and counts as cell 1; an offset of 19 is outside.
    const Case cases[] = {
        {{10, 20}, true, {0, 0}}, // on the grid line before the first cell
        {{20, 20}, true, {1, 0}}, // the second cell starts 10 in
        {{28, 38}, true, {1, 1}}, // the last cell's grid line
        {{29, 20}, false, {}},    // right of the last column
        {{10, 39}, false, {}},    // below the last row
        {{0, 20}, false, {}},     // a cell's pitch left of the picture
    };
    for (const Case& entry : cases) {
        const auto cell = modifier.cellAt(entry.point);
        // A mismatch must end the test here, because the optional is dereferenced below when a
        // cell is expected.
        ASSERT_EQ(cell.has_value(), entry.cell) << entry.point.x << ", " << entry.point.y;
        if (entry.cell) {
            EXPECT_EQ(*cell, entry.expected);
        }
    }
    // Each refused press has one thing wrong: a point off the picture, a first argument of 2, then
    // a disabled modifier. (12, 22) lies in the first cell, so the last two are not refused for
    // their position.
    EXPECT_FALSE(modifier.mouseDown(1, fPoint(29, 20), 1));
    EXPECT_FALSE(modifier.mouseDown(2, fPoint(12, 22), 1));
    modifier.setEnabled(false);
    EXPECT_FALSE(modifier.mouseDown(1, fPoint(12, 22), 1));
    EXPECT_FALSE(modifier.getPainted());
    // Factor and grid 0: no cell anywhere, and no division by zero.
    modifier.setScaleFactor(0);
    modifier.setGridSize(0);
    EXPECT_FALSE(modifier.cellAt(fPoint(10, 20)).has_value());
}

TEST_F(fImageMagnifierTest, TheModifierRewritesItsFileOnlyWhenPainted) {
    testing_support::ScratchFolder folder("kessaly-modifier");
    const std::string path = folder.root() + "/picture.png";
    {
        // The bitmap is 4 × 3. Filling every byte with 0x40, alpha included, makes an unpainted
        // pixel 0x40 in each channel whatever the byte order.
        BBitmap bitmap(BRect(0, 0, 3, 2), B_RGBA32);
        memset(bitmap.Bits(), 0x40, static_cast<size_t>(bitmap.BitsLength()));
        ASSERT_EQ(bitmap.WriteToPNG(path.c_str()), B_OK);
    }
    auto contents = [&] {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    };
    const std::string original = contents();
    // The time is compared along with the contents, since rewriting the same picture could leave
    // equal bytes.
    const auto modified = std::filesystem::last_write_time(path);
    // Each call loads a fresh image from the file. The check is an EXPECT because an ASSERT
    // returns without a value, which a lambda returning a pointer cannot do.
    auto loaded = [&] {
        auto* image = new fImage;
        EXPECT_TRUE(image->loadFromFile(path.c_str()));
        return image;
    };
    {
        // The modifier's life ends with this block, so the file is compared after its destructor
        // has run.
        fImageModifier untouched;
        untouched.setImage(loaded());
    }
    EXPECT_EQ(contents(), original);
    EXPECT_EQ(std::filesystem::last_write_time(path), modified);
    {
        fImageModifier painted;
        painted.setBorders(0);
        painted.setImage(loaded());
        painted.setSize(painted.getPreferredSize());
        // The press paints the first cell and the drag to x = 13 the second, which spans 10 to 17.
        // The third starts at 19 and stays as it was.
        ASSERT_TRUE(painted.mouseDown(1, fPoint(4, 4), 1));
        painted.mouseWithin(fPoint(13, 4));
        painted.mouseUp(1, fPoint(13, 4), 1);
    }
    EXPECT_NE(contents(), original);
    // A new magnifier on a newly loaded image shows what reached the file, alpha included, not
    // what the painted bitmap held in memory.
    fImageMagnifier reread;
    reread.setImage(loaded());
    EXPECT_EQ(reread.pixelColor(0, 0), (fColor{231, 227, 231, 150}));
    EXPECT_EQ(reread.pixelColor(1, 0), (fColor{231, 227, 231, 150}));
    EXPECT_EQ(reread.pixelColor(2, 0), (fColor{0x40, 0x40, 0x40, 0x40}));
}

TEST_F(fImageMagnifierTest, ScriptMethodsCheckTheirArguments) {
    using gui_testing::callMethod;
    fImageModifier modifier;
    EXPECT_TRUE(callMethod(modifier, "Factor", {"4"}));
    EXPECT_TRUE(callMethod(modifier, "Grid", {"2"}));
    // A word that is no number is refused, and the factor of 4 set before it stays.
    EXPECT_FALSE(callMethod(modifier, "Factor", {"many"}));
    EXPECT_EQ(modifier.getScaleFactor(), 4);
    EXPECT_EQ(modifier.getGridSize(), 2);
    EXPECT_TRUE(callMethod(modifier, "Image", {}, imageOf(1, 1, B_GRAY8, {0})));
    fImage* kept = modifier.getImage();
    // An object of another type is refused and the present image is kept. The test still owns the
    // refused object, hence the unique_ptr.
    auto notAnImage = std::make_unique<fImageMagnifier>();
    EXPECT_FALSE(callMethod(modifier, "Image", {}, notAnImage.get()));
    EXPECT_EQ(modifier.getImage(), kept);
    EXPECT_FALSE(callMethod(modifier, nullptr, {}));
    // Set-value commands are taken and change nothing.
    EXPECT_TRUE(modifier.dispatchMessage(fEvents::SetValue, nullptr));
}

// The picture in a shown window: black grid lines around squares of the pixels' colours.
class fImageMagnifierWindowTest : public gui_testing::ShownWindowTest {};

TEST_F(fImageMagnifierWindowTest, CellsAreSquaresInsideABlackGrid) {
    auto* magnifier = new fImageMagnifier;
    magnifier->setBorders(0);
    magnifier->setWeights(0);
    std::vector<uint8> bytes;
    // The 24-bit order is red, green, blue, so these three bytes make one blue pixel.
    for (int pixel = 0; pixel < 16 * 16; pixel++)
        bytes.insert(bytes.end(), {0, 0, 255});
    magnifier->setImage(imageOf(16, 16, B_RGB24, bytes));
    show(magnifier);
    fPoint corner;
    // The corner is read after show, when the window has placed the magnifier. Adding the
    // picture's origin turns cell offsets into window positions.
    locked([&] { corner = magnifier->getPosition() + magnifier->getImageOrigin(); });
    snapshot("grid");
    const fColor blue{0, 0, 255, 255};
    auto at = [&](double x, double y) {
        rgb_color found = pixel(static_cast<int32>(corner.x + x), static_cast<int32>(corner.y + y));
        return fColor{found.red, found.green, found.blue, 255};
    };
    // These are the first and last columns of the first two cells: 1 to 8 and 10 to 17.
    for (double x : {1.0, 8.0, 10.0, 17.0})
        EXPECT_EQ(at(x, 1), blue) << x;
    EXPECT_EQ(at(8, 8), blue);
    // Grid lines lie at multiples of 9: 0 is the opening line, 9 the one between the first two
    // cells, and 16 × 9 = 144 the closing one. The first std::pair fixes the type of the braced
    // pairs after it.
    for (auto [x, y] : {std::pair{0.0, 0.0}, {9.0, 1.0}, {1.0, 9.0}, {144.0, 144.0}})
        EXPECT_EQ(at(x, y), fColor::Black) << x << ", " << y;
}

} // namespace
