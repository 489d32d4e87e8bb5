// Tests of the in-memory message: taking in lines, header entries and their content parts,
// lookups, recipients, newsgroups and the routing values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MessageTestSupport.h"
#include "mMessage822.h"

namespace {

using namespace message_testing;

// Reads names at rising indexes until GetNewsgroup returns null. Null past the last name is what
// ends the loop, so an empty name would be collected and not stop it.
Lines newsgroups(const mMessage822& message) {
    Lines names;
    for (uint32 i = 0; message.GetNewsgroup(i) != nullptr; i++)
        names.push_back(message.GetNewsgroup(i));
    return names;
}

// Walks one entry's parts the same way, up to the first null. An entry without parts gives an
// empty list, which is what the rows with empty, blank or null content expect.
Lines parts(const mMessage822::HeaderEntry& entry) {
    Lines result;
    for (uint32 i = 0; entry.GetHeaderContent(i) != nullptr; i++)
        result.push_back(entry.GetHeaderContent(i));
    return result;
}

// Feeds lines one by one and compares three results: joined header lines, body lines and newsgroup
// names. The first line decides the mode. "Hello world" has no colon, so it and everything after
// it is body, even "Subject: not a header". Once a header has begun, a line without a colon is
// dropped and parsing of the header goes on.
TEST(mMessage822AddLine, SplitsLinesIntoHeaderEntriesAndBody) {
    struct LineCase {
        const char* what;
        Lines input;
        Lines headers;
        Lines body;
        Lines newsgroups;
    };
    // For continuations, look at how the last part ends. "Hello" followed by "   World" joins with
    // a single blank to "Hello World", still one part. After "text/plain;" the continuation starts
    // a second part, and the joined line puts a blank between the two. After the empty line
    // nothing is taken as a header again, so "B: 2" in the last row lands in the body.
    const LineCase cases[] = {
        {"first line without colon makes everything body",
         {"Hello world", "Subject: not a header", ""},
         {},
         {"Hello world", "Subject: not a header", ""},
         {}},
        {"empty first line makes everything body", {"", "Subject: x"}, {}, {"", "Subject: x"}, {}},
        {"blank first line makes everything body", {"   ", "A: 1"}, {}, {"   ", "A: 1"}, {}},
        {"empty line ends the header and is kept nowhere",
         {"A: 1", "B: 2", "", "body", "", "end"},
         {"A: 1", "B: 2"},
         {"body", "", "end"},
         {}},
        {"continuation extends the last part",
         {"Subject: Hello", "   World", "", "b"},
         {"Subject: Hello World"},
         {"b"},
         {}},
        {"continuation after a part ending in a semicolon starts a part",
         {"Content-Type: text/plain;", "\tcharset=us-ascii"},
         {"Content-Type: text/plain; charset=us-ascii"},
         {},
         {}},
        {"blank continuation adds nothing", {"A: 1", " \t "}, {"A: 1"}, {}, {}},
        {"empty Subject", {"Subject:", "", "b"}, {"Subject:"}, {"b"}, {}},
        {"empty Subject with trailing blanks", {"Subject:   "}, {"Subject:"}, {}, {}},
        {"trailing white space is cut", {"Subject: hi \t "}, {"Subject: hi"}, {}, {}},
        {"backslash keeps a semicolon in its part",
         {"X-Note: a\\;b; c"},
         {"X-Note: a\\;b; c"},
         {},
         {}},
        {"folded To becomes one part",
         {"To: a@x.org,", "\tb@y.org"},
         {"To: a@x.org, b@y.org"},
         {},
         {}},
        {"header line without colon is dropped",
         {"A: 1", "garbage", "B: 2"},
         {"A: 1", "B: 2"},
         {},
         {}},
        {"name keeps case and blanks", {"X-Odd Name : v"}, {"X-Odd Name : v"}, {}, {}},
        {"first line starting with white space is a header of its own",
         {" X: 1", " more"},
         {" X: 1 more"},
         {},
         {}},
        {"Newsgroups fills the newsgroup list, continuation included",
         {"Newsgroups: comp.a, comp.b\tcomp.c", " comp.d,comp.e"},
         {"Newsgroups: comp.a, comp.b\tcomp.c comp.d,comp.e"},
         {},
         {"comp.a", "comp.b", "comp.c", "comp.d", "comp.e"}},
        {"Newsgroups is matched with its case",
         {"newsgroups: comp.a"},
         {"newsgroups: comp.a"},
         {},
         {}},
        {"a second message appends to the body",
         {"A: 1", "", "x", "B: 2", ""},
         {"A: 1"},
         {"x", "B: 2", ""},
         {}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Whether the header has ended is kept in the message between AddLine calls, so each row
        // needs a new object.
        mMessage822 message;
        feed(message, c.input);
        EXPECT_EQ(headerLines(message), c.headers);
        EXPECT_EQ(bodyLines(message), c.body);
        EXPECT_EQ(newsgroups(message), c.newsgroups);
    }
}

// A subclass that overrides AddBodyLine must see the body lines that AddLine finds, the empty one
// included. Here the first line has no colon, so the empty line is body too and not a separator.
TEST(mMessage822AddLine, GoesThroughTheVirtualAddBodyLine) {
    struct Counting : mMessage822 {
        Lines seen;
        void AddBodyLine(const char* line) override {
            seen.push_back(line);
            // Storing stays with the base class; without this call the override would only record
            // the line and the message body would stay empty.
            mMessage822::AddBodyLine(line);
        }
    };
    Counting message;
    feed(message, {"no header", "", "x"});
    EXPECT_EQ(message.seen, (Lines{"no header", "", "x"}));
}

// An empty Subject is told apart from a missing one: asking for the whole content gives "" while
// asking for part 0 gives null, because no part exists. The entry still counts as a header line
// and is valid.
TEST(mMessage822AddLine, EmptySubjectIsValidWithoutParts) {
    mMessage822 message;
    feed(message, {"Subject:", "To: a@b"});
    ASSERT_EQ(message.GetHeaderLineCount(), 2u);
    EXPECT_STREQ(message.GetHeaderContent("subject", 0), "");
    EXPECT_EQ(message.GetHeaderContent("subject", 0, 0), nullptr);
    // A bare 0 is also a null pointer constant. The cast makes clear that the overload taking an
    // index is meant and not the one taking a name.
    EXPECT_STREQ(message.GetHeaderLine(static_cast<uint32>(0)), "Subject:");
    EXPECT_TRUE(message.GetHeaderEntry(0)->isValid());
}

// The time it takes is measured by the message benchmark.
TEST(mMessage822AddLine, HundredThousandContinuationsJoinIntoOnePart) {
    const int continuations = 100000;
    mMessage822 message;
    message.AddLine("To: first@example.org,");
    for (int i = 0; i < continuations; i++)
        message.AddLine("\tnext@example.org,");

    const char* part = message.GetHeaderContent("To", 0, 0);
    ASSERT_NE(part, nullptr);
    // Each leading tab becomes one blank, and no piece ends in a semicolon, so everything joins
    // into part 0. The length is 18 for the first address plus 100000 times 18, which is 1800018.
    EXPECT_EQ(strlen(part),
              strlen("first@example.org,") + continuations * strlen(" next@example.org,"));
    EXPECT_EQ(message.GetHeaderContent("To", 0, 1), nullptr);
}

// Content is cut after a semicolon, which stays at the end of its part. Blanks before a part are
// dropped but those at the end of the content are kept, as in "z  ". A backslash before the
// semicolon prevents the cut, a semicolon at the very start does not cut either, and in "a; ;b"
// the lone semicolon between two parts leaves no part behind.
TEST(mMessage822HeaderEntry, SplitsContentIntoParts) {
    struct PartCase {
        const char* content;
        Lines parts;
        bool valid;
        const char* line;
    };
    const PartCase cases[] = {
        {"text/plain; charset=us-ascii",
         {"text/plain;", "charset=us-ascii"},
         true,
         "Content-Type: text/plain; charset=us-ascii"},
        {"a\\;b", {"a\\;b"}, true, "Content-Type: a\\;b"},
        {";lead", {";lead"}, true, "Content-Type: ;lead"},
        {";lead;tail", {";lead;", "tail"}, true, "Content-Type: ;lead; tail"},
        {"a; ;b", {"a;", "b"}, true, "Content-Type: a; b"},
        {"a ;b", {"a ;", "b"}, true, "Content-Type: a ; b"},
        {"a;", {"a;"}, true, "Content-Type: a;"},
        {"  x; y;z  ", {"x;", "y;", "z  "}, true, "Content-Type: x; y; z  "},
        {"from a(b) by c with d;01 Jan 2000 00:00:00 UTC ",
         {"from a(b) by c with d;", "01 Jan 2000 00:00:00 UTC "},
         true,
         "Content-Type: from a(b) by c with d; 01 Jan 2000 00:00:00 UTC "},
        {"", {}, false, nullptr},
        {" \t ", {}, false, nullptr},
        {nullptr, {}, false, nullptr},
    };
    for (const PartCase& c : cases) {
        SCOPED_TRACE(c.content != nullptr ? c.content : "NULL");
        mMessage822::HeaderEntry entry("Content-Type", c.content);
        EXPECT_EQ(parts(entry), c.parts);
        EXPECT_EQ(entry.isValid(), c.valid);
        // Rows with empty, blank or null content have no line to compare; for them the missing
        // parts and the false validity are the result.
        if (c.line != nullptr) {
            EXPECT_STREQ(entry.GetHeaderLine(), c.line);
        }
    }
}

// The one-argument constructor cuts at the first colon, so "Time: 12:30" gives the name "Time" and
// the content "12:30". Unlike the constructor taking name and content, it cuts trailing white
// space and accepts an empty value as valid. A line without a colon is invalid and has no name,
// yet its text is still given back by GetHeaderLine.
TEST(mMessage822HeaderEntry, ParsesAHeaderLine) {
    struct EntryCase {
        const char* line;
        bool valid;
        const char* name;
        const char* joined;
        const char* content;
    };
    const EntryCase cases[] = {
        {"Subject:  Hello  there ", true, "Subject", "Subject: Hello  there", "Hello  there"},
        {"Subject:", true, "Subject", "Subject:", ""},
        {"Subject: \t", true, "Subject", "Subject:", ""},
        {"To:a@b", true, "To", "To: a@b", "a@b"},
        {"Time: 12:30", true, "Time", "Time: 12:30", "12:30"},
        {"no colon here", false, nullptr, "no colon here", nullptr},
        {"", false, nullptr, nullptr, nullptr},
        {"   ", false, nullptr, nullptr, nullptr},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.line);
        mMessage822::HeaderEntry entry(c.line);
        EXPECT_EQ(entry.isValid(), c.valid);
        // EXPECT_STREQ takes two nulls as equal but null and "" as different, so the table can
        // tell absent content from empty content.
        EXPECT_STREQ(entry.GetHeaderName(), c.name);
        EXPECT_STREQ(entry.GetHeaderLine(), c.joined);
        EXPECT_STREQ(entry.GetHeaderContent(), c.content);
    }
    mMessage822::HeaderEntry empty;
    EXPECT_FALSE(empty.isValid());
    EXPECT_EQ(empty.GetHeaderLine(), nullptr);
    EXPECT_EQ(empty.GetHeaderContent(), nullptr);
}

// Asking for the joined line before adding content matters here: it gives the entry a chance to
// cache the line, and the later calls then show that added content is not hidden by the old text.
TEST(mMessage822HeaderEntry, AddedContentJoinsOrStartsAPartAndDropsTheCachedLine) {
    mMessage822::HeaderEntry entry("To", "a@x,");
    EXPECT_STREQ(entry.GetHeaderLine(), "To: a@x,");
    // The result counts the pieces found in the added text, not new parts: this call returns 1
    // although the text joins the existing part.
    EXPECT_EQ(entry.AddHeaderContent("  b@y"), 1u);
    EXPECT_EQ(parts(entry), (Lines{"a@x, b@y"}));
    EXPECT_STREQ(entry.GetHeaderLine(), "To: a@x, b@y");

    // Three pieces are found. "c;" joins the open part "a@x, b@y", which now ends in a semicolon,
    // so "d;" and "e" become parts of their own.
    EXPECT_EQ(entry.AddHeaderContent("c;d;e"), 3u);
    EXPECT_EQ(parts(entry), (Lines{"a@x, b@y c;", "d;", "e"}));
    EXPECT_STREQ(entry.GetHeaderContent(), "a@x, b@y c; d; e");

    // Null and blank text return 0 and add no part, so index 3 is still past the end.
    EXPECT_EQ(entry.AddHeaderContent(nullptr), 0u);
    EXPECT_EQ(entry.AddHeaderContent("   "), 0u);
    EXPECT_EQ(entry.GetHeaderContent(3), nullptr);
}

// A name lookup ignores case and its index counts only entries of that name: index 1 of "RECEIVED"
// is the third header line overall. The line comes back with the name as it was written. Any index
// past the end gives null, for entries, parts and body lines alike.
TEST(mMessage822Headers, LookupsIgnoreCaseAndCountFromZero) {
    mMessage822 message;
    feed(message, {"Received: one; two", "Subject: Hi", "received: three", "", "body"});
    EXPECT_STREQ(message.GetHeaderContent("SUBJECT", 0), "Hi");
    EXPECT_STREQ(message.GetHeaderLine("RECEIVED", 1), "received: three");
    EXPECT_STREQ(message.GetHeaderContent("Received", 0, 1), "two");
    EXPECT_EQ(message.GetHeaderContent("Received", 0, 2), nullptr);
    EXPECT_EQ(message.GetHeaderContent("Received", 2), nullptr);
    EXPECT_EQ(message.GetHeaderLine("Missing", 0), nullptr);
    EXPECT_EQ(message.GetHeaderLine(3), nullptr);
    EXPECT_EQ(message.GetHeaderEntry(3), nullptr);
    EXPECT_EQ(message.GetBodyLine(1), nullptr);
}

// The last argument puts the new line first when true and last when false. An empty or blank value
// returns false and adds nothing, unlike a parsed line such as "Subject:", which is kept.
TEST(mMessage822Headers, AddHeaderLineWithNameAndValue) {
    mMessage822 message;
    feed(message, {"Subject: s"});
    EXPECT_TRUE(message.AddHeaderLine("X-Last", "last", false));
    EXPECT_TRUE(message.AddHeaderLine("X-First", "first", true));
    EXPECT_FALSE(message.AddHeaderLine("X-Empty", "", false));
    EXPECT_FALSE(message.AddHeaderLine("X-Blank", "  ", true));
    EXPECT_EQ(headerLines(message), (Lines{"X-First: first", "Subject: s", "X-Last: last"}));

    EXPECT_TRUE(message.AddHeaderLine("Newsgroups", "a.b,c.d", false));
    // The header itself is added, but the newsgroup list is filled only for the exact spelling
    // "Newsgroups", so "e.f" does not appear in it.
    EXPECT_TRUE(message.AddHeaderLine("NEWSGROUPS", "e.f", false));
    EXPECT_EQ(newsgroups(message), (Lines{"a.b", "c.d"}));
}

// One call removes both "Date" and "DATE"; the second call returns false because no match is left.
// The newsgroup list is kept apart from the header lines, so removing that header leaves the names
// until removeNewsgroups is called.
TEST(mMessage822Headers, RemoveHeaderLineRemovesEveryMatchButKeepsNewsgroups) {
    mMessage822 message;
    feed(message, {"Newsgroups: x.y", "Date: 1", "Subject: s", "DATE: 2", "", "b"});
    EXPECT_TRUE(message.RemoveHeaderLine("date"));
    EXPECT_FALSE(message.RemoveHeaderLine("date"));
    EXPECT_TRUE(message.RemoveHeaderLine("Newsgroups"));
    EXPECT_EQ(headerLines(message), (Lines{"Subject: s"}));
    EXPECT_EQ(newsgroups(message), (Lines{"x.y"}));
    message.removeNewsgroups();
    EXPECT_EQ(message.GetNewsgroup(0), nullptr);
}

TEST(mMessage822Lines, CountsHeadersSeparatorAndBody) {
    mMessage822 message;
    feed(message, {"A: 1", "B: 2", " 2b", "C: 3", "", "x", "y"});
    // Three header entries, one separator and two body lines make 6. The folded B header counts
    // once because it is one entry.
    EXPECT_EQ(message.GetLineCount(), 6u);
    Lines all;
    for (uint32 i = 0; i < message.GetLineCount(); i++)
        all.push_back(message.GetLine(i));
    EXPECT_EQ(all, (Lines{"A: 1", "B: 2 2b", "C: 3", "", "x", "y"}));
    EXPECT_EQ(message.GetLine(6), nullptr);

    mMessage822 empty;
    EXPECT_EQ(empty.GetLineCount(), 1u);
    EXPECT_STREQ(empty.GetLine(0), "");
}

// Quotes do not protect a comma. "Doe, John" in quotes is cut into a first piece that keeps its
// opening quote and a second from which the address in angle brackets is taken. Two commas in a
// row give an empty recipient, and so does an empty text.
TEST(mMessage822Recipients, AddRecipientsSplitsAtEveryComma) {
    struct RecipientCase {
        const char* text;
        Lines recipients;
    };
    const RecipientCase cases[] = {
        {"a@x, b@y", {"a@x", "b@y"}},
        {"a@x,,b@y", {"a@x", "", "b@y"}},
        {"\"Doe, John\" <j@x>", {"\"Doe", "j@x"}},
        {"Ann <ann@x> (work), bob@y", {"ann@x", "bob@y"}},
        {"", {""}},
    };
    for (const RecipientCase& c : cases) {
        SCOPED_TRACE(c.text);
        mMessage822 message;
        std::string text(c.text);
        message.AddRecipients(text.c_str());
        EXPECT_EQ(recipients(message), c.recipients);
        // The text must come back unchanged: AddRecipients may not write terminators into the
        // caller's buffer while splitting.
        EXPECT_EQ(text, c.text);
    }
}

// Null is ignored but "" is stored as an empty recipient, so the empty one sits at index 1.
// Removing at index 7, past the end, changes nothing.
TEST(mMessage822Recipients, AddAndRemoveSingleRecipients) {
    mMessage822 message;
    message.AddRecipient(nullptr);
    message.AddRecipient("Jane <jane@x>");
    message.AddRecipient("");
    message.AddRecipient("  bob@y ");
    EXPECT_EQ(recipients(message), (Lines{"jane@x", "", "bob@y"}));
    message.removeRecipient(1);
    message.removeRecipient(7);
    EXPECT_EQ(recipients(message), (Lines{"jane@x", "bob@y"}));
    message.removeRecipients();
    EXPECT_EQ(message.GetRecipient(0), nullptr);
}

TEST(mMessage822Routing, StartsWithTheStoreDefaultsAndReplacesCopies) {
    mMessage822 message;
    EXPECT_STREQ(message.GetStatus(), "New");
    EXPECT_STREQ(message.GetTarget(), "Orvane");
    EXPECT_STREQ(message.GetSource(), "");
    EXPECT_STREQ(message.GetFolder(), "None");

    std::string value = "Old";
    message.setStatus(value.c_str());
    // Changing the caller's string after the call must not show in the message, which therefore
    // has to hold a copy.
    value = "changed";
    EXPECT_STREQ(message.GetStatus(), "Old");
    message.setTarget("smtp-out");
    message.setSource("pop-in");
    message.setFolder("Archive");
    EXPECT_STREQ(message.GetTarget(), "smtp-out");
    EXPECT_STREQ(message.GetSource(), "pop-in");
    EXPECT_STREQ(message.GetFolder(), "Archive");
    // Removing a routing value brings back its default, not null.
    message.removeTarget();
    message.removeSource();
    EXPECT_STREQ(message.GetTarget(), "Orvane");
    EXPECT_STREQ(message.GetSource(), "");
}

// AddNewsgroup adds one name, while AddNewsgroups splits a list. Runs of separators give no empty
// names here, unlike AddRecipients. Null is ignored.
TEST(mMessage822Newsgroups, AddNewsgroupsSplitsAtCommasBlanksAndTabs) {
    mMessage822 message;
    message.AddNewsgroup("first.group");
    message.AddNewsgroups(" ,a.b,, c.d\te.f ");
    message.AddNewsgroups(nullptr);
    EXPECT_EQ(newsgroups(message), (Lines{"first.group", "a.b", "c.d", "e.f"}));
}

} // namespace
