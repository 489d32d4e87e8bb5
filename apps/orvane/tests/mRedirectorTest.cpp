// Tests of the redirector: the re-addressed copy, its reply-to, the taken message's "Old", and
// the loop guard that lets a message go round a rule only once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "FileSizeLimit.h"

namespace {

using namespace orvane_testing;
using testing_support::FileSizeLimit;

// The header and body of a stored file, split at the empty line.
struct Parts {
    // Header lines stand without their CRLF, in file order; the body is everything after the empty
    // line, unchanged.
    std::vector<std::string> headers;
    std::string body;
};

// The bytes must hold an empty line, because both cuts are counted from where it is found.
Parts partsOf(const std::string& bytes) {
    Parts parts;
    size_t end = bytes.find("\r\n\r\n");
    // Keeps the CRLF of the last header line, so that the loop finds an end for that line too.
    // With "A: 1\r\nB: 2\r\n\r\nhi", end is 10, the header is the first 12 characters and the body
    // starts at 14.
    std::string header = bytes.substr(0, end + 2);
    parts.body = bytes.substr(end + 4);
    // A folded header gives one entry for each physical line.
    for (size_t start = 0, next; (next = header.find("\r\n", start)) != std::string::npos;
         start = next + 2)
        parts.headers.push_back(header.substr(start, next - start));
    return parts;
}

class mRedirectorTest : public EngineTest {
protected:
    // Stores a message of target "fwd" and redirects it by the rule file; the taken message
    // and the one copy with target "Orvane".
    void redirect(const std::string& rules, const Message& message, Stored* taken, Stored* copy) {
        // A failed ASSERT leaves only this helper: the calling test runs on, with taken or copy
        // possibly still unfilled.
        useRules(rules);
        std::vector<std::string> paths = storeAsSmtpd({message});
        ASSERT_EQ(paths.size(), 1u);
        // Read before the redirector starts, so the later comparison is against the bytes as they
        // were stored.
        Stored before = storedAt(paths[0]);
        startRedirector(0);
        ASSERT_TRUE(hooks->waitFor(1, "redirected "));
        *taken = storedAt(paths[0]);
        // Only the bytes must stay the same; the status is expected to change.
        EXPECT_EQ(taken->bytes, before.bytes);
        std::vector<Stored> copies = storedFor("Orvane");
        ASSERT_EQ(copies.size(), 1u);
        *copy = copies[0];
    }

    static Message forFwd(const std::string& subject, std::vector<std::string> headers = {}) {
        // This recipient appears in none of the rules, so a copy that still had it would show that
        // the addresses were not replaced.
        Message message(subject, {"someone@example.org"});
        // The target is set directly, so a rule file with nothing but a Redirect rule is enough.
        message.target = "fwd";
        message.headers = std::move(headers);
        return message;
    }
};

TEST_F(mRedirectorTest, CopyGoesBackToTheRouterWithTheRuleAddresses) {
    Stored taken, copy;
    redirect("Redirect fwd\nx@example.net\ny@example.net\n\n", forFwd("to x and y"), &taken, &copy);
    EXPECT_EQ(taken.status, "Old");
    EXPECT_EQ(taken.target, "fwd");
    // Without ReplyTo in the rule the copy is the same byte for byte; only what is kept about it
    // differs.
    EXPECT_EQ(copy.bytes, taken.bytes);
    EXPECT_NE(copy.path, taken.path);
    EXPECT_EQ(copy.status, "New");
    EXPECT_EQ(copy.recipients, "x@example.net,y@example.net");
    EXPECT_EQ(copy.redirected, "fwd");
    EXPECT_EQ(copy.folder, "None");
    const std::string leaf = leafOf(taken.path);
    // Comparing the whole list also fixes the order: one "redirecting" for each address, then a
    // single "redirected".
    EXPECT_EQ(hooks->snapshot(), (std::vector<std::string>{"redirecting " + leaf + " x@example.net",
                                                           "redirecting " + leaf + " y@example.net",
                                                           "redirected " + leaf}));
}

TEST_F(mRedirectorTest, ReplyToReplacesEveryReplyToLineWithOneAtTheEnd) {
    Stored taken, copy;
    redirect("Redirect fwd ReplyTo desk@example.org\nx@example.net\n\n",
             forFwd("two reply-to",
                    {"Reply-To: first@example.org", "X-Tag: kept", "reply-to: second@example.org"}),
             &taken, &copy);
    // The expected header is worked out from the taken message itself, so whatever other lines the
    // stored file has must survive in their order.
    Parts original = partsOf(taken.bytes);
    Parts redirected = partsOf(copy.bytes);
    std::vector<std::string> expected;
    for (const std::string& line : original.headers) {
        if (strncasecmp(line.c_str(), "Reply-To:", 9) != 0)
            expected.push_back(line);
    }
    expected.push_back("Reply-To: desk@example.org");
    EXPECT_EQ(redirected.headers, expected);
    EXPECT_EQ(redirected.body, original.body);
    EXPECT_EQ(copy.recipients, "x@example.net");
}

TEST_F(mRedirectorTest, RuleWithoutAddressesGivesACopyWithoutRecipients) {
    Stored taken, copy;
    redirect("Redirect fwd\n", forFwd("nobody"), &taken, &copy);
    // "-" is how an empty recipient list reads here.
    EXPECT_EQ(copy.recipients, "-");
    EXPECT_EQ(taken.status, "Old");
    // No "redirecting" is expected, since that event comes once for each address.
    EXPECT_EQ(hooks->snapshot(), std::vector<std::string>{"redirected " + leafOf(taken.path)});
}

TEST_F(mRedirectorTest, RepeatedReportOfARedirectedMessageChangesNothing) {
    Stored taken, copy;
    redirect("Redirect fwd\nx@example.net\n\n", forFwd("once"), &taken, &copy);
    // Forgets the first run's events, so that the wait and the snapshot below see only the second
    // redirector's.
    hooks->clear();
    TestRedirector* redirector = startRedirector(0);
    // A second report serves as a marker: reports are taken in order, so once its "not redirected"
    // arrives, the earlier report of the taken message has been dealt with, and its silence can be
    // checked.
    std::string gone = taken.path + ".gone";
    ASSERT_TRUE(makeFile(gone));
    reportCreated(redirector, taken.path);
    reportCreated(redirector, gone, true);
    ASSERT_TRUE(hooks->waitFor(1, "not redirected "));
    EXPECT_EQ(hooks->snapshot(), std::vector<std::string>{"not redirected " + leafOf(gone)});
    EXPECT_EQ(storedFor("Orvane").size(), 1u);
}

TEST_F(mRedirectorTest, TargetNameMatchesOnlyItself) {
    // The quotes let the name contain a blank. Read as a pattern, "f* [x]" would match "fw x": the
    // star takes "w" and the set takes "x".
    useRules("Redirect \"f* [x]\"\nx@example.net\n\n");
    Message literal("literal", {"someone@example.org"});
    literal.target = "f* [x]";
    Message lookalike("lookalike", {"someone@example.org"});
    lookalike.target = "fw x";
    std::vector<std::string> paths = storeAsSmtpd({literal, lookalike});
    ASSERT_EQ(paths.size(), 2u);
    TestRedirector* redirector = startRedirector(0);
    ASSERT_TRUE(hooks->waitFor(1, "redirected "));
    // The look-alike would match the name read as a pattern; a later report shows it was not.
    std::string gone = paths[0] + ".gone";
    ASSERT_TRUE(makeFile(gone));
    reportCreated(redirector, gone, true);
    ASSERT_TRUE(hooks->waitFor(1, "not redirected "));
    // Waiting for the marker first gives a wrong redirect of the look-alike time to show up in
    // these checks.
    EXPECT_EQ(hooks->count("redirected " + leafOf(paths[0])), 1u);
    EXPECT_EQ(storedAt(paths[0]).status, "Old");
    EXPECT_EQ(storedAt(paths[1]).status, "New");
    EXPECT_EQ(storedFor("Orvane").size(), 1u);
}

TEST_F(mRedirectorTest, CopyThatCannotBeStoredLeavesTheMessageNew) {
    useRules("Redirect fwd\nx@example.net\n\n");
    Message big = forFwd("too big to copy");
    // 4 MiB of extra body against a limit of 2 MiB: the message is stored before the limit
    // applies, so only the copy fails.
    big.extraBodyBytes = 4 << 20;
    std::vector<std::string> paths = storeAsSmtpd({big});
    ASSERT_EQ(paths.size(), 1u);
    {
        // The limit must be in force before the redirector starts and until its failure is
        // reported, hence the wait inside this block.
        FileSizeLimit limit(2 << 20);
        ASSERT_TRUE(limit.wasApplied());
        startRedirector(0);
        ASSERT_TRUE(hooks->waitFor(1, "not redirected "));
    }
    EXPECT_EQ(hooks->snapshot(), std::vector<std::string>{"not redirected " + leafOf(paths[0])});
    EXPECT_EQ(storedAt(paths[0]).status, "New");
    EXPECT_TRUE(storedFor("Orvane").empty());
    // The original is the only file left, so no partly written copy remains.
    EXPECT_EQ(filesInStore(volume.root()), std::vector<std::string>{paths[0]});
}

struct LoopCase {
    const char* what;
    const char* rules;
    Message message;
    const char* target; // the redirect rule's
};

TEST(mRedirectorLoop, MessageGoesRoundARuleOnceThenStops) {
    const LoopCase cases[] = {
        {"the rule's address routes back to its own target",
         "Target fwd TargetPattern *@forward.example.net\nRedirect fwd\n"
         "back@forward.example.net\n\n",
         {"round trip", {"a@forward.example.net"}},
         "fwd"},
        {"a redirected article meets the newsgroup rule again",
         "Target news Newsgroups comp.*\nRedirect news\nreader@example.org\n\n",
         {"article", {}, "comp.lang.c"},
         "news"},
    };
    for (const LoopCase& entry : cases) {
        SCOPED_TRACE(entry.what);
        // A fresh world for each case keeps the messages and events of one out of the counts of
        // the next.
        EngineWorld world;
        world.useRules(entry.rules);
        world.startProcessor();
        world.startRedirector(0);
        std::vector<std::string> paths = storeAsSmtpd({entry.message});
        ASSERT_EQ(paths.size(), 1u);
        // The refusal is the end of the loop: it is reported for the second copy that reaches the
        // rule's target.
        ASSERT_TRUE(world.hooks->waitFor(1, "not redirected "));
        // The processor and the redirector follow their queries apart: the processor may still
        // be at the redirected copy.
        ASSERT_TRUE(world.hooks->waitFor(2, "done "));
        // The message, its copy for the rule's target, the redirected copy and its copy for the
        // target again: all handled, nothing waiting.
        std::vector<Stored> forTarget = storedFor(entry.target);
        std::vector<Stored> forRouter = storedFor("Orvane");
        ASSERT_EQ(forTarget.size(), 2u);
        ASSERT_EQ(forRouter.size(), 2u);
        for (const Stored& message : forTarget)
            EXPECT_EQ(message.status, "Old") << message.path;
        for (const Stored& message : forRouter)
            EXPECT_EQ(message.status, "Old") << message.path;
        // The text is matched from the start of an event, so "not redirected " does not count
        // here.
        EXPECT_EQ(world.hooks->count("redirected "), 1u);
        EXPECT_EQ(world.hooks->count("not redirected "), 1u);
        // One for each message that went through the router: the original and the redirected copy.
        EXPECT_EQ(world.hooks->count("done "), 2u);
        for (const Stored& message : forTarget) {
            // A copy made before any redirect has "-" and is passed over; one that came through a
            // redirect must name this rule's target.
            if (message.redirected != "-") {
                EXPECT_EQ(message.redirected, entry.target);
            }
        }
    }
}

} // namespace
