// Tests of sString's in-place tokenizers and splitString.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "sString.h"

namespace {

// Runs sString's getArguments and splitString on writable copies, since both cut the tokens out of
// the text they are given. The helper tokenize turns the returned array into Tokens, where nullopt
// means that getArguments gave null and an empty vector means an array without tokens. The helper
// splitAll calls splitString repeatedly, feeding the rest from one call into the next, until no
// text or no token is left.
typedef std::optional<std::vector<std::string>> Tokens;

// Runs a tokenizer on a copy of line and checks that every token points into that copy.
Tokens tokenize(const std::string& line, const char* separators, uint16 index = 0) {
    // The tokens point into this buffer, so it has to outlive the loop below, which copies them
    // into strings before the function returns.
    std::vector<char> buffer(line.begin(), line.end());
    buffer.push_back('\0');
    // Null separators choose the overload that splits at white space; an empty separator string
    // still goes to the other one.
    char** array = separators == nullptr ? sString::getArguments(buffer.data(), index)
                                         : sString::getArguments(buffer.data(), separators, index);
    if (array == nullptr)
        return std::nullopt;
    std::vector<std::string> tokens;
    for (uint16 i = 0; i < index; i++)
        EXPECT_EQ(array[i], nullptr) << "slot " << i << " before the first token";
    // Starting at array[0] would end the loop at once when index is above 0, because the reserved
    // slots are null just like the end mark.
    for (char** token = array + index; *token != nullptr; token++) {
        EXPECT_GE(*token, buffer.data());
        // The bound includes the terminator's own position, because an empty token at the end of
        // the line, as from a lone quote, may point there.
        EXPECT_LT(*token, buffer.data() + buffer.size());
        tokens.push_back(*token);
    }
    // Frees only the array of pointers; the characters belong to buffer.
    delete[] array;
    return tokens;
}

struct TokenCase {
    const char* line;
    Tokens tokens;
};

TEST(sStringTokenizer, SplitsAtWhiteSpaceWithQuotesAndBackslashes) {
    // A quote opens a quoted token only where a token starts, so a"b keeps its quote, while a
    // closing quote ends the token even without white space: "ab"cd gives ab and cd. A backslash
    // makes the next character literal inside and outside quotes, and is dropped when nothing
    // follows it. An unclosed quote runs to the end of the line.
    const TokenCase cases[] = {
        {"  Server \"news host\" 119", Tokens({"Server", "news host", "119"})},
        {"key \"\"", Tokens({"key", ""})},
        {" \t\n\r\v\f ", std::nullopt},
        {"", std::nullopt},
        {"a\\ b", Tokens({"a b"})},
        {"word a\"b", Tokens({"word", "a\"b"})},
        {"a\"b c\"", Tokens({"a\"b", "c\""})},
        {"\"ab\"cd", Tokens({"ab", "cd"})},
        {"\"unclosed token", Tokens({"unclosed token"})},
        {"\"", Tokens({""})},
        {"\"\\", Tokens({""})},
        {"x \"", Tokens({"x", ""})},
        {"tail\\", Tokens({"tail"})},
        {"\"a\\\"b\\\\c\" d", Tokens({"a\"b\\c", "d"})},
        {"a\\\\b", Tokens({"a\\b"})},
        {"\\\"q", Tokens({"\"q"})},
        {"one  two\tthree\r\n", Tokens({"one", "two", "three"})},
        {"trailing   ", Tokens({"trailing"})},
        {"\"\" \"\"", Tokens({"", ""})},
        {"\xe4\xf6 \xfc", Tokens({"\xe4\xf6", "\xfc"})},
    };
    for (const TokenCase& c : cases) {
        SCOPED_TRACE(std::string("line \"") + c.line + "\"");
        EXPECT_EQ(tokenize(c.line, nullptr), c.tokens);
    }
}

TEST(sStringTokenizer, SeparatorVariantEndsUnquotedTokensOnlyAtSeparators) {
    struct SeparatorCase {
        const char* line;
        const char* separators;
        Tokens tokens;
    };
    // White space is skipped before a token but kept inside and behind it. In " , a,,b , " the
    // tokens are "a" and "b " with its blank; the empty field between the two commas gives none,
    // nor does the blank at the end.
    const SeparatorCase cases[] = {
        {"a b,c", ",", Tokens({"a b", "c"})},
        {" , a,,b , ", ",", Tokens({"a", "b "})},
        {"\"x,y\",z", ",", Tokens({"x,y", "z"})},
        {"k=v", "=", Tokens({"k", "v"})},
        {"a\\,b,c", ",", Tokens({"a,b", "c"})},
        {"  \t", ",", std::nullopt},
        {",,,", ",", std::nullopt},
        {"a\tb", ":", Tokens({"a\tb"})},
        {"a b  c", "", Tokens({"a b  c"})},
        {"x;y:z", ";:", Tokens({"x", "y", "z"})},
        {"\"q\"r;s", ";", Tokens({"q", "r", "s"})},
    };
    for (const SeparatorCase& c : cases) {
        SCOPED_TRACE(std::string("line \"") + c.line + "\" separators \"" + c.separators + "\"");
        EXPECT_EQ(tokenize(c.line, c.separators), c.tokens);
    }
}

TEST(sStringTokenizer, IndexReservesEmptySlotsBeforeTheTokens) {
    // The helper checks the reserved slots itself, so only tokens are listed here: with index 3,
    // "a" is in array[3] and "b" in array[4].
    EXPECT_EQ(tokenize("a b", nullptr, 3), Tokens({"a", "b"}));
    EXPECT_EQ(tokenize("a,b", ",", 2), Tokens({"a", "b"}));
    // With slots to fill, a line without tokens still gives an array.
    EXPECT_EQ(tokenize("   ", nullptr, 2), Tokens(std::vector<std::string>()));
}

TEST(sStringTokenizer, HandlesLinesOfManyThousandTokens) {
    // More than a uint16 can count: a 16-bit token counter would wrap at 65536, which is why
    // elements 65536 and 70000 are looked at below.
    const int count = 200000;
    std::string line;
    std::string quoted;
    for (int i = 0; i < count; i++) {
        line += "t" + std::to_string(i) + " ";
        quoted += "\"q " + std::to_string(i) + "\",";
    }
    Tokens plain = tokenize(line, nullptr);
    ASSERT_TRUE(plain.has_value());
    ASSERT_EQ(plain->size(), size_t(count));
    EXPECT_EQ((*plain)[0], "t0");
    EXPECT_EQ((*plain)[65536], "t65536");
    EXPECT_EQ((*plain)[count - 1], "t" + std::to_string(count - 1));

    Tokens separated = tokenize(quoted, ",");
    ASSERT_TRUE(separated.has_value());
    ASSERT_EQ(separated->size(), size_t(count));
    EXPECT_EQ((*separated)[70000], "q 70000");
}

// Collects the tokens of repeated calls, each on the rest the previous one left.
std::vector<std::string> splitAll(std::string text, const char* delimiters) {
    std::vector<std::string> tokens;
    // The parameter is taken by value, so splitString writes into a private copy.
    char* rest = text.data();
    while (rest != nullptr) {
        char* token = sString::splitString(rest, delimiters, &rest);
        // Only delimiters were left, or nothing, as in the second call for "a,". The loop must
        // stop here, since a null pointer cannot become a std::string.
        if (token == nullptr) {
            EXPECT_EQ(rest, nullptr);
            break;
        }
        tokens.push_back(token);
    }
    return tokens;
}

TEST(sStringSplit, SplitsAtDelimitersSkippingRuns) {
    struct SplitCase {
        const char* text;
        const char* delimiters;
        std::vector<std::string> tokens;
    };
    // Each character of the delimiter string counts on its own: in "key: value" the colon ends the
    // first token and the blank is skipped as part of the run.
    const SplitCase cases[] = {
        {"a,b,,c", ",", {"a", "b", "c"}},
        {",,a", ",", {"a"}},
        {"a b\tc", " \t", {"a", "b", "c"}},
        {"abc", "", {"abc"}},
        {"", ",", {}},
        {",,,", ",", {}},
        {"a,", ",", {"a"}},
        {"key: value", ": ", {"key", "value"}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(std::string("text \"") + c.text + "\" delimiters \"" + c.delimiters + "\"");
        EXPECT_EQ(splitAll(c.text, c.delimiters), c.tokens);
    }
}

TEST(sStringSplit, RestPointsBehindTheDelimiterOrIsNullAtTheEnd) {
    char text[] = "ab,cd";
    char* rest = text;
    EXPECT_STREQ(sString::splitString(text, ",", &rest), "ab");
    // Compares addresses: "ab" fills offsets 0 and 1, the comma is at 2, so the rest starts at 3.
    EXPECT_EQ(rest, text + 3);
    EXPECT_STREQ(sString::splitString(rest, ",", &rest), "cd");
    EXPECT_EQ(rest, nullptr);

    // A delimiter as the last character leaves an empty rest, not NULL.
    char trailing[] = "ab,";
    EXPECT_STREQ(sString::splitString(trailing, ",", &rest), "ab");
    ASSERT_NE(rest, nullptr);
    EXPECT_STREQ(rest, "");

    char nothing[] = " , ";
    rest = nothing;
    EXPECT_EQ(sString::splitString(nothing, ", ", &rest), nullptr);
    EXPECT_EQ(rest, nullptr);
}

TEST(sStringSplit, NullTextLeavesRestAloneAndRestMayBeNull) {
    // A non-null start value tells an untouched rest from one set to null.
    char marker[] = "x";
    char* rest = marker;
    EXPECT_EQ(sString::splitString(nullptr, ",", &rest), nullptr);
    EXPECT_EQ(rest, marker);

    char text[] = "a,b";
    EXPECT_STREQ(sString::splitString(text, ",", nullptr), "a");
}

TEST(sStringCharElement, FindsMembersButNeverTheTerminator) {
    struct ElementCase {
        char c;
        const char* set;
        bool member;
    };
    // The '\0' row rules out a bare strchr, which finds the terminator too. The last row needs
    // both sides compared as the same type, as \xe4 is negative where char is signed.
    const ElementCase cases[] = {
        {'a', "abc", true},   {'c', "abc", true}, {'x', "abc", false},
        {'\0', "abc", false}, {'a', "", false},   {'\xe4', "\xe4", true},
    };
    for (const ElementCase& c : cases) {
        SCOPED_TRACE(std::string("set \"") + c.set + "\" char " + std::to_string(int(c.c)));
        EXPECT_EQ(sString::isCharElement(c.c, c.set), c.member);
    }
}

} // namespace
