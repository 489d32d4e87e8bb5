// The graphics value types: points, rectangles, colours and regions, their edge cases as one
// table, conversions to and from the platform's types, and their debug output.
#include <cmath>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "InterfaceSettings.h"
#include "fColor.h"
#include "fPoint.h"
#include "fRectangle.h"
#include "fRegion.h"

namespace {

// Rotated coordinates need not land exactly on 0 or 1 in floating point, so they are compared
// within 1e-12 instead of with ==.
bool near(const fPoint& point, double x, double y) {
    return std::fabs(point.x - x) < 1e-12 && std::fabs(point.y - y) < 1e-12;
}

// Takes the point by value because rotateBy changes its object; the copy lets a case use the
// rotation inside an expression.
fPoint rotated(fPoint point, double degrees) {
    point.rotateBy(degrees);
    return point;
}

fPoint constrained(fPoint point, const fRectangle& rectangle) {
    point.constrainTo(rectangle);
    return point;
}

fRectangle rounded(fRectangle rectangle) {
    return rectangle.roundToInteger();
}

// One row of the table: a condition that must be true, and the text printed when it is not.
struct EdgeCase {
    const char* label;
    std::function<bool()> holds;
};

// Edges count as part of a rectangle, so this one is 10 wide and 10 high, not 9.
const fRectangle square(0, 0, 9, 9);

const EdgeCase edgeCases[] = {
    {"the default rectangle is invalid and empty",
     [] {
         // Width is right - left + 1, so a width of 0 means a right edge one below the left one,
         // as with 0 and -1.
         return !fRectangle().isValid() && fRectangle().getWidth() == 0 &&
                fRectangle().getHeight() == 0;
     }},
    {"a one-pixel rectangle is valid",
     [] {
         return fRectangle(0, 0, 0, 0).isValid() && fRectangle(0, 0, 0, 0).getWidth() == 1 &&
                fRectangle(0, 0, 0, 0).getHeight() == 1;
     }},
    {"edges are inside",
     [] {
         return square.contains(fPoint(9, 9)) && square.contains(fPoint(0, 0)) &&
                !square.contains(fPoint(9.5, 0));
     }},
    {"a rectangle inside another",
     [] {
         return square.contains(fRectangle(2, 2, 9, 9)) &&
                !square.contains(fRectangle(2, 2, 10, 9));
     }},
    {"the overlap of apart rectangles is invalid",
     [] {
         // The overlap takes the larger left and top and the smaller right and bottom: max(0, 20)
         // = 20 and min(9, 29) = 9. Left then lies beyond right, which is how a caller recognises
         // that nothing overlaps.
         fRectangle overlap = square & fRectangle(20, 20, 29, 29);
         return overlap == fRectangle(20, 20, 9, 9) && !overlap.isValid();
     }},
    {"the union with the default rectangle reaches the origin",
     [] { return (fRectangle(5, 5, 10, 10) | fRectangle()) == fRectangle(0, 0, 10, 10); }},
    {"rectangles are equal only in all four edges",
     [] {
         return fRectangle(1, 2, 3, 4) == fRectangle(1, 2, 3, 4) &&
                !(fRectangle(1, 2, 3, 4) == fRectangle(1, 2, 3, 5)) &&
                !(fRectangle(1, 2, 3, 4) == fRectangle(0, 2, 3, 4));
     }},
    {"rounding adds a half and truncates towards zero",
     [] {
         // -2.5 + 0.5 = -2 stays -2, where rounding away from zero would give -3. Likewise -1.7
         // becomes -1.2 and then -1, and -0.6 becomes -0.1 and then 0.
         fPoint point(2.5, -2.5);
         return point.roundToInteger() == fPoint(3, -2) &&
                fPoint(-1.7, -0.6).roundToInteger() == fPoint(-1, 0);
     }},
    {"rectangles round each edge",
     [] { return rounded(fRectangle(0.4, -2.5, 9.5, 1.49)) == fRectangle(0, -2, 10, 1); }},
    {"point order holds for both coordinates",
     [] {
         // This is a partial order: (1, 7) is neither less nor greater than (2, 6), since x and y
         // disagree. Code must not read !(a < b) as a >= b, nor sort points with it.
         return fPoint(1, 5) < fPoint(2, 6) && !(fPoint(1, 7) < fPoint(2, 6)) &&
                !(fPoint(1, 7) > fPoint(2, 6)) && fPoint(1, 5) <= fPoint(1, 5) &&
                fPoint(2, 6) >= fPoint(1, 6) && !(fPoint(1, 5) > fPoint(1, 5));
     }},
    {"rotating by 90 and 180 degrees",
     [] {
         return near(rotated(fPoint(1, 0), 90), 0, 1) && near(rotated(fPoint(1, 0), 180), -1, 0);
     }},
    {"clamping into a rectangle",
     [] {
         // In the second case left and top exceed right and bottom, and the smaller edge wins: 5
         // is raised to 10 and then lowered to 0. Applying the limits in the other order would
         // give 10.
         return constrained(fPoint(-5, 50), square) == fPoint(0, 9) &&
                constrained(fPoint(5, 5), fRectangle(10, 10, 0, 0)) == fPoint(0, 0);
     }},
    {"a 32-bit colour from its bytes",
     [] { return fColor(0x80402010ul) == fColor(16, 32, 64, 128); }},
    {"a 16-bit colour",
     [] {
         // Five bits per component, red lowest and blue highest, with the top bit as alpha. A
         // component is multiplied by 8, so a full 31 becomes 248 and not 255, while alpha is
         // either 0 or 255.
         return fColor(static_cast<unsigned short>(0x001f)) == fColor(248, 0, 0, 0) &&
                fColor(static_cast<unsigned short>(0xffff)) == fColor(248, 248, 248, 255) &&
                fColor(static_cast<unsigned short>(0x7c00)) == fColor(0, 0, 248, 0);
     }},
    {"colours differing in alpha are unequal",
     [] { return fColor(1, 2, 3, 4) != fColor(1, 2, 3, 5); }},
    {"arithmetic on points",
     [] {
         fPoint point(1, 2);
         point += fPoint(3, 4);
         point -= fPoint(1, 1);
         // The point went from (1, 2) to (4, 6) to (3, 5). The binary operators must leave it
         // unchanged, as each later term starts from (3, 5) again.
         return point == fPoint(3, 5) && point + fPoint(1, 1) == fPoint(4, 6) &&
                point - fPoint(1, 1) == fPoint(2, 4) && point * 2 == fPoint(6, 10);
     }},
    {"larger and smaller of two points",
     [] {
         fPoint point(1, 9);
         // Works per coordinate, so the result may equal neither input: 5 comes from one point and
         // 9 from the other.
         point.setToMaximum(fPoint(5, 2));
         fPoint other(1, 9);
         other.setToMinimum(fPoint(5, 2));
         return point == fPoint(5, 9) && other == fPoint(1, 2);
     }},
    {"insetting and offsetting",
     [] {
         fRectangle rectangle(0, 0, 9, 9);
         // The first inset gives (2, 1, 7, 8); the negative one grows it again to (1, 0, 8, 9).
         // Chaining works because insetBy changes the rectangle itself and hands it on.
         rectangle.insetBy(2, 1).insetBy(fPoint(-1, -1));
         fRectangle moved = rectangle;
         // Moves the left top corner to the position and keeps the size, so right becomes 100 + 7
         // and bottom 200 + 9.
         moved.offsetTo(100, 200);
         fRectangle shifted = rectangle;
         shifted.offsetBy(fPoint(1, -1));
         return rectangle == fRectangle(1, 0, 8, 9) && moved == fRectangle(100, 200, 107, 209) &&
                shifted == fRectangle(2, -1, 9, 8);
     }},
    {"corners",
     [] {
         fRectangle rectangle(1, 2, 3, 4);
         // Setting a corner leaves the opposite one in place, so this resizes where offsetTo would
         // move. After both calls the edges are 0, 1, 5, 6 and the width is 5 - 0 + 1 = 6.
         rectangle.setLeftTop(fPoint(0, 1));
         rectangle.setRightBottom(fPoint(5, 6));
         return rectangle.getLeftTop() == fPoint(0, 1) &&
                rectangle.getRightBottom() == fPoint(5, 6) &&
                rectangle.getLeftBottom() == fPoint(0, 6) &&
                rectangle.getRightTop() == fPoint(5, 1) && rectangle.getWidth() == 6;
     }},
};

TEST(ValueTypesTest, EdgeCasesHold) {
    for (const EdgeCase& edgeCase : edgeCases)
        EXPECT_TRUE(edgeCase.holds()) << edgeCase.label;
}

TEST(ValueTypesTest, PlatformValuesNarrowAndWiden) {
    // The platform's points hold floats: 0.1 is narrowed and equals 0.1f but not the double 0.1,
    // while 2.5 survives exactly.
    BPoint point = fPoint(0.1, 2.5);
    EXPECT_EQ(point.x, 0.1f);
    EXPECT_EQ(point.y, 2.5f);
    EXPECT_TRUE(fPoint(BPoint(1, 2)) == BPoint(1, 2));
    EXPECT_TRUE(fPoint(1, 2) != BPoint(1, 3));
    fPoint assigned;
    assigned = BPoint(3, 4);
    EXPECT_EQ(assigned, fPoint(3, 4));

    BRect rect = fRectangle(0.5, 1, 2, 3.25);
    EXPECT_EQ(rect, BRect(0.5, 1, 2, 3.25));
    fRectangle widened;
    widened = BRect(1, 2, 3, 4);
    EXPECT_EQ(widened, fRectangle(1, 2, 3, 4));

    rgb_color platform = fColor(1, 2, 3, 4);
    EXPECT_TRUE(platform == (rgb_color{1, 2, 3, 4}));
    EXPECT_TRUE(fColor(platform) == platform);
    fColor color(0, 0, 0, 0);
    color = rgb_color{5, 6, 7, 8};
    EXPECT_EQ(color, fColor(5, 6, 7, 8));
    // The ul suffix selects the 32-bit form, whose lowest byte is red: 0x04 comes first and 0x01
    // ends up as alpha.
    color = 0x01020304ul;
    EXPECT_EQ(color, fColor(4, 3, 2, 1));
    // The cast selects the 16-bit form. The top bit gives alpha 255, and bit 5 is the lowest green
    // bit, worth 1 * 8 = 8.
    color = static_cast<unsigned short>(0x8000 | (1 << 5));
    EXPECT_EQ(color, fColor(0, 8, 0, 255));
}

TEST(ValueTypesTest, SharedColoursAndTheOrigin) {
    EXPECT_EQ(fPoint::Origin, fPoint(0, 0));
    EXPECT_EQ(fColor::White, fColor(255, 255, 255, 255));
    EXPECT_EQ(fColor::Black, fColor(0, 0, 0, 255));
    EXPECT_EQ(fColor::Red, fColor(255, 0, 0, 255));
    EXPECT_EQ(fColor::Green, fColor(0, 255, 0, 255));
    EXPECT_EQ(fColor::Blue, fColor(0, 0, 255, 255));
    // Compared with the platform's answer instead of fixed numbers, since that colour is the
    // platform's to choose.
    EXPECT_TRUE(fColor::KeyboardNavigation == keyboard_navigation_color());
}

TEST(ValueTypesTest, RegionsAreThePlatformsRegions) {
    fRegion region(fRectangle(0, 0, 9, 9));
    EXPECT_TRUE(region.contains(fPoint(9, 9)));
    EXPECT_FALSE(region.contains(fPoint(10, 0)));
    region.include(fRectangle(20, 0, 29, 9));
    EXPECT_TRUE(region.intersects(fRectangle(25, 5, 40, 40)));
    // The columns 12 to 18 lie in the gap between the two parts, which end at 9 and begin at 20; a
    // test against the bounding frame alone would wrongly report a hit.
    EXPECT_FALSE(region.intersects(fRectangle(12, 0, 18, 9)));
    // Leaves the columns 5 to 9 and 20 to 29, which the steps below build on.
    region.exclude(fRectangle(0, 0, 4, 9));
    EXPECT_FALSE(region.contains(fPoint(2, 2)));

    fRegion other(fRectangle(5, 5, 24, 5));
    fRegion copy(region);
    copy.intersectWith(&other);
    // A null region leaves the copy as it is; were it taken as an empty one, the comparison below
    // would find nothing left.
    copy.intersectWith(nullptr);
    BRegion expected(BRect(5, 5, 9, 5));
    expected.Include(BRect(20, 5, 24, 5));
    EXPECT_TRUE(copy.getBeRegion() == expected);

    fRegion joined;
    joined.include(copy);
    joined.exclude(fRegion(fRectangle(20, 5, 24, 5)));
    BRegion converted;
    joined.convertToBRegion(converted);
    EXPECT_TRUE(converted == BRegion(BRect(5, 5, 9, 5)));

    fRegion assigned;
    assigned = region;
    // Emptying the assigned region must not reach the one it was assigned from, so the two cannot
    // share their contents.
    assigned.makeEmpty();
    EXPECT_FALSE(assigned.contains(fPoint(25, 5)));
    EXPECT_TRUE(region.contains(fPoint(25, 5)));
}

TEST(ValueTypesTest, DebugOutputHasItsFormats) {
    testing::internal::CaptureStderr();
    fPoint(1, -2.25).printToStream("p: ");
    fRectangle(0, 1, 2.5, 3).printToStream();
    fColor(1, 2, 3, 4).printToStream("c ");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "p: fPoint( x:1.00, y:-2.25)\n"
              "fRectangle( Left: 0.00, Top: 1.00, Right: 2.50, Bottom: 3.00)\n"
              "c fColor: Red: 1, Green: 2, Blue: 3, Alpha: 4\n");

    // Both streams are captured because a region splits its output: the prefix goes to standard
    // error and the rectangles to standard output. The latter is compared with what the platform
    // prints for the same region, so its format is not fixed here. GoogleTest allows one capture
    // per stream at a time, so each must be fetched before the next begins.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    fRegion(fRectangle(0, 0, 1, 1)).printToStream("r ");
    std::string standardOutput = testing::internal::GetCapturedStdout();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "r ");
    testing::internal::CaptureStdout();
    BRegion(BRect(0, 0, 1, 1)).PrintToStream();
    EXPECT_EQ(standardOutput, testing::internal::GetCapturedStdout());
}

} // namespace
