// Tests of sString::matchPattern: case-insensitive matching with "*" as the only wildcard.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "sString.h"

namespace {

// Checks wildcard matching with a table of cases, with long texts full of near matches, and
// against a recursive reference on random strings. The reference tries every position after a
// wildcard run, which can get very slow, so it is given only short strings. The random test also
// counts the matches, because agreement would mean little if nearly all answers were the same.
struct PatternCase {
    const char* pattern;
    const char* text;
    bool matches;
};

TEST(sStringPattern, MatchesCaseInsensitivelyWithStarAsOnlyWildcard) {
    // A '?' is an ordinary character, so "a?c" matches "A?C" but not "abc". The dot in
    // "*.example.com" must be present too, which is why the bare "example.com" fails.
    const PatternCase cases[] = {
        {"*", "", true},
        {"a*", "", false},
        {"*.b", "a.B", true},
        {"", "", true},
        {"", "a", false},
        {"**", "", true},
        {"abc", "ABC", true},
        {"ABC", "abc", true},
        {"ab", "a", false},
        {"a", "ab", false},
        {"a*c", "abbbc", true},
        {"a*c", "abbb", false},
        {"*", "anything", true},
        {"*a", "ba", true},
        {"*ab*", "xxaxxabyy", true},
        {"a*b*c", "aXbYc", true},
        {"a*b*c", "aXcYb", false},
        {"*.example.com", "mail.EXAMPLE.com", true},
        {"*.example.com", "example.com", false},
        {"192.168.*", "192.168.1.5", true},
        {"192.168.*", "192.169.1.5", false},
        {"a?c", "abc", false},
        {"a?c", "A?C", true},
        // A "*" of the text is taken literally while the prefix agrees.
        {"*b", "*xb", false},
        {"*b", "x*b", true},
        {"**a", "*a", true},
        {"a*", "a*", true},
    };
    for (const PatternCase& c : cases) {
        SCOPED_TRACE(std::string("pattern \"") + c.pattern + "\" text \"" + c.text + "\"");
        EXPECT_EQ(sString::matchPattern(c.pattern, c.text), c.matches);
    }
}

// Exponential backtracking would not finish these; the time they take is measured by the
// string benchmark.
TEST(sStringPattern, ManyStarsAgainstLongTextGiveTheAnswer) {
    const std::string text(10000, 'a');
    // The text has no 'b', so every way of spreading the stars fails. The next line appends one
    // and must succeed.
    EXPECT_FALSE(sString::matchPattern("*a*a*a*a*a*b", text.c_str()));
    EXPECT_TRUE(sString::matchPattern("*a*a*a*a*a*b", (text + "b").c_str()));
    EXPECT_FALSE(sString::matchPattern("*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*ab", text.c_str()));
    EXPECT_TRUE(sString::matchPattern(("*" + text + "*").c_str(), ("x" + text).c_str()));
}

// Folds only A to Z, independent of the locale.
char lowerCase(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// The rules written down directly, recursion at every wildcard run included.
bool referenceMatch(const char* pattern, const char* text) {
    // Equal characters are used up first, a '*' against a '*' included. So "*b" fails on "*xb":
    // the stars pair off, then 'b' meets 'x' with no wildcard left. The end of the pattern differs
    // from any remaining text character, which stops the loop in time.
    while (*text != '\0' && lowerCase(*pattern) == lowerCase(*text)) {
        pattern++;
        text++;
    }
    // With the text used up, only stars may remain: "**" matches "", but "a*" does not.
    if (*text == '\0') {
        while (*pattern == '*')
            pattern++;
        return *pattern == '\0';
    }
    if (*pattern != '*')
        return false;
    while (*pattern == '*')
        pattern++;
    if (*pattern == '\0')
        return true;
    // The remaining pattern starts with a character other than '*', so it can't match empty text
    // and the loop may stop at the end. For "*a" against "ba" the attempt at 'b' fails and the one
    // at 'a' succeeds.
    for (; *text != '\0'; text++) {
        if (referenceMatch(pattern, text))
            return true;
    }
    return false;
}

TEST(sStringPattern, AgreesWithRecursiveRulesOnRandomShortStrings) {
    const char alphabet[] = "abA*.";
    std::mt19937 random(4711);
    int matches = 0;
    for (int round = 0; round < 300000; round++) {
        // Smaller alphabets make matches and literal stars common.
        size_t letters = 2 + random() % (sizeof alphabet - 2);
        // letters lies between 2 and 5: with 2 only 'a' and 'b' occur, and '*' joins from 4 on.
        std::string pattern, text;
        for (size_t i = random() % 9; i > 0; i--)
            pattern += alphabet[random() % letters];
        for (size_t i = random() % 11; i > 0; i--)
            text += alphabet[random() % letters];
        bool expected = referenceMatch(pattern.c_str(), text.c_str());
        matches += expected;
        ASSERT_EQ(sString::matchPattern(pattern.c_str(), text.c_str()), expected)
            << "pattern \"" << pattern << "\" text \"" << text << "\"";
    }
    // The random strings must exercise both answers.
    EXPECT_GT(matches, 10000);
    EXPECT_LT(matches, 290000);
}

} // namespace
