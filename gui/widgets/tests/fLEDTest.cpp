// Lamps: counting activations, the square lamp's shades on the surface, the picture lamp's fixed
// size and pictures, the exported pictures themselves, and the script methods.
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "BBitmap.h"
#include "LedPictures.h"
#include "PrintValues.h"
#include "RecordingContext.h"
#include "ScriptCall.h"
#include "ShownWindowTest.h"
#include "fHorizontalGroup.h"
#include "fNiceLED.h"
#include "fVornLED.h"

namespace {

using gui_testing::callMethod;
using gui_testing::RecordingContext;
using gui_testing::ShownWindowTest;

// Expected both around the square lamp in a window and in the corners of the exported pictures, so
// the two have to change together.
constexpr fColor kWindowBackground{216, 216, 216, 255};
constexpr fColor kBlack{0, 0, 0, 255};

// A pixel of a picture.
fColor pictureAt(const unsigned char* picture, int x, int y) {
    // Rows are packed without padding, three bytes a pixel in the order red, green, blue. At a
    // width of 18, pixel (8, 8) starts at (8 × 18 + 8) × 3 = 456. Nothing checks the range, so x
    // and y must lie inside the picture.
    const unsigned char* bytes = picture + (y * kLedPictureWidth + x) * 3;
    return fColor(bytes[0], bytes[1], bytes[2], 255);
}

using fLEDTest = ShownWindowTest;

TEST_F(fLEDTest, LampIsLitWhileActivationsAreOutstanding) {
    // The context stands in for a window and records the drawing passes. It is declared before the
    // lamp so that it outlives it.
    RecordingContext context;
    fVornLED lamp(fLED::Green);
    lamp.setDrawingContext(&context);
    lamp.setSize(lamp.getPreferredSize());
    struct Step {
        void (fLED::*call)();
        bool lit;
        int32 count;
    };
    // The lamp counts activations instead of switching, so the first deActivate after two activate
    // calls leaves it lit. The count does not go below 0.
    const Step steps[] =
        {
            {&fLED::activate, true, 1},    {&fLED::activate, true, 2},
            {&fLED::deActivate, true, 1},  {&fLED::deActivate, false, 0},
            {&fLED::deActivate, false, 0}, // changes nothing, still redraws
        };
    for (const Step& step : steps) {
        // The number of passes is taken before the call, so each step is held to exactly one
        // redraw, also where the lit state stays the same.
        size_t passes = context.passRegions.size();
        (lamp.*step.call)();
        EXPECT_EQ(lamp.isLit(), step.lit);
        EXPECT_EQ(lamp.getActivationCount(), step.count);
        EXPECT_EQ(context.passRegions.size(), passes + 1);
    }
}

TEST_F(fLEDTest, CountStopsAtTheLargestInt32) {
    class NearlyFull : public fVornLED {
    public:
        // Starting one short of the limit reaches it with a single call.
        NearlyFull() : fVornLED(Red) { activationCount = INT32_MAX - 1; }
    };
    NearlyFull lamp;
    // The first call reaches the limit and the second must leave the count there instead of
    // overflowing. The later deActivate takes one off the limit, so the surplus activation is not
    // remembered.
    lamp.activate();
    lamp.activate();
    EXPECT_EQ(lamp.getActivationCount(), INT32_MAX);
    lamp.deActivate();
    EXPECT_EQ(lamp.getActivationCount(), INT32_MAX - 1);
}

TEST_F(fLEDTest, SquareLampShadesItsColour) {
    struct Shades {
        fColor fill, light, shadow;
    };
    // The rows are indexed by the numeric value of fLED::Color, so their order must follow the
    // enumeration: red, green, blue, yellow.
    const Shades lit[] = {
        {{224, 0, 0, 255}, {240, 192, 192, 255}, {80, 0, 0, 255}},
        {{0, 224, 0, 255}, {192, 240, 192, 255}, {0, 80, 0, 255}},
        {{0, 0, 224, 255}, {192, 192, 240, 255}, {0, 0, 80, 255}},
        {{224, 224, 0, 255}, {240, 240, 192, 255}, {80, 80, 0, 255}},
    };
    // A dark lamp has the same shades whatever its colour.
    const Shades dark{{208, 208, 208, 255}, {240, 240, 240, 255}, {64, 64, 64, 255}};
    auto* lamp = new fVornLED(fLED::Red);
    lamp->setWeights(0); // the window keeps its preferred size
    show(lamp);
    // Both edges of the frame are inclusive, so 0 to 13 is 14 pixels. The fixed positions below
    // depend on it, hence the ASSERT.
    ASSERT_EQ(lamp->getObjectFrame(), fRectangle(0, 0, 13, 13));
    // The lamp is 14 × 14 at (0, 0): its frame inside the borders runs from 1 to 12.
    const int32 l = 1, t = 1, r = 12, b = 12;
    for (int32 color = 0; color < 4; color++) {
        // Lit comes first, then dark: each activate is undone by a deActivate, so the count is
        // back at 0 before the next colour.
        for (bool on : {true, false}) {
            SCOPED_TRACE(testing::Message() << "colour " << color << (on ? " lit" : " dark"));
            locked([&] {
                // The colour is set before the call that redraws, so one pass shows both the new
                // colour and the new state.
                lamp->setColor(static_cast<fLED::Color>(color));
                on ? lamp->activate() : lamp->deActivate();
            });
            const Shades& shades = on ? lit[color] : dark;
            // With the frame from 1 to 12, the light line is sampled at (2, 5), the glint at (4,
            // 5) and the shadow at (11, 5). The two corners where light and shadow meet are (2,
            // 11) and (11, 2).
            EXPECT_TRUE(pixelIs(6, 6, shades.fill));
            EXPECT_TRUE(pixelIs(l + 1, t + 4, shades.light));
            EXPECT_TRUE(pixelIs(l + 3, t + 4, shades.light)); // the glint
            EXPECT_TRUE(pixelIs(r - 1, t + 4, shades.shadow));
            // The shadow's strokes end over the light line's.
            EXPECT_TRUE(pixelIs(l + 1, b - 1, shades.shadow));
            EXPECT_TRUE(pixelIs(r - 1, t + 1, shades.shadow));
            EXPECT_TRUE(pixelIs(l, t, kBlack));
            EXPECT_TRUE(pixelIs(r, b, kBlack));
            EXPECT_TRUE(pixelIs(0, 0, kWindowBackground));
            EXPECT_TRUE(pixelIs(13, 13, kWindowBackground));
            EXPECT_TRUE(pixelIs(7, 13, kWindowBackground));
        }
    }
    snapshot("dark");
}

TEST_F(fLEDTest, PictureLampKeepsThePicturesSize) {
    fNiceLED lamp(fLED::Yellow);
    // Bounds of (17, 16) mean 18 × 17 pixels, as bitmap edges are inclusive. The size adds a
    // border of 1 on each side to those bounds: 17 + 2 and 16 + 2.
    const fPoint picture(19, 18); // (17, 16) and the borders
    EXPECT_EQ(lamp.getMinimumSize(), picture);
    EXPECT_EQ(lamp.getPreferredSize(), picture);
    EXPECT_EQ(lamp.getMaximumSize(), picture);
    // Borders of 3 add 6 each way: 17 + 6 = 23 and 16 + 6 = 22. Minimum, preferred and maximum
    // move together, so the lamp cannot be stretched, and the bitmap keeps its own bounds.
    EXPECT_TRUE(callMethod(lamp, "Borders", {"3"}));
    lamp.updateIfNeeded();
    EXPECT_EQ(lamp.getMinimumSize(), fPoint(23, 22));
    EXPECT_EQ(lamp.getPreferredSize(), fPoint(23, 22));
    EXPECT_EQ(lamp.getMaximumSize(), fPoint(23, 22));
    EXPECT_EQ(lamp.getOnBitmap()->Bounds(), BRect(0, 0, 17, 16));
}

TEST_F(fLEDTest, PictureLampShowsThePictureOfItsState) {
    auto* row = new fHorizontalGroup;
    auto* lamp = new fNiceLED(fLED::Red);
    // 7 is outside the four colours, so no picture belongs to it.
    auto* unknown = new fNiceLED(static_cast<fLED::Color>(7));
    row->addObject(lamp);
    row->addObject(unknown);
    show(row);
    // Each picture at its frame's left-top corner, inside the borders.
    auto centre = [](const fNiceLED* shown) {
        fRectangle frame = shown->getObjectFrame();
        // The 1 is the border and the 8 leads to the picture's pixel (8, 8), the same one that is
        // read from the picture's data below.
        return fPoint(frame.left + 1 + 8, frame.top + 1 + 8);
    };
    auto shows = [&](const fNiceLED* shown, const unsigned char* picture) {
        fPoint at = centre(shown);
        return pixelIs(static_cast<int32>(at.x), static_cast<int32>(at.y),
                       pictureAt(picture, 8, 8));
    };
    EXPECT_TRUE(shows(lamp, LedOff));
    locked([&] { lamp->activate(); });
    EXPECT_TRUE(shows(lamp, LedRed));
    locked([&] {
        // Here no activation follows the new colour, so the lamp is told to redraw before its
        // pixel is read.
        lamp->setColor(fLED::Blue);
        lamp->redraw(lamp->getObjectFrame());
    });
    EXPECT_TRUE(shows(lamp, LedBlue));
    // A colour of no picture keeps the picture it had.
    locked([&] {
        lamp->setColor(static_cast<fLED::Color>(9));
        lamp->redraw(lamp->getObjectFrame());
    });
    EXPECT_TRUE(shows(lamp, LedBlue));
    // Built with a colour of no picture, it is lit with the dark one.
    locked([&] { unknown->activate(); });
    EXPECT_TRUE(shows(unknown, LedOff));
    snapshot("lit");
}

TEST_F(fLEDTest, PicturesAreRoundLampsOnTheBackground) {
    struct Picture {
        const char* name;
        const unsigned char* data;
    };
    const Picture pictures[] = {{"LedOff", LedOff},
                                {"LedBlue", LedBlue},
                                {"LedRed", LedRed},
                                {"LedGreen", LedGreen},
                                {"LedYellow", LedYellow}};
    for (const Picture& picture : pictures) {
        SCOPED_TRACE(picture.name);
        // The pictures are 18 wide but the lamp takes up columns 0 to 16, so the last column is
        // all background.
        for (int y = 0; y < kLedPictureHeight; y++)
            EXPECT_EQ(pictureAt(picture.data, 17, y), kWindowBackground) << "row " << y;
        for (fPoint corner : {fPoint(0, 0), fPoint(16, 0), fPoint(0, 16), fPoint(16, 16)})
            EXPECT_EQ(pictureAt(picture.data, int(corner.x), int(corner.y)), kWindowBackground);
        // The centre and the middles of the top and left edges belong to the lamp, which together
        // with the background corners tells a round shape from a square one.
        EXPECT_NE(pictureAt(picture.data, 8, 8), kWindowBackground);
        EXPECT_NE(pictureAt(picture.data, 8, 0), kWindowBackground);
        EXPECT_NE(pictureAt(picture.data, 0, 8), kWindowBackground);
    }
    // Equal channels in every pixel make the dark lamp a pure grey. The index steps by three
    // bytes, so dividing it by 3 gives the pixel's number.
    for (int index = 0; index < kLedPictureBytes; index += 3)
        ASSERT_TRUE(LedOff[index] == LedOff[index + 1] && LedOff[index] == LedOff[index + 2])
            << "pixel " << index / 3 << " of the dark lamp is not grey";
    // The lit centres are dominated by their colour's channels.
    constexpr int kMargin = 60;
    // Adding the int margin makes the sums below ints, so a bright channel plus 60 does not wrap.
    // For yellow the weaker of red and green must still beat blue.
    fColor red = pictureAt(LedRed, 8, 8), green = pictureAt(LedGreen, 8, 8);
    fColor blue = pictureAt(LedBlue, 8, 8), yellow = pictureAt(LedYellow, 8, 8);
    EXPECT_GT(red.red, std::max(red.green, red.blue) + kMargin);
    EXPECT_GT(green.green, std::max(green.red, green.blue) + kMargin);
    EXPECT_GT(blue.blue, std::max(blue.red, blue.green) + kMargin);
    EXPECT_GT(std::min(yellow.red, yellow.green), yellow.blue + kMargin);
}

TEST_F(fLEDTest, LibraryExportsThePictures) {
    // Just the dynamic symbols matter, as they are what another program can link to. -W keeps
    // readelf from breaking or shortening long lines.
    std::string command = std::string("readelf --dyn-syms -W ") + VORN_LIBRARY_PATH;
    FILE* output = popen(command.c_str(), "r");
    ASSERT_NE(output, nullptr);
    std::string listing;
    char line[512];
    // A line longer than the buffer arrives in several pieces, which the appending joins again.
    while (fgets(line, sizeof line, output) != nullptr)
        listing += line;
    // pclose waits for the command and returns its status, so a readelf that is missing or fails
    // ends the test here, not at the popen check.
    ASSERT_EQ(pclose(output), 0) << listing;
    for (const char* name : {"LedOff", "LedBlue", "LedRed", "LedGreen", "LedYellow"}) {
        SCOPED_TRACE(name);
        bool found = false;
        size_t start = 0;
        while (start < listing.size()) {
            // When the last line has no newline, end is npos: substr then stops at the end of the
            // listing, and start moves there to finish the loop.
            size_t end = listing.find('\n', start);
            std::string entry = listing.substr(start, end - start);
            start = end == std::string::npos ? listing.size() : end + 1;
            // The widths in the format, 127 and 31, leave room for the closing null. Skipped
            // fields do not count as conversions, so a symbol's line yields 4, and a heading whose
            // third word is no number yields fewer.
            char symbol[128] = {}, type[32] = {}, binding[32] = {};
            unsigned long size = 0;
            // "   Num:    Value          Size Type    Bind   Vis      Ndx Name"
            if (sscanf(entry.c_str(), "%*s %*s %lu %31s %31s %*s %*s %127s", &size, type, binding,
                       symbol) == 4 &&
                strcmp(symbol, name) == 0) {
                found = true;
                // 18 × 17 pixels of three bytes are 918.
                EXPECT_EQ(size, 918u);
                EXPECT_STREQ(type, "OBJECT");
                EXPECT_STREQ(binding, "GLOBAL");
            }
        }
        EXPECT_TRUE(found) << listing.substr(0, 2000);
    }
}

TEST_F(fLEDTest, ScriptMethods) {
    fVornLED lamp(fLED::Red);
    // The colour is passed as its number, and 2 is blue. A colour's name is refused and leaves the
    // lamp as it was.
    EXPECT_TRUE(callMethod(lamp, "Color", {"2"}));
    EXPECT_EQ(lamp.getColor(), fLED::Blue);
    EXPECT_FALSE(callMethod(lamp, "Color", {"blue"}));
    EXPECT_EQ(lamp.getColor(), fLED::Blue);
    EXPECT_TRUE(callMethod(lamp, "Activate", {}));
    EXPECT_TRUE(callMethod(lamp, "Activate", {}));
    EXPECT_TRUE(callMethod(lamp, "Deactivate", {}));
    // Two activations less one deactivation leave 1, so the script methods count as the direct
    // calls do.
    EXPECT_EQ(lamp.getActivationCount(), 1);
    // With an argument these are fObject's, which knows neither.
    EXPECT_FALSE(callMethod(lamp, "Activate", {"1"}));
    EXPECT_FALSE(callMethod(lamp, "Deactivate", {"1"}));
    EXPECT_EQ(lamp.getActivationCount(), 1);
    // The picture lamp takes the Color method as well, with the same numbering: 1 is green.
    fNiceLED picture(fLED::Red);
    EXPECT_TRUE(callMethod(picture, "Color", {"1"}));
    EXPECT_EQ(picture.getColor(), fLED::Green);
}

} // namespace
