// Tests of the cursor shapes and the application's pointer: the system shape is well-formed,
// the hand is the default, SetCursor keeps an exact copy, bad data is ignored, and changing the
// shape from many threads at once is safe.
#include "AppDefs.h"
#include "BApplication.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "ApplicationTestSupport.h"

using namespace application_testing;

namespace {

using CursorData = std::array<uint8, 68>;

CursorData dataOf(const unsigned char* cursor) {
    CursorData data;
    memcpy(data.data(), cursor, data.size());
    return data;
}

// The bit of pixel (x, y) in the image (offset 4) or the mask (offset 36).
bool bitAt(const CursorData& data, int offset, int x, int y) {
    uint16 row = static_cast<uint16>(data[offset + y * 2] << 8 | data[offset + y * 2 + 1]);
    return (row >> (15 - x)) & 1;
}

// A valid shape whose every byte says which it is.
CursorData patternCursor(uint8 seed) {
    CursorData data;
    data[0] = 16;
    data[1] = 1;
    data[2] = seed % 16;
    data[3] = 15 - seed % 16;
    for (size_t i = 4; i < data.size(); i++)
        data[i] = static_cast<uint8>(seed * 31 + i);
    return data;
}

TEST(CursorTest, SystemShapesAreWellFormed) {
    struct Case {
        const char* name;
        const unsigned char* cursor;
        int hotRow, hotColumn;
    } cases[] = {
        {"B_HAND_CURSOR", B_HAND_CURSOR, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CursorData data = dataOf(c.cursor);
        EXPECT_EQ(data[0], 16);
        EXPECT_EQ(data[1], 1);
        EXPECT_EQ(data[2], c.hotRow);
        EXPECT_EQ(data[3], c.hotColumn);
        // The hot spot is a black pixel; every black pixel is opaque; some opaque ones are
        // white, so the shape shows on a black ground too.
        EXPECT_TRUE(bitAt(data, 4, c.hotColumn, c.hotRow));
        int white = 0;
        for (int y = 0; y < 16; y++) {
            for (int x = 0; x < 16; x++) {
                bool black = bitAt(data, 4, x, y), opaque = bitAt(data, 36, x, y);
                EXPECT_TRUE(!black || opaque) << x << "," << y;
                white += opaque && !black;
            }
        }
        EXPECT_GT(white, 0);
    }
}

TEST(CursorTest, HandCursorIsAnArrowFromTheTopLeftCorner) {
    CursorData data = dataOf(B_HAND_CURSOR);
    // Along the left edge and the diagonal from the tip the outline is black.
    for (int i = 0; i < 9; i++) {
        EXPECT_TRUE(bitAt(data, 4, 0, i)) << i;
        EXPECT_TRUE(bitAt(data, 4, i, i)) << i;
    }
    // Inside, between the two edges, it is white; right of the diagonal, transparent.
    for (int y = 2; y < 9; y++) {
        for (int x = 1; x < y; x++) {
            EXPECT_FALSE(bitAt(data, 4, x, y)) << x << "," << y;
            EXPECT_TRUE(bitAt(data, 36, x, y)) << x << "," << y;
        }
        for (int x = y + 1; x < 16; x++)
            EXPECT_FALSE(bitAt(data, 36, x, y)) << x << "," << y;
    }
}

TEST(CursorTest, HandCursorIsEachApplicationsDefault) {
    TemporaryRoot root;
    {
        status_t error;
        BApplication app(kClientSignature, &error);
        ASSERT_EQ(B_OK, error);
        EXPECT_EQ(dataOf(B_HAND_CURSOR), app.currentCursor());
        CursorData other = patternCursor(5);
        app.SetCursor(other.data());
        EXPECT_EQ(other, app.currentCursor());
    }
    status_t error;
    BApplication again(kClientSignature, &error);
    ASSERT_EQ(B_OK, error);
    EXPECT_EQ(dataOf(B_HAND_CURSOR), again.currentCursor());
}

TEST(CursorTest, SetCursorKeepsAnExactCopy) {
    TemporaryRoot root;
    status_t error;
    BApplication app(kClientSignature, &error);
    ASSERT_EQ(B_OK, error);
    CursorData shape = patternCursor(7);
    app.SetCursor(shape.data());
    EXPECT_EQ(shape, app.currentCursor());
    // The caller's buffer is not referred to afterwards.
    CursorData original = shape;
    shape.fill(0);
    EXPECT_EQ(original, app.currentCursor());
    // The hot spot may be anywhere in the image, its far corner included.
    CursorData corner = patternCursor(1);
    corner[2] = 15;
    corner[3] = 15;
    app.SetCursor(corner.data());
    EXPECT_EQ(corner, app.currentCursor());
    app.SetCursor(B_HAND_CURSOR);
    EXPECT_EQ(dataOf(B_HAND_CURSOR), app.currentCursor());
}

TEST(CursorTest, BadCursorDataIsIgnored) {
    TemporaryRoot root;
    status_t error;
    BApplication app(kClientSignature, &error);
    ASSERT_EQ(B_OK, error);
    CursorData kept = patternCursor(3);
    app.SetCursor(kept.data());

    app.SetCursor(NULL);
    EXPECT_EQ(kept, app.currentCursor());
    struct Case {
        const char* name;
        size_t index;
        uint8 value;
    } cases[] = {
        {"size 32", 0, 32}, {"size 0", 0, 0},           {"depth 8", 1, 8},
        {"depth 0", 1, 0},  {"hot spot row 16", 2, 16}, {"hot spot column 200", 3, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CursorData bad = patternCursor(9);
        bad[c.index] = c.value;
        app.SetCursor(bad.data());
        EXPECT_EQ(kept, app.currentCursor());
    }
}

TEST(CursorTest, SetCursorFromManyThreadsLeavesOneWholeShape) {
    TemporaryRoot root;
    status_t error;
    BApplication app(kClientSignature, &error);
    ASSERT_EQ(B_OK, error);
    constexpr int kThreads = 8;
    constexpr int kRounds = 2000;
    std::vector<CursorData> shapes;
    for (int i = 0; i < kThreads; i++)
        shapes.push_back(patternCursor(static_cast<uint8>(i + 20)));
    std::set<CursorData> allowed(shapes.begin(), shapes.end());
    allowed.insert(dataOf(B_HAND_CURSOR));

    std::vector<std::thread> threads;
    std::vector<int> torn(kThreads, 0);
    for (int i = 0; i < kThreads; i++) {
        threads.emplace_back([&, i] {
            for (int round = 0; round < kRounds; round++) {
                app.SetCursor(shapes[i].data());
                // Never a mixture of two shapes.
                if (allowed.count(app.currentCursor()) == 0)
                    torn[i]++;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < kThreads; i++)
        EXPECT_EQ(0, torn[i]) << i;
    EXPECT_EQ(1u, allowed.count(app.currentCursor()));
    EXPECT_NE(dataOf(B_HAND_CURSOR), app.currentCursor());
}

} // namespace
