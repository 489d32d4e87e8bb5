// Tests of sString's number parsing: octal, decimal and hexadecimal attempts in turn.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "sString.h"

namespace {

// Pins down how text becomes a number, with tables for the 32-bit and 64-bit forms and a random
// comparison for the 64-bit one. Each table row runs through both overloads, the one that reports
// success and fills a reference and the one that only returns the value. The random test compares
// against referenceUint64, which spells out the order of the attempts with strtoull.
struct NumberCase {
    const char* text;
    // True if an attempt used the text up to its end. Empty text counts as whole, with the value
    // 0.
    bool whole;
    // Also expected when whole is false: "12x" stops at the 'x' but still delivers 12.
    uint64 value;
};

// The expected results of the 32-bit form.
const NumberCase kUint32Cases[] = {
    {"", true, 0},
    {"0", true, 0},
    {"7", true, 7},
    {"010", true, 8},
    {"0777", true, 511},
    {"09", true, 9},
    {"08", true, 8},
    {"0779", true, 779},
    {"0x1A", true, 26},
    {"0x1a", true, 26},
    {"1A", true, 26},
    {"ff", true, 255},
    {"FF", true, 255},
    {"deadbeef", true, 0xdeadbeef},
    {"1e5", true, 0x1e5},
    {"12x", false, 12},
    {"1x", false, 1},
    {"0x", false, 0},
    {"0xg", false, 0},
    {"007x", false, 7},
    {"1a2x", false, 0x1a2},
    // Only a lower-case x counts as the prefix for the octal attempt.
    {"0X1A", false, 0},
    {"xyz", false, 0},
    {"-1", true, 4294967295u},
    {"-2", true, 4294967294u},
    {"-4294967295", true, 1},
    {"-4294967296", true, 4294967295u},
    {"+5", true, 5},
    {"-", false, 0},
    {" ", false, 0},
    {"4294967295", true, 4294967295u},
    {"4294967296", true, 4294967295u},
    {"99999999999999999999", true, 4294967295u},
    {"0x100000000", true, 4294967295u},
    {"  42", true, 42},
    {"\t\n\v\f\r7", true, 7},
    {"42 ", false, 42},
    {" 0x10", false, 0},
    {"-0x10", false, 0},
};

// Here 4294967296 fits, and clamping starts only at 2^64, one above UINT64_MAX. "ffffffffff" needs
// no prefix, because the decimal attempt stops at a hex letter.
const NumberCase kUint64Cases[] = {
    {"", true, 0},
    {"010", true, 8},
    {"0x1A", true, 26},
    {"12x", false, 12},
    {"0x", false, 0},
    {"4294967296", true, 4294967296ull},
    {"ffffffffff", true, 0xffffffffffull},
    {"18446744073709551615", true, UINT64_MAX},
    {"18446744073709551616", true, UINT64_MAX},
    {"0xffffffffffffffff", true, UINT64_MAX},
    {"-1", true, UINT64_MAX},
    {"01777777777777777777777", true, UINT64_MAX},
    {"  123456789012", true, 123456789012ull},
};

TEST(sStringNumber, Uint32FollowsOctalDecimalHexRules) {
    for (const NumberCase& c : kUint32Cases) {
        SCOPED_TRACE(std::string("text \"") + c.text + "\"");
        // No row expects 12345, so a call that leaves the value unset is noticed.
        uint32 value = 12345;
        EXPECT_EQ(sString::toUint32(c.text, value), c.whole);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(sString::toUint32(c.text), c.value);
    }
}

TEST(sStringNumber, Uint64FollowsOctalDecimalHexRules) {
    for (const NumberCase& c : kUint64Cases) {
        SCOPED_TRACE(std::string("text \"") + c.text + "\"");
        uint64 value = 12345;
        EXPECT_EQ(sString::toUint64(c.text, value), c.whole);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(sString::toUint64(c.text), c.value);
    }
}

TEST(sStringNumber, NullTextIsFalseAndLeavesValueAlone) {
    uint32 value32 = 77;
    uint64 value64 = 88;
    EXPECT_FALSE(sString::toUint32(nullptr, value32));
    EXPECT_FALSE(sString::toUint64(nullptr, value64));
    EXPECT_EQ(value32, 77u);
    EXPECT_EQ(value64, 88u);
    // This overload can't report failure, so null text looks the same as "0".
    EXPECT_EQ(sString::toUint32(nullptr), 0u);
    EXPECT_EQ(sString::toUint64(nullptr), 0u);
}

// The three attempts written with the C library's strtoull, whose long long is 64 bits wide
// like ours; the test runs in the C locale.
bool referenceUint64(const char* text, uint64& value) {
    char* stop;
    bool sawHexPrefix = false;
    // The octal attempt needs the zero as the very first character. "0779" stops at the 9 and
    // falls through to decimal, which gives 779.
    if (text[0] == '0') {
        value = strtoull(text, &stop, 8);
        if (*stop == '\0')
            return true;
        // "0x1A" stops here at the 'x' after the 0. " 0x10" does not get this far because of its
        // space, so it ends as decimal 0 with false.
        sawHexPrefix = *stop == 'x';
    }
    // Starts over from the beginning and replaces the octal value. Without any digits strtoull
    // gives 0 and sets stop to text, which makes "" whole but "-" not.
    value = strtoull(text, &stop, 10);
    if (*stop == '\0')
        return true;
    // "1e5" stops at the 'e' and goes on to hexadecimal as 0x1e5, while "1x" ends here with 1 and
    // false.
    bool hexLetter = (*stop >= 'a' && *stop <= 'f') || (*stop >= 'A' && *stop <= 'F');
    if (!hexLetter && !sawHexPrefix)
        return false;
    // The value stays even if this attempt stops early too: "1a2x" leaves 0x1a2 and returns false.
    value = strtoull(text, &stop, 16);
    return *stop == '\0';
}

TEST(sStringNumber, Uint64AgreesWithStrtoullOnRandomTexts) {
    // The repeated 0 and 1 make leading zeros and prefixes frequent.
    const char alphabet[] = "0000111789abcfgxX+- \t";
    std::mt19937 random(20240521);
    for (int round = 0; round < 100000; round++) {
        std::string text;
        // Up to 23 characters, more than the 20 digits of UINT64_MAX, so overflow can occur as
        // well.
        size_t length = random() % 24;
        for (size_t i = 0; i < length; i++)
            text += alphabet[random() % (sizeof alphabet - 1)];
        uint64 expected = 1;
        uint64 value = 1;
        bool whole = referenceUint64(text.c_str(), expected);
        ASSERT_EQ(sString::toUint64(text.c_str(), value), whole) << "text \"" << text << "\"";
        ASSERT_EQ(value, expected) << "text \"" << text << "\"";
    }
}

} // namespace
