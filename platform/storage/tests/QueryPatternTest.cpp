// Tests of wildcard patterns: characters are whole UTF-8 sequences or single stray bytes, so a
// pattern cut inside a character, or values with bytes that are no UTF-8, get one answer; and
// through the store, the whole-volume query, the per-node test, a test and its negation and a
// test repeated all agree on every node.
#include "QueryTestSupport.h"

#include <set>

#include "QueryPattern.h"
#include "fs_index.h"

namespace {

using namespace query_testing;
using storage::QueryPattern;

struct PatternCase {
    const char* pattern; // the pattern form
    const char* value;
    bool matches;
};

TEST(QueryPatternTest, CharactersAreWholeSequencesOrSingleStrayBytes) {
    const PatternCase cases[] = {
        // Plain text, stars, lists, spans, negated lists.
        {"a*", "abc", true},
        {"a*", "bac", false},
        {"*c", "abc", true},
        {"*b*", "abc", true},
        {"a*b*c", "aXbYc", true},
        {"a*b*c", "aXcYb", false},
        {"*", "", true},
        {"a*", "", false},
        {"[ab]x", "bx", true},
        {"[a-c]x", "cx", true},
        {"[a-c]x", "dx", false},
        {"[^a-c]x", "dx", true},
        {"[]]", "]", true},
        {"[^]]", "]", false},
        {"\\*lit\\[x]", "*lit[x]", true},
        {"[\\-]", "-", true},
        {"[a\\-c]", "b", false},
        // A list takes one character, and a span runs over code points.
        {"[\xC3\xA9\xC3\xA8]t\xC3\xA9", "\xC3\xA9t\xC3\xA9", true},
        {"[\xC3\xA0-\xC3\xBF]*", "\xC3\xA9t\xC3\xA9", true},
        {"?", "?", true},
        {"[^a]", "\xC3\xA9", true},
        {"[^a]", "\xC3", true},
        // A pattern cut inside a character: the stray lead byte is a character of its own and
        // never the start of a whole one.
        {"\xC3*", "\xC3\xA9t\xC3\xA9", false},
        {"\xC3*", "\xC3", true},
        {"\xC3*", "\xC3x", true},
        {"\xC3*", "\xC3\xC3\xA9", true},
        {"*\xA9*", "\xC3\xA9", false},
        {"*\xA9*", "x\xA9y", true},
        {"\xE2\x82*", "\xE2\x82\xAC", false},
        {"\xE2\x82*", "\xE2\x82", true},
        // Stray bytes only match themselves, also in lists.
        {"[\xFF]", "\xFE", false},
        {"[\xFF]", "\xFF", true},
        {"\xFF*", "\xFF\x80", true},
        {"*\x80", "\xFF\x80", true},
        // Overlong and surrogate forms are stray bytes, not the characters they spell.
        {"\xC2\x80*", "\xE0\x82\x80", false},
        {"[\xC2\x80]", "\xC1\x80", false},
        {"\xED\xA0\x80", "\xED\xA0\x80", true},
        {"?\xA0*", "?\xA0\x80", true},
    };
    for (const PatternCase& c : cases) {
        QueryPattern pattern(c.pattern);
        EXPECT_EQ(pattern.matches(c.value, strlen(c.value)), c.matches)
            << "pattern \"" << c.pattern << "\" value \"" << c.value << "\"";
    }
}

TEST(QueryPatternTest, PrefixAndItsEndBoundEveryMatch) {
    const struct {
        const char* pattern;
        const char* prefix;
        const char* end; // NULL: none
    } cases[] = {
        {"abc*", "abc", "abd"},    {"ab\xFF*x", "ab\xFF", "ac"}, {"\xFF\xFF*", "\xFF\xFF", NULL},
        {"*abc", "", NULL},        {"[ab]c*", "", NULL},         {"a\\*b*", "a*b", "a*c"},
        {"\xC3*", "\xC3", "\xC4"},
    };
    for (const auto& c : cases) {
        QueryPattern pattern(c.pattern);
        EXPECT_EQ(pattern.prefix(), c.prefix) << c.pattern;
        std::string end;
        EXPECT_EQ(pattern.prefixEnd(&end), c.end != NULL) << c.pattern;
        if (c.end != NULL) {
            EXPECT_EQ(end, c.end) << c.pattern;
        }
    }
}

// Subjects cut to a few bytes (as a B_BEGINS_WITH of a shortened text would be) and values
// with stray bytes, on a declared attribute and on an undeclared one.
class CutPatternTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (GetParam()) {
            BVolume boot = bootVolume();
            ASSERT_EQ(fs_create_index(boot.Device(), "Test:s", B_STRING_TYPE, 0), B_OK);
        }
        const char* values[] = {"\xC3\xA9t\xC3\xA9",
                                "\xC3",
                                "\xC3x",
                                "\xC3\xA9",
                                "e\xCC\x81t\xC3\xA9",
                                "\xE2\x82\xAC 5",
                                "\xE2\x82",
                                "\xFF\xFE",
                                "x\xA9y",
                                "\xE0\x82\x80",
                                "plain"};
        for (size_t i = 0; i < sizeof(values) / sizeof(values[0]); i++) {
            std::string name = "v" + std::to_string(i);
            ASSERT_TRUE(makeFile(volume.path(name), {text("Test:s", values[i])}));
            files.insert(name);
        }
        ASSERT_TRUE(makeFile(volume.path("other"), {text("Test:t", "x")}));
        files.insert("other");
    }

    std::set<std::string> fetch(const std::string& predicate, status_t* status) {
        BQuery query;
        BVolume boot = bootVolume();
        query.SetVolume(&boot);
        query.SetPredicate(predicate.c_str());
        *status = query.Fetch();
        std::vector<std::string> found = names(query);
        return std::set<std::string>(found.begin(), found.end());
    }

    // The names the per-node test selects, node by node.
    std::set<std::string> testEachNode(const std::string& predicate) {
        std::set<std::string> selected;
        for (const storage::QueryMatch& match : perNodeMatches(predicate))
            selected.insert(match.name);
        return selected;
    }

    TemporaryVolume volume;
    std::set<std::string> files;
};

TEST_P(CutPatternTest, EveryWayOfAskingGivesOneAnswer) {
    const std::string patterns[] = {
        "Test:s == \"\xC3*\"",     "Test:s == \"\xC3\xA9*\"", "Test:s != \"\xC3*\"",
        "Test:s == \"*\xA9*\"",    "Test:s == \"\xE2\x82*\"", "Test:s == \"\xE2*\"",
        "Test:s == \"\xFF*\"",     "Test:s == \"*\xFE\"",     "Test:s == \"[\xC3\xA9x]*\"",
        "Test:s == \"\xC2\x80*\"", "Test:s == \"e\xCC*\"",    "Test:s == \"*t\xC3*\"",
        "Test:s < \"\xC3\xA9\"",   "Test:s >= \"\xC3\"",      "Test:s == \"\xC3\"",
    };
    for (const std::string& p : patterns) {
        status_t status = B_ERROR;
        std::set<std::string> selected = fetch(p, &status);
        ASSERT_EQ(status, B_OK) << p;
        EXPECT_EQ(testEachNode(p), selected) << p;
        std::set<std::string> negated = fetch("!(" + p + ")", &status);
        ASSERT_EQ(status, B_OK) << p;
        EXPECT_EQ(testEachNode("!(" + p + ")"), negated) << p;
        // P and !P split the nodes with attributes between them.
        std::set<std::string> both;
        for (const std::string& name : selected)
            EXPECT_EQ(negated.count(name), 0u) << p << ": " << name;
        both.insert(selected.begin(), selected.end());
        both.insert(negated.begin(), negated.end());
        EXPECT_EQ(both, files) << p;
        EXPECT_EQ(fetch("(" + p + ") && (" + p + ")", &status), selected) << p;
        EXPECT_EQ(fetch("(" + p + ") || (" + p + ")", &status), selected) << p;
    }
    // The cut pattern selects what begins with its bytes and goes on as a whole character.
    status_t status;
    EXPECT_EQ(fetch("Test:s == \"\xC3*\"", &status), (std::set<std::string>{"v1", "v2"}));
    EXPECT_EQ(fetch("Test:s == \"\xC3\xA9*\"", &status), (std::set<std::string>{"v0", "v3"}));
}

INSTANTIATE_TEST_SUITE_P(DeclaredOrNot, CutPatternTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Declared" : "Undeclared";
                         });

} // namespace
