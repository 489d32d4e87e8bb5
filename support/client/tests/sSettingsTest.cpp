// Tests of the settings reader: how lines become tokens, what reaches the decoder, the
// parse-error report with its line numbers, missing files, and the reference count.
#include "sSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "ClientTestSupport.h"

using namespace client_testing;

namespace {

// The outer vector has one element for each line, the inner one the tokens of that line. A blank
// line is therefore an empty inner vector, which differs from no line at all.
typedef std::vector<std::vector<std::string>> Lines;

struct ReaderCase {
    const char* name;
    std::string text;
    Lines expected; // the tokens of each line, in order
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const ReaderCase& entry, std::ostream* stream) {
    *stream << entry.name;
}

class sSettingsReaderTest : public ::testing::TestWithParam<ReaderCase> {};

// Runs once for each entry of kReaderCases. Besides the tokens it checks that reading succeeds and
// that nothing is written to the error stream.
TEST_P(sSettingsReaderTest, DecoderGetsTheTokensOfEveryLine) {
    TemporaryRoot root;
    std::string path = root.workFolder() + "/settings";
    ASSERT_TRUE(writeFile(path, GetParam().text));
    TestSettings settings;
    CapturedStream errors(STDERR_FILENO);
    EXPECT_TRUE(settings.readSettings(path.c_str()));
    EXPECT_EQ(GetParam().expected, settings.lines);
    EXPECT_EQ("", errors.text());
}

const ReaderCase kReaderCases[] = {
    {"PlainTokens", "LogFile /tmp/x.log\n", {{"LogFile", "/tmp/x.log"}}},
    {"WhiteSpaceRuns", "  Value \t  one\n", {{"Value", "one"}}},
    {"QuotedTokenKeepsBlanks", "Value \"a b  c\"\n", {{"Value", "a b  c"}}},
    {"EmptyQuotesAreAnEmptyToken", "Value \"\"\n", {{"Value", ""}}},
    {"BackslashTakesTheNextCharacter", "Value a\\ b\\\"\n", {{"Value", "a b\""}}},
    {"HashCutsTheLine", "Value one # two three\n", {{"Value", "one"}}},
    {"SemicolonCutsTheLine", "Value one;two\n", {{"Value", "one"}}},
    // The comment character wins over the quote, which then runs to what is left.
    {"CommentInsideQuotesCuts", "Value \"a;b\"\n", {{"Value", "a"}}},
    {"HashInsideQuotesCuts", "Value \"x # y\" z\n", {{"Value", "x "}}},
    {"BlankLineIsAnEmptyList",
     "LogLevel Error\n\nValue v\n",
     {{"LogLevel", "Error"}, {}, {"Value", "v"}}},
    {"CommentOnlyLineIsAnEmptyList", "# a comment\n   ; another\n", {{}, {}}},
    {"CarriageReturnIsWhiteSpace",
     "Value one\r\nLogLevel Error\r\n\r\n",
     {{"Value", "one"}, {"LogLevel", "Error"}, {}}},
    {"LastLineWithoutLineFeed", "Value one\nValue two", {{"Value", "one"}, {"Value", "two"}}},
    {"EmptyFileDecodesNothing", "", {}},
};

INSTANTIATE_TEST_SUITE_P(Lines, sSettingsReaderTest, ::testing::ValuesIn(kReaderCases),
                         [](const ::testing::TestParamInfo<ReaderCase>& info) {
                             // The case name becomes part of the test name, so it must be unique
                             // in the table and made of letters, digits and underscores.
                             return std::string(info.param.name);
                         });

TEST(sSettingsTest, RejectedLineIsReportedWithItsNumberAndTheOthersAreTaken) {
    TemporaryRoot root;
    std::string path = root.workFolder() + "/settings";
    ASSERT_TRUE(writeFile(path, "Value one\n\nreject this\nLogLevel Error\nreject\n"));
    TestSettings settings;
    CapturedStream errors(STDERR_FILENO);
    EXPECT_TRUE(settings.readSettings(path.c_str()));
    // The blank second line counts, so the rejected lines are 3 and 5. A rejected line is reported
    // but neither stops the read nor makes it fail: "LogLevel Error" after the first one is still
    // taken.
    EXPECT_EQ("Parse error in line 3.\nParse error in line 5.\n", errors.text());
    EXPECT_EQ("one", settings.value);
    EXPECT_EQ(std::vector<std::string>{"Error"}, settings.levels);
    // Rejected and blank lines reach the decoder as well, so all five are recorded.
    EXPECT_EQ(5u, settings.lines.size());
}

TEST(sSettingsTest, EveryReadCountsItsLinesFromOne) {
    TemporaryRoot root;
    std::string path = root.workFolder() + "/settings";
    ASSERT_TRUE(writeFile(path, "Value one\nreject\n"));
    TestSettings settings;
    CapturedStream errors(STDERR_FILENO);
    EXPECT_TRUE(settings.readSettings(path.c_str()));
    EXPECT_EQ((std::vector<int64>{1, 2}), settings.lineNumbers);
    EXPECT_TRUE(settings.readSettings(path.c_str()));
    // The second read gives 1 and 2 again: the line counter restarts, and the recorded numbers are
    // those of the latest read instead of 1, 2, 1, 2.
    EXPECT_EQ((std::vector<int64>{1, 2}), settings.lineNumbers);
    EXPECT_EQ("Parse error in line 2.\nParse error in line 2.\n", errors.text());
}

TEST(sSettingsTest, PrintMessageNamesTheCurrentLine) {
    TemporaryRoot root;
    std::string path = root.workFolder() + "/settings";
    ASSERT_TRUE(writeFile(path, "Value one\ncomplain unknown-key\n\ncomplain\n"));
    TestSettings settings;
    CapturedStream errors(STDERR_FILENO);
    EXPECT_TRUE(settings.readSettings(path.c_str()));
    EXPECT_EQ("Error in line 2: unknown-key\nError in line 4.\n", errors.text());
}

TEST(sSettingsTest, MissingFileStillCallsCleanUpAndValidateAndFails) {
    TemporaryRoot root;
    TestSettings settings;
    settings.value = "stale";
    // Taken before the read so that the check is about this read's own call, whatever was counted
    // earlier.
    int cleanUps = settings.cleanUpCalls;
    std::string missing = root.workFolder() + "/no-such-settings";
    EXPECT_FALSE(settings.readSettings(missing.c_str()));
    EXPECT_EQ(cleanUps + 1, settings.cleanUpCalls);
    EXPECT_EQ(1, settings.validateCalls);
    EXPECT_TRUE(settings.lines.empty());
    // The empty path is what the wrapper reads to get the defaults.
    EXPECT_FALSE(settings.readSettings(""));
    EXPECT_EQ(2, settings.validateCalls);
    // A null path behaves like a missing file: validate runs for the third time and the result is
    // false.
    EXPECT_FALSE(settings.readSettings(NULL));
    EXPECT_EQ(3, settings.validateCalls);
}

TEST(sSettingsTest, ReadStartsFromCleanUpAndEndsWithValidate) {
    TemporaryRoot root;
    std::string path = root.workFolder() + "/settings";
    ASSERT_TRUE(writeFile(path, "LogLevel Error\n"));
    TestSettings settings;
    ASSERT_TRUE(settings.readSettings(path.c_str()));
    ASSERT_TRUE(settings.readSettings(path.c_str()));
    // The second read does not add to the first.
    EXPECT_EQ(std::vector<std::string>{"Error"}, settings.levels);
    EXPECT_EQ(2, settings.validateCalls);
    // The check's verdict is the read's result.
    settings.validResult = false;
    // The lines are decoded before the verdict is known, so a failed check returns false but
    // leaves the values in place, as the next line shows. A caller can't take false to mean that
    // nothing was read.
    EXPECT_FALSE(settings.readSettings(path.c_str()));
    EXPECT_EQ(std::vector<std::string>{"Error"}, settings.levels);
}

TEST(sSettingsTest, LongLinesAreReadWhole) {
    TemporaryRoot root;
    std::string path = root.workFolder() + "/settings";
    // 20000 characters in one token would be cut or split by a reader with a smaller fixed line
    // buffer.
    std::string value(20000, 'v');
    ASSERT_TRUE(writeFile(path, "Value " + value + "\n"));
    TestSettings settings;
    EXPECT_TRUE(settings.readSettings(path.c_str()));
    EXPECT_EQ(value, settings.value);
}

TEST(sSettingsTest, BaseCannotWriteItself) {
    TestSettings settings;
    // The qualified name calls the base class's own version, even where TestSettings overrides it.
    EXPECT_FALSE(settings.sSettings::writeSettings(NULL));
}

TEST(sSettingsTest, LastReleaseDeletesTheObject) {
    bool deleted = false;
    // A new object starts with one reference, held by its creator. Two calls of obtainSettings
    // make three, so two releases leave it alive and the third deletes it. The flag is a local of
    // the test because it is read after the object is gone.
    TestSettings* settings = new TestSettings(&deleted);
    EXPECT_EQ(settings, settings->obtainSettings());
    EXPECT_EQ(settings, settings->obtainSettings());
    settings->releaseSettings();
    settings->releaseSettings();
    EXPECT_FALSE(deleted);
    settings->releaseSettings();
    EXPECT_TRUE(deleted);
}

TEST(sSettingsTest, ReferencesFromManyThreadsBalance) {
    bool deleted = false;
    TestSettings* settings = new TestSettings(&deleted);
    // Eight threads each take and give back 10000 references. The creator's reference is kept
    // throughout, so the count can't reach zero while they run unless an update is lost. A lost
    // update shows as an early deletion, or as no deletion after the last release.
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; t++) {
        threads.emplace_back([settings] {
            for (int i = 0; i < 10000; i++)
                settings->obtainSettings()->releaseSettings();
        });
    }
    // The threads must be finished before the creator's reference is released, since they use the
    // object without holding a reference between rounds.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_FALSE(deleted);
    settings->releaseSettings();
    EXPECT_TRUE(deleted);
}

} // namespace
