// Tests of sString's conversions between legacy encodings and UTF-8.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ReturnedText.h"
#include "UTF8.h"
#include "sString.h"

namespace {

using testing_support::take;

// Converts C strings between a legacy encoding and UTF-8 with convertToUTF8 and convertFromUTF8
// and compares whole results. The rows of kExactCases are used in both directions, those of the
// substitution test only from UTF-8. The round-trip tests feed one conversion's output into the
// other, so they need no table of the bytes in between.
struct ConversionCase {
    uint32 encoding;
    const char* legacy;
    const char* utf8;
};

// Pairs that convert exactly both ways.
const ConversionCase kExactCases[] = {
    {B_ISO1_CONVERSION, "caf\xe9", "caf\xc3\xa9"},
    {B_ISO1_CONVERSION, "\xa0\xff", "\xc2\xa0\xc3\xbf"},
    {B_ISO15_CONVERSION, "\xa4", "\xe2\x82\xac"},
    {B_MS_WINDOWS_CONVERSION, "\x80 \x93q\x94", "\xe2\x82\xac \xe2\x80\x9cq\xe2\x80\x9d"},
    {B_KOI8R_CONVERSION, "\xc1\xc2", "\xd0\xb0\xd0\xb1"},
    {B_KOI8R_CONVERSION, "\xf0\xd2\xc9\xd7\xc5\xd4",
     "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82"},
    {B_ISO5_CONVERSION, "\xbf", "\xd0\x9f"},
    {B_MS_WINDOWS_1251_CONVERSION, "\xcf", "\xd0\x9f"},
    {B_ISO1_CONVERSION, "", ""},
    {B_ISO1_CONVERSION, "plain ASCII", "plain ASCII"},
};

TEST(sStringUTF8, ConvertsBothWays) {
    for (const ConversionCase& c : kExactCases) {
        SCOPED_TRACE(::testing::Message()
                     << "encoding " << c.encoding << " text \"" << c.utf8 << "\"");
        EXPECT_EQ(take(sString::convertToUTF8(c.legacy, c.encoding)), c.utf8);
        EXPECT_EQ(take(sString::convertFromUTF8(c.utf8, c.encoding)), c.legacy);
    }
}

// Every byte an 8-bit encoding defines survives the way to UTF-8 and back.
TEST(sStringUTF8, RoundTripsEveryDefinedByte) {
    struct RoundTrip {
        uint32 encoding;
        // Bytes to which the encoding assigns no character; they are left out of the round trip.
        std::string undefined;
    };
    const RoundTrip trips[] = {
        {B_ISO1_CONVERSION, ""},
        {B_ISO15_CONVERSION, ""},
        {B_MS_WINDOWS_CONVERSION, "\x81\x8d\x8f\x90\x9d"},
        {B_KOI8R_CONVERSION, ""},
    };
    for (const RoundTrip& trip : trips) {
        SCOPED_TRACE(::testing::Message() << "encoding " << trip.encoding);
        std::string bytes;
        // Starts at 1 because a zero byte would end the C string passed below.
        for (int c = 1; c < 256; c++) {
            if (trip.undefined.find(char(c)) == std::string::npos)
                bytes += char(c);
        }
        std::optional<std::string> utf8 =
            take(sString::convertToUTF8(bytes.c_str(), trip.encoding));
        ASSERT_TRUE(utf8.has_value());
        // Bytes from 0x80 up need at least two bytes in UTF-8, so an equal size would mean that
        // they were copied unconverted.
        EXPECT_GT(utf8->size(), bytes.size());
        EXPECT_EQ(take(sString::convertFromUTF8(utf8->c_str(), trip.encoding)), bytes);
    }
}

TEST(sStringUTF8, SubstitutesCharactersTheTargetCannotHold) {
    // One 0x1a stands for each character, not for each byte: the three-byte euro sign gives one,
    // two three-byte characters give two, and the four-byte one gives one. The original cannot be
    // recovered from it, so these rows are not tried the other way.
    const ConversionCase cases[] = {
        {B_ISO1_CONVERSION, "x\x1ay", "x\xe2\x82\xacy"},
        {B_KOI8R_CONVERSION, "\x1a\x1a", "\xe6\x97\xa5\xe6\x9c\xac"},
        {B_ISO1_CONVERSION, "\x1a", "\xf0\x9f\x98\x80"},
    };
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "encoding " << c.encoding << " text \"" << c.utf8 << "\"");
        EXPECT_EQ(take(sString::convertFromUTF8(c.utf8, c.encoding)), c.legacy);
    }
}

TEST(sStringUTF8, NullTextGivesNull) {
    EXPECT_EQ(sString::convertToUTF8(nullptr, B_ISO1_CONVERSION), nullptr);
    EXPECT_EQ(sString::convertFromUTF8(nullptr, B_ISO1_CONVERSION), nullptr);
}

TEST(sStringUTF8, LongTextsConvertWhole) {
    std::string latin;
    // Cycles through 0xa0 to 0xff, each of which takes exactly two bytes in UTF-8, hence the
    // doubled size expected below.
    for (int i = 0; i < 100000; i++)
        latin += char(0xa0 + i % 96);
    std::optional<std::string> utf8 =
        take(sString::convertToUTF8(latin.c_str(), B_ISO1_CONVERSION));
    ASSERT_TRUE(utf8.has_value());
    EXPECT_EQ(utf8->size(), latin.size() * 2);
    EXPECT_EQ(take(sString::convertFromUTF8(utf8->c_str(), B_ISO1_CONVERSION)), latin);
}

// A stateful target spends escape sequences, more than two bytes per UTF-8 byte for a
// single wide character; nothing may be cut off.
TEST(sStringUTF8, StatefulTargetsAreNotCutShort) {
    // The second literal is split because b and c are hexadecimal digits and would otherwise be
    // read as part of the \xa5 before them.
    const char* texts[] = {"\xe6\x97\xa5",
                           "a\xe6\x97\xa5"
                           "b\xe6\x97\xa5"
                           "c",
                           "\xe6\x97\xa5\xe6\x9c\xac"};
    for (const char* text : texts) {
        SCOPED_TRACE(std::string("text \"") + text + "\"");
        // With three-byte escapes before and after it, a two-byte character costs 8 bytes here
        // against 3 in UTF-8, so a buffer of twice the input would be too small.
        std::optional<std::string> jis = take(sString::convertFromUTF8(text, B_JIS_CONVERSION));
        ASSERT_TRUE(jis.has_value());
        EXPECT_EQ(take(sString::convertToUTF8(jis->c_str(), B_JIS_CONVERSION)), text);
    }
}

} // namespace
