// Tests of the message processor: which copies a message gets and what each holds, and that
// every message is split exactly once whatever is reported again or fails.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "EngineTestSupport.h"
#include "FileSizeLimit.h"

namespace {

using namespace orvane_testing;

// A copy as the test expects it: its target and its "Kessaly:recipients" ("-" for none).
struct Copy {
    std::string target;
    std::string recipients;
    // Needed by gtest to compare whole vectors of copies, which checks their order and number
    // along with their content.
    bool operator==(const Copy& other) const {
        return target == other.target && recipients == other.recipients;
    }
};

// Lets gtest print a readable copy when a comparison fails. It has to stay in the namespace of
// Copy, because gtest finds it by the type of its argument.
std::ostream& operator<<(std::ostream& out, const Copy& copy) {
    return out << copy.target << ":" << copy.recipients;
}

// The router's copies of the message stored at original, in the order their hooks came.
std::vector<Copy> copiesOf(const Stored& original, const std::vector<std::string>& targets) {
    // Copies are grouped by target, in the order in which the targets first appear in the list;
    // within one target they come as storedFor returns them.
    std::vector<Copy> copies;
    std::set<std::string> seen;
    for (const std::string& target : targets) {
        // A target with two copies is named twice in the list, but one lookup already returns
        // both. Without this check the case that gives t two copies would count four.
        if (!seen.insert(target).second)
            continue;
        for (const Stored& copy : storedFor(target)) {
            // A copy holds the same bytes as its original, which is how it is recognised; only the
            // attributes differ. Messages of another origin under the same target are left out.
            if (copy.bytes == original.bytes)
                copies.push_back({target, copy.recipients});
        }
    }
    return copies;
}

// The order of the copies matters twice: it gives the expected order of the adding hooks and the
// order of the comparison. Within one target, the copy for newsgroups comes before the one for
// recipients.
struct SplitCase {
    const char* what;
    const char* rules;
    Message message;
    std::vector<Copy> copies; // in the order made
};

const SplitCase kSplitCases[] = {
    {"recipients of domain a to A, the rest to the default",
     "Target A TargetPattern *@a.example\nTarget D Default\n",
     {"two domains", {"x@a.example", "y@b.example"}},
     {{"A", "x@a.example"}, {"D", "y@b.example"}}},
    {"a target of \"*\" takes everyone, leaving nothing for the default",
     "Target A TargetPattern *@a.example\nTarget all TargetPattern *\nTarget D Default\n",
     {"everyone", {"x@a.example", "y@b.example"}},
     {{"A", "x@a.example"}, {"all", "x@a.example,y@b.example"}}},
    {"a newsgroup rule gives a copy without recipients",
     "Target news Newsgroups comp.*\n",
     {"article", {}, "comp.lang.c"},
     {{"news", "-"}}},
    {"source patterns against an empty source: only asterisks match",
     "Target feed Newsgroups comp.* Source news.example.net\nTarget any Newsgroups comp.* "
     "Source *\n",
     {"no source", {}, "alt.test,comp.lang.c"},
     {{"any", "-"}}},
    {"a source pattern matches the message's source",
     "Target feed Newsgroups comp.* Source NEWS.example.*\nTarget any Newsgroups comp.* "
     "Source *\n",
     {"with source", {}, "comp.lang.c", "news.example.net"},
     {{"feed", "-"}, {"any", "-"}}},
    {"news and recipients of one target give it two copies",
     "Target t Newsgroups comp.* TargetPattern *@a.example\n",
     {"both", {"u@a.example"}, "comp.os"},
     {{"t", "-"}, {"t", "u@a.example"}}},
    {"a recipient two patterns match is listed once, in pattern order",
     "Target a TargetPattern x@* TargetPattern *@a.example\n",
     {"twice", {"y@a.example", "x@a.example", "x@b.example"}},
     {{"a", "x@a.example,x@b.example,y@a.example"}}},
    {"the default target's own rules are never tested",
     "Target D Default Newsgroups comp.* TargetPattern *@a.example\n",
     {"default only", {"x@a.example"}, "comp.os"},
     {{"D", "x@a.example"}}},
    {"with no rule at all the message only becomes Old", "", {"nobody", {"x@a.example"}}, {}},
};

// Every case gets a world of its own, since many use the same target names and copies left from an
// earlier case would be counted too. The message is stored before the processor starts, so its
// state before routing can be recorded without a race.
TEST(mProcessorSplit, MessagesSplitIntoTheseCopies) {
    for (const SplitCase& entry : kSplitCases) {
        SCOPED_TRACE(entry.what);
        EngineWorld world;
        world.useRules(entry.rules);
        std::vector<std::string> paths = storeAsSmtpd({entry.message});
        ASSERT_EQ(paths.size(), 1u);
        Stored before = storedAt(paths[0]);
        world.startProcessor();
        // The done hook comes after the adding hooks of its message, so once it is seen the list
        // of events is complete.
        ASSERT_TRUE(world.hooks->waitFor(1, "done "));

        Stored after = storedAt(paths[0]);
        EXPECT_EQ(after.status, "Old");
        EXPECT_EQ(after.bytes, before.bytes);
        std::vector<std::string> events = world.hooks->snapshot();
        std::vector<std::string> expectedEvents;
        std::vector<std::string> targets;
        // One adding hook is expected per copy, then a single done hook. For the case without
        // rules the loop adds nothing, and done alone remains.
        for (const Copy& copy : entry.copies) {
            expectedEvents.push_back("adding " + leafOf(paths[0]) + " " + copy.target);
            targets.push_back(copy.target);
        }
        expectedEvents.push_back("done " + leafOf(paths[0]));
        EXPECT_EQ(events, expectedEvents);
        EXPECT_EQ(copiesOf(before, targets), entry.copies);
        for (const std::string& target : targets) {
            for (const Stored& copy : storedFor(target)) {
                // The copy has to be a file of its own, not the original with a new target.
                EXPECT_NE(copy.path, before.path);
                // A copy starts as New for whoever serves its target, although the original has
                // become Old.
                EXPECT_EQ(copy.status, "New");
                EXPECT_EQ(copy.source, before.source);
                EXPECT_EQ(copy.folder, "None");
                EXPECT_EQ(copy.redirected, "-");
            }
        }
    }
}

class mProcessorTest : public EngineTest {
protected:
    size_t copiesFor(const std::string& target) { return storedFor(target).size(); }
};

TEST_F(mProcessorTest, RepeatedReportOfAHandledMessageChangesNothing) {
    useRules("Target A TargetPattern *\n");
    std::vector<std::string> paths = storeAsSmtpd({{"once", {"x@a.example"}}});
    ASSERT_EQ(paths.size(), 1u);
    TestProcessor* processor = startProcessor();
    ASSERT_TRUE(hooks->waitFor(1, "done "));
    // Once the handled message left the result set, a report of it is news to the roster.
    ASSERT_TRUE(waitUntil([&] { return processor->CountQueryItems() == 0; }));
    // Drops the hooks of the first handling, so that the snapshot below shows just what the
    // repeated report caused.
    hooks->clear();
    reportCreated(processor, paths[0]);
    // A file that is gone, reported after it: its failed hook shows the first was handled.
    std::string gone = paths[0] + ".gone";
    ASSERT_TRUE(makeFile(gone));
    reportCreated(processor, gone, true);
    ASSERT_TRUE(hooks->waitFor(1, "failed "));
    // Any adding or done hook for the first message would appear here before the failure, so the
    // exact list proves that the repeated report was ignored.
    EXPECT_EQ(hooks->snapshot(), std::vector<std::string>{"failed " + leafOf(gone)});
    EXPECT_EQ(copiesFor("A"), 1u);
    // A new engine, as after a restart, finds nothing to do.
    endEngines();
    useRules("Target A TargetPattern *\n");
    hooks->clear();
    startProcessor();
    storeAsSmtpd({{"later", {"y@a.example"}}});
    ASSERT_TRUE(hooks->waitFor(1, "done "));
    // These are the adding and the done hook of the later message. Had the new engine taken up the
    // old message again, its hooks would raise the number.
    EXPECT_EQ(hooks->count(), 2u);
    EXPECT_EQ(copiesFor("A"), 2u);
}

} // namespace

namespace {

using testing_support::FileSizeLimit;

// Writes the routing attributes of a new message onto a node.
void markNewForRouter(const std::string& path) {
    // Gives a node the type, status and target of a message waiting for the router, so that a
    // refusal must come from what or where the node is. A failed ASSERT leaves just this helper,
    // not the test that called it.
    BNode node(path.c_str());
    ASSERT_EQ(node.InitCheck(), B_OK) << path;
    // Strings are written with their closing NUL, so New takes 4 bytes, and a short write counts
    // as a failure.
    auto write = [&](const char* name, type_code type, const char* value) {
        ASSERT_EQ(node.WriteAttr(name, type, 0, value, strlen(value) + 1),
                  static_cast<ssize_t>(strlen(value) + 1));
    };
    write("BEOS:TYPE", B_MIME_STRING_TYPE, "message/rfc822");
    write("Kessaly:status", B_STRING_TYPE, "New");
    write("Kessaly:target", B_STRING_TYPE, "Orvane");
}

TEST_F(mProcessorTest, CopyThatCannotBeStoredLeavesItsMessageNewAndTheGroupRouted) {
    useRules("Target A TargetPattern *@a.example\nTarget B TargetPattern *@b.example\n");
    // The body alone is 4194304 bytes and the limit is 2097152, so a copy of this message cannot
    // be written, while the small ones stay far below the limit.
    const size_t kBig = 4 << 20;
    const rlim_t kLimit = 2 << 20;
    std::vector<std::string> paths =
        storeAsSmtpd({{"first", {"x@a.example", "y@b.example"}},
                      {"too big to copy", {"x@a.example", "y@b.example"}, "", "", kBig},
                      {"last", {"x@a.example", "y@b.example"}}});
    ASSERT_EQ(paths.size(), 3u);
    // Only the copies' content may reach the limit, not the database.
    for (const auto& entry : std::filesystem::directory_iterator(volume.root())) {
        // The iterator does not descend into folders, so this looks at files directly in the root.
        // Staying under half the limit, 1048576 bytes, leaves them room to grow while routing
        // runs.
        if (entry.is_regular_file()) {
            ASSERT_LT(entry.file_size(), kLimit / 2) << entry.path();
        }
    }
    Stored big = storedAt(paths[1]);
    {
        // Set after the messages are stored, since the big original is itself above the limit, and
        // before the processor starts, so that its very first group already meets it.
        FileSizeLimit limit(kLimit);
        // Without the limit the big message would be routed like the others, and the wait for a
        // failed hook would run out without naming the cause.
        ASSERT_TRUE(limit.wasApplied());
        startProcessor();
        // Two done hooks and one failed hook account for all three messages, so nothing is still
        // being routed when the block ends.
        ASSERT_TRUE(hooks->waitFor(2, "done "));
        ASSERT_TRUE(hooks->waitFor(1, "failed "));
    }
    // The group comes in the query's order; each message's hooks come in their own order.
    std::map<std::string, std::vector<std::string>> perMessage = hooksPerMessage(hooks->snapshot());
    const std::vector<std::string> routed = {"adding A", "adding B", "done"};
    EXPECT_EQ(perMessage[leafOf(paths[0])], routed);
    // There is no adding hook, not even for A: the hooks tell of copies that were kept, not of
    // attempts.
    EXPECT_EQ(perMessage[leafOf(paths[1])], std::vector<std::string>{"failed"});
    EXPECT_EQ(perMessage[leafOf(paths[2])], routed);
    EXPECT_EQ(storedAt(paths[0]).status, "Old");
    EXPECT_EQ(storedAt(paths[2]).status, "Old");
    Stored after = storedAt(paths[1]);
    // With status and target unchanged, the message still matches the router's query and can be
    // tried again later.
    EXPECT_EQ(after.status, "New");
    EXPECT_EQ(after.target, "Orvane");
    EXPECT_EQ(after.bytes, big.bytes);
    // The three messages and two copies of each small one: nothing of the big one's copies.
    std::vector<std::string> files = filesInStore(volume.root());
    // Three originals and 2 * 2 copies make seven; a partly written copy left behind would be an
    // eighth file.
    EXPECT_EQ(files.size(), 7u);
    EXPECT_EQ(storedFor("A").size(), 2u);
    EXPECT_EQ(storedFor("B").size(), 2u);
}

// A processor whose groups take three entries however long they last, and whose second entry
// fails after all of its writes were made: its group is abandoned with those writes inside.
class SecondEntryFails : public TestProcessor {
public:
    using TestProcessor::TestProcessor;
    int handled = 0; // looper lock

protected:
    // The base class runs first, so the writes of the second entry are really made before its
    // result is turned into a failure. The counter rises for every entry and equals 2 just once,
    // so the entry is not failed again when it is retried. A result other than Written is passed
    // on as it is.
    Handling handleEntry(const entry_ref& ref) override {
        Handling handling = TestProcessor::handleEntry(ref);
        if (++handled == 2 && handling.outcome == Handling::Written)
            handling.outcome = Handling::NotStored;
        return handling;
    }
    // The time argument is ignored on purpose: on a slow machine a group closed by time could hold
    // a single entry, and the count of handled entries in the test would change.
    bool groupIsFull(size_t entries, bigtime_t) const override { return entries >= 3; }
};

TEST_F(mProcessorTest, AbandonedGroupLeavesNothingAndIsHandledAgainOneByOne) {
    useRules("Target A TargetPattern *@a.example\nTarget B TargetPattern *@b.example\n");
    std::vector<std::string> paths = storeAsSmtpd({{"one", {"x@a.example", "y@b.example"}},
                                                   {"two", {"x@a.example", "y@b.example"}},
                                                   {"three", {"x@a.example", "y@b.example"}}});
    ASSERT_EQ(paths.size(), 3u);
    auto* processor = new SecondEntryFails(hooks);
    // Registered before the first check that can leave the test, since the processor is made here
    // by hand instead of through startProcessor.
    enders.push_back([processor] { processor->end(); });
    // All three messages are stored by now, so the first group can take them together.
    processor->SetConfiguration(settings->GetProcessorConfiguration());
    ASSERT_TRUE(hooks->waitFor(3, "done "));
    // The counter belongs to the looper's thread, and the last done hook does not by itself prove
    // that the thread is finished with it, so it is read under the lock.
    ASSERT_TRUE(processor->Lock());
    // Two in the abandoned group, then each of the three alone.
    EXPECT_EQ(processor->handled, 5);
    // The check above is an EXPECT for this reason: an ASSERT would return with the looper still
    // locked.
    processor->Unlock();

    std::map<std::string, std::vector<std::string>> perMessage = hooksPerMessage(hooks->snapshot());
    for (const std::string& path : paths) {
        // Hooks from the abandoned group would show up as a second adding A or adding B, so the
        // exact list proves that none were called for it.
        EXPECT_EQ(perMessage[leafOf(path)],
                  (std::vector<std::string>{"adding A", "adding B", "done"}));
        EXPECT_EQ(storedAt(path).status, "Old");
    }
    // Three originals and two copies of each make 3 + 3 * 2 = 9, with no file left from the
    // abandoned group.
    EXPECT_EQ(filesInStore(volume.root()).size(), 9u);
    EXPECT_EQ(storedFor("A").size(), 3u);
    EXPECT_EQ(storedFor("B").size(), 3u);
}

TEST_F(mProcessorTest, FoldersAndFilesOutsideTheStoreAreLeftAlone) {
    useRules("Target A TargetPattern *\n");
    std::vector<std::string> paths = storeAsSmtpd({{"inside", {"x@a.example"}}});
    ASSERT_EQ(paths.size(), 1u);
    // The folder is made beside a stored message, so its place is right and being a folder is the
    // one reason to refuse it.
    std::string dayFolder = paths[0].substr(0, paths[0].rfind('/'));
    std::string folder = dayFolder + "/a folder";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    markNewForRouter(folder);
    std::string outside = volume.path("outside message");
    // The content is that of a real message, so here it is the place alone that is wrong.
    ASSERT_TRUE(makeFile(outside, readFile(paths[0])));
    markNewForRouter(outside);

    startProcessor();
    ASSERT_TRUE(hooks->waitFor(1, "done "));
    ASSERT_TRUE(hooks->waitFor(2, "failed "));
    std::vector<std::string> events = hooks->snapshot();
    // The query may return the three nodes in any order, so the hooks are sorted before they are
    // compared with a fixed list.
    std::sort(events.begin(), events.end());
    EXPECT_EQ(events, (std::vector<std::string>{"adding " + leafOf(paths[0]) + " A",
                                                "done " + leafOf(paths[0]), "failed a folder",
                                                "failed outside message"}));
    EXPECT_EQ(stringAttribute(folder, "Kessaly:status"), "New");
    EXPECT_EQ(stringAttribute(outside, "Kessaly:status"), "New");
    EXPECT_EQ(storedFor("A").size(), 1u);
}

TEST_F(mProcessorTest, BurstFromAnotherProcessIsRoutedOnceEach) {
    useRules("Target local TargetPattern *@example.org\nTarget outside Default\n");
    // Started before the messages exist, so they arrive while the processor is at work, in
    // contrast to the tests that store first.
    startProcessor();
    const int kMessages = 1000;
    std::vector<Message> burst;
    for (int i = 0; i < kMessages; i++)
        burst.push_back({"burst " + std::to_string(i), {"u@example.org", "v@elsewhere.net"}});
    std::vector<std::string> paths = storeAsSmtpd(burst);
    ASSERT_EQ(paths.size(), static_cast<size_t>(kMessages));
    ASSERT_TRUE(hooks->waitFor(kMessages, "done "));

    // Per message, its two adding hooks and then its done hook, nothing else.
    std::map<std::string, std::vector<std::string>> perMessage = hooksPerMessage(hooks->snapshot());
    // An entry too many would mean a hook for something other than the stored messages.
    ASSERT_EQ(perMessage.size(), static_cast<size_t>(kMessages));
    for (const std::string& path : paths) {
        EXPECT_EQ(perMessage[leafOf(path)],
                  (std::vector<std::string>{"adding local", "adding outside", "done"}))
            << path;
        EXPECT_EQ(stringAttribute(path, "Kessaly:status"), "Old") << path;
    }
    // Each message has one copy per target, told apart by its Message-ID.
    for (const char* target : {"local", "outside"}) {
        // The count and the set are needed together: if one message were lost and another doubled,
        // there would still be 1000 copies but just 999 different IDs.
        std::set<std::string> ids;
        std::vector<Stored> copies = storedFor(target);
        EXPECT_EQ(copies.size(), static_cast<size_t>(kMessages)) << target;
        for (const Stored& copy : copies)
            ids.insert(stringAttribute(copy.path, "Message822:Message-ID"));
        EXPECT_EQ(ids.size(), static_cast<size_t>(kMessages)) << target;
    }
}

} // namespace
