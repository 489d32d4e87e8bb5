// Script arguments: every conversion rule, in the C locale and under a German one, and the
// kinds an argument can hold.
#include <clocale>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "fArgument.h"
#include "fFont.h"

namespace {

enum class As { Long, UnsignedLong, Bool, Double };

// The value and its validity are checked apart, because 0 is both a proper result and the result
// of a failure: "0" as Long gives 0 and valid, "abc" gives 0 and invalid.
struct Conversion {
    const char* text;
    As as;
    // A double holds every 32-bit integer exactly, so even 0xffffffff compares without rounding.
    double value; // bool as 0 or 1, numbers exact
    bool valid;
};

// A code packs up to four characters after the opening quote, first one highest: f, B, U, T are
// 0x66, 0x42, 0x55, 0x54, giving 0x66425554. It is valid only when a quote follows the fourth;
// what comes after that is ignored. Numbers take the leading part, so "12abc" is 12, but a zero
// with text left over is invalid, as in "0cm" or "0 ". A lower-case "0x" is read again in base 16,
// so "0x1F" is 16 + 15 = 31. Empty text is a valid 0 for numbers, but no valid Bool.
const Conversion conversions[] = {
    // Four-character codes.
    {"'fBUT'", As::Long, 0x66425554, true},
    {"'fBU'", As::Long, 0x66425527, false}, // the closing quote is packed
    {"'fBUTX", As::Long, 0x66425554, false},
    {"'fBUT'x", As::Long, 0x66425554, true},
    {"''", As::Long, 0x27, false},
    {"'fBUT'", As::UnsignedLong, 0x66425554, true},
    {"'\xff\xff\xff\xff'", As::UnsignedLong, 0xffffffff, true},
    // Decimal numbers and the base-16 retry.
    {"12abc", As::Long, 12, true},
    {"abc", As::Long, 0, false},
    {"", As::Long, 0, true},
    {"0", As::Long, 0, true},
    {"0x1F", As::Long, 31, true},
    {"0X1F", As::Long, 0, false},
    {"0x", As::Long, 0, false},
    {"0xg", As::Long, 0, false},
    {"007", As::Long, 7, true},
    {"-5", As::Long, -5, true},
    {"2.5", As::Long, 2, true},
    {"0x1F", As::UnsignedLong, 31, true},
    {"42 ", As::UnsignedLong, 42, true},
    {"0 ", As::UnsignedLong, 0, false},
    // Booleans.
    {"TRUE", As::Bool, 1, true},
    {"False", As::Bool, 0, true},
    {"true", As::Bool, 1, true},
    {"yes", As::Bool, 0, false},
    {"1", As::Bool, 0, false},
    {"", As::Bool, 0, false},
    // Floating point.
    {"2.5cm", As::Double, 2.5, true},
    {"2.5", As::Double, 2.5, true},
    {"0.0", As::Double, 0, true},
    {"0cm", As::Double, 0, false},
    {"", As::Double, 0, true},
    {"-1e3", As::Double, -1000, true},
    {"2,5", As::Double, 2, true},
    {"abc", As::Double, 0, false},
};

// The argument comes by reference because the conversion records its validity in it, and the
// caller asks for that afterwards.
double convert(fArgument& argument, As as) {
    switch (as) {
    case As::Long:
        return static_cast<double>(static_cast<long>(argument));
    case As::UnsignedLong:
        return static_cast<double>(static_cast<unsigned long>(argument));
    case As::Bool:
        return static_cast<bool>(argument) ? 1 : 0;
    case As::Double:
        return static_cast<double>(argument);
    }
    // No row expects -1, so a value outside the enumeration would show up as a mismatch.
    return -1;
}

void expectEveryConversion(const std::string& where) {
    for (const Conversion& conversion : conversions) {
        // Each row gets a fresh argument, so no validity is left over from the row before. The
        // conversion must run before isValid() is asked.
        fArgument argument(conversion.text);
        double value = convert(argument, conversion.as);
        EXPECT_EQ(value, conversion.value)
            << where << ": \"" << conversion.text << "\" as " << static_cast<int>(conversion.as);
        EXPECT_EQ(argument.isValid(), conversion.valid)
            << where << ": \"" << conversion.text << "\" as " << static_cast<int>(conversion.as);
    }
}

TEST(fArgumentTest, ConvertsTextsByTheRules) {
    expectEveryConversion("C locale");
}

TEST(fArgumentTest, ConvertsTextsAlikeUnderAGermanLocale) {
    // scripts/test makes this locale; with it, strtod alone reads "2.5" as 2, invalid.
    ASSERT_NE(setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
        << "the de_DE.UTF-8 locale is missing (scripts/test makes it)";
    // The table stays the same although this locale writes a decimal comma: "2.5" must still give
    // 2.5, and "2,5" must still stop at the comma and give 2.
    expectEveryConversion("de_DE.UTF-8");
    // The locale belongs to the whole process, so it is put back for the tests that follow. The
    // checks above only note a mismatch and go on, so this line is reached even then.
    setlocale(LC_ALL, "C");
}

TEST(fArgumentTest, FloatNarrowsTheDouble) {
    fArgument argument("0.1");
    EXPECT_EQ(static_cast<float>(argument), 0.1f);
    EXPECT_TRUE(argument.isValid());
    // 1e300 fits a double but lies far above the largest float, about 3.4e38, so narrowing gives
    // infinity. Validity tells only whether the text was a number, and stays true.
    fArgument huge("1e300");
    EXPECT_TRUE(std::isinf(static_cast<float>(huge)));
    EXPECT_TRUE(huge.isValid());
}

// Validity is asked after every single conversion, since each one sets it anew: a failed one does
// not spoil the next.
TEST(fArgumentTest, KindsNeverConvertIntoEachOther) {
    fFont object;
    fArgument objectArgument(&object);
    EXPECT_EQ(static_cast<long>(objectArgument), 0);
    EXPECT_FALSE(objectArgument.isValid());
    EXPECT_EQ(static_cast<double>(objectArgument), 0);
    EXPECT_FALSE(objectArgument.isValid());
    EXPECT_FALSE(static_cast<bool>(objectArgument));
    EXPECT_FALSE(objectArgument.isValid());
    EXPECT_EQ(static_cast<const char*>(objectArgument), nullptr);
    EXPECT_FALSE(objectArgument.isValid());
    // The very address comes back, not a copy. The object is a local variable here, so the
    // argument must not delete it.
    EXPECT_EQ(static_cast<fClassInfo*>(objectArgument), &object);
    EXPECT_TRUE(objectArgument.isValid());

    fArgument textArgument("Main");
    EXPECT_EQ(static_cast<fClassInfo*>(textArgument), nullptr);
    EXPECT_FALSE(textArgument.isValid());
    EXPECT_STREQ(static_cast<const char*>(textArgument), "Main");
    EXPECT_TRUE(textArgument.isValid());

    fArgument none;
    EXPECT_EQ(none.getKind(), fArgument::NoKind);
    EXPECT_EQ(static_cast<const char*>(none), nullptr);
    EXPECT_FALSE(none.isValid());
    EXPECT_EQ(static_cast<fClassInfo*>(none), nullptr);
    EXPECT_FALSE(none.isValid());

    // A null object is still an object argument, so its null result is valid. The empty argument
    // above also gives null, but invalid; only isValid() tells the two apart.
    fArgument nullObject(static_cast<fClassInfo*>(nullptr));
    EXPECT_EQ(static_cast<fClassInfo*>(nullObject), nullptr);
    EXPECT_TRUE(nullObject.isValid());
}

// Null text differs from empty text, which converts to a valid 0 as a number. Here the kind is
// still StringKind, but each conversion fails.
TEST(fArgumentTest, ANullTextGivesAStringArgumentThatNeverConverts) {
    fArgument argument(static_cast<const char*>(nullptr));
    EXPECT_EQ(argument.getKind(), fArgument::StringKind);
    EXPECT_EQ(static_cast<const char*>(argument), nullptr);
    EXPECT_FALSE(argument.isValid());
    EXPECT_EQ(static_cast<long>(argument), 0);
    EXPECT_FALSE(argument.isValid());
    EXPECT_EQ(static_cast<unsigned long>(argument), 0ul);
    EXPECT_FALSE(argument.isValid());
    EXPECT_EQ(static_cast<double>(argument), 0);
    EXPECT_FALSE(argument.isValid());
    EXPECT_FALSE(static_cast<bool>(argument));
    EXPECT_FALSE(argument.isValid());
}

TEST(fArgumentTest, AssignmentReplacesTheValueAndResetsValidity) {
    fFont object;
    fArgument argument("12");
    EXPECT_EQ(static_cast<long>(argument), 12);
    ASSERT_TRUE(argument.isValid());

    argument = &object;
    // Validity speaks of the last conversion, so a new value has none until it is converted, even
    // though the old one had been valid.
    EXPECT_FALSE(argument.isValid());
    EXPECT_EQ(argument.getKind(), fArgument::ObjectKind);
    EXPECT_EQ(static_cast<fClassInfo*>(argument), &object);

    argument = "7";
    EXPECT_FALSE(argument.isValid());
    EXPECT_EQ(static_cast<long>(argument), 7);

    // Its own text, freed by the assignment, is copied first.
    argument = static_cast<const char*>(argument);
    EXPECT_STREQ(static_cast<const char*>(argument), "7");

    argument.clearArgument();
    // Clearing leads back to the state of an argument made without a value.
    EXPECT_EQ(argument.getKind(), fArgument::NoKind);
    EXPECT_FALSE(argument.isValid());
}

} // namespace
