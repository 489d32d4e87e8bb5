// Tests of the query language: every predicate the suite builds parses and selects the right
// files, strings and numbers compare by their types, wildcards and the entry's own properties
// work, malformed predicates are refused, and hostile names and values stay data.
#include "QueryTestSupport.h"

#include <algorithm>
#include <set>
#include <sys/time.h>

namespace {

using namespace query_testing;

// Runs the predicate as a one-time query on the boot volume and gives the leaf names found. Order
// and duplicates are lost in the set, so a query that gave one entry twice would still pass.
// Without a status pointer a failing Fetch fails the test; with one, the caller judges the result.
std::set<std::string> fetchNames(const char* predicate, status_t* status = nullptr) {
    BQuery query;
    BVolume volume = bootVolume();
    // EXPECT, since gtest's ASSERT macros return without a value and can't be used in a function
    // that returns one.
    EXPECT_EQ(query.SetVolume(&volume), B_OK);
    // This must succeed for malformed text too: the tests expect a predicate to be refused by
    // Fetch, not here.
    EXPECT_EQ(query.SetPredicate(predicate), B_OK);
    status_t result = query.Fetch();
    if (status != nullptr)
        *status = result;
    else
        EXPECT_EQ(result, B_OK) << predicate;
    // Also runs after a failed Fetch, which must then give no entries; the malformed predicates
    // are checked for that.
    std::vector<std::string> found = names(query);
    return std::set<std::string>(found.begin(), found.end());
}

// Messages as the suite stores them, with blanks, "/" and wildcard characters in values.
class MessageFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes first, since path() puts every file of this fixture into this folder.
        ASSERT_EQ(mkdir(volume.path("mail").c_str(), 0755), 0);
        const std::string rfc822 = "message/rfc822";
        // Ten bytes of content make this the one match of "size == 10". Only the From address ends
        // in "@example.com"; in b only the To address does, so each side of the "||" test is
        // needed for one file.
        ASSERT_TRUE(makeFile(
            path("a"),
            {text("Kessaly:status", "New"), mime(rfc822), text("Kessaly:target", "Orvane"),
             text("Kessaly:folder", "None"), text("Message822:Subject", "Special offer inside"),
             text("Message822:From", "bob@example.com"), text("Message822:To", "me@here.org"),
             number("Message822:Date", B_TIME_TYPE, int32(1600000000))},
            "0123456789"));
        // The only target with a blank and the only folder with a "/". With 100 bytes it is also
        // the only file above "size > 50".
        ASSERT_TRUE(makeFile(
            path("b"),
            {text("Kessaly:status", "New"), mime(rfc822), text("Kessaly:target", "mail server"),
             text("Kessaly:folder", "Inbox/Work"), text("Message822:Subject", "Meeting notes"),
             text("Message822:From", "carol@else.net"), text("Message822:To", "team@example.com"),
             number("Message822:Date", B_TIME_TYPE, int32(1750000000))},
            std::string(100, 'x')));
        // The subject ends in "offer", so "*offer*" must let its last "*" match an empty run. The
        // date lies exactly on the bound of "Message822:Date >= 1650000000".
        ASSERT_TRUE(makeFile(
            path("c"),
            {text("Kessaly:status", "Expired"), mime(rfc822), text("Kessaly:target", "Orvane"),
             text("Message822:Subject", "Re: offer"), text("Message822:From", "x@y.z"),
             number("Message822:Date", B_TIME_TYPE, int32(1650000000))}));
        ASSERT_TRUE(makeFile(path("d"), {text("Kessaly:status", "Old"), mime(rfc822),
                                         text("Kessaly:target", "alice"),
                                         text("Message822:Subject", "hello")}));
        // The subject holds wildcard characters as plain text. Unescaped, "[x]" stands for the one
        // character x, but the stored text has "[" there, so "*star? [x]*" must miss this file and
        // only the escaped forms find it.
        ASSERT_TRUE(makeFile(path("e"), {text("Kessaly:status", "New"), mime(rfc822),
                                         text("Kessaly:target", "alice"),
                                         text("Message822:Subject", "*literal star? [x]*")}));
        // New and Orvane like a, but of another type: it would turn up in the suite's results if
        // the BEOS:TYPE test were ignored.
        ASSERT_TRUE(makeFile(path("f"), {text("Kessaly:status", "New"), mime("text/plain"),
                                         text("Kessaly:target", "Orvane")}));
        // Has no Kessaly:status, which tells two negations apart: "Kessaly:status != New" needs
        // the attribute and leaves h out, while "!(Kessaly:status == New)" includes it.
        ASSERT_TRUE(makeFile(path("h"), {text("Message822:Subject", "Lunch (today)")}));
        // A file without attributes is never a result, not even of "!" tests.
        ASSERT_TRUE(makeFile(path("plain"), {}));
        // Access time, then modification time. The other files keep the time of the test run, so a
        // bound of 1500000000 separates d from them.
        struct timeval old[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(utimes(path("d").c_str(), old), 0);
    }

    std::string path(const std::string& name) { return volume.path("mail/" + name); }

    // gtest builds a new fixture for each test, and this member with it before SetUp runs, so
    // files that one test adds do not reach the next.
    TemporaryVolume volume;
};

// One row of a test table. The expected set is exact: an extra name fails as much as a missing
// one, and an empty set still requires Fetch to succeed.
struct Selection {
    const char* predicate;
    std::set<std::string> expected;
};

TEST_F(MessageFixture, EveryPredicateOfTheSuiteSelectsTheRightFiles) {
    const Selection cases[] = {
        {"(Kessaly:status=New) && (BEOS:TYPE=message/rfc822)", {"a", "b", "e"}},
        {"((Kessaly:status=New) && (BEOS:TYPE=message/rfc822)) && (Kessaly:target == mail server)",
         {"b"}},
        {"((Kessaly:status=New) && (BEOS:TYPE=message/rfc822)) && (Kessaly:target == Orvane)",
         {"a"}},
        {"(Kessaly:status=New) && (Kessaly:target=Orvane) && (BEOS:TYPE=message/rfc822)", {"a"}},
        {"(Kessaly:status=Expired) && (BEOS:TYPE=message/rfc822)", {"c"}},
        {"Message822:Subject == *offer*", {"a", "c"}},
        {"(Message822:Subject == *offer*) && (Kessaly:target == Orvane)", {"a", "c"}},
        {"(Kessaly:status == New) && (Message822:Subject == *offer*)", {"a"}},
        {"(Message822:From==*@example.com)||(Message822:To==*@example.com)", {"a", "b"}},
        {"(Kessaly:folder == Inbox/Work) && "
         "((Message822:From==*@example.com)||(Message822:To==*@example.com))",
         {"b"}},
        {"(Kessaly:folder == None) && (Message822:Subject == *offer*)", {"a"}},
        {"Message822:Date < 1700000000", {"a", "c"}},
        {"Message822:Date >= 1650000000", {"b", "c"}},
        {"Message822:Date == 1600000000", {"a"}},
    };
    // EXPECT carries on after a failing row, and the streamed predicate tells which row it was.
    for (const Selection& selection : cases)
        EXPECT_EQ(fetchNames(selection.predicate), selection.expected) << selection.predicate;
}

TEST_F(MessageFixture, OperatorsQuotingAndGrouping) {
    // In byte order "Orvane" sorts before "b" because capitals come first, so "Kessaly:target < b"
    // leaves out only "mail server". "&&" binds tighter than "||": without parentheses, Expired
    // goes with alice and c, whose target is Orvane, drops out. If "!" covered the whole "&&"
    // expression, its row would give a, b, c, d, f and h instead of d.
    const Selection cases[] = {
        // Quoted values, unquoted values trimmed, values with parentheses.
        {"Kessaly:target == \"mail server\"", {"b"}},
        {"(Kessaly:target ==   mail server   )", {"b"}},
        {"Kessaly:target == mail", {}},
        {"(Message822:Subject == Lunch (today))", {"h"}},
        {"Message822:Subject == \"Lunch (today)\"", {"h"}},
        // Escaped wildcard characters match only themselves; unescaped ones match runs.
        {"Message822:Subject == \"\\*literal star? \\[x]\\*\"", {"e"}},
        {"Message822:Subject == \"\\*lit*\"", {"e"}},
        {"Message822:Subject == \"*star? \\[x]*\"", {"e"}},
        {"Message822:Subject == *star? [x]*", {}},
        {"Message822:Subject == *star? [x]]*", {}},
        {"Message822:Subject == [MR]*", {"b", "c"}},
        {"Message822:Subject == *OFFER*", {}},
        // Comparison operators on strings use byte order.
        {"Kessaly:status != New", {"c", "d"}},
        {"Kessaly:target < b", {"a", "c", "d", "e", "f"}},
        {"Kessaly:target >= mail server", {"b"}},
        {"Kessaly:target > mail server", {}},
        {"Kessaly:target <= Orvane", {"a", "c", "f"}},
        // Negation covers every node with attributes, and "!" binds tighter than "&&".
        {"!(Kessaly:status == New)", {"c", "d", "h"}},
        {"! Kessaly:status == New && Kessaly:target == alice", {"d"}},
        {"!!(Kessaly:status == Old)", {"d"}},
        {"Kessaly:status == Old || Kessaly:status == Expired && Kessaly:target == alice", {"d"}},
        {"(Kessaly:status == Old || Kessaly:status == Expired) && Kessaly:target == Orvane", {"c"}},
        // "=" and "==" are the same test; a missing attribute selects nothing.
        {"BEOS:TYPE = text/plain", {"f"}},
        {"Kessaly:nothing == New", {}},
        {"Kessaly:source == ", {}},
        // The entry's own name, size and modification time.
        {"name == a", {"a"}},
        {"name == [ab]", {"a", "b"}},
        {"(name == b) || (name == c)", {"b", "c"}},
        {"(name != a) && (Kessaly:status == New)", {"b", "e", "f"}},
        {"size > 50", {"b"}},
        {"size == 10", {"a"}},
        {"(size < 50) && (Kessaly:status == New)", {"a", "e", "f"}},
        {"!(size == 0)", {"a", "b"}},
        {"last_modified < 1500000000", {"d"}},
        {"(last_modified > 1500000000) && (Kessaly:target == alice)", {"e"}},
    };
    for (const Selection& selection : cases)
        EXPECT_EQ(fetchNames(selection.predicate), selection.expected) << selection.predicate;
}

TEST_F(MessageFixture, MalformedPredicatesAreRefused) {
    // The parentheses balance around a valid test, so only the depth of nesting can get this
    // refused.
    std::string deep(1000, '(');
    deep += "a==b" + std::string(1000, ')');
    // 301 valid tests joined by "&&", so only the length can get this refused.
    std::string longChain = "a==b";
    for (int i = 0; i < 300; i++)
        longChain += " && a==b";
    const std::string cases[] = {
        "",
        "   ",
        "(",
        ")",
        "()",
        "(a==b",
        "a==b)",
        "a==b &&",
        "&& a==b",
        "a==b ||",
        "a==b && || c==d",
        "==x",
        "!",
        "!!",
        "a",
        "(a)",
        "a b",
        "a ~ b",
        "(a==b) (c==d)",
        "a==\"unterminated",
        "a==\"x\\",
        "a==\"x\" y",
        "a = (b",
        "' OR 1=1 --",
        deep,
        longChain,
    };
    for (const std::string& predicate : cases) {
        // Handing over a status keeps fetchNames from expecting B_OK for these predicates.
        status_t status = B_OK;
        EXPECT_TRUE(fetchNames(predicate.c_str(), &status).empty()) << predicate;
        // The code is the real proof of refusal: a well-formed "a==b" would select nothing here as
        // well, since no file has an attribute a.
        EXPECT_EQ(status, B_BAD_VALUE) << predicate;
    }
}

// Values and attribute names full of quotes, semicolons and SQL text must be compared literally.
// "%" and "_" are wildcards of SQL's LIKE but not of this language: "_ew" must not find "New".
TEST_F(MessageFixture, HostileNamesAndValuesStayData) {
    const std::string value = "it's \"quoted\"; -- ' OR 1=1";
    // Made here and not in SetUp, so the other tests' expected sets need not list it. The odd
    // characters are in the attribute's name as well as its value.
    ASSERT_TRUE(makeFile(path("hostile"), {text("Kessaly:odd'name;--", value)}));
    const Selection cases[] = {
        {"Kessaly:status == \"New' OR 1=1 --\"", {}},
        {"Kessaly:status == x'; DROP TABLE attributes; --", {}},
        {"Kessaly:status == \"x\\\"); DELETE FROM nodes; --\"", {}},
        {"x';DELETE--FROM:nodes == 1", {}},
        {"Kessaly:status == %", {}},
        {"Kessaly:status == _ew", {}},
        {"Kessaly:odd'name;-- == \"it's \\\"quoted\\\"; -- ' OR 1=1\"", {"hostile"}},
        {"Kessaly:odd'name;-- == *' OR 1=1", {"hostile"}},
    };
    for (const Selection& selection : cases)
        EXPECT_EQ(fetchNames(selection.predicate), selection.expected) << selection.predicate;
    // Nothing was dropped or deleted.
    EXPECT_EQ(fetchNames("(Kessaly:status=New) && (BEOS:TYPE=message/rfc822)"),
              (std::set<std::string>{"a", "b", "e"}));
}

// Attributes of every comparable type under one name, to test strings against numbers.
class NumberFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Each file is named after what it holds. "huge" is above the largest int64 and would turn
        // negative if read as signed; "unsigned" does the same to an int32. 0.25 is exact in
        // binary, so a float can be tested with "==". "raw" holds the byte "5" but appears in no
        // expected set, not even for "!=".
        const std::vector<std::pair<std::string, Attribute>> files = {
            {"int5", number("Test:value", B_INT32_TYPE, int32(5))},
            {"text5", text("Test:value", "5")},
            {"int50", number("Test:value", B_INT64_TYPE, int64(50))},
            {"double", number("Test:value", B_DOUBLE_TYPE, 5.5)},
            {"float", number("Test:value", B_FLOAT_TYPE, 0.25f)},
            {"text10", text("Test:value", "10")},
            {"huge", number("Test:value", B_UINT64_TYPE, uint64(0xFFFFFFFFFFFFFFF0ULL))},
            {"raw", {"Test:value", B_RAW_TYPE, "5"}},
            {"minus", number("Test:value", B_INT16_TYPE, int16(-3))},
            {"unsigned", number("Test:value", B_UINT32_TYPE, uint32(4000000000U))},
            {"bool", number("Test:value", B_BOOL_TYPE, uint8(1))},
        };
        for (const auto& [name, attribute] : files)
            ASSERT_TRUE(makeFile(volume.path(name), {attribute}));
    }
    TemporaryVolume volume;
};

TEST_F(NumberFixture, NumbersCompareNumericallyAndStringsAsText) {
    // A value that reads as a number is compared twice: as a number with numeric attributes and as
    // text with strings. So "== 5.0" finds int5 but not text5, and "< 10" leaves out text5, since
    // "5" sorts after "10". With ">= 1" and "<= 5", text10 fits because "10" lies between "1" and
    // "5" as text. "4x" is no number, so numeric attributes drop out and only text5 sorts after
    // it.
    const Selection cases[] = {
        {"Test:value == 5", {"int5", "text5"}},
        {"Test:value == \"5\"", {"int5", "text5"}},
        {"Test:value == 5.0", {"int5"}},
        {"Test:value == 0x32", {"int50"}},
        {"Test:value == 0.25", {"float"}},
        {"Test:value == 4000000000", {"unsigned"}},
        {"Test:value == -3", {"minus"}},
        {"Test:value < 10", {"int5", "double", "float", "minus", "bool"}},
        {"Test:value > 6", {"int50", "huge", "unsigned"}},
        {"Test:value >= 5.5", {"int50", "double", "huge", "unsigned"}},
        // A string compares as text even with a number: "5" sorts after "1...".
        {"Test:value > 18446744073709000000", {"huge", "text5"}},
        {"Test:value <= -3", {"minus"}},
        {"Test:value != 5",
         {"int50", "double", "float", "text10", "huge", "minus", "unsigned", "bool"}},
        // Ranges of two tests (walked as one range of the index) keep both meanings.
        {"(Test:value > 1) && (Test:value < 10)", {"int5", "double"}},
        {"(Test:value >= 1) && (Test:value <= 5)", {"int5", "bool", "text5", "text10"}},
        {"(Test:value < 10) && (Test:value > 1) && (Test:value != 5)", {"double"}},
        {"(Test:value > 1) && (Test:value < abc)", {"text5", "text10"}},
        // Not a number: only strings take part, by byte order.
        {"Test:value < abc", {"text5", "text10"}},
        {"Test:value == abc", {}},
        {"Test:value != abc", {"text5", "text10"}},
        {"Test:value > 4x", {"text5"}},
        // Wildcards apply to strings only.
        {"Test:value == 5*", {"text5"}},
        {"Test:value != 5*", {"text10"}},
    };
    for (const Selection& selection : cases)
        EXPECT_EQ(fetchNames(selection.predicate), selection.expected) << selection.predicate;
}

} // namespace
