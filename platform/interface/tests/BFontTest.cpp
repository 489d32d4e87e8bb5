// Fonts: the pinned system fonts, measuring (widths, escapements, heights, invalid UTF-8),
// family and style selection, rendering coverage, the test face, and measuring from threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "BFont.h"
#include "Errors.h"

namespace {

// Measured during static initialisation, before main.
const float staticPlainWidth = BFont().StringWidth("Static width");
// Uses the be_bold_font pointer itself before main, so it must be ready whatever order the
// program's static objects are initialised in.
const float staticBoldWidth = be_bold_font->StringWidth("Static width");

// Owned copies of the two names, so they outlive the local buffers in namesOf and compare by
// content.
struct Names {
    std::string family;
    std::string style;
};

Names namesOf(const BFont& font) {
    font_family family;
    font_style style;
    font.GetFamilyAndStyle(&family, &style);
    return {family, style};
}

// Characters of one to four bytes, and bytes that are no valid UTF-8.
const char* const kPieces[] = {"a",
                               "M",
                               "i",
                               " ",
                               "W",
                               "1",
                               ".",
                               "é",
                               "ß",
                               "€",
                               "中",
                               "😀",
                               "\xff",
                               "\x80",
                               "\xc3",
                               "\xe2\x82",
                               "\xed\xa0\x80",
                               "\t"};

// Pieces are drawn with repetition and simply joined, so neighbours can merge: "\xc3" followed by
// "\x80" forms one valid two-byte character. The text may therefore hold fewer characters than its
// pieces suggest.
std::string randomText(std::mt19937& random, int pieces) {
    // Both ends of the distribution are inclusive, hence the minus one.
    std::uniform_int_distribution<size_t> pick(0, std::size(kPieces) - 1);
    std::string text;
    for (int i = 0; i < pieces; i++)
        text += kPieces[pick(random)];
    return text;
}

TEST(BFontTest, SystemFontsArePinnedToDejaVu) {
    struct Case {
        const BFont* font;
        const char* family;
        const char* style;
    } cases[] = {
        {be_plain_font, "DejaVu Sans", "Book"},
        {be_bold_font, "DejaVu Sans", "Bold"},
        {be_fixed_font, "DejaVu Sans Mono", "Book"},
    };
    for (const Case& testCase : cases) {
        Names names = namesOf(*testCase.font);
        EXPECT_EQ(names.family, testCase.family);
        EXPECT_EQ(names.style, testCase.style);
        EXPECT_EQ(testCase.font->Size(), 12);
        EXPECT_EQ(testCase.font->Shear(), 90);
        EXPECT_EQ(testCase.font->Rotation(), 0);
    }
    // A default-constructed font is the plain system font, in size and angles as well as in face.
    EXPECT_EQ(BFont(), *be_plain_font);
}

TEST(BFontTest, FcMatchWithTheProjectConfigurationAgrees) {
    struct Case {
        const char* pattern;
        const BFont* font;
    } cases[] = {
        // In a fontconfig name a bare '-' would start the size.
        {"sans\\-serif", be_plain_font},
        {"sans\\-serif:bold", be_bold_font},
        {"monospace", be_fixed_font},
    };
    for (const Case& testCase : cases) {
        // The variable is set for this one command only. Single quotes carry the backslash and the
        // braces past the shell to fc-match, and [0] takes the first name where a font lists
        // several.
        std::string command = std::string("FONTCONFIG_FILE='") + KESSALY_FONTCONFIG_FILE +
                              "' fc-match -f '%{family[0]}|%{style[0]}' '" + testCase.pattern +
                              "' 2>/dev/null";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char buffer[256] = {};
        // The output is read to its end before the pipe is closed; it is short enough for one
        // buffer.
        size_t got = fread(buffer, 1, sizeof buffer - 1, pipe);
        // popen succeeds as soon as the shell starts, so a missing or failing fc-match only shows
        // in the exit status here.
        ASSERT_EQ(pclose(pipe), 0) << "fc-match failed for " << testCase.pattern;
        Names names = namesOf(*testCase.font);
        EXPECT_EQ(std::string(buffer, got), names.family + "|" + names.style) << testCase.pattern;
    }
}

TEST(BFontTest, FontsWorkDuringStaticInitialisation) {
    EXPECT_GT(staticPlainWidth, 0);
    // Exact equality: the early measurement must already have used the same face and size as one
    // made after main began.
    EXPECT_EQ(staticPlainWidth, be_plain_font->StringWidth("Static width"));
    EXPECT_EQ(staticBoldWidth, be_bold_font->StringWidth("Static width"));
    EXPECT_GT(staticBoldWidth, staticPlainWidth);
}

TEST(BFontTest, WidthIsTheSumOfEscapementsTimesTheSize) {
    // The fixed seed repeats the same texts on each run, so a failure can be reproduced.
    std::mt19937 random(20240607);
    const float sizes[] = {9, 12, 12.5f, 37};
    const BFont* fonts[] = {be_plain_font, be_bold_font, be_fixed_font};
    for (const BFont* system : fonts) {
        for (float size : sizes) {
            BFont font(*system);
            font.SetSize(size);
            for (int round = 0; round < 50; round++) {
                std::string text = randomText(random, 1 + round % 20);
                // A character takes at least one byte, so the byte count plus three leaves unused
                // slots at the end. They start at -1 and must be set to 0, or the check for
                // non-negative values fails.
                std::vector<float> escapements(text.size() + 3, -1);
                font.GetEscapements(text.c_str(), static_cast<int32>(escapements.size()),
                                    escapements.data());
                double sum = 0;
                for (float escapement : escapements) {
                    EXPECT_GE(escapement, 0);
                    sum += escapement;
                }
                float width = font.StringWidth(text.c_str());
                // Escapements are floats already divided by the size, so multiplying back brings
                // small rounding errors. The tolerance grows with the width but never drops below
                // 0.001.
                EXPECT_NEAR(sum * size, width, 1e-3 * std::max(1.0f, width))
                    << "size " << size << " text " << text;
                // Advances are whole pixels.
                EXPECT_EQ(width, std::floor(width));
            }
        }
    }
}

TEST(BFontTest, WidthsOfAPrefixAndTheRestAddUp) {
    // Pieces that never join with what follows them into one character, so that every cut
    // between pieces is a character boundary.
    std::vector<const char*> whole;
    // Leaves out the two unfinished sequences. If a head ended in "\xe2\x82" and the tail began
    // with "\x80", the joined text would hold one three-byte character, while the parts would
    // measure as three replacement characters.
    for (const char* piece : kPieces)
        if (strcmp(piece, "\xc3") != 0 && strcmp(piece, "\xe2\x82") != 0)
            whole.push_back(piece);
    std::mt19937 random(7);
    std::uniform_int_distribution<size_t> pick(0, whole.size() - 1);
    const BFont* fonts[] = {be_plain_font, be_fixed_font};
    for (const BFont* font : fonts) {
        for (int round = 0; round < 100; round++) {
            std::string head, tail;
            // Heads have 1 to 7 pieces and tails 1 to 5, so the lengths pair up differently from
            // round to round.
            for (int i = 0; i < 1 + round % 7; i++)
                head += whole[pick(random)];
            for (int i = 0; i < 1 + round % 5; i++)
                tail += whole[pick(random)];
            std::string text = head + tail;
            // The head is measured inside the joined text through the length argument and the tail
            // as a string of its own. Equality demands that a character's advance does not depend
            // on its neighbours, so pair kerning would break it.
            EXPECT_EQ(font->StringWidth(text.c_str()),
                      font->StringWidth(text.c_str(), static_cast<int32>(head.size())) +
                          font->StringWidth(tail.c_str()))
                << head << " | " << tail;
        }
    }
}

TEST(BFontTest, LengthNeverSplitsACharacter) {
    BFont font;
    const std::string text = "a€b"; // € takes three bytes
    float a = font.StringWidth("a");
    float euro = font.StringWidth("€");
    struct Case {
        // Counted in bytes. Lengths 2 and 3 end inside the €, so only the "a" counts; 99 stops at
        // the end of the text. A negative length measures nothing, unlike renderString, where -1
        // draws the whole text.
        int32 length;
        float expected;
    } cases[] = {
        {0, 0},
        {1, a},
        {2, a},
        {3, a},
        {4, a + euro},
        {5, font.StringWidth("a€b")},
        {99, font.StringWidth("a€b")},
        {-1, 0},
    };
    for (const Case& testCase : cases)
        EXPECT_EQ(font.StringWidth(text.c_str(), testCase.length), testCase.expected)
            << "length " << testCase.length;
    // A NUL ends the text inside the length.
    EXPECT_EQ(font.StringWidth("ab\0cd", 5), font.StringWidth("ab"));
    // A null text has width 0, with or without a length.
    EXPECT_EQ(font.StringWidth(nullptr), 0);
    EXPECT_EQ(font.StringWidth(nullptr, 3), 0);
}

TEST(BFontTest, InvalidUtf8MeasuresAsReplacementCharacters) {
    BFont font;
    // These three bytes encode U+FFFD, the replacement character, whose width each invalid byte
    // should add.
    float replacement = font.StringWidth("\xEF\xBF\xBD");
    ASSERT_GT(replacement, 0);
    struct Case {
        const char* text;
        // One for each invalid byte, not one for each broken sequence. After \xed only \x80 to
        // \x9f may follow, so \xed\xa0\x80 fails at its first byte, and the two bytes left over
        // cannot start a character: three in all.
        int replacements;
    } cases[] = {
        {"\xff", 1},
        {"\x80\x80", 2},
        {"\xc0\xaf", 2},         // overlong '/'
        {"\xed\xa0\x80", 3},     // a surrogate
        {"\xf4\x90\x80\x80", 4}, // beyond U+10FFFF
        {"\xe2\x82", 2},         // cut by the end of the text
        {"\xe2\x82x", 2},        // cut by another character (plus the x)
    };
    for (const Case& testCase : cases) {
        std::string text = testCase.text;
        float expected = replacement * testCase.replacements;
        // Only the last case ends in a real character, which adds its own width and one more
        // escapement.
        if (text.back() == 'x')
            expected += font.StringWidth("x");
        EXPECT_EQ(font.StringWidth(text.c_str()), expected) << testCase.replacements;
        // Eight slots are more than any case needs. The unused ones become 0, so counting the
        // positive values counts the characters.
        std::vector<float> escapements(8, -1);
        font.GetEscapements(text.c_str(), 8, escapements.data());
        int counted = static_cast<int>(
            std::count_if(escapements.begin(), escapements.end(), [](float e) { return e > 0; }));
        EXPECT_EQ(counted, testCase.replacements + (text.back() == 'x' ? 1 : 0));
        int plotted = 0;
        // Replacement characters must be drawn as well as measured, so even text with nothing
        // valid in it leaves ink.
        EXPECT_EQ(
            renderString(font, text.c_str(), -1, 10, 20, [&](int32, int32, uint8) { plotted++; }),
            B_OK);
        EXPECT_GT(plotted, 0);
    }
}

TEST(BFontTest, EscapementsStopAtTheEndOfTheText) {
    BFont font;
    float escapements[5] = {-1, -1, -1, -1, -1};
    font.GetEscapements("Ab", 5, escapements);
    EXPECT_GT(escapements[0], 0);
    EXPECT_GT(escapements[1], 0);
    for (int i = 2; i < 5; i++)
        EXPECT_EQ(escapements[i], 0) << i;
    // An escapement is the advance divided by the font size, so multiplying by the size gives
    // pixels again.
    EXPECT_FLOAT_EQ(escapements[0] * font.Size(), font.StringWidth("A"));

    float fewer[2] = {-1, -1};
    font.GetEscapements("Abcdef", 1, fewer);
    EXPECT_GT(fewer[0], 0);
    EXPECT_EQ(fewer[1], -1); // nothing written past numChars
}

TEST(BFontTest, HeightIsPositiveStableAndScalesWithTheSize) {
    const BFont* fonts[] = {be_plain_font, be_bold_font, be_fixed_font};
    for (const BFont* system : fonts) {
        BFont font(*system);
        font_height height;
        font.GetHeight(&height);
        // The bounds are loose on purpose: they fit all three faces at size 12 without fixing
        // their exact metrics.
        EXPECT_GT(height.ascent, 9);
        EXPECT_LT(height.ascent, 13);
        EXPECT_GT(height.descent, 1);
        EXPECT_LT(height.descent, 5);
        EXPECT_GE(height.leading, 0);
        // Asking twice shows that the first call left nothing behind that changes the answer.
        font_height again;
        font.GetHeight(&again);
        EXPECT_EQ(again.ascent, height.ascent);
        EXPECT_EQ(again.descent, height.descent);
        EXPECT_EQ(again.leading, height.leading);
        font.SetSize(24);
        font_height doubled;
        font.GetHeight(&doubled);
        // Ascent and descent scale in proportion and are not rounded to whole pixels, unlike the
        // advances of these fonts.
        EXPECT_FLOAT_EQ(doubled.ascent, 2 * height.ascent);
        EXPECT_FLOAT_EQ(doubled.descent, 2 * height.descent);
    }
}

TEST(BFontTest, SetFamilyAndStyleTakesNullAsCurrentFamilyOrRegularStyle) {
    struct Case {
        // The font's face before the call. It supplies the family when none is given and is what
        // must remain when the call fails, so a bold start stays bold after an unknown family.
        const BFont* start;
        const char* family;
        // Null picks the regular style, not the current one: the bold font with both names null
        // becomes "Book". Names match without regard to case, and the font then reports the
        // installed spelling, so "BOLD" reads back as "Bold".
        const char* style;
        status_t status;
        const char* expectedFamily;
        const char* expectedStyle;
    } cases[] = {
        {be_plain_font, nullptr, "Bold", B_OK, "DejaVu Sans", "Bold"},
        {be_bold_font, nullptr, nullptr, B_OK, "DejaVu Sans", "Book"},
        {be_plain_font, "DejaVu Sans Mono", nullptr, B_OK, "DejaVu Sans Mono", "Book"},
        {be_fixed_font, nullptr, "bold", B_OK, "DejaVu Sans Mono", "Bold"},
        {be_plain_font, "dejavu serif", "BOLD", B_OK, "DejaVu Serif", "Bold"},
        {be_bold_font, "No Such Family", nullptr, B_NAME_NOT_FOUND, "DejaVu Sans", "Bold"},
        {be_plain_font, "DejaVu Sans", "Wobbly", B_NAME_NOT_FOUND, "DejaVu Sans", "Book"},
        {be_plain_font, "No Such Family", "Book", B_NAME_NOT_FOUND, "DejaVu Sans", "Book"},
    };
    for (const Case& testCase : cases) {
        BFont font(*testCase.start);
        // A size other than the default 12 shows that neither a successful nor a failed change of
        // face resets it.
        font.SetSize(17);
        EXPECT_EQ(font.SetFamilyAndStyle(testCase.family, testCase.style), testCase.status);
        Names names = namesOf(font);
        EXPECT_EQ(names.family, testCase.expectedFamily);
        EXPECT_EQ(names.style, testCase.expectedStyle);
        EXPECT_EQ(font.Size(), 17);
    }
    // The same face as a system font compares equal to it.
    BFont bold;
    ASSERT_EQ(bold.SetFamilyAndStyle(nullptr, "Bold"), B_OK);
    EXPECT_EQ(bold, *be_bold_font);
    EXPECT_EQ(bold.StringWidth("Width"), be_bold_font->StringWidth("Width"));
}

TEST(BFontTest, FamilyAndStyleCodeCopiesTheFace) {
    BFont font;
    font.SetFamilyAndStyle(be_fixed_font->FamilyAndStyle());
    EXPECT_EQ(namesOf(font).family, "DejaVu Sans Mono");
    // A code that belongs to no face is ignored, and the font keeps the face it had.
    font.SetFamilyAndStyle(uint32(987654));
    EXPECT_EQ(namesOf(font).family, "DejaVu Sans Mono");
}

TEST(BFontTest, CopiesAreIndependent) {
    BFont original;
    original.SetSize(20);
    BFont copy(original);
    EXPECT_EQ(copy, original);
    // The copy changes in size and face, so the checks on the original would catch either being
    // shared.
    copy.SetSize(30);
    copy.SetFamilyAndStyle(nullptr, "Bold");
    EXPECT_EQ(original.Size(), 20);
    EXPECT_EQ(namesOf(original).style, "Book");
    BFont assigned;
    assigned = copy;
    EXPECT_EQ(assigned, copy);
    EXPECT_NE(assigned, original);
}

TEST(BFontTest, SizeShearAndRotationAreKeptInRange) {
    struct Case {
        // One value goes to both setters, which keep different ranges: size 1 to 1000, shear 45 to
        // 135. So 5000 becomes 1000 and 135, while 60 passes both unchanged. NaN leaves the
        // defaults 12 and 90; it compares false with any limit, so comparing against the limits
        // alone would not reject it.
        float value;
        float size;
        float shear;
    } cases[] = {
        {0, 1, 45},   {-3, 1, 45},     {0.5f, 1, 45}, {5000, 1000, 135},
        {60, 60, 60}, {100, 100, 100}, {NAN, 12, 90},
    };
    for (const Case& testCase : cases) {
        BFont font;
        font.SetSize(testCase.value);
        font.SetShear(testCase.value);
        EXPECT_EQ(font.Size(), testCase.size) << testCase.value;
        EXPECT_EQ(font.Shear(), testCase.shear) << testCase.value;
    }
    BFont font;
    font.SetRotation(33.5f);
    EXPECT_EQ(font.Rotation(), 33.5f);
    // Rotation ignores NaN too and keeps the last valid angle.
    font.SetRotation(NAN);
    EXPECT_EQ(font.Rotation(), 33.5f);
}

TEST(BFontTest, GetFamilyAndStyleCutsLongNamesTo63Bytes) {
    std::string longFamily(100, 'f');
    std::string longStyle(80, 's');
    // 62 bytes and a two-byte character: the cut falls inside the character.
    std::string utf8Family = std::string(62, 'u') + "é" + "tail";
    font_testing::TestFace face;
    face.family = longFamily.c_str();
    face.style = longStyle.c_str();
    ASSERT_EQ(font_testing::installTestFace(face), B_OK);
    // The same struct is reused for a second face. The family name differs, so it is added beside
    // the first instead of replacing it.
    face.family = utf8Family.c_str();
    face.style = "Regular";
    ASSERT_EQ(font_testing::installTestFace(face), B_OK);

    BFont font;
    ASSERT_EQ(font.SetFamilyAndStyle(longFamily.c_str(), longStyle.c_str()), B_OK);
    font_family family;
    font_style style;
    // Filled with a visible character so that a missing terminator shows as extra text instead of
    // being hidden by zeros.
    memset(family, 'x', sizeof family);
    memset(style, 'x', sizeof style);
    font.GetFamilyAndStyle(&family, &style);
    EXPECT_EQ(std::string(family), longFamily.substr(0, 63));
    EXPECT_EQ(std::string(style), longStyle.substr(0, 63));

    ASSERT_EQ(font.SetFamilyAndStyle(utf8Family.c_str(), nullptr), B_OK);
    // Either pointer may be null, and then only the other name is written.
    font.GetFamilyAndStyle(&family, nullptr);
    // The "é" takes bytes 63 and 64, so a cut at 63 would keep half of it. The whole character
    // goes, leaving 62 bytes.
    EXPECT_EQ(std::string(family), std::string(62, 'u'));
    font.GetFamilyAndStyle(nullptr, &style);
    EXPECT_STREQ(style, "Regular");
}

// The smallest rectangle around the plotted pixels, edges inclusive, and the number of plots. It
// starts inside out so that the first pixel sets all four edges; with no pixels left stays greater
// than right, so check count first. Tests initialise it in the order left, top, right, bottom,
// count.
struct Box {
    int32 left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
    int count = 0;
    void add(int32 x, int32 y) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        count++;
    }
};

// Collects what renderString plots for the whole text. It also checks that the callback is called
// only for pixels with some coverage. The status is not returned, so callers look at count.
Box inkOf(const BFont& font, const char* text, float x, float y) {
    Box box;
    renderString(font, text, -1, x, y, [&](int32 px, int32 py, uint8 coverage) {
        EXPECT_GT(coverage, 0);
        box.add(px, py);
    });
    return box;
}

TEST(BFontTest, RenderedMLiesInsideItsAdvanceAndHeight) {
    const BFont* fonts[] = {be_plain_font, be_bold_font, be_fixed_font};
    for (const BFont* font : fonts) {
        font_height height;
        font->GetHeight(&height);
        float width = font->StringWidth("M");
        Box box = inkOf(*font, "M", 20, 30);
        ASSERT_GT(box.count, 0);
        EXPECT_GE(box.left, 20);
        EXPECT_LE(box.right, 20 + width);
        // Ascent and descent are fractions of a pixel while ink takes whole rows, so both are
        // rounded away from the baseline.
        EXPECT_GE(box.top, 30 - std::ceil(height.ascent));
        EXPECT_LE(box.bottom, 30 + std::ceil(height.descent));
        // The baseline runs under row 30: M stands on it.
        EXPECT_EQ(box.bottom, 30);
    }
}

TEST(BFontTest, RenderingSnapsTheDrawingPointAndAdvancesLikeMeasuring) {
    BFont font;
    Box m = inkOf(font, "M", 20, 30);
    // The point is rounded to the nearest pixel before drawing: 19.6 becomes 20 and 30.4 becomes
    // 30, so the ink matches that of (20, 30).
    Box snapped = inkOf(font, "M", 19.6f, 30.4f);
    EXPECT_EQ(snapped.left, m.left);
    EXPECT_EQ(snapped.bottom, m.bottom);
    // The second M of "MM" is the first moved by the width of one M.
    Box mm = inkOf(font, "MM", 20, 30);
    EXPECT_EQ(mm.right, m.right + font.StringWidth("M"));
    // Both the text and the callback are required; a null for either is reported as an error.
    EXPECT_EQ(renderString(font, nullptr, -1, 0, 0, [](int32, int32, uint8) {}), B_BAD_VALUE);
    EXPECT_EQ(renderString(font, "M", -1, 0, 0, nullptr), B_BAD_VALUE);
    int plotted = 0;
    EXPECT_EQ(renderString(font, "€", 2, 0, 0, [&](int32, int32, uint8) { plotted++; }), B_OK);
    EXPECT_EQ(plotted, 0); // a character cut by the length draws nothing
}

// Gives each test a face with small whole metrics, so expected widths and pixels can be worked out
// by hand. SetUp installs it again before every test, which also undoes numbers an earlier test
// changed.
class TestFaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        face.family = "Fixed Metrics";
        face.style = "Regular";
        // The size at which the metrics below apply; other sizes scale them in proportion.
        face.size = 12;
        face.ascent = 10;
        face.descent = 3;
        face.leading = 1;
        // The advance of characters missing from widths: "xy" measures 6 + 6 = 12 at size 12.
        face.defaultWidth = 6;
        face.widths = {{'M', 9}, {'O', 9}, {'K', 9}, {'Q', 7}, {' ', 4}};
        ASSERT_EQ(font_testing::installTestFace(face), B_OK);
        ASSERT_EQ(font.SetFamilyAndStyle("Fixed Metrics", nullptr), B_OK);
    }
    // The choice of system fonts is shared by the whole program, so it is put back even when a
    // test stops at a failed assertion; otherwise later tests would measure with the test face.
    void TearDown() override { font_testing::useTestFaceForSystemFonts(nullptr, nullptr); }

    font_testing::TestFace face;
    BFont font;
};

TEST_F(TestFaceTest, MeasuresWithTheGivenNumbersScaledBySize) {
    // Widths add up and scale by size / 12: "OK Q" is 9 + 9 + 4 + 7 = 29, at size 6 therefore
    // 14.5. The half pixel stays, as this face's advances are not rounded.
    struct Case {
        float size;
        const char* text;
        float width;
        float ascent;
    } cases[] = {
        {12, "M", 9, 10},   {12, "OK", 18, 10}, {12, "Q", 7, 10},
        {12, "xy", 12, 10}, {24, "M", 18, 20},  {6, "OK Q", 14.5f, 5},
    };
    for (const Case& testCase : cases) {
        font.SetSize(testCase.size);
        EXPECT_FLOAT_EQ(font.StringWidth(testCase.text), testCase.width) << testCase.text;
        font_height height;
        font.GetHeight(&height);
        EXPECT_FLOAT_EQ(height.ascent, testCase.ascent);
        EXPECT_FLOAT_EQ(height.descent, 3 * testCase.size / 12);
        EXPECT_FLOAT_EQ(height.leading, testCase.size / 12);
    }
    float escapements[2];
    font.SetSize(12);
    font.GetEscapements("MQ", 2, escapements);
    EXPECT_FLOAT_EQ(escapements[0], 9.0f / 12);
    EXPECT_FLOAT_EQ(escapements[1], 7.0f / 12);
}

TEST_F(TestFaceTest, ReinstallingReplacesTheNumbers) {
    face.widths['M'] = 11;
    ASSERT_EQ(font_testing::installTestFace(face), B_OK);
    // The font selected in SetUp sees the new width without being selected again, so installing
    // also has to drop widths measured before.
    EXPECT_EQ(font.StringWidth("M"), 11);
    font_testing::TestFace bad;
    bad.family = nullptr;
    EXPECT_EQ(font_testing::installTestFace(bad), B_BAD_VALUE);
    bad.family = "Bad";
    // A size of 0 would leave nothing to scale the metrics by, so the face is refused.
    bad.size = 0;
    EXPECT_EQ(font_testing::installTestFace(bad), B_BAD_VALUE);
}

TEST_F(TestFaceTest, SystemFontsCanUseTheTestFace) {
    // Measured before the switch, to prove at the end that the original face is back.
    float dejaVu = BFont().StringWidth("M");
    ASSERT_EQ(font_testing::useTestFaceForSystemFonts("Fixed Metrics", nullptr), B_OK);
    EXPECT_EQ(BFont().StringWidth("M"), 9);
    EXPECT_EQ(be_bold_font->StringWidth("OK"), 18);
    // The switch covers all three system fonts, the fixed one included.
    EXPECT_EQ(namesOf(*be_fixed_font).family, "Fixed Metrics");
    EXPECT_EQ(font_testing::useTestFaceForSystemFonts("Not Installed", nullptr), B_NAME_NOT_FOUND);
    ASSERT_EQ(font_testing::useTestFaceForSystemFonts(nullptr, nullptr), B_OK);
    EXPECT_EQ(BFont().StringWidth("M"), dejaVu);
    EXPECT_EQ(namesOf(*be_plain_font).family, "DejaVu Sans");
}

TEST_F(TestFaceTest, GlyphsAreBoxesOnTheBaseline) {
    std::vector<std::pair<int32, int32>> pixels;
    // The first M starts at 20 and the second at 20 + 9 + 4 = 33. With an ascent of 10, the boxes
    // fill rows 21 to 30.
    renderString(font, "M M", -1, 20, 30,
                 [&](int32 x, int32 y, uint8) { pixels.emplace_back(x, y); });
    std::vector<std::pair<int32, int32>> expected;
    // Each box is one pixel narrower than its advance and as high as the ascent; the space
    // (4) draws nothing.
    for (int32 left : {20, 33})
        for (int32 y = 21; y <= 30; y++)
            for (int32 x = left; x < left + 8; x++)
                expected.emplace_back(x, y);
    // Sorting makes the order of plotting irrelevant. Duplicates stay in the list, so a pixel
    // plotted twice would still fail.
    std::sort(pixels.begin(), pixels.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(pixels, expected);
}

TEST_F(TestFaceTest, RotationTurnsCounterClockwiseAboutTheDrawingPoint) {
    struct Case {
        float rotation;
        // Upright, the box covers columns 20 to 27 and rows 21 to 30, 80 pixels. It turns about
        // the lower left corner of pixel (20, 30), not its centre: at 90 degrees the 10 rows of
        // height become columns 10 to 19 and the 8 columns of width become rows 23 to 30.
        Box expected;
    } cases[] = {
        // Upwards, the glyph's top to the left.
        {90, {10, 23, 19, 30, 80}},
        // Leftwards and upside down.
        {180, {12, 31, 19, 40, 80}},
        // Downwards.
        {270, {20, 31, 29, 38, 80}},
    };
    for (const Case& testCase : cases) {
        font.SetRotation(testCase.rotation);
        Box box = inkOf(font, "M", 20, 30);
        EXPECT_EQ(box.left, testCase.expected.left) << testCase.rotation;
        EXPECT_EQ(box.top, testCase.expected.top) << testCase.rotation;
        EXPECT_EQ(box.right, testCase.expected.right) << testCase.rotation;
        EXPECT_EQ(box.bottom, testCase.expected.bottom) << testCase.rotation;
        // A right-angle turn must neither lose pixels nor plot one twice, so the count stays 80.
        EXPECT_EQ(box.count, testCase.expected.count) << testCase.rotation;
    }
}

TEST_F(TestFaceTest, ShearLeansTheTopsLeftBelowNinetyDegrees) {
    for (float shear : {60.0f, 120.0f}) {
        font.SetShear(shear);
        std::vector<int32> topRow, bottomRow;
        // Rows 21 and 30 are the first and last of the box. Shear keeps each row at its height and
        // only moves it sideways, so the same rows can be compared for both angles.
        renderString(font, "M", -1, 20, 30, [&](int32 x, int32 y, uint8) {
            if (y == 21)
                topRow.push_back(x);
            if (y == 30)
                bottomRow.push_back(x);
        });
        ASSERT_FALSE(topRow.empty());
        ASSERT_FALSE(bottomRow.empty());
        int32 topLeft = *std::min_element(topRow.begin(), topRow.end());
        int32 bottomLeft = *std::min_element(bottomRow.begin(), bottomRow.end());
        // The centres of rows 21 and 30 lie 9.5 and 0.5 pixels above the baseline, so the box
        // edge moves by ∓4.75 and ∓0.25 pixels there: the first inked centres are 15 and 20
        // for shear 60, 25 and 20 for shear 120.
        if (shear < 90)
            EXPECT_EQ(topLeft - bottomLeft, -5) << shear;
        else
            EXPECT_EQ(topLeft - bottomLeft, 5) << shear;
    }
}

// The box a rotated and sheared text takes, corners as the string layout computes them (y up,
// relative to the drawing point): the ink must stay inside it.
TEST(BFontTest, TransformedInkStaysInsideTheLayoutBox) {
    struct Case {
        float rotation;
        float shear;
    } cases[] = {{0, 90}, {30, 90}, {90, 90}, {200, 90}, {0, 60}, {0, 120}, {45, 70}, {300, 110}};
    for (const Case& testCase : cases) {
        BFont font;
        font.SetSize(20);
        font.SetRotation(testCase.rotation);
        font.SetShear(testCase.shear);
        const char* text = "MHMH";
        float w = font.StringWidth(text);
        font_height height;
        font.GetHeight(&height);
        // Turns a point counter-clockwise about the origin with y pointing up. Both results are
        // computed before either is stored, because the new y still needs the old x.
        auto rotate = [](double& x, double& y, double degrees) {
            double angle = degrees / 180 * M_PI, c = std::cos(angle), s = std::sin(angle);
            double nx = x * c - y * s, ny = y * c + x * s;
            x = nx;
            y = ny;
        };
        // The box reaches below the baseline by the descent and the leading together.
        double a = height.ascent, d = height.descent + height.leading;
        double cornersX[4], cornersY[4];
        // The corners are numbered from the bottom left over the top left and top right to the
        // bottom right.
        cornersX[0] = 0, cornersY[0] = -d;
        rotate(cornersX[0], cornersY[0], testCase.rotation);
        cornersX[1] = 0, cornersY[1] = a;
        // Turning the top left corner by 90 - shear finds how far the top leans: at shear 60 it
        // moves left by half the ascent. The turn also lowers the corner, so the next line puts
        // its height back.
        rotate(cornersX[1], cornersY[1], 90 - testCase.shear);
        cornersY[1] = a;
        // Must be taken from corner 1 while that is sheared but not yet rotated; afterwards its x
        // would no longer be the lean.
        cornersX[2] = cornersX[1] + w, cornersY[2] = a;
        rotate(cornersX[1], cornersY[1], testCase.rotation);
        rotate(cornersX[2], cornersY[2], testCase.rotation);
        cornersX[3] = w, cornersY[3] = -d;
        rotate(cornersX[3], cornersY[3], testCase.rotation);
        double minX = *std::min_element(cornersX, cornersX + 4);
        double maxX = *std::max_element(cornersX, cornersX + 4);
        double minY = *std::min_element(cornersY, cornersY + 4);
        double maxY = *std::max_element(cornersY, cornersY + 4);

        const int32 x = 100, y = 100;
        Box box = inkOf(font, text, x, y);
        ASSERT_GT(box.count, 0);
        // Pixel (px, py) spans [px, px + 1) × [py, py + 1); the baseline is y + 1.
        const double slack = 1.5; // anti-aliasing bleeds into the neighbour pixel
        SCOPED_TRACE(testing::Message()
                     << "rotation " << testCase.rotation << " shear " << testCase.shear);
        EXPECT_GE(box.left, x + minX - slack);
        EXPECT_LE(box.right + 1, x + maxX + slack);
        // Screen rows grow downwards while the corners have y up, so the highest corner bounds the
        // top row. Adding one to right and bottom turns inclusive pixels into outer edges.
        EXPECT_GE(box.top, y + 1 - maxY - slack);
        EXPECT_LE(box.bottom + 1, y + 1 - minY + slack);
    }
}

TEST(BFontTest, ThreadsMeasureAndRenderAtOnce) {
    std::mt19937 random(99);
    std::vector<std::string> texts;
    for (int i = 0; i < 40; i++)
        texts.push_back(randomText(random, 1 + i % 15));
    // Appends three values per text in text order, so comparing two result vectors compares each
    // measurement and ink count. It builds its own font and only reads texts, which is what lets
    // several threads run it together.
    auto measureAll = [&texts](float size, std::vector<float>* widths) {
        // The eight sizes run from 10 to 31 in steps of 3. The upper four use the bold font, so
        // two faces are in use at the same time.
        BFont font(size > 20 ? *be_bold_font : *be_plain_font);
        font.SetSize(size);
        for (const std::string& text : texts) {
            float escapements[64];
            font.GetEscapements(text.c_str(), 64, escapements);
            font_height height;
            font.GetHeight(&height);
            int inked = 0;
            renderString(font, text.c_str(), -1, 5, 40, [&](int32, int32, uint8) { inked++; });
            widths->push_back(font.StringWidth(text.c_str()));
            widths->push_back(static_cast<float>(inked));
            widths->push_back(escapements[0] + height.ascent);
        }
    };
    // Both vectors get their full length before any thread starts, so each thread writes only its
    // own element and nothing is moved under another.
    std::vector<std::vector<float>> expected(8), measured(8);
    // The reference values are measured on one thread first, free of any interleaving.
    for (int t = 0; t < 8; t++)
        measureAll(10.0f + 3 * t, &expected[t]);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; t++)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; round++) {
                // Needed because measureAll appends; without it, the rounds would pile up and the
                // lengths would differ from the expected ones.
                measured[t].clear();
                measureAll(10.0f + 3 * t, &measured[t]);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < 8; t++)
        EXPECT_EQ(measured[t], expected[t]) << "thread " << t;
}

} // namespace
