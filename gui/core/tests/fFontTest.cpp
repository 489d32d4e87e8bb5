// Fonts: defaults, names, measuring on a face of known metrics, copies, script methods and
// debug output.
#include <memory>
#include <numeric>
#include <string>

#include <gtest/gtest.h>

#include "BList.h"
#include "fArgument.h"
#include "fFont.h"

namespace {

// Checks the font class against a platform font whose numbers are known, by installing a test
// family in two styles before each test. The font object keeps its own names and passes them on to
// an inner platform font; tests read that inner font directly and the stored names through the
// printed form. The two can differ, because a name the platform lacks is stored while the inner
// font keeps its last names. Script calls go through a helper that turns texts into an argument
// list.
constexpr const char* kFamily = "Vorn Metrics";

class fFontTest : public testing::Test {
protected:
    void SetUp() override {
        // The metrics below are for size 10 and scale with the font size, so at size 20 an ascent
        // of 8 is reported as 16.
        font_testing::TestFace face;
        face.family = kFamily;
        face.style = "Regular";
        face.size = 10;
        face.ascent = 8;
        face.descent = 2;
        face.leading = 1;
        face.defaultWidth = 5;
        face.widths = {{'M', 9}, {'i', 2}, {' ', 3}};
        ASSERT_EQ(font_testing::installTestFace(face), B_OK);
        // The same record is used again, so Bold differs from Regular only in its style name and
        // default width; 'M', 'i' and the space stay as wide.
        face.style = "Bold";
        face.defaultWidth = 6;
        ASSERT_EQ(font_testing::installTestFace(face), B_OK);
    }

    // The platform font's names.
    static std::string namesOf(const fFont& font) {
        font_family family;
        font_style style;
        font.getBeFont().GetFamilyAndStyle(&family, &style);
        return std::string(family) + "/" + style;
    }

    static std::string printed(const fFont& font) {
        // The output goes to standard error, so the capture has to start before the font prints.
        testing::internal::CaptureStderr();
        font.printToStream();
        return testing::internal::GetCapturedStderr();
    }
};

// The result of one script call.
bool call(fFont& font, const char* method, std::initializer_list<const char*> texts) {
    // The list holds bare pointers and frees none of them; owned keeps the arguments alive until
    // the result has been read.
    BList arguments;
    std::vector<std::unique_ptr<fArgument>> owned;
    for (const char* text : texts) {
        owned.push_back(std::make_unique<fArgument>(text));
        arguments.AddItem(owned.back().get());
    }
    return font.doMethod(method, arguments).getValid();
}

TEST_F(fFontTest, ADefaultFontIsThePlatformsDefault) {
    fFont font;
    EXPECT_EQ(font.getSize(), 12);
    EXPECT_EQ(font.getRotation(), 0);
    EXPECT_EQ(font.getShear(), 90);
    EXPECT_TRUE(font.getBeFont() == BFont());
    EXPECT_EQ(printed(font), "fFont( fFamily: (null), fStyle: (null), fSize: 12.000000, "
                             "fRotation: 0.000000, fShear: 90.000000)\n");
    testing::internal::CaptureStderr();
    font.printToStream("font ");
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("font fFont( fFamily:", 0), 0u);
}

TEST_F(fFontTest, MeasuresWithThePlatformFont) {
    fFont font;
    font.setFamily(kFamily);
    font.setSize(20);
    const char* text = "Mix i";
    std::unique_ptr<float[]> escapements(font.getEscapements(text, 5));
    ASSERT_NE(escapements, nullptr);
    // Escapements are fractions of the font size: 0.9 + 0.2 + 0.5 + 0.3 + 0.2 = 2.1, and 2.1 * 20
    // = 42. The start value must be 0.0, as an int 0 would make accumulate cut off the fraction at
    // each step.
    double ems = std::accumulate(escapements.get(), escapements.get() + 5, 0.0);
    EXPECT_NEAR(font.getTextWidth(text), ems * 20, 1e-4) << "escapements are single precision";
    EXPECT_DOUBLE_EQ(font.getTextWidth(text), (9 + 2 + 5 + 3 + 2) * 2);
    EXPECT_DOUBLE_EQ(font.getTextWidth(text, 2), (9 + 2) * 2);
    // A negative length measures nothing; it does not mean the whole text.
    EXPECT_EQ(font.getTextWidth(text, -1), 0);
    EXPECT_EQ(font.getEscapements(text, 0), nullptr);

    // The font keeps this record, so it must not be deleted here, and its values change when it is
    // fetched again at another size.
    fFont::fFontHeight* height = font.getFontHeight();
    EXPECT_DOUBLE_EQ(height->ascent, 16);
    EXPECT_DOUBLE_EQ(height->descent, 4);
    EXPECT_DOUBLE_EQ(height->leading, 2);
    font.setSize(10);
    EXPECT_EQ(font.getFontHeight(), height) << "the record lives in the font";
    EXPECT_DOUBLE_EQ(height->ascent, 8);
}

TEST_F(fFontTest, NamesReachThePlatformFontTogether) {
    fFont font;
    // With no family set, the style is applied to the platform's default family.
    font.setStyle("Bold");
    EXPECT_EQ(namesOf(font), "DejaVu Sans/Bold");
    font.setFamily(kFamily);
    EXPECT_EQ(namesOf(font), std::string(kFamily) + "/Bold");
    // A null style falls back to Regular, while the family stays.
    font.setStyle(nullptr);
    EXPECT_EQ(namesOf(font), std::string(kFamily) + "/Regular");
    // A family the platform lacks is kept, and the platform font stays as it was.
    font.setFamily("No Such Family");
    EXPECT_EQ(namesOf(font), std::string(kFamily) + "/Regular");
    EXPECT_EQ(printed(font).rfind("fFont( fFamily: No Such Family, fStyle: (null),", 0), 0u);

    font.setShear(60);
    font.setRotation(-30);
    EXPECT_EQ(font.getShear(), 60);
    EXPECT_EQ(font.getRotation(), -30);
    EXPECT_EQ(font.getBeFont().Shear(), 60);
    EXPECT_EQ(font.getBeFont().Rotation(), -30);
}

TEST_F(fFontTest, CopiesKeepNamesAndValues) {
    fFont original;
    original.setFamily(kFamily);
    original.setSize(15);
    fFont copy(original);
    fFont fromPointer(&original);
    fFont assigned;
    assigned = original;
    for (const fFont* font : {&copy, &fromPointer, &assigned}) {
        EXPECT_EQ(printed(*font), printed(original));
        EXPECT_TRUE(font->getBeFont() == original.getBeFont());
    }
    // The cast picks the constructor, since a bare nullptr would fit both pointer types. A null
    // source gives the same font as no source.
    EXPECT_EQ(printed(fFont(static_cast<const fFont*>(nullptr))), printed(fFont()));

    // From a platform font both names are read.
    fFont platform(be_bold_font);
    EXPECT_EQ(printed(platform), "fFont( fFamily: DejaVu Sans, fStyle: Bold, fSize: 12.000000, "
                                 "fRotation: 0.000000, fShear: 90.000000)\n");
    EXPECT_EQ(printed(fFont(static_cast<const BFont*>(nullptr))), printed(fFont()));
}

TEST_F(fFontTest, ScriptMethodsSetNamesAndSize) {
    fFont font;
    EXPECT_TRUE(call(font, "FamilyAndStyle", {kFamily, "Bold"}));
    EXPECT_EQ(namesOf(font), std::string(kFamily) + "/Bold");
    // Both names are required, so a single argument is refused.
    EXPECT_FALSE(call(font, "FamilyAndStyle", {kFamily}));
    EXPECT_TRUE(call(font, "Style", {"Regular"}));
    EXPECT_EQ(namesOf(font), std::string(kFamily) + "/Regular");
    EXPECT_TRUE(call(font, "FamilyAndStyle", {"DejaVu Sans Mono", "Book"}));
    EXPECT_EQ(namesOf(font), "DejaVu Sans Mono/Book");
    // The family is kept with the stored style, which the test face lacks.
    EXPECT_TRUE(call(font, "Family", {kFamily}));
    EXPECT_EQ(namesOf(font), "DejaVu Sans Mono/Book");
    EXPECT_TRUE(call(font, "Size", {"14.5"}));
    EXPECT_EQ(font.getSize(), 14.5);
    // Text that is not a number is refused and leaves the earlier size in place.
    EXPECT_FALSE(call(font, "Size", {"big"}));
    EXPECT_EQ(font.getSize(), 14.5);
    EXPECT_FALSE(call(font, "Rotation", {"10"}));
    // Method names are matched by case: "Size" was accepted above, "size" is not.
    EXPECT_FALSE(call(font, "size", {"10"}));
    EXPECT_EQ(font.getRotation(), 0);

    // With an object where a text belongs, nothing happens.
    fFont other;
    BList arguments;
    fArgument family(kFamily), object(&other);
    arguments.AddItem(&family);
    arguments.AddItem(&object);
    EXPECT_FALSE(font.doMethod("FamilyAndStyle", arguments).getValid());
    EXPECT_EQ(namesOf(font), "DejaVu Sans Mono/Book");
}

} // namespace
