// The built-in arrow images: the rules of their description over all twelve, the generator
// writing the committed source byte for byte, and the images as the add-on exports them.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ArrowImages.h"
#include "CommandOutput.h"
#include "ScratchFolder.h"

namespace {

using testing_support::commandOutput;

// Checks the arrow images by a table: kImages gives each one's bytes, orientation, state and
// direction, and these choose the shades and the shape expected of it. Greys turns the packed
// bytes into pixels for the first test, and the last test looks up the same names in the add-on's
// symbol table. The generator test needs python3 and the export test readelf, both run as outside
// commands.
struct ArrowImage {
    const char* name;
    const unsigned char* data;
    bool horizontal;
    int state;     // 0 passive, 1 pressed, 2 disabled
    int direction; // along the bar: −1 back (left, up), +1 forward
};

// The name has to be the exported symbol's exact name, as the export test searches for it, and
// state is used as an index into the shades.
const ArrowImage kImages[] = {
    {"BeScrollBarLeft", BeScrollBarLeft, true, 0, -1},
    {"BeScrollBarLeftActive", BeScrollBarLeftActive, true, 1, -1},
    {"BeScrollBarLeftDisabled", BeScrollBarLeftDisabled, true, 2, -1},
    {"BeScrollBarRight", BeScrollBarRight, true, 0, 1},
    {"BeScrollBarRightActive", BeScrollBarRightActive, true, 1, 1},
    {"BeScrollBarRightDisabled", BeScrollBarRightDisabled, true, 2, 1},
    {"BeScrollBarUp", BeScrollBarUp, false, 0, -1},
    {"BeScrollBarUpActive", BeScrollBarUpActive, false, 1, -1},
    {"BeScrollBarUpDisabled", BeScrollBarUpDisabled, false, 2, -1},
    {"BeScrollBarDown", BeScrollBarDown, false, 0, 1},
    {"BeScrollBarDownActive", BeScrollBarDownActive, false, 1, 1},
    {"BeScrollBarDownDisabled", BeScrollBarDownDisabled, false, 2, 1},
};

// One image as greys, [y][x].
class Greys {
public:
    // The long side lies along the bar, so width and height change places between the two
    // orientations.
    explicit Greys(const ArrowImage& image)
        : width(image.horizontal ? kArrowImageLong : kArrowImageShort),
          height(image.horizontal ? kArrowImageShort : kArrowImageLong), data(image.data) {}
    // Pixels are three bytes each, in rows without padding: in an image 13 wide, (2, 1) is at byte
    // (13 + 2) * 3 = 45. Only the first byte is read, which stands for the pixel only once isGrey
    // holds.
    int at(int x, int y) const { return data[(y * width + x) * 3]; }
    bool isGrey(int x, int y) const {
        const unsigned char* pixel = data + (y * width + x) * 3;
        return pixel[0] == pixel[1] && pixel[1] == pixel[2];
    }
    const int width, height;

private:
    const unsigned char* data;
};

TEST(ArrowImagesTest, EachImageFollowsItsDescription) {
    // Edges: light, dark, where they meet; the face.
    struct Shades {
        int light, dark, meet, face;
    };
    // Indexed by state: passive, pressed, disabled. A meet of -1 turns the check of the two
    // meeting corners off.
    const Shades shades[] = {{255, 192, 208, 217}, {144, 208, -1, -1}, {255, -1, -1, 245}};
    for (const ArrowImage& image : kImages) {
        SCOPED_TRACE(image.name);
        const Greys greys(image);
        const Shades& expected = shades[image.state];
        const int w = greys.width, h = greys.height;
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++)
                ASSERT_TRUE(greys.isGrey(x, y)) << x << ", " << y;
        }
        // The top row and the left column, the meeting corners left out.
        for (int x = 0; x < w - 1; x++)
            EXPECT_EQ(greys.at(x, 0), expected.light) << x;
        // Stops before the bottom row, as the bottom-left pixel is a meeting corner with a shade
        // of its own in the passive state.
        for (int y = 0; y < h - 1; y++)
            EXPECT_EQ(greys.at(0, y), expected.light) << y;
        if (image.state != 2) {
            for (int x = 1; x < w; x++)
                EXPECT_EQ(greys.at(x, h - 1), expected.dark == -1 ? 208 : expected.dark) << x;
            for (int y = 1; y < h; y++)
                EXPECT_EQ(greys.at(w - 1, y), expected.dark == -1 ? 208 : expected.dark) << y;
        } else {
            // Disabled: the dark edge only along the bar's length.
            for (int x = 1; x < w - 1; x++)
                EXPECT_EQ(greys.at(x, h - 1), image.horizontal ? 192 : 245) << x;
            // The other edge has the face's 245. Both loops stop before the last pixel, so the
            // bottom-right corner's shade is left open here.
            for (int y = 1; y < h - 1; y++)
                EXPECT_EQ(greys.at(w - 1, y), image.horizontal ? 245 : 192) << y;
        }
        if (expected.meet != -1) {
            EXPECT_EQ(greys.at(w - 1, 0), expected.meet);
            EXPECT_EQ(greys.at(0, h - 1), expected.meet);
        }
        // The face and the triangle: count the face's grey and find the triangle's pixels.
        int face = 0, inner = 0;
        // One counter for each line across the bar, columns when horizontal and rows when
        // vertical, so an entry is the triangle's thickness at that place along the bar.
        std::vector<int> perLine(image.horizontal ? w : h, 0);
        const int faceGrey = image.state == 0 ? 217 : image.state == 1 ? 176 : 245;
        for (int y = 1; y < h - 1; y++) {
            for (int x = 1; x < w - 1; x++) {
                inner++;
                const int grey = greys.at(x, y);
                if (grey == faceGrey) {
                    face++;
                    continue;
                }
                switch (image.state) {
                case 0:
                    // Wider than what is counted as triangle below: 208 and 226 are allowed but
                    // belong to the face's touches.
                    EXPECT_TRUE((grey >= 88 && grey <= 168) || grey == 255 || grey == 226 ||
                                grey == 208)
                        << x << ", " << y << ": " << grey;
                    break;
                case 1:
                    // Of the upper range only 200 is counted as triangle below.
                    EXPECT_TRUE((grey >= 72 && grey <= 128) || (grey >= 168 && grey <= 208))
                        << x << ", " << y << ": " << grey;
                    break;
                default:
                    // A disabled image has just two greys inside its edges, 245 and 200.
                    EXPECT_EQ(grey, 200) << x << ", " << y;
                }
                // The triangle's greys, the face's touches left out.
                const bool triangle = image.state == 0   ? (grey <= 168 || grey == 255)
                                      : image.state == 1 ? (grey <= 128 || grey == 200)
                                                         : grey == 200;
                if (triangle)
                    perLine[image.horizontal ? x : y]++;
            }
        }
        // Inside the edges lie 12 × 11 = 132 pixels, so at least 67 must have the face's grey.
        EXPECT_GT(face * 2, inner) << "the face is mostly " << faceGrey;
        // The triangle narrows towards its tip: its first line along the bar is its widest.
        int first = 0, last = static_cast<int>(perLine.size()) - 1;
        while (perLine[first] == 0)
            first++;
        while (perLine[last] == 0)
            last--;
        const int base = image.direction > 0 ? first : last;
        const int tip = image.direction > 0 ? last : first;
        EXPECT_GT(perLine[base], 6);
        EXPECT_EQ(perLine[tip], 1);
        EXPECT_GE(last - first + 1, 7) << "about 8 pixels long";
    }
}

TEST(ArrowImagesTest, TheGeneratorWritesTheCommittedSource) {
    testing_support::ScratchFolder folder("kessaly-arrow-images");
    // Written to the scratch folder, so the run leaves the committed source as it is.
    const std::string written = folder.root() + "/ArrowImages.cpp";
    const std::string preview = folder.root() + "/arrows.png";
    bool ok = false;
    std::string output = commandOutput("python3 '" + std::string(VORN_LOOK_SOURCE_DIR) +
                                           "/tools/make_arrow_images.py' --output '" + written +
                                           "' --preview '" + preview + "'",
                                       ok);
    ASSERT_TRUE(ok) << output;
    // Binary mode keeps the comparison byte for byte. A file that cannot be opened reads as an
    // empty text.
    auto contents = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    };
    const std::string committed = contents(std::string(VORN_LOOK_SOURCE_DIR) + "/ArrowImages.cpp");
    // Without this, two unreadable files would compare as equal.
    ASSERT_FALSE(committed.empty());
    // Compared inside EXPECT_TRUE so that a failure prints the hint and not both whole sources.
    EXPECT_TRUE(contents(written) == committed) << "rerun tools/make_arrow_images.py";
    // A PNG file starts with one byte that is not text, followed by these three letters.
    EXPECT_EQ(contents(preview).substr(1, 3), "PNG");
}

TEST(ArrowImagesTest, TheAddOnExportsTheImagesAndItsMarker) {
    bool ok = false;
    std::string symbols =
        commandOutput("readelf --dyn-syms -W '" + std::string(VORN_BE_ADDON_FILE) + "'", ok);
    ASSERT_TRUE(ok) << symbols;
    // The space in front makes the whole name match, not just the end of a longer one. A name that
    // is not found gives an empty line, and the size check then fails.
    auto lineOf = [&](const std::string& name) {
        std::istringstream lines(symbols);
        std::string line;
        while (std::getline(lines, line)) {
            if (line.ends_with(" " + name))
                return line;
        }
        return std::string();
    };
    for (const ArrowImage& image : kImages) {
        const std::string line = lineOf(image.name);
        // "Num: Value Size Type Bind Vis Ndx Name"
        std::istringstream fields(line);
        std::string number, value, size, type, bind, visibility, section;
        fields >> number >> value >> size >> type >> bind >> visibility >> section;
        // 14 × 13 pixels of 3 bytes each make 546.
        EXPECT_EQ(size, "546") << image.name << ": " << line;
        EXPECT_EQ(type, "OBJECT") << line;
        EXPECT_EQ(bind, "GLOBAL") << line;
        // UND marks a symbol the file only refers to and does not define.
        EXPECT_NE(section, "UND") << line;
    }
    EXPECT_NE(lineOf("Plim").find(" FUNC "), std::string::npos) << symbols;
}

} // namespace
