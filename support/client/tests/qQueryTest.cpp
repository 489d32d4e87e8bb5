// Tests of the query helpers: operator texts, the three string forms with every operator, and
// one-time queries over messages in a fresh store.
#include "qQuery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

// The application headers first: the storage headers define names they use.
#include "ClientTestSupport.h"

#include "BList.h"
#include "BPath.h"
#include "ReturnedText.h"
#include "StoreTestSupport.h"

using namespace client_testing;

namespace {

using testing_support::take;

// Values outside the names are cast to Predicate below; the fixed type makes that defined.
static_assert(std::is_same_v<std::underlying_type_t<qQuery::Predicate>, int32>);

qQuery::Predicate predicateOf(int value) {
    return static_cast<qQuery::Predicate>(value);
}

// One operator value and the text it must give. A NULL text also means that the string builders
// must return no string, which the tests see as "<NULL>".
struct PredicateCase {
    int value;
    const char* text; // NULL: none
};

// Shared by the tests of the operator text and of two string forms. Besides the four named values
// it has the first one past the end, a negative one and a distant one, so a lookup without a range
// check at either end would show.
const PredicateCase kPredicates[] = {
    {0, "=="}, {1, "<"}, {2, "&&"}, {3, "||"}, {4, NULL}, {-1, NULL}, {100, NULL},
};

TEST(qQueryTest, PredicateTextsAndOnlyThose) {
    EXPECT_EQ(0, qQuery::Equal);
    EXPECT_EQ(1, qQuery::Less);
    EXPECT_EQ(2, qQuery::And);
    EXPECT_EQ(3, qQuery::Or);
    for (const PredicateCase& entry : kPredicates) {
        const char* text = qQuery::GetPredicateString(predicateOf(entry.value));
        if (entry.text == NULL) {
            // Compares the pointer itself: an unknown operator gives no text, not an empty one.
            // The other branch compares characters.
            EXPECT_EQ(NULL, text) << entry.value;
        } else {
            EXPECT_STREQ(entry.text, text) << entry.value;
        }
    }
}

// The value "smtp one" contains a blank to show that nothing is quoted or escaped: Equal gives
// Kessaly:target == smtp one. A caller who needs quotes has to put them into the value.
TEST(qQueryTest, BuildQueryStringJoinsAttributeOperatorAndValueUnquoted) {
    for (const PredicateCase& entry : kPredicates) {
        std::string expected = entry.text != NULL
                                   ? std::string("Kessaly:target ") + entry.text + " smtp one"
                                   : "<NULL>";
        EXPECT_EQ(expected, take(qQuery::BuildQueryString("Kessaly:target", "smtp one",
                                                          predicateOf(entry.value)),
                                 "<NULL>"))
            << entry.value;
    }
}

// The values check the width and sign of the conversion. 1234567890123 doesn't fit in 32 bits, and
// 18446744073709551615 is the largest uint64, which would come out as -1 if it were written as
// signed. Operator 4 has no text and gives no string.
TEST(qQueryTest, NumericBuildQueryStringWritesTheWholeUnsignedValue) {
    struct Case {
        uint64 value;
        int predicate;
        const char* expected;
    } cases[] = {
        {0, 0, "size == 0"},
        {4096, 1, "size < 4096"},
        {1234567890123ULL, 2, "size && 1234567890123"},
        {18446744073709551615ULL, 3, "size || 18446744073709551615"},
        {5, 4, "<NULL>"},
    };
    for (const Case& entry : cases) {
        EXPECT_EQ(entry.expected,
                  take(qQuery::BuildQueryString("size", entry.value, predicateOf(entry.predicate)),
                       "<NULL>"))
            << entry.value;
    }
}

// The parentheses keep each term whole when it contains operators of its own, so joined strings
// can be joined again without changing their meaning.
TEST(qQueryTest, AppendQueryStringParenthesisesBothTerms) {
    for (const PredicateCase& entry : kPredicates) {
        std::string expected =
            entry.text != NULL ? std::string("(a == 1) ") + entry.text + " (b < 2)" : "<NULL>";
        EXPECT_EQ(
            expected,
            take(qQuery::AppendQueryString("a == 1", "b < 2", predicateOf(entry.value)), "<NULL>"))
            << entry.value;
    }
}

TEST(qQueryTest, SendingClientPredicateHasItsDocumentedShape) {
    std::unique_ptr<char[]> target(
        qQuery::BuildQueryString("Kessaly:target", "mail.example.org", qQuery::Equal));
    // The first term already has parentheses inside and still gets an outer pair, as terms are
    // wrapped without looking at their content.
    EXPECT_EQ("((Kessaly:status=New) && (BEOS:TYPE=message/rfc822)) && "
              "(Kessaly:target == mail.example.org)",
              take(qQuery::AppendQueryString("(Kessaly:status=New) && (BEOS:TYPE=message/rfc822)",
                                             target.get(), qQuery::And),
                   "<NULL>"));
}

// Gives each test a fresh root, so messages stored by one test can't match the queries of another.
class qQueryStoreTest : public ::testing::Test {
protected:
    TemporaryRoot root;
};

TEST_F(qQueryStoreTest, GetEntriesGivesEveryMatchAndNothingElse) {
    std::vector<std::string> wanted;
    for (int i = 0; i < 3; i++)
        wanted.push_back(storeMessage("Subject " + std::to_string(i), "query-target"));
    storeMessage("Other", "other-target");
    std::unique_ptr<char[]> predicate(
        qQuery::BuildQueryString("Kessaly:target", "query-target", qQuery::Equal));
    // The unique_ptr frees the list but not its items: a BList holds plain pointers. The
    // entry_refs belong to the caller too, so the loop deletes each one after turning it into a
    // path.
    std::unique_ptr<BList> entries(qQuery::GetEntries(predicate.get()));
    ASSERT_NE(nullptr, entries);
    std::vector<std::string> found;
    for (int32 i = 0; i < entries->CountItems(); i++) {
        entry_ref* ref = static_cast<entry_ref*>(entries->ItemAt(i));
        BPath path(ref);
        found.push_back(path.Path() != NULL ? path.Path() : "");
        delete ref;
    }
    // Query order isn't fixed, so both lists are sorted. Comparing them whole also catches a match
    // that is missing, doubled or from the other target.
    std::sort(found.begin(), found.end());
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(wanted, found);
}

TEST_F(qQueryStoreTest, GetEntriesIsEmptyWhenNothingMatchesOrThePredicateIsBad) {
    storeMessage("Other", "other-target");
    // A predicate without matches, a malformed one, an empty one and NULL all give an empty list,
    // never a null pointer, so callers may use the list unchecked but must still delete it.
    const char* predicates[] = {"Kessaly:target == nobody", "((( not a query", "", NULL};
    for (const char* predicate : predicates) {
        std::unique_ptr<BList> entries(qQuery::GetEntries(predicate));
        ASSERT_NE(nullptr, entries) << (predicate != NULL ? predicate : "NULL");
        EXPECT_EQ(0, entries->CountItems()) << (predicate != NULL ? predicate : "NULL");
    }
}

TEST_F(qQueryStoreTest, GetTopEntryGivesAMatchOrFalse) {
    std::string path = storeMessage("Only", "top-target");
    entry_ref ref;
    std::unique_ptr<char[]> predicate(
        qQuery::BuildQueryString("Kessaly:target", "top-target", qQuery::Equal));
    ASSERT_TRUE(qQuery::GetTopEntry(predicate.get(), &ref));
    BPath found(&ref);
    EXPECT_STREQ(path.c_str(), found.Path());
    entry_ref untouched;
    EXPECT_FALSE(qQuery::GetTopEntry("Kessaly:target == nobody", &untouched));
    // A failed search leaves the caller's ref as it was, here with the NULL name of a default-made
    // entry_ref.
    EXPECT_EQ(NULL, untouched.name);
    // The predicate still has a match, so it is the missing destination that makes this false.
    EXPECT_FALSE(qQuery::GetTopEntry(predicate.get(), NULL));
}

} // namespace
