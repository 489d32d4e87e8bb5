// Description-file tokens: each case read from the start of the input, with its text placed
// across the boundary of the first 1023-byte block at every split, and through a stream that
// hands out a few bytes per read, always gives the same tokens.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BuilderTestSupport.h"

using builder_testing::TextStream;

namespace {

constexpr size_t kBlockSize = 1023;

struct TokenCase {
    const char* label;
    std::string text;
    std::vector<std::string> tokens;
};

const TokenCase tokenCases[] = {
    {"words and separators", "abc(def)", {"abc", "(", "def", ")"}},
    {"every separator", "(){},", {"(", ")", "{", "}", ","}},
    {"white space", " \t\r\nab\v\fcd ", {"ab", "cd"}},
    {"quoted text with escapes", R"("a\"b\\c\qd" x)", {R"(a"b\cqd)", "x"}},
    {"escaped quote before the closing one", R"("say \"hi\"")", {R"(say "hi")"}},
    {"empty quoted text", R"("" x)", {"", "x"}},
    {"quoted separators", R"("(" "," x)", {"(", ",", "x"}},
    {"quoted text running on", "\"a b\nc", {"a b\nc"}},
    {"backslash at the end", "\"ab\\", {"ab"}},
    {"comment to the line feed", "one // two three\nfour", {"one", "four"}},
    {"comment to the carriage return", "one //x\rtwo", {"one", "two"}},
    {"comment at the end", "one //", {"one"}},
    {"comment after a separator", "(// x\n)", {"(", ")"}},
    {"slashes inside a word", "w//x y", {"w//x", "y"}},
    {"lone slash", "/ a", {"/", "a"}},
    {"slash beginning a word", "/x(", {"/x", "("}},
    {"slash at the end", "a /", {"a", "/"}},
    {"quote inside a word", "a\"b c", {"a\"b", "c"}},
    {"NUL between words", std::string("a\0b", 3), {"a", "b"}},
    {"NUL before a separator", std::string("a\0\0(", 4), {"a", "("}},
    {"NUL in quoted text", std::string("\"a\0b\"", 5), {"ab"}},
    {"escaped NUL", std::string("\"a\\\0b\"", 6), {"ab"}},
};

// A stream that hands out at most a few bytes per read.
class TrickleStream : public BDataIO {
public:
    explicit TrickleStream(const std::string& text) : text(text) {}
    ssize_t Read(void* buffer, size_t size) override {
        size_t count = std::min({size, kMaxRead, text.size() - position});
        memcpy(buffer, text.data() + position, count);
        position += count;
        return static_cast<ssize_t>(count);
    }

private:
    static constexpr size_t kMaxRead = 3;
    std::string text;
    size_t position = 0;
};

std::vector<std::string> tokensOf(BDataIO* input) {
    fBuilder builder;
    std::vector<std::string> tokens;
    while (char* token = builder.getToken(input)) {
        tokens.emplace_back(token);
        delete[] token;
    }
    return tokens;
}

std::vector<std::string> tokensOf(const std::string& text) {
    TextStream stream(text);
    return tokensOf(&stream);
}

TEST(fBuilderTokenTest, TokensAreTheSameAtTheStartAndAcrossABlockBoundary) {
    for (const TokenCase& testCase : tokenCases) {
        EXPECT_EQ(tokensOf(testCase.text), testCase.tokens) << testCase.label << " at 0";
        // Offsets from 1021 to 1024 put the boundary after every byte of a short case; the
        // wider range covers the longer ones.
        for (size_t offset = kBlockSize - testCase.text.size(); offset <= kBlockSize + 1;
             offset++) {
            EXPECT_EQ(tokensOf(std::string(offset, ' ') + testCase.text), testCase.tokens)
                << testCase.label << " at " << offset;
        }
        TrickleStream trickle(testCase.text);
        EXPECT_EQ(tokensOf(&trickle), testCase.tokens) << testCase.label << " in small reads";
    }
}

TEST(fBuilderTokenTest, ALongWordSpansManyBlocks) {
    std::string word(3 * kBlockSize + 7, 'w');
    std::vector<std::string> expected = {"x", word, "(", word};
    EXPECT_EQ(tokensOf("x " + word + "(" + word), expected);
}

TEST(fBuilderTokenTest, TheEndOfTheInputGivesNull) {
    EXPECT_TRUE(tokensOf("").empty());
    EXPECT_TRUE(tokensOf("  \n// only a comment").empty());
    EXPECT_TRUE(tokensOf(std::string(5000, '\0')).empty());
}

} // namespace
