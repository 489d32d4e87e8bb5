// Tests of BQuery's interface: what Fetch needs and refuses, the push form of predicates, the
// order and iteration of results, and which nodes never appear in them.
#include "QueryTestSupport.h"

#include <algorithm>
#include <functional>
#include <set>
#include <sys/xattr.h>

#include "BAttributeBatch.h"

namespace {

using namespace query_testing;

// Holds three mail files whose status, target, subject and size differ just enough that each
// predicate picks a known subset. new-bob has no "Message822:Size", which matters to the numeric
// cases.
class BQueryTest : public ::testing::Test {
protected:
    // The subjects "Big Offer" and "offer*2" differ in case and in a literal star, which the
    // string operators are tested with. A new file with status New would change the counts
    // expected by several tests.
    void SetUp() override {
        ASSERT_EQ(mkdir(volume.path("mail").c_str(), 0755), 0);
        ASSERT_TRUE(
            makeFile(path("new-alice"),
                     {text("Kessaly:status", "New"), mime("message/rfc822"),
                      text("Kessaly:target", "alice"), text("Message822:Subject", "Big Offer"),
                      number("Message822:Size", B_INT32_TYPE, int32(1200))}));
        ASSERT_TRUE(
            makeFile(path("old-alice"),
                     {text("Kessaly:status", "Old"), mime("message/rfc822"),
                      text("Kessaly:target", "alice"), text("Message822:Subject", "offer*2"),
                      number("Message822:Size", B_INT32_TYPE, int32(300))}));
        ASSERT_TRUE(makeFile(path("new-bob"),
                             {text("Kessaly:status", "New"), mime("message/rfc822"),
                              text("Kessaly:target", "bob"), text("Message822:Subject", "Hello")}));
    }

    std::string path(const std::string& name) { return volume.path("mail/" + name); }

    // Sets the predicate and the boot volume and fetches; false when any step failed.
    static bool fetched(BQuery& query, const char* predicate) {
        BVolume volume = bootVolume();
        // The chain stops at the first step that fails, so Fetch runs only with both a predicate
        // and a volume in place.
        return query.SetPredicate(predicate) == B_OK && query.SetVolume(&volume) == B_OK &&
               query.Fetch() == B_OK;
    }

    // Expects the caller to have set or pushed the predicate already. Returning a set drops the
    // order of the results and would hide duplicates, so tests that care about either call names
    // themselves.
    std::set<std::string> fetch(BQuery& query) {
        BVolume volume = bootVolume();
        EXPECT_EQ(query.SetVolume(&volume), B_OK);
        EXPECT_EQ(query.Fetch(), B_OK);
        std::vector<std::string> found = names(query);
        return std::set<std::string>(found.begin(), found.end());
    }

    TemporaryVolume volume;
};

// The results can't be counted, read or rewound before a fetch; B_NO_INIT sets this apart from a
// fetched query that found nothing.
TEST_F(BQueryTest, NothingIsThereBeforeAFetch) {
    BQuery query;
    entry_ref ref;
    EXPECT_EQ(query.GetNextRef(&ref), B_NO_INIT);
    EXPECT_EQ(query.CountEntries(), B_NO_INIT);
    EXPECT_EQ(query.Rewind(), B_NO_INIT);
    // TargetDevice has no separate status, so the error comes back in the device number.
    EXPECT_EQ(query.TargetDevice(), static_cast<dev_t>(B_NO_INIT));
}

// Adds what Fetch needs one piece at a time. The failed fetches in between don't lock the query,
// since the setters after them still work.
TEST_F(BQueryTest, FetchNeedsAPredicateAndAVolume) {
    BVolume volume = bootVolume();
    BQuery query;
    EXPECT_EQ(query.Fetch(), B_NO_INIT);
    EXPECT_EQ(query.SetPredicate(NULL), B_BAD_VALUE);
    EXPECT_EQ(query.SetPredicate("Kessaly:status == New"), B_OK);
    EXPECT_EQ(query.Fetch(), B_NO_INIT);
    EXPECT_EQ(query.SetVolume(NULL), B_BAD_VALUE);
    // A null volume and an unset one are both refused, and neither counts as a volume, so the
    // Fetch after them still gives B_NO_INIT.
    BVolume unset;
    EXPECT_EQ(query.SetVolume(&unset), B_BAD_VALUE);
    EXPECT_EQ(query.Fetch(), B_NO_INIT);
    EXPECT_EQ(query.SetVolume(&volume), B_OK);
    EXPECT_EQ(query.TargetDevice(), volume.Device());
    EXPECT_EQ(query.Fetch(), B_OK);
    // Two files carry the status New: new-alice and new-bob.
    EXPECT_EQ(query.CountEntries(), 2);
}

// After a successful fetch each call that would change the query returns B_NOT_ALLOWED; Clear is
// the way to use the object again.
TEST_F(BQueryTest, AFetchedQueryCannotBeChanged) {
    BVolume volume = bootVolume();
    BQuery query;
    ASSERT_TRUE(fetched(query, "Kessaly:status == New"));
    EXPECT_EQ(query.Fetch(), B_NOT_ALLOWED);
    EXPECT_EQ(query.SetPredicate("a == b"), B_NOT_ALLOWED);
    EXPECT_EQ(query.SetVolume(&volume), B_NOT_ALLOWED);
    EXPECT_EQ(query.PushAttr("a"), B_NOT_ALLOWED);
    EXPECT_EQ(query.PushOp(B_AND), B_NOT_ALLOWED);
    RunningCollector collector;
    EXPECT_EQ(query.SetTarget(collector.messenger()), B_NOT_ALLOWED);
    // The refused target must not have been kept, or the query would count as live.
    EXPECT_FALSE(query.IsLive());
}

// Sets the pieces again one by one to show that Clear forgot both of them: the first Fetch lacks a
// predicate, the second still lacks a volume.
TEST_F(BQueryTest, ClearLetsTheQueryStartOver) {
    BVolume volume = bootVolume();
    BQuery query;
    ASSERT_TRUE(fetched(query, "Kessaly:status == New"));
    EXPECT_EQ(query.Clear(), B_OK);
    EXPECT_EQ(query.Fetch(), B_NO_INIT);
    EXPECT_EQ(query.PredicateLength(), 0u);
    EXPECT_EQ(query.SetPredicate("Kessaly:target == bob"), B_OK);
    EXPECT_EQ(query.Fetch(), B_NO_INIT);
    EXPECT_EQ(query.SetVolume(&volume), B_OK);
    EXPECT_EQ(query.Fetch(), B_OK);
    EXPECT_EQ(names(query), std::vector<std::string>{"new-bob"});
}

// The missing bracket is found by Fetch and not by SetPredicate. A fetch that failed leaves the
// query as if never fetched, hence B_NO_INIT from GetNextRef.
TEST_F(BQueryTest, MalformedPredicateFailsTheFetch) {
    BVolume volume = bootVolume();
    BQuery malformed;
    EXPECT_EQ(malformed.SetVolume(&volume), B_OK);
    EXPECT_EQ(malformed.SetPredicate("(Kessaly:status == New"), B_OK);
    EXPECT_EQ(malformed.Fetch(), B_BAD_VALUE);
    entry_ref ref;
    EXPECT_EQ(malformed.GetNextRef(&ref), B_NO_INIT);
}

TEST_F(BQueryTest, InvalidTargetIsRefused) {
    BQuery invalidTarget;
    EXPECT_EQ(invalidTarget.SetTarget(BMessenger()), B_BAD_VALUE);
    EXPECT_FALSE(invalidTarget.IsLive());
}

// Pairs a sequence of push calls with the names it must select. The sequence is a function because
// each case has to be played into a new query.
struct PushCase {
    const char* what;
    std::function<void(BQuery&)> push;
    std::set<std::string> expected;
};

TEST_F(BQueryTest, PushedPredicatesSelectLikeWrittenOnes) {
    // The pushes are in postfix order: operands first, then the operator that takes them. In the
    // first case each B_EQ turns a name and a value into one expression, the first B_AND joins the
    // two made so far, and the last adds the type comparison.
    const PushCase cases[] = {
        {"the mail fetching server's query",
         [](BQuery& q) {
             q.PushAttr("Kessaly:status");
             q.PushString("New");
             q.PushOp(B_EQ);
             q.PushAttr("Kessaly:target");
             q.PushString("alice");
             q.PushOp(B_EQ);
             q.PushOp(B_AND);
             q.PushAttr("BEOS:TYPE");
             q.PushString("message/rfc822");
             q.PushOp(B_EQ);
             q.PushOp(B_AND);
         },
         {"new-alice"}},
        {"contains, ignoring case",
         [](BQuery& q) {
             q.PushAttr("Message822:Subject");
             // The second argument makes the match ignore case, so "OFFER" finds both "Big Offer"
             // and "offer*2". The next case leaves it out and finds only the former.
             q.PushString("OFFER", true);
             q.PushOp(B_CONTAINS);
         },
         {"new-alice", "old-alice"}},
        {"contains, minding case",
         [](BQuery& q) {
             q.PushAttr("Message822:Subject");
             q.PushString("Offer");
             q.PushOp(B_CONTAINS);
         },
         {"new-alice"}},
        {"a wildcard character in a pushed string is literal",
         [](BQuery& q) {
             q.PushAttr("Message822:Subject");
             q.PushString("offer*");
             q.PushOp(B_BEGINS_WITH);
         },
         {"old-alice"}},
        {"ends with",
         [](BQuery& q) {
             q.PushAttr("Message822:Subject");
             q.PushString("llo");
             q.PushOp(B_ENDS_WITH);
         },
         {"new-bob"}},
        {"numbers, negation and or",
         [](BQuery& q) {
             q.PushAttr("Message822:Size");
             q.PushInt32(1000);
             q.PushOp(B_GT);
             // B_NOT takes a single operand, the comparison just before it. It turns "larger than
             // 1000" into a match for old-alice with 300, and the name comparison joined by B_OR
             // brings in new-bob.
             q.PushOp(B_NOT);
             q.PushAttr("Kessaly:target");
             q.PushString("bob");
             q.PushOp(B_EQ);
             q.PushOp(B_OR);
         },
         {"old-alice", "new-bob"}},
        {"64-bit and floating point values",
         [](BQuery& q) {
             // The attribute is stored as an int32 but compared with a 64-bit integer and then
             // with a double. 300 satisfies both limits, while 1200 fails the second one at
             // 1199.5.
             q.PushAttr("Message822:Size");
             q.PushUInt64(300);
             q.PushOp(B_GE);
             q.PushAttr("Message822:Size");
             q.PushDouble(1199.5);
             q.PushOp(B_LT);
             q.PushOp(B_AND);
         },
         {"old-alice"}},
        {"unsigned and float values",
         [](BQuery& q) {
             // The upper limit includes 1200, and not being equal to 300 then leaves new-alice.
             // new-bob has no size and so matches neither comparison.
             q.PushAttr("Message822:Size");
             q.PushUInt32(1200);
             q.PushOp(B_LE);
             q.PushAttr("Message822:Size");
             q.PushFloat(300.0f);
             q.PushOp(B_NE);
             q.PushOp(B_AND);
         },
         {"new-alice"}},
        {"a 64-bit signed value",
         [](BQuery& q) {
             q.PushAttr("Message822:Size");
             q.PushInt64(300);
             q.PushOp(B_EQ);
         },
         {"old-alice"}},
        {"less than",
         [](BQuery& q) {
             q.PushAttr("Message822:Size");
             // 301 lies just above the stored 300, so this passes for "less than" at the closest
             // whole number.
             q.PushInt32(301);
             q.PushOp(B_LT);
         },
         {"old-alice"}},
    };
    for (const PushCase& pushCase : cases) {
        // Each case needs its own query, because a fetched one takes no more pushes.
        BQuery query;
        pushCase.push(query);
        EXPECT_EQ(fetch(query), pushCase.expected) << pushCase.what;
    }
}

// Each operator puts brackets around what it joins, which keeps the pushed grouping in the text
// without relying on precedence.
TEST_F(BQueryTest, PushFormGivesItsText) {
    BQuery query;
    query.PushAttr("Kessaly:status");
    query.PushString("New");
    query.PushOp(B_EQ);
    query.PushAttr("Kessaly:target");
    // The quote and the backslash would end or alter a quoted string, so both must come out with a
    // backslash in front.
    query.PushString("a \"quoted\\ name");
    query.PushOp(B_EQ);
    query.PushOp(B_AND);
    const char expected[] =
        "((Kessaly:status==\"New\")&&(Kessaly:target==\"a \\\"quoted\\\\ name\"))";
    // sizeof counts the terminating NUL, and so does PredicateLength; its result can be used
    // directly as a buffer size.
    EXPECT_EQ(query.PredicateLength(), sizeof(expected));
    char buffer[256];
    // One byte too few is refused outright instead of giving a cut predicate, which could read as
    // a different query.
    EXPECT_EQ(query.GetPredicate(buffer, sizeof(expected) - 1), B_BAD_VALUE);
    EXPECT_EQ(query.GetPredicate(NULL, sizeof(buffer)), B_BAD_VALUE);
    ASSERT_EQ(query.GetPredicate(buffer, sizeof(expected)), B_OK);
    EXPECT_STREQ(buffer, expected);
}

TEST_F(BQueryTest, SetAndPushedPredicatesReplaceEachOther) {
    BQuery query;
    query.PushAttr("Kessaly:status");
    query.PushString("New");
    query.PushOp(B_EQ);
    char buffer[256];
    // Setting a text drops the three pushes made before it, and the text comes back exactly as
    // given, without added brackets.
    EXPECT_EQ(query.SetPredicate("Kessaly:target == bob"), B_OK);
    ASSERT_EQ(query.GetPredicate(buffer, sizeof(buffer)), B_OK);
    EXPECT_STREQ(buffer, "Kessaly:target == bob");
    // Pushing after SetPredicate starts a new predicate and discards the text. A lone attribute is
    // no complete expression yet, so GetPredicate has nothing to give.
    EXPECT_EQ(query.PushAttr("Kessaly:target"), B_OK);
    EXPECT_EQ(query.GetPredicate(buffer, sizeof(buffer)), B_BAD_VALUE);
}

// Some cases fail at the push itself, others only when the whole is used, so the loop checks
// PredicateLength and Fetch for all of them.
TEST_F(BQueryTest, PushFormRefusesMissingOperands) {
    // The push function checks the status of the calls that must fail at once, while the loop
    // checks what the query is left with.
    struct Malformed {
        const char* what;
        std::function<void(BQuery&)> push;
    };
    const Malformed cases[] = {
        {"an operator alone", [](BQuery& q) { EXPECT_EQ(q.PushOp(B_AND), B_BAD_VALUE); }},
        {"a comparison without a value",
         [](BQuery& q) {
             q.PushAttr("a");
             q.PushAttr("b");
             EXPECT_EQ(q.PushOp(B_EQ), B_BAD_VALUE);
         }},
        {"a comparison without an attribute",
         [](BQuery& q) {
             q.PushString("x");
             q.PushString("y");
             EXPECT_EQ(q.PushOp(B_EQ), B_BAD_VALUE);
         }},
        {"two expressions never joined",
         [](BQuery& q) {
             // Each push is valid here, but two expressions remain at the end with no operator to
             // join them, so the error can't be reported before Fetch.
             q.PushAttr("a");
             q.PushString("x");
             q.PushOp(B_EQ);
             q.PushAttr("b");
             q.PushString("y");
             q.PushOp(B_EQ);
         }},
        {"a negated attribute",
         [](BQuery& q) {
             q.PushAttr("a");
             EXPECT_EQ(q.PushOp(B_NOT), B_BAD_VALUE);
         }},
        {"an operator out of range",
         [](BQuery& q) {
             q.PushAttr("a");
             q.PushString("x");
             EXPECT_EQ(q.PushOp(static_cast<query_op>(99)), B_BAD_VALUE);
         }},
        {"a name the text form cannot spell",
         [](BQuery& q) {
             EXPECT_EQ(q.PushAttr("a b"), B_BAD_VALUE);
             EXPECT_EQ(q.PushAttr("a==b"), B_BAD_VALUE);
             EXPECT_EQ(q.PushAttr(""), B_BAD_VALUE);
             EXPECT_EQ(q.PushAttr(NULL), B_BAD_VALUE);
             EXPECT_EQ(q.PushString(NULL), B_BAD_VALUE);
             // This finds no operands, as in the first case. Fetch must then answer B_BAD_VALUE,
             // not the B_NO_INIT of a query that was given no predicate.
             q.PushOp(B_OR);
         }},
    };
    for (const Malformed& malformed : cases) {
        BQuery bad;
        malformed.push(bad);
        BVolume volume = bootVolume();
        // With a volume set, a missing one can't be the reason why Fetch fails below.
        EXPECT_EQ(bad.SetVolume(&volume), B_OK);
        EXPECT_EQ(bad.PredicateLength(), 0u) << malformed.what;
        EXPECT_EQ(bad.Fetch(), B_BAD_VALUE) << malformed.what;
    }
}

// Reads the node's key from its extended attribute. The bytes are stored lowest first, so the loop
// runs from byte 7 down to 0: the bytes 2, 1 and six zeros give 1 * 256 + 2 = 258.
int64 keyOf(const std::string& path) {
    uint8 bytes[8] = {};
    EXPECT_EQ(getxattr(path.c_str(), "user.kessaly.id", bytes, sizeof(bytes)), 8);
    uint64 key = 0;
    for (int i = 7; i >= 0; i--)
        key = (key << 8) | bytes[i];
    return static_cast<int64>(key);
}

// Runs the same query twice on unchanged files: the keys must rise within a round, and the second
// round must repeat the names of the first.
TEST_F(BQueryTest, ResultsComeInNodeKeyOrderEveryTime) {
    for (int i = 0; i < 20; i++)
        ASSERT_TRUE(makeFile(path("extra" + std::to_string(i)), {text("Kessaly:status", "New")}));
    std::vector<std::string> first;
    for (int round = 0; round < 2; round++) {
        BQuery query;
        BVolume volume = bootVolume();
        query.SetVolume(&volume);
        query.SetPredicate("Kessaly:status == New");
        ASSERT_EQ(query.Fetch(), B_OK);
        std::vector<std::string> found = names(query);
        // The twenty extra files join new-alice and new-bob. Checking the number matters, because
        // a short or empty list would also count as sorted.
        ASSERT_EQ(found.size(), 22u);
        std::vector<int64> keys;
        for (const std::string& name : found)
            keys.push_back(keyOf(path(name)));
        EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
        if (round == 0)
            first = found;
        else
            EXPECT_EQ(found, first);
    }
}

// Enough results that their checks run on helper threads while the statement still reads,
// with a few stale nodes spread among them.
TEST_F(BQueryTest, ManyResultsComeInKeyOrderWithoutStaleNodes) {
    constexpr int kMany = 5000;
    // The remainders 3 and 100 each occur eleven times below 5000, so eleven files are deleted,
    // eleven are moved and 4978 remain.
    constexpr int kStaleEvery = 487;
    {
        // The inner block ends the batch, and then closes its anchor, before any file is made
        // stale. The anchor gets no status attribute, so it isn't among the expected results.
        BFile anchor(path("many-anchor").c_str(), B_WRITE_ONLY | B_CREATE_FILE);
        BAttributeBatch batch(&anchor);
        for (int i = 0; i < kMany; i++) {
            BFile file(path("many" + std::to_string(i)).c_str(), B_WRITE_ONLY | B_CREATE_FILE);
            ASSERT_TRUE(writeAttributes(file, {text("Kessaly:status", "Many")}));
        }
    }
    // Deleted or moved behind the kit's back: stale.
    std::set<std::string> expected;
    for (int i = 0; i < kMany; i++) {
        std::string name = "many" + std::to_string(i);
        if (i % kStaleEvery == 3)
            ASSERT_EQ(unlink(path(name).c_str()), 0);
        else if (i % kStaleEvery == 100)
            ASSERT_EQ(rename(path(name).c_str(), path("moved" + std::to_string(i)).c_str()), 0);
        else
            expected.insert(name);
    }
    BQuery query;
    ASSERT_TRUE(fetched(query, "Kessaly:status == Many"));
    std::vector<std::string> found = names(query);
    EXPECT_EQ(std::set<std::string>(found.begin(), found.end()), expected);
    // The set comparison above can't see a name that was returned twice, but the plain count can.
    EXPECT_EQ(found.size(), expected.size());
    std::vector<int64> keys;
    for (const std::string& name : found)
        keys.push_back(keyOf(path(name)));
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
}

TEST_F(BQueryTest, GetNextEntrySkipsVanishedEntries) {
    BQuery query;
    ASSERT_TRUE(fetched(query, "BEOS:TYPE == message/rfc822"));
    // The count is taken before the file is deleted, so the query already holds old-alice as a
    // result when the iteration begins.
    ASSERT_EQ(query.CountEntries(), 3);
    ASSERT_EQ(unlink(path("old-alice").c_str()), 0);

    std::set<std::string> seen;
    BEntry entry;
    // GetNextEntry must pass over the deleted file and go on, not stop there; otherwise results
    // that come after it would be lost.
    while (query.GetNextEntry(&entry) == B_OK) {
        char name[B_FILE_NAME_LENGTH];
        ASSERT_EQ(entry.GetName(name), B_OK);
        seen.insert(name);
    }
    EXPECT_EQ(seen, (std::set<std::string>{"new-alice", "new-bob"}));
    // The call that ended the loop left the entry unset, so it doesn't keep naming the last file
    // found. Further calls keep reporting the end for entries and refs alike.
    EXPECT_EQ(entry.InitCheck(), B_NO_INIT);
    EXPECT_EQ(query.GetNextEntry(&entry), B_ENTRY_NOT_FOUND);
    entry_ref ref;
    EXPECT_EQ(query.GetNextRef(&ref), B_ENTRY_NOT_FOUND);
}

// Unlike GetNextEntry, the refs are given without asking whether the file is still there, so the
// deleted old-alice appears in the second pass too.
TEST_F(BQueryTest, RewindGivesTheRefsAsFetchedAgain) {
    BQuery query;
    ASSERT_TRUE(fetched(query, "BEOS:TYPE == message/rfc822"));
    // Reads the results to their end, which is why the second pass needs Rewind.
    std::vector<std::string> first = names(query);
    ASSERT_EQ(unlink(path("old-alice").c_str()), 0);
    EXPECT_EQ(query.Rewind(), B_OK);
    EXPECT_EQ(names(query), first);
    EXPECT_EQ(first.size(), 3u);
}

TEST_F(BQueryTest, RefsComeWithTheNodesFetchFound) {
    BQuery query;
    ASSERT_TRUE(fetched(query, "Kessaly:target == alice"));
    std::set<std::string> seen;
    entry_ref ref;
    node_ref node;
    while (query.GetNextRef(&ref, &node) == B_OK) {
        seen.insert(ref.name);
        // The node is checked in two ways, from the path and through a BEntry made from the ref,
        // so ref and node must belong to the same file.
        EXPECT_EQ(node, nodeOf(path(ref.name))) << ref.name;
        BEntry entry(&ref);
        node_ref expected;
        ASSERT_EQ(entry.GetNodeRef(&expected), B_OK);
        EXPECT_EQ(node, expected);
    }
    EXPECT_EQ(seen, (std::set<std::string>{"new-alice", "old-alice"}));
    // The node alone can't be asked for: a null ref is refused even with a valid node pointer.
    EXPECT_EQ(query.GetNextRef(NULL, &node), B_BAD_VALUE);
}

TEST_F(BQueryTest, OnlyResolvableNodesInsideTheRootAreResults) {
    // Deleted and moved behind the kit's back: stale, so never a result.
    ASSERT_EQ(unlink(path("old-alice").c_str()), 0);
    // A move with plain rename leaves the kit's record at the old name. The file still exists with
    // its content, yet it must not be found under either name.
    ASSERT_EQ(rename(path("new-bob").c_str(), path("moved-bob").c_str()), 0);
    // Renamed through the kit: found under its new name.
    BEntry renamed(path("new-alice").c_str());
    // Renaming through BEntry keeps the record up to date, which makes this the one file of the
    // three that stays a result.
    ASSERT_EQ(renamed.Rename("renamed-alice"), B_OK);
    // A file outside the root keeps attributes but is not on the volume.
    char outside[] = "/tmp/kessaly-query-outside-XXXXXX";
    // mkdtemp replaces the X characters in place, so the name has to be a writable array and not a
    // pointer to a literal.
    ASSERT_NE(mkdtemp(outside), nullptr);
    std::string foreign = std::string(outside) + "/foreign";
    ASSERT_TRUE(makeFile(foreign, {mime("message/rfc822")}));

    BQuery query;
    query.SetPredicate("BEOS:TYPE == message/rfc822");
    // Four files were given this type, and each of the other three drops out for its own reason:
    // deleted, moved or outside the root.
    EXPECT_EQ(fetch(query), std::set<std::string>{"renamed-alice"});

    // The stale nodes were forgotten: the moved file no longer has its attributes.
    BNode moved(path("moved-bob").c_str());
    // This check must follow the fetch, because the query is what finds the stale nodes and drops
    // their attributes.
    attr_info info;
    EXPECT_EQ(moved.GetAttrInfo("BEOS:TYPE", &info), B_ENTRY_NOT_FOUND);
    // The error_code form reports failure without throwing, so a folder that can't be removed
    // doesn't fail the test.
    std::error_code ignored;
    std::filesystem::remove_all(outside, ignored);
}

} // namespace
