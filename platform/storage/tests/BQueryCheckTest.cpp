// Tests of BQuery::CheckPredicate: it answers as Fetch would, without running anything.
#include "QueryTestSupport.h"

namespace {

using namespace query_testing;

// Runs each predicate through CheckPredicate and through a fresh query, and expects the same
// status from both.
TEST(BQueryCheckTest, CheckAcceptsExactlyWhatFetchAccepts) {
    TemporaryVolume volume;
    const struct {
        const char* predicate;
        bool wellFormed;
    } cases[] = {
        {"Kessaly:status == New", true},
        {"(Kessaly:status=New) && (BEOS:TYPE=message/rfc822)", true},
        {"(Kessaly:folder == \"F\") && ((Kessaly:status == \"S\") && (Kessaly:target == \"T\"))",
         true},
        {"Kessaly:target == \"a \\\"quoted\\\" \\* name\"", true},
        {"!(a == b) || c != d", true},
        {"a ==", true}, // an empty unquoted value
        {"", false},
        {"a == 1) || (b == 2", false},
        {"(a == 1", false},
        {"a == b &&", false},
        {"&& a == b", false},
        {"a == \"unterminated", false},
        {"a b", false},
        {"(a == b) (c == d)", false},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(BQuery::CheckPredicate(entry.predicate), entry.wellFormed ? B_OK : B_BAD_VALUE)
            << entry.predicate;
        BQuery query;
        BVolume boot = bootVolume();
        ASSERT_EQ(query.SetVolume(&boot), B_OK);
        // SetPredicate takes malformed text with B_OK as well, so the syntax error first appears
        // in Fetch. The volume has to be set, or Fetch would answer B_NO_INIT whatever the
        // predicate.
        ASSERT_EQ(query.SetPredicate(entry.predicate), B_OK);
        EXPECT_EQ(query.Fetch(), entry.wellFormed ? B_OK : B_BAD_VALUE) << entry.predicate;
    }
    // Null is tested apart from the table, because SetPredicate refuses it and there would be
    // nothing to fetch.
    EXPECT_EQ(BQuery::CheckPredicate(NULL), B_BAD_VALUE);
}

} // namespace
