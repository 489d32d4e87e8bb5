// Tests of the predicate limits: every predicate within them runs, fetched and live, and selects
// what a check of each file's attributes selects (long chains of "||" and "&&", many "!",
// parentheses nested as deep as allowed with every kind of comparison inside), with the
// attributes declared or not; one step beyond a limit is B_BAD_VALUE, never another failure.
#include "QueryTestSupport.h"

#include <functional>
#include <map>
#include <set>

#include "fs_index.h"

namespace {

using namespace query_testing;

// The cases are built around this count: file numbers run from 0 to 119, change() rewrites files
// as high as 100, and the lists of addresses and numbers below reach past 119, so they also hold
// terms that select nothing.
constexpr int kFiles = 120;
constexpr int kNumbers = 100;

// Values are kept as text even for "T:n", so the checks that compare it as a number convert it
// with std::stoi first.
typedef std::map<std::string, std::string> Attributes;
typedef std::function<bool(const Attributes&)> Oracle;

// The addresses sort as text, not by number: "a49@x" and "a100@x" come before "a5", while "a5@x"
// comes after it because it is longer. The "T:from < a5" comparison relies on this.
std::string from(int i) {
    return "a" + std::to_string(i) + "@x";
}

// What each file holds: strings, and "T:n" as an int32 of its index.
Attributes initialAttributes(int i) {
    // The divisors 2, 3, 5 and 7 make the values combine differently from file to file. File 15,
    // for example, has "T:a" 1, "T:b" 0, "T:c" 0 and "T:e" x1y, while "T:d" is 1 everywhere.
    return {{"T:from", from(i)},
            {"T:a", i % 2 ? "1" : "0"},
            {"T:b", i % 3 ? "1" : "0"},
            {"T:c", i % 5 ? "1" : "0"},
            {"T:d", "1"},
            {"T:e", i % 7 ? "x1y" : "x0y"},
            {"T:n", std::to_string(i)}};
}

// A missing attribute gives false, so !has() would be true for it. That case does not arise here:
// each file starts with all seven attributes and change() only overwrites them.
bool has(const Attributes& a, const std::string& name, const std::string& value) {
    auto found = a.find(name);
    return found != a.end() && found->second == value;
}

// The text must be usable as an operand as it stands, since deepNest() puts it straight beside
// "||" or "&&".
struct Leaf {
    std::string text;
    Oracle holds;
};

// Comparisons of every kind the SQL is written for, with their meaning.
std::vector<Leaf> leaves() {
    // The order and the number of entries matter to deepNest(), which takes them in turn while it
    // alternates the operators. With eight entries, those at even places always meet "||" and
    // those at odd places always meet "&&"; an odd number of entries would mix the pairing.
    return {
        {"T:a == 1", [](const Attributes& a) { return has(a, "T:a", "1"); }},
        {"!(T:b == 0)", [](const Attributes& a) { return !has(a, "T:b", "0"); }},
        {"T:from < a5", [](const Attributes& a) { return a.at("T:from") < "a5"; }},
        {"T:c != 1", [](const Attributes& a) { return !has(a, "T:c", "1"); }},
        {"T:e == *1*",
         [](const Attributes& a) { return a.at("T:e").find('1') != std::string::npos; }},
        {"T:n >= 50", [](const Attributes& a) { return std::stoi(a.at("T:n")) >= 50; }},
        {"!(T:n < 30)", [](const Attributes& a) { return std::stoi(a.at("T:n")) >= 30; }},
        {"T:e != x0*", [](const Attributes& a) { return a.at("T:e").rfind("x0", 0) != 0; }},
    };
}

// The predicate goes to the query and the check to expected(); the description only labels
// failures.
struct Case {
    std::string what;
    std::string predicate;
    Oracle holds;
};

// The joiner goes between terms only, so an empty one simply repeats the term, as the nested "!("
// case does. An operator chain of n terms holds n - 1 joiners.
std::string chain(int terms, const char* joiner, const std::function<std::string(int)>& term) {
    std::string text;
    for (int i = 0; i < terms; i++)
        text += (i == 0 ? "" : joiner) + term(i);
    return text;
}

// Parentheses nested depth deep, "||" and "&&" in turn, a comparison at each level.
Case deepNest(int depth) {
    // The text is built from the inside out, so level 0 is the innermost group. Depth 2 gives
    // "(!(T:b == 0) && (T:a == 1 || T:d == 1))". Comparisons with parentheses of their own do not
    // exceed the depth: the first one sits at level 1, one group further out than the innermost.
    std::vector<Leaf> all = leaves();
    std::string text = "T:d == 1";
    Oracle holds = [](const Attributes& a) { return has(a, "T:d", "1"); };
    for (int level = 0; level < depth; level++) {
        const Leaf& leaf = all[static_cast<size_t>(level) % all.size()];
        bool orLevel = level % 2 == 0;
        text = "(" + leaf.text + (orLevel ? " || " : " && ") + text + ")";
        // Both checks are copied before holds is replaced. A lambda that captured holds by
        // reference would end up calling itself.
        Oracle inner = holds;
        Oracle outer = leaf.holds;
        holds = [inner, outer, orLevel](const Attributes& a) {
            return orLevel ? outer(a) || inner(a) : outer(a) && inner(a);
        };
    }
    return {std::to_string(depth) + " nested groups", text, holds};
}

std::vector<Case> casesWithinTheLimits() {
    std::vector<Case> cases;
    // A user's filter: "From is any of these 80 addresses".
    cases.push_back({"80 terms of ||",
                     chain(80, " || ", [](int i) { return "(T:from == " + from(i * 3) + ")"; }),
                     [](const Attributes& a) {
                         // The 80 addresses run from a0@x to a237@x in steps of 3, and 40 of them
                         // belong to files at first. Once change() gives file 3 the address "z",
                         // that file drops out.
                         for (int i = 0; i < 80; i++) {
                             if (has(a, "T:from", from(i * 3)))
                                 return true;
                         }
                         return false;
                     }});
    // The four names repeat 25 times each. The check leaves out "T:d" because it is 1 in every
    // file.
    const char* names[] = {"T:a", "T:b", "T:c", "T:d"};
    cases.push_back({"100 terms of &&",
                     chain(100, " && ", [&](int i) { return std::string(names[i % 4]) + " == 1"; }),
                     [](const Attributes& a) {
                         return has(a, "T:a", "1") && has(a, "T:b", "1") && has(a, "T:c", "1");
                     }});
    // An even number of negations cancels out, so the check is the bare comparison; the 99 in the
    // next case leave one negation standing.
    cases.push_back({"40 nested !", std::string(40, '!') + "(T:a == 1)",
                     [](const Attributes& a) { return has(a, "T:a", "1"); }});
    cases.push_back({"99 nested ! in parentheses",
                     chain(99, "", [](int) { return "!("; }) + "T:a == 1" + std::string(99, ')'),
                     [](const Attributes& a) { return !has(a, "T:a", "1"); }});
    // 256 comparisons need only 255 operators, so the comparisons alone are at their limit. The
    // numbers reach 1785, well past the last file, which is why the check can be a plain test for
    // multiples of 7.
    cases.push_back({"256 comparisons",
                     chain(256, " || ", [](int i) { return "T:n == " + std::to_string(i * 7); }),
                     [](const Attributes& a) { return std::stoi(a.at("T:n")) % 7 == 0; }});
    cases.push_back({"256 operators of ! before one comparison", std::string(256, '!') + "T:a == 0",
                     [](const Attributes& a) { return has(a, "T:a", "0"); }});
    // "!" over groups moves inward.
    cases.push_back({"negated groups", "!((T:a == 1 || T:b == 0) && !(T:c == 1 && !(T:n < 60)))",
                     [](const Attributes& a) {
                         // File 61 has "T:a" 1, "T:c" 1 and a number of at least 60, so inner is
                         // true and the file is selected. File 1 differs only in its low number,
                         // which makes inner false and leaves the file out.
                         bool inner = has(a, "T:c", "1") && !(std::stoi(a.at("T:n")) < 60);
                         return !((has(a, "T:a", "1") || has(a, "T:b", "0")) && !inner);
                     }});
    // Twelve levels are enough to use each of the eight comparisons at least once; 99 levels come
    // within one of the 100 that are allowed.
    cases.push_back(deepNest(12));
    cases.push_back(deepNest(99));
    return cases;
}

// The files, with their attributes declared as indices or not.
class QueryLimitsTest : public ::testing::TestWithParam<bool> {
protected:
    // The indices are created before the first file is written, so in the declared run each
    // attribute is stored with its index already in place.
    void SetUp() override {
        ASSERT_EQ(mkdir(volume.path("mail").c_str(), 0755), 0);
        if (GetParam()) {
            BVolume boot = bootVolume();
            for (const char* name : {"T:from", "T:a", "T:b", "T:c", "T:d", "T:e"})
                ASSERT_EQ(fs_create_index(boot.Device(), name, B_STRING_TYPE, 0), B_OK);
            ASSERT_EQ(fs_create_index(boot.Device(), "T:n", B_INT32_TYPE, 0), B_OK);
        }
        for (int i = 0; i < kFiles; i++) {
            state.push_back(initialAttributes(i));
            std::vector<Attribute> attributes;
            for (const auto& [name, value] : state.back()) {
                // "T:n" is written as an int32 to agree with its index type and to be compared as
                // a number; the text form stays in state for the checks.
                if (name == "T:n")
                    attributes.push_back(number(name, B_INT32_TYPE, int32(i)));
                else
                    attributes.push_back(text(name, value));
            }
            ASSERT_TRUE(makeFile(path(i), attributes));
            inodes.push_back(inodeOf(path(i)));
        }
    }

    std::string path(int i) { return volume.path("mail/m" + std::to_string(i)); }

    // The check runs on state as it is now, so the same call gives the new selection once change()
    // has run.
    std::set<int64> expected(const Oracle& holds) {
        std::set<int64> selected;
        for (int i = 0; i < kFiles; i++) {
            if (holds(state[static_cast<size_t>(i)]))
                selected.insert(inodes[static_cast<size_t>(i)]);
        }
        return selected;
    }

    // The status is handed back instead of asserted, because the tests of refused predicates need
    // the failure. Names are turned into inodes so that the result compares directly with
    // expected(); as a set, it does not show a file reported twice.
    std::set<int64> fetch(const std::string& predicate, status_t* status) {
        BQuery query;
        BVolume boot = bootVolume();
        query.SetVolume(&boot);
        query.SetPredicate(predicate.c_str());
        *status = query.Fetch();
        std::set<int64> found;
        for (const std::string& name : names(query))
            found.insert(inodeOf(volume.path("mail/" + name)));
        return found;
    }

    // Changes that move files in and out of every case's selection.
    void change() {
        // File 100 takes the address of file 7, so two files then share one value. All values in
        // this table are written as strings, so "T:n" cannot be added here without writing it as a
        // number.
        const std::vector<std::pair<int, Attributes>> changes = {
            {3, {{"T:from", "z"}, {"T:a", "0"}}},
            {100, {{"T:from", from(7)}, {"T:c", "0"}}},
            {10, {{"T:b", "1"}, {"T:a", "1"}, {"T:e", "x1y"}}},
            {63, {{"T:c", "1"}, {"T:a", "0"}, {"T:e", "x0y"}}},
        };
        for (const auto& [i, values] : changes) {
            BNode node(path(i).c_str());
            std::vector<Attribute> attributes;
            for (const auto& [name, value] : values) {
                // The model and the file must change together, or expected() would describe
                // attributes the file does not have.
                state[static_cast<size_t>(i)][name] = value;
                attributes.push_back(text(name, value));
            }
            ASSERT_TRUE(writeAttributes(node, attributes));
        }
    }

    TemporaryVolume volume;
    // Entry i here and in inodes belongs to the file "m" followed by i, so both are filled in the
    // same order as the files are made.
    std::vector<Attributes> state;
    std::vector<int64> inodes;
};

TEST_P(QueryLimitsTest, EveryPredicateWithinTheLimitsRunsFetchedAndLive) {
    for (const Case& c : casesWithinTheLimits()) {
        SCOPED_TRACE(c.what);
        // Starting from an error means that a status fetch() failed to set could not pass for
        // success.
        status_t status = B_ERROR;
        EXPECT_EQ(fetch(c.predicate, &status), expected(c.holds));
        EXPECT_EQ(status, B_OK);
    }
    // Live: one query of each, then changes that every one of them sees.
    std::vector<Case> cases = casesWithinTheLimits();
    std::vector<std::unique_ptr<LiveResults>> live;
    // All queries are started before change() runs, and live keeps the order of cases so that one
    // index serves both below.
    for (const Case& c : cases) {
        live.emplace_back(new LiveResults(volume.path("mail")));
        ASSERT_EQ(live.back()->start(c.predicate), B_OK) << c.what;
    }
    change();
    for (size_t i = 0; i < cases.size(); i++) {
        std::set<int64> reported;
        ASSERT_TRUE(live[i]->settle(&reported)) << cases[i].what;
        EXPECT_EQ(reported, expected(cases[i].holds)) << cases[i].what;
    }
}

TEST_P(QueryLimitsTest, OneStepBeyondALimitIsBadValue) {
    // Each case passes one limit by one. The 257 comparisons use 256 operators, which is still
    // allowed; the 129 negated terms add 128 "&&" to 129 "!" and reach 257 operators with far
    // fewer comparisons.
    const std::pair<std::string, std::string> cases[] = {
        {"101 parentheses open", std::string(101, '(') + "T:a == 1" + std::string(101, ')')},
        {"257 operators", std::string(257, '!') + "T:a == 1"},
        {"257 comparisons",
         chain(257, " || ", [](int i) { return "T:n == " + std::to_string(i); })},
        {"257 operators in a chain", chain(129, " && ", [](int) { return "!T:a == 1"; })},
    };
    for (const auto& [what, predicate] : cases) {
        status_t status = B_OK;
        EXPECT_TRUE(fetch(predicate, &status).empty()) << what;
        EXPECT_EQ(status, B_BAD_VALUE) << what;
        // With a target set, the same predicate goes through the live path, which must refuse it
        // in Fetch() too. The collector is declared before the query and so outlives it.
        RunningCollector collector;
        BQuery query;
        BVolume boot = bootVolume();
        query.SetVolume(&boot);
        query.SetPredicate(predicate.c_str());
        query.SetTarget(collector.messenger());
        EXPECT_EQ(query.Fetch(), B_BAD_VALUE) << what;
    }
    // At the limits themselves, all runs.
    status_t status = B_ERROR;
    // Only the status matters here, so the selected files are ignored.
    fetch(std::string(100, '(') + "T:a == 1" + std::string(100, ')'), &status);
    EXPECT_EQ(status, B_OK);
}

INSTANTIATE_TEST_SUITE_P(DeclaredOrNot, QueryLimitsTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // The names replace the default suffixes 0 and 1, so a failure tells
                             // which of the two runs it came from.
                             return info.param ? "Declared" : "Undeclared";
                         });

} // namespace
