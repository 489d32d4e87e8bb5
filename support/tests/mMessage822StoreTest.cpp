// Tests of the message store: file names and folders, the exact file bytes and attributes,
// reading back, partial rewrites, write failures, and the header builders of stored messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <vector>

#include "AttributeStore.h"
#include "BEntry.h"
#include "BNode.h"
#include "FileSizeLimit.h"
#include "MessageTestSupport.h"
#include "OS.h"
#include "PythonOracle.h"
#include "ScratchFolder.h"
#include "TypeConstants.h"
#include "mMessage822.h"
#include "sString.h"

// A clock the tests can stop, so that two file names made in a row clash. This program's
// definition takes the place of the platform's, to which it forwards while running.
namespace {
// Zero stands for a running clock and any other value is the time to return. It is atomic because
// threads other than the test's may ask for the time.
std::atomic<bigtime_t> stoppedClock{0};
}

// Returns the stopped time if one is set, otherwise the platform's time, and the monotonic clock
// in microseconds if the platform's function cannot be found.
bigtime_t system_time() {
    bigtime_t stopped = stoppedClock.load();
    if (stopped != 0)
        return stopped;
    // RTLD_NEXT looks for the next definition after this program's own; calling system_time by
    // name would call this function again. The string is the mangled C++ name and has to match the
    // signature. The lookup is done once, and C++ makes the setup of a local static safe between
    // threads.
    static auto platformClock =
        reinterpret_cast<bigtime_t (*)()>(dlsym(RTLD_NEXT, "_Z11system_timev"));
    if (platformClock != nullptr)
        return platformClock();
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Seconds and nanoseconds are brought to microseconds: 2 s and 500000 ns give 2000500.
    return static_cast<bigtime_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

namespace {

namespace fs = std::filesystem;
using namespace message_testing;

// Type and bytes are both compared, so the right text under the wrong type code counts as a
// difference.
struct Attribute {
    type_code type;
    std::string bytes;
    bool operator==(const Attribute& other) const {
        return type == other.type && bytes == other.bytes;
    }
};
// Sorted by name, so two sets compare equal whatever order the node lists its attributes in.
typedef std::map<std::string, Attribute> Attributes;

// Lets a failed comparison print readable values. The size is shown because a missing or extra NUL
// at the end cannot be seen in the text. std::dec undoes std::hex, which would otherwise stay set
// on the stream and change the size.
std::ostream& operator<<(std::ostream& out, const Attribute& attribute) {
    return out << "{" << std::hex << attribute.type << std::dec << ", \"" << attribute.bytes
               << "\" (" << attribute.bytes.size() << " bytes)}";
}

// The NUL is added as a counted string, since appending the literal "\0" would add nothing.
std::string withNul(const std::string& text) {
    return text + std::string(1, '\0');
}

// String attributes are stored with their terminator, so "New" takes 4 bytes and an empty text
// takes 1.
Attribute text(const std::string& value) {
    return {B_STRING_TYPE, withNul(value)};
}

// Gives the four bytes with the lowest first. 1577872800 is 0x5E0C6DA0 and becomes A0 6D 0C 5E; -1
// becomes four bytes of FF. The cast to unsigned keeps the shifts well defined for negative
// values.
Attribute timeValue(int32 seconds) {
    std::string bytes;
    for (int b = 0; b < 4; b++)
        bytes += static_cast<char>(static_cast<uint32>(seconds) >> (8 * b));
    return {B_TIME_TYPE, bytes};
}

// Lists the node's attributes until GetNextAttrName stops returning B_OK, reading each with the
// type and size that GetAttrInfo reports. The result can be compared as a whole, so an attribute
// that should not be there fails a test as well as one that is missing.
Attributes attributesOf(const std::string& path) {
    Attributes found;
    BNode node(path.c_str());
    EXPECT_EQ(node.InitCheck(), B_OK) << path;
    char name[B_ATTR_NAME_LENGTH];
    while (node.GetNextAttrName(name) == B_OK) {
        attr_info info;
        EXPECT_EQ(node.GetAttrInfo(name, &info), B_OK);
        // The buffer has exactly the stored size, so terminators and inner NULs stay part of the
        // compared bytes.
        std::string bytes(static_cast<size_t>(info.size), '\0');
        EXPECT_EQ(node.ReadAttr(name, info.type, 0, bytes.data(), bytes.size()), info.size);
        found[name] = {info.type, bytes};
    }
    return found;
}

// Writes behind the back of any mMessage822 object. The size is one more than the text so that the
// NUL is stored as well. An ASSERT that fails here leaves this function only, not the calling
// test.
void writeAttribute(const std::string& path, const char* name, const std::string& value) {
    BNode node(path.c_str());
    ASSERT_EQ(node.WriteAttr(name, B_STRING_TYPE, 0, value.c_str(), value.size() + 1),
              static_cast<ssize_t>(value.size() + 1));
}

// Binary mode keeps each CR and LF as stored. A file that cannot be opened gives an empty string.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

struct timespec modificationTime(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0);
    return st.st_mtim;
}

// Comparing the nanoseconds as well shows a rewrite made within the same second.
bool sameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Day of the year in UTC with three digits, so 1 January gives "001". The tests use it as the
// expected name of the day folder.
std::string utcDay() {
    time_t now = time(nullptr);
    struct tm utc;
    gmtime_r(&now, &utc);
    char day[8];
    strftime(day, sizeof day, "%j", &utc);
    return day;
}

// Input with the shapes that storing changes or must keep: a Received content cut at a semicolon
// without a blank, a To folded over two lines, a header without a value, a body line of a single
// dot and an empty body line.
const Lines kFixture = {
    "Received: from relay.example.org(192.0.2.1) by mx.example.org with SMTP;01 Jan 2020 "
    "10:00:00 UTC",
    "From: \"Jane Doe\" <jane@example.org>",
    "To: bob@example.org,",
    "\tcarol@example.org",
    "Subject: Greetings",
    "Date: Wed, 01 Jan 2020 10:00:00 +0000",
    "Content-Type: text/plain; charset=us-ascii",
    "X-Empty:",
    "Message-ID: <fixture.1@example.org>",
    "",
    "Hello Bob,",
    ".",
    "",
    "last line",
};

// The same message as it must lie in the file. Every line ends in CRLF, each further part goes on
// a line of its own after a tab, and the folded To has become one line. The empty header keeps the
// blank after its colon. The single dot is not doubled here, since dot-stuffing belongs to
// sending.
const char* const kFixtureBytes =
    "Received: from relay.example.org(192.0.2.1) by mx.example.org with SMTP;\r\n"
    "\t01 Jan 2020 10:00:00 UTC\r\n"
    "From: \"Jane Doe\" <jane@example.org>\r\n"
    "To: bob@example.org, carol@example.org\r\n"
    "Subject: Greetings\r\n"
    "Date: Wed, 01 Jan 2020 10:00:00 +0000\r\n"
    "Content-Type: text/plain;\r\n"
    "\tcharset=us-ascii\r\n"
    "X-Empty: \r\n"
    "Message-ID: <fixture.1@example.org>\r\n"
    "\r\n"
    "Hello Bob,\r\n"
    ".\r\n"
    "\r\n"
    "last line\r\n";

// The attributes a complete store leaves. Header values are joined to one line, with a blank
// between parts. From gives two more attributes, for the name and the address, and Date is a
// 32-bit time instead of text. The recipients come from AddRecipients, not from the To header, and
// the routing values are the defaults of a new message.
const Attributes kFixtureAttributes = {
    {"BEOS:TYPE", {B_MIME_STRING_TYPE, withNul("message/rfc822")}},
    {"Message822:Received", text("from relay.example.org(192.0.2.1) by mx.example.org with "
                                 "SMTP; 01 Jan 2020 10:00:00 UTC")},
    {"Message822:From", text("\"Jane Doe\" <jane@example.org>")},
    {"Kessaly:fromname", text("Jane Doe")},
    {"Kessaly:fromAddress", text("jane@example.org")},
    {"Message822:To", text("bob@example.org, carol@example.org")},
    {"Message822:Subject", text("Greetings")},
    {"Message822:Date", timeValue(1577872800)},
    {"Message822:Content-Type", text("text/plain; charset=us-ascii")},
    {"Message822:X-Empty", text("")},
    {"Message822:Message-ID", text("<fixture.1@example.org>")},
    {"Kessaly:recipients", text("bob@example.org,carol@example.org")},
    {"Kessaly:status", text("New")},
    {"Kessaly:target", text("Orvane")},
    {"Kessaly:source", text("")},
    {"Kessaly:folder", text("None")},
};

// Every case gets a volume of its own.
class MessageStoreTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no case works on a volume that
    // could not be made.
    void SetUp() override { ASSERT_TRUE(volume.wasMade()) << strerror(volume.error()); }

    // Runs even when a test left early through a failed ASSERT, so a stopped clock cannot leak
    // into the next case.
    void TearDown() override { stoppedClock = 0; }

    std::string storeRoot() const { return root + "/home/messages"; }

    // Host paths of every file in the store, sorted.
    Lines storedFiles() const {
        // A store that was never written to has no root folder and gives an empty list. The
        // overload taking an error_code reports a problem without throwing.
        Lines files;
        std::error_code error;
        if (!fs::exists(storeRoot(), error))
            return files;
        for (const auto& entry : fs::recursive_directory_iterator(storeRoot()))
            if (entry.is_regular_file())
                files.push_back(entry.path().string());
        // Directory iteration has no fixed order; sorting lets the tests compare whole lists.
        std::sort(files.begin(), files.end());
        return files;
    }

    // The one file the store holds.
    std::string onlyFile() const {
        // EXPECT is used because ASSERT can only return from a void function. With no file the
        // result is an empty string, after the failure has been recorded.
        Lines files = storedFiles();
        EXPECT_EQ(files.size(), 1u);
        return files.empty() ? std::string() : files.front();
    }

    // Stores the sample message and gives back its host path. The store has to be empty before,
    // since onlyFile expects a single file. The path goes out through a pointer because ASSERT
    // needs a void function.
    void storeFixture(std::string* path) {
        mMessage822 message;
        feed(message, kFixture);
        message.AddRecipients("bob@example.org,carol@example.org");
        ASSERT_TRUE(message.StoreMessage());
        *path = onlyFile();
    }

    // Has to stay declared before root, which is initialised from it.
    testing_support::ScratchVolume volume{"kessaly-message-store"};
    const std::string root = volume.root();
};

// The file name is the Message-ID, a dot and lower-case hexadecimal digits, in a folder named
// after the UTC day. The day is taken before and again after the store, so a store across midnight
// passes with either. Bytes and attributes are compared whole.
TEST_F(MessageStoreTest, StoreWritesTheExactFileBytesAndAttributes) {
    std::string day = utcDay();
    std::string path;
    storeFixture(&path);
    // The day may have turned during the store.
    std::string folder = fs::path(path).parent_path().string();
    EXPECT_TRUE(folder == storeRoot() + "/" + day || folder == storeRoot() + "/" + utcDay())
        << folder;
    EXPECT_TRUE(std::regex_match(fs::path(path).filename().string(),
                                 std::regex("<fixture\\.1@example\\.org>\\.[0-9a-f]+")))
        << path;
    EXPECT_EQ(fileBytes(path), kFixtureBytes);
    EXPECT_EQ(attributesOf(path), kFixtureAttributes);
}

TEST_F(MessageStoreTest, ReadMessageGivesBackWhatWasStored) {
    std::string path;
    storeFixture(&path);
    // This message is fed but never stored; it serves as the standard for both ways of reading.
    mMessage822 original;
    feed(original, kFixture);

    // The part of the path below the volume is put behind "/boot", so this read also checks that
    // such a path is led to the scratch volume.
    std::string bootPath = "/boot" + path.substr(root.size());
    mMessage822 byPath;
    ASSERT_TRUE(byPath.ReadMessage(bootPath.c_str()));
    mMessage822 byRef;
    entry_ref ref;
    // The second reading goes through an entry_ref instead of a path and must give the same
    // message.
    ASSERT_EQ(BEntry(path.c_str()).GetRef(&ref), B_OK);
    ASSERT_TRUE(byRef.ReadMessage(&ref));

    for (mMessage822* read : {&byPath, &byRef}) {
        EXPECT_EQ(headerLines(*read), headerLines(original));
        EXPECT_EQ(bodyLines(*read), bodyLines(original));
        // The fixture's To header is not what is checked here: these recipients come from the
        // attribute written by the store.
        EXPECT_EQ(recipients(*read), (Lines{"bob@example.org", "carol@example.org"}));
        EXPECT_STREQ(read->GetStatus(), "New");
        EXPECT_STREQ(read->GetTarget(), "Orvane");
        EXPECT_STREQ(read->GetSource(), "");
        EXPECT_STREQ(read->GetFolder(), "None");
    }

    mMessage822 missing;
    EXPECT_FALSE(missing.ReadMessage((root + "/no/such/file").c_str()));
    // Both overloads take a pointer, so a bare nullptr would be ambiguous. The cast selects the
    // one taking a path, which must return false for null.
    EXPECT_FALSE(missing.ReadMessage(static_cast<const char*>(nullptr)));
}

// Builds a file that no message has stored, with bare LF line ends and a lone CR, both of which
// have to end a line. There is a To header but no recipients attribute, so the recipient list
// stays empty: recipients are not taken from the header.
TEST_F(MessageStoreTest, ReadMessageTakesRoutingValuesFromAttributesOnly) {
    std::string path = root + "/plain";
    std::ofstream(path, std::ios::binary) << "To: x@y\nMessage-ID: <m@h>\n\nLF lines\rCR\n";
    writeAttribute(path, "Kessaly:status", "Old");
    writeAttribute(path, "Kessaly:target", "smtp-out");
    // An attribute holding only the terminator reads back as an empty source.
    writeAttribute(path, "Kessaly:source", "");
    writeAttribute(path, "Kessaly:folder", "Inbox");

    mMessage822 message;
    ASSERT_TRUE(message.ReadMessage(path.c_str()));
    EXPECT_EQ(headerLines(message), (Lines{"To: x@y", "Message-ID: <m@h>"}));
    EXPECT_EQ(bodyLines(message), (Lines{"LF lines", "CR"}));
    EXPECT_EQ(message.GetRecipient(0), nullptr);
    EXPECT_STREQ(message.GetStatus(), "Old");
    EXPECT_STREQ(message.GetTarget(), "smtp-out");
    EXPECT_STREQ(message.GetSource(), "");
    EXPECT_STREQ(message.GetFolder(), "Inbox");
}

// The text alone: the lines as ReadMessage gives them, the routing of a new message, no file
// of its own, and a Message-ID made for a text without one.
TEST_F(MessageStoreTest, ReadMessageTextTakesTheLinesOnly) {
    std::string path;
    storeFixture(&path);
    // Changes the stored status so that the check for "New" below proves the attribute was not
    // read.
    writeAttribute(path, "Kessaly:status", "Old");
    mMessage822 original;
    ASSERT_TRUE(original.ReadMessage(path.c_str()));
    mMessage822 text;
    // Starts as true so that the false expected below has to be written by the call.
    bool made = true;
    ASSERT_TRUE(text.ReadMessageText(path.c_str(), &made));
    EXPECT_FALSE(made);
    EXPECT_EQ(headerLines(text), headerLines(original));
    EXPECT_EQ(bodyLines(text), bodyLines(original));
    EXPECT_EQ(text.GetRecipient(0), nullptr);
    EXPECT_STREQ(text.GetStatus(), "New");
    EXPECT_STREQ(text.GetTarget(), "Orvane");
    // The message has no file of its own, so storing it makes a second one and leaves the file it
    // was read from as it was.
    ASSERT_TRUE(text.StoreMessage());
    EXPECT_EQ(storedFiles().size(), 2u);
    EXPECT_EQ(fileBytes(path), kFixtureBytes);

    std::string bare = root + "/bare";
    std::ofstream(bare, std::ios::binary) << "Subject: none\r\n\r\nbody\r\n";
    mMessage822 withoutID;
    // The file has no Message-ID, so one is made in memory and the flag reports it.
    ASSERT_TRUE(withoutID.ReadMessageText(bare.c_str(), &made));
    EXPECT_TRUE(made);
    EXPECT_NE(withoutID.GetHeaderContent("Message-ID", 0), nullptr);
    mMessage822 missing;
    EXPECT_FALSE(missing.ReadMessageText((root + "/no/such/file").c_str()));
    EXPECT_FALSE(missing.ReadMessageText(nullptr));
}

// Both attributes are changed before the message is read. A store that wrote everything again
// would put "Greetings" back into the subject attribute, which the comparison would show.
TEST_F(MessageStoreTest, StoringAnUnchangedReadMessageWritesNothing) {
    std::string path;
    storeFixture(&path);
    writeAttribute(path, "Kessaly:status", "Tampered");
    writeAttribute(path, "Message822:Subject", "Tampered");
    Attributes before = attributesOf(path);
    struct timespec written = modificationTime(path);

    mMessage822 message;
    ASSERT_TRUE(message.ReadMessage(path.c_str()));
    ASSERT_TRUE(message.StoreMessage());
    EXPECT_EQ(attributesOf(path), before);
    EXPECT_EQ(fileBytes(path), kFixtureBytes);
    // The bytes alone could not reveal a rewrite with the same content; the modification time
    // does.
    EXPECT_TRUE(sameTime(modificationTime(path), written));
    EXPECT_EQ(storedFiles(), Lines{path});
}

// A routing change must touch its own attribute and nothing else. Each row stores the fixture,
// reads it, overwrites six attributes from outside, makes one change and stores. Every attribute
// but the changed one must still say "Tampered".
TEST_F(MessageStoreTest, RoutingChangeRewritesOnlyItsAttribute) {
    struct ChangeCase {
        const char* what;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*change)(mMessage822&);
        const char* attribute;
        const char* value; // NULL: the attribute is gone
    };
    // The rows that remove target and source set a value the message already had. The attribute is
    // still expected to be written, so calling the method counts as a change even if the value
    // stays equal. Emptying the recipients takes the attribute away instead of storing an empty
    // text.
    const ChangeCase cases[] = {
        {"status", [](mMessage822& m) { m.setStatus("Old"); }, "Kessaly:status", "Old"},
        {"target", [](mMessage822& m) { m.setTarget("news"); }, "Kessaly:target", "news"},
        {"removed target", [](mMessage822& m) { m.removeTarget(); }, "Kessaly:target", "Orvane"},
        {"source", [](mMessage822& m) { m.setSource("pop"); }, "Kessaly:source", "pop"},
        {"removed source", [](mMessage822& m) { m.removeSource(); }, "Kessaly:source", ""},
        {"folder", [](mMessage822& m) { m.setFolder("Archive"); }, "Kessaly:folder", "Archive"},
        {"recipient added", [](mMessage822& m) { m.AddRecipient("Dan <dan@x>"); },
         "Kessaly:recipients", "bob@example.org,carol@example.org,dan@x"},
        {"recipient removed", [](mMessage822& m) { m.removeRecipient(0); }, "Kessaly:recipients",
         "carol@example.org"},
        {"recipients emptied", [](mMessage822& m) { m.removeRecipients(); }, "Kessaly:recipients",
         nullptr},
    };
    // Message822:Subject is in the list although it is no routing value: it shows that header
    // attributes are left alone too.
    const char* const routing[] = {"Kessaly:status", "Kessaly:target",     "Kessaly:source",
                                   "Kessaly:folder", "Kessaly:recipients", "Message822:Subject"};
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path;
        storeFixture(&path);
        mMessage822 message;
        // Reading comes before the tampering so that the message holds the original values. Read
        // afterwards, it would write "Tampered" itself and a needless rewrite would go unseen.
        ASSERT_TRUE(message.ReadMessage(path.c_str()));
        // Values tampered with behind the message's back show which attributes a store leaves
        // alone.
        for (const char* name : routing)
            writeAttribute(path, name, "Tampered");
        // Taken after the tampering and before the change, then altered in the one attribute of
        // this row.
        Attributes expected = attributesOf(path);
        if (c.value != nullptr)
            expected[c.attribute] = text(c.value);
        else
            expected.erase(c.attribute);

        c.change(message);
        ASSERT_TRUE(message.StoreMessage());
        EXPECT_EQ(attributesOf(path), expected);
        EXPECT_EQ(fileBytes(path), kFixtureBytes);
        EXPECT_EQ(storedFiles(), Lines{path});
        // The next row calls storeFixture, which needs an empty store.
        fs::remove_all(storeRoot());
    }
}

// Changing a header makes the whole message be written again, file and attributes. The To
// attribute is rebuilt from the header and loses its tampered value. The target was tampered with
// before the read, so the message itself carries that value and writes it back.
TEST_F(MessageStoreTest, ContentChangeRewritesFileAndEveryAttributeButRemovesNone) {
    std::string path;
    storeFixture(&path);
    writeAttribute(path, "Kessaly:target", "Tampered");
    writeAttribute(path, "Message822:To", "Tampered");

    mMessage822 message;
    ASSERT_TRUE(message.ReadMessage(path.c_str()));
    ASSERT_TRUE(message.RemoveHeaderLine("subject"));
    ASSERT_TRUE(message.AddHeaderLine("X-Added", "yes", false));
    ASSERT_TRUE(message.StoreMessage());

    std::string bytes = kFixtureBytes;
    // The expected bytes are made from the fixture by the same two changes. The removed line goes
    // out first.
    bytes.erase(bytes.find("Subject: Greetings\r\n"), strlen("Subject: Greetings\r\n"));
    // The first double CRLF marks the end of the header. Adding 2 steps over the CRLF of the last
    // header line, so the new line goes in just before the empty one, where a header added at the
    // end belongs.
    bytes.insert(bytes.find("\r\n\r\n") + 2, "X-Added: yes\r\n");
    EXPECT_EQ(fileBytes(path), bytes);
    // The subject is left in the expected set: its header is gone from the file, but a store does
    // not remove an attribute it no longer writes.
    Attributes expected = kFixtureAttributes;
    expected["Message822:X-Added"] = text("yes");
    expected["Kessaly:target"] = text("Tampered"); // read back from the file
    EXPECT_EQ(attributesOf(path), expected);
}

// Storing a message without a Message-ID adds the header at the end of the message in memory, and
// the same value shows up in the file's bytes and in its name.
TEST_F(MessageStoreTest, FirstStoreAddsAMessageIdAndNamesTheFileAfterIt) {
    mMessage822 message;
    feed(message, {"Subject: no id", "", "body"});
    ASSERT_TRUE(message.StoreMessage());
    ASSERT_EQ(message.GetHeaderLineCount(), 2u);
    const char* id = message.GetHeaderContent("message-id", 0);
    ASSERT_NE(id, nullptr);
    EXPECT_STREQ(message.GetHeaderEntry(1)->GetHeaderName(), "Message-ID");
    // The value has 14 digits, a dot, a number, an at sign and a host, all in angle brackets.
    EXPECT_TRUE(std::regex_match(id, std::regex("<[0-9]{14}\\.[0-9]+@[^>]+>"))) << id;

    std::string path = onlyFile();
    // rfind with position 0 looks only at the start, so this is a test for a prefix.
    EXPECT_EQ(fs::path(path).filename().string().rfind(std::string(id) + ".", 0), 0u) << path;
    EXPECT_EQ(fileBytes(path),
              "Subject: no id\r\nMessage-ID: " + std::string(id) + "\r\n\r\nbody\r\n");
}

// A Message-ID made while reading does not count as a change of content. A routing change then
// writes its attribute only, and the file stays without the header although the message in memory
// has it.
TEST_F(MessageStoreTest, MessageIdMadeWhileReadingStaysInMemory) {
    std::string path = root + "/no-id";
    std::ofstream(path, std::ios::binary) << "Subject: s\r\n\r\nb\r\n";
    mMessage822 message;
    ASSERT_TRUE(message.ReadMessage(path.c_str()));
    EXPECT_NE(message.GetHeaderContent("Message-ID", 0), nullptr);
    message.setTarget("smtp-out");
    ASSERT_TRUE(message.StoreMessage());
    EXPECT_EQ(fileBytes(path), "Subject: s\r\n\r\nb\r\n");
    EXPECT_EQ(attributesOf(path).at("Kessaly:target"), text("smtp-out"));
}

TEST_F(MessageStoreTest, RecipientsAttributeJoinsWithCommasAndIsAbsentWhenEmpty) {
    mMessage822 two;
    feed(two, {"Message-ID: <two@x>"});
    two.AddRecipient("a");
    two.AddRecipient("b");
    ASSERT_TRUE(two.StoreMessage());
    // The length is given so that the NUL belongs to the expected bytes; without it the string
    // would end at "b".
    EXPECT_EQ(attributesOf(onlyFile()).at("Kessaly:recipients").bytes, std::string("a,b\0", 4));
    fs::remove_all(storeRoot());

    mMessage822 none;
    feed(none, {"Message-ID: <none@x>"});
    ASSERT_TRUE(none.StoreMessage());
    EXPECT_EQ(attributesOf(onlyFile()).count("Kessaly:recipients"), 0u);
}

// A date that cannot be read is stored as -1, and so is one beyond 32 bits: 1 January 2040 is
// 2208988800 seconds, above the limit of 2147483647. The start of 1970 is a real date and gives 0.
TEST_F(MessageStoreTest, DateAttributeIsA32BitTimeOrMinusOne) {
    struct DateCase {
        const char* date;
        int32 seconds;
    };
    const DateCase cases[] = {
        {"Wed, 01 Jan 2020 10:00:00 +0000", 1577872800},
        {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
        {"not a date at all", -1},
        {"Sun, 01 Jan 2040 00:00:00 +0000", -1},
    };
    for (const DateCase& c : cases) {
        SCOPED_TRACE(c.date);
        mMessage822 message;
        feed(message, {"Message-ID: <d@x>", std::string("date: ") + c.date});
        ASSERT_TRUE(message.StoreMessage());
        Attributes attributes = attributesOf(onlyFile());
        EXPECT_EQ(attributes.at("Message822:Date"), timeValue(c.seconds));
        // The header was written as "date", but its attribute has the name with a capital D, and
        // no second one in the other spelling.
        EXPECT_EQ(attributes.count("Message822:date"), 0u);
        fs::remove_all(storeRoot());
    }
}

TEST_F(MessageStoreTest, FirstStoreCreatesTheStoreRootAndDayFolder) {
    // No folder at all, the volume's own included.
    std::string fresh = root + "/volume";
    // Points the volume at a folder that does not exist, so the store has to make every level from
    // there down to the day folder.
    setenv("KESSALY_ROOT", fresh.c_str(), 1);
    mMessage822 message;
    feed(message, {"Message-ID: <first@x>", "", "b"});
    ASSERT_TRUE(message.StoreMessage());
    std::string folder = fresh + "/home/messages/" + utcDay();
    EXPECT_TRUE(fs::is_directory(folder)) << folder;
    // Exactly one entry means that no temporary file is left beside the message.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

// A Message-ID comes from outside and may contain slashes or dots. In the file name each slash
// becomes a blank, so "../../escape" starts the name ".. .. escape.", a single component. An ID of
// ".." is harmless because the suffix after the dot makes it a longer, ordinary name.
TEST_F(MessageStoreTest, MessageIdNeverMakesAPathOutOfTheDayFolder) {
    struct NameCase {
        const char* id;
        const char* leafStart;
    };
    const NameCase cases[] = {
        {"<a/b@c>", "<a b@c>."}, {"../../escape", ".. .. escape."}, {"..", "..."}, {"/", " ."},
        {"<../x>", "<.. x>."},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.id);
        mMessage822 message;
        feed(message, {std::string("Message-ID: ") + c.id, "", "b"});
        ASSERT_TRUE(message.StoreMessage());
        std::string path = onlyFile();
        // Two levels up from the file must be the store's root, so the file lies directly in a day
        // folder.
        EXPECT_EQ(fs::path(path).parent_path().parent_path().string(), storeRoot());
        std::string leaf = fs::path(path).filename().string();
        EXPECT_EQ(leaf.rfind(c.leafStart, 0), 0u) << leaf;
        // Only the file name is altered; the header in the file keeps the ID as it was given.
        EXPECT_EQ(fileBytes(path), std::string("Message-ID: ") + c.id + "\r\n\r\nb\r\n");
        fs::remove_all(storeRoot());
    }
    // The store has been emptied after each row, so any regular file still found in the volume was
    // written outside it. Paths containing "kessaly-attributes" are left out of the search.
    Lines outside;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file() &&
            entry.path().string().find("kessaly-attributes") == std::string::npos)
            outside.push_back(entry.path().string());
    EXPECT_EQ(outside, Lines{});
}

// The two IDs are 1 + 300 + 98 + 1 = 400 characters long and differ only after the first 301. That
// is too long for a file name of at most 255 bytes, so both are shortened to names with the same
// beginning and must still not clash.
TEST_F(MessageStoreTest, LongMessageIdIsShortenedInTheFileNameOnly) {
    std::string prefix = "<" + std::string(300, 'a');
    std::string first = prefix + std::string(98, 'b') + ">";
    std::string second = prefix + std::string(98, 'c') + ">";
    ASSERT_EQ(first.size(), 400u);
    for (const std::string& id : {first, second}) {
        mMessage822 message;
        feed(message, {"Message-ID: " + id, "", "b"});
        ASSERT_TRUE(message.StoreMessage());
    }
    Lines files = storedFiles();
    ASSERT_EQ(files.size(), 2u);
    std::map<std::string, std::string> idOfFile;
    for (const std::string& path : files) {
        std::string leaf = fs::path(path).filename().string();
        EXPECT_LE(leaf.size(), 255u);
        // The name has to keep at least the first 150 characters of the ID.
        EXPECT_EQ(leaf.rfind(prefix.substr(0, 150), 0), 0u) << leaf;
        mMessage822 read;
        ASSERT_TRUE(read.ReadMessage(path.c_str()));
        idOfFile[leaf] = read.GetHeaderContent("Message-ID", 0);
        // The attribute holds the full ID as read from the file, so only the name is shortened.
        EXPECT_EQ(attributesOf(path).at("Message822:Message-ID"), text(idOfFile[leaf]));
    }
    // The two names differ although the kept prefixes are equal.
    EXPECT_NE(files[0], files[1]);
    std::vector<std::string> ids;
    for (const auto& [leaf, id] : idOfFile)
        ids.push_back(id);
    // The files are sorted by name, which need not be the order of their IDs, so the IDs are
    // sorted before comparing.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{first, second}));
}

// The header name has 302 characters, and the attribute name adds a prefix to it. The store must
// still succeed and keep the header in the file. The attributes checked at the end show that one
// overlong name does not stop the others from being written.
TEST_F(MessageStoreTest, HeaderNameTooLongForAnAttributeStillStores) {
    std::string name = "X-" + std::string(300, 'n');
    mMessage822 message;
    feed(message, {"Message-ID: <long-name@x>", name + ": value", "", "b"});
    ASSERT_TRUE(message.StoreMessage());
    std::string path = onlyFile();
    EXPECT_EQ(fileBytes(path), "Message-ID: <long-name@x>\r\n" + name + ": value\r\n\r\nb\r\n");
    Attributes attributes = attributesOf(path);
    EXPECT_EQ(attributes.at("Message822:Message-ID"), text("<long-name@x>"));
    EXPECT_EQ(attributes.at("Kessaly:status"), text("New"));
}

// The number in a file name is the clock in hexadecimal. With the clock stopped at 0x1234567 the
// first choice is already taken, so the first message gets 1234568 and the second, finding both in
// use, gets 1234569.
TEST_F(MessageStoreTest, NewFileNeverOverwritesAnotherWithTheSameName) {
    const bigtime_t stopped = 0x1234567;
    stoppedClock = stopped;
    std::string folder = storeRoot() + "/" + utcDay();
    fs::create_directories(folder);
    std::string taken = folder + "/<same@x>.1234567";
    // Stands for a file made by someone else; its text must still be there after both stores.
    std::ofstream(taken, std::ios::binary) << "someone else's message";

    mMessage822 first;
    feed(first, {"Message-ID: <same@x>", "", "first"});
    ASSERT_TRUE(first.StoreMessage());
    mMessage822 second;
    feed(second, {"Message-ID: <same@x>", "", "second"});
    ASSERT_TRUE(second.StoreMessage());
    stoppedClock = 0;

    EXPECT_EQ(fileBytes(taken), "someone else's message");
    EXPECT_EQ(storedFiles(),
              (Lines{taken, folder + "/<same@x>.1234568", folder + "/<same@x>.1234569"}));
    EXPECT_EQ(fileBytes(folder + "/<same@x>.1234568"), "Message-ID: <same@x>\r\n\r\nfirst\r\n");
    EXPECT_EQ(fileBytes(folder + "/<same@x>.1234569"), "Message-ID: <same@x>\r\n\r\nsecond\r\n");

    // A known file is rewritten in place.
    first.AddBodyLine("more");
    ASSERT_TRUE(first.StoreMessage());
    EXPECT_EQ(fileBytes(folder + "/<same@x>.1234568"),
              "Message-ID: <same@x>\r\n\r\nfirst\r\nmore\r\n");
    // Still three files: storing again after the body grew used the name the message already had.
    EXPECT_EQ(storedFiles().size(), 3u);
}

// A reader that takes snapshots of the node's attributes while the message is stored over and
// over never finds the header attributes of one round beside the routing values of another.
TEST_F(MessageStoreTest, ConcurrentReaderNeverSeesAHalfStoredMessage) {
    // The same value goes into a header attribute and two routing attributes, so a single look at
    // them tells whether they come from the same round.
    mMessage822 message;
    feed(message, {"Message-ID: <rounds@x>", "X-Round: 0"});
    message.setStatus("0");
    message.setFolder("0");
    ASSERT_TRUE(message.StoreMessage());
    std::string path = onlyFile();
    char keyBytes[8];
    // The node's key lies in an extended attribute of eight bytes. With it the reader can ask the
    // attribute store directly and get all attributes in one call, not one by one through a BNode.
    ASSERT_EQ(getxattr(path.c_str(), "user.kessaly.id", keyBytes, sizeof keyBytes), 8);
    storage::NodeKey key;
    // Copied byte by byte because a char array need not have the alignment of the key type.
    memcpy(&key, keyBytes, sizeof key);

    // All three are shared between the threads and therefore atomic. storing tells the reader to
    // stop.
    std::atomic<bool> storing{true};
    std::atomic<int> snapshots{0};
    std::atomic<int> mixed{0};
    std::thread reader([&] {
        while (storing) {
            std::vector<storage::AttributeRecord> records;
            // Fetched inside the reader thread, because the store object belongs to the calling
            // thread.
            storage::AttributeStore* store = storage::AttributeStore::forCurrentThread();
            // A snapshot that could not be taken is skipped and not counted, so it proves nothing
            // either way.
            if (store == nullptr || store->getAttributes(key, &records) != B_OK)
                continue;
            std::map<std::string, std::string> values;
            for (const storage::AttributeRecord& record : records)
                values[record.name] = record.value;
            std::string round = values["Message822:X-Round"];
            // A missing attribute reads as an empty string from the map, so a snapshot that lacks
            // only some of the three values counts as mixed.
            if (values["Kessaly:status"] != round || values["Kessaly:folder"] != round)
                mixed++;
            snapshots++;
        }
    });
    for (int round = 1; round <= 200; round++) {
        std::string value = std::to_string(round);
        // The old header is removed first, since adding alone would leave two X-Round lines.
        message.RemoveHeaderLine("X-Round");
        message.AddHeaderLine("X-Round", value.c_str(), false);
        message.setStatus(value.c_str());
        message.setFolder(value.c_str());
        ASSERT_TRUE(message.StoreMessage());
    }
    // Has to come before the join, or the reader would never leave its loop.
    storing = false;
    reader.join();
    // Without this check the test would also pass if the reader had never obtained a snapshot.
    EXPECT_GT(snapshots.load(), 0);
    EXPECT_EQ(mixed.load(), 0);
}

// Cloning makes the message forget its file but keep its content. The next store therefore writes
// a new file with all attributes, not just the changed target, and the original keeps its own
// values.
TEST_F(MessageStoreTest, ClonedMessageIsStoredAsANewCompleteFile) {
    std::string path;
    storeFixture(&path);
    mMessage822 copy;
    ASSERT_TRUE(copy.ReadMessage(path.c_str()));
    copy.cloneMessage();
    copy.setTarget("smtp-out");
    ASSERT_TRUE(copy.StoreMessage());

    Lines files = storedFiles();
    ASSERT_EQ(files.size(), 2u);
    // The two names differ only in their suffix and their sorted order is not relied on, so the
    // copy is whichever is not the original.
    std::string copied = files[0] == path ? files[1] : files[0];
    EXPECT_EQ(fileBytes(copied), kFixtureBytes);
    Attributes expected = kFixtureAttributes;
    expected["Kessaly:target"] = text("smtp-out");
    EXPECT_EQ(attributesOf(copied), expected);
    EXPECT_EQ(attributesOf(path), kFixtureAttributes);
}

// The list is built to at least 10 KiB, well above the 4095 bytes that sString::ReadAttribute
// gives at most. A reader with that limit would lose the later recipients or cut one in half.
TEST_F(MessageStoreTest, LongRecipientsAttributeIsReadWhole) {
    std::string path = root + "/many-recipients";
    std::ofstream(path, std::ios::binary) << "Message-ID: <r@x>\r\n\r\n";
    Lines expected;
    std::string list;
    for (int i = 0; list.size() < 10 * 1024; i++) {
        expected.push_back("recipient" + std::to_string(i) + "@example.org");
        list += (i > 0 ? "," : "") + expected.back();
    }
    writeAttribute(path, "Kessaly:recipients", list);

    mMessage822 message;
    ASSERT_TRUE(message.ReadMessage(path.c_str()));
    EXPECT_EQ(recipients(message), expected);
}

// Disk full, as the process sees it: writes past the size limit fail.
using testing_support::FileSizeLimit;

TEST_F(MessageStoreTest, FailedWriteGivesFalseAndALaterStoreSucceeds) {
    // A first store opens the volume's database before the limit applies.
    mMessage822 warmUp;
    feed(warmUp, {"Message-ID: <warm@x>"});
    ASSERT_TRUE(warmUp.StoreMessage());
    fs::remove_all(storeRoot());

    struct FailureCase {
        const char* what;
        size_t bodyBytes;
        rlim_t limit;
    };
    // The limit lies inside the content of the first case but above the database's files, so
    // only the content write fails; in the second the content fits and the attributes fail.
    const FailureCase cases[] = {{"content", 4 << 20, 2 << 20}, {"attributes", 10, 1024}};
    // The first row has a body of 4 MiB under a limit of 2 MiB, the second a body of 10 bytes
    // under a limit of 1024.
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& entry : fs::directory_iterator(root)) {
            // Checks the premise of the first row: files already in the volume must be below half
            // the limit, or the attributes could fail as well and the test would not show what it
            // claims. In the second row the attributes are meant to fail, so nothing is checked.
            if (entry.is_regular_file() && c.bodyBytes > c.limit) {
                ASSERT_LT(entry.file_size(), c.limit / 2) << entry.path();
            }
        }
        mMessage822 message;
        feed(message, {"Message-ID: <full@x>", "Subject: s", "", std::string(c.bodyBytes, 'x')});
        message.AddRecipient("to@x");
        {
            // The limit is held by an object in its own block, so that it ends before the second
            // store.
            FileSizeLimit limit(c.limit);
            EXPECT_TRUE(limit.wasApplied());
            EXPECT_FALSE(message.StoreMessage());
        }
        // The same object is stored again. It must still know that nothing was completed and write
        // content and all attributes. onlyFile also shows that the failed attempt left no second
        // file behind.
        ASSERT_TRUE(message.StoreMessage());
        std::string path = onlyFile();
        EXPECT_EQ(fileBytes(path), "Message-ID: <full@x>\r\nSubject: s\r\n\r\n" +
                                       std::string(c.bodyBytes, 'x') + "\r\n");
        Attributes attributes = attributesOf(path);
        EXPECT_EQ(attributes.at("Message822:Subject"), text("s"));
        EXPECT_EQ(attributes.at("Kessaly:recipients"), text("to@x"));
        EXPECT_EQ(attributes.at("Kessaly:folder"), text("None"));
        EXPECT_EQ(attributes.at("BEOS:TYPE"),
                  (Attribute{B_MIME_STRING_TYPE, withNul("message/rfc822")}));
        fs::remove_all(storeRoot());
    }
}

// Two routing values change and the store fails. On disk neither may have changed, since both
// belong to one commit, and the message has to remember both as still to be written.
TEST_F(MessageStoreTest, RoutingChangeThatFailedToCommitIsWrittenByTheNextStore) {
    std::string path;
    storeFixture(&path);
    mMessage822 message;
    ASSERT_TRUE(message.ReadMessage(path.c_str()));
    message.setStatus("Old");
    message.setFolder("Archive");
    {
        FileSizeLimit limit(1024);
        EXPECT_TRUE(limit.wasApplied());
        EXPECT_FALSE(message.StoreMessage());
    }
    EXPECT_EQ(attributesOf(path), kFixtureAttributes);
    // No setter is called again before this store; the changes left over from the failed one are
    // enough.
    ASSERT_TRUE(message.StoreMessage());
    Attributes expected = kFixtureAttributes;
    expected["Kessaly:status"] = text("Old");
    expected["Kessaly:folder"] = text("Archive");
    EXPECT_EQ(attributesOf(path), expected);
    EXPECT_EQ(fileBytes(path), kFixtureBytes);
}

TEST_F(MessageStoreTest, PythonEmailParserReadsAStoredFileAsTheSameMessage) {
    std::string path;
    storeFixture(&path);
    // The script prints one line for each header with its name, a tab and the value, folds
    // replaced by one blank, and then the body. The flush is needed because print goes through a
    // text layer with its own buffer while the body is written to the byte stream below it;
    // without it the body could come first.
    const char* script = R"(
import email, re, sys
from email import policy
message = email.message_from_bytes(sys.stdin.buffer.read(), policy=policy.compat32)
for name, value in message.items():
    print(name + "\t" + re.sub(r"\r?\n[ \t]+", " ", value))
sys.stdout.flush()
sys.stdout.buffer.write(b"BODY\n" + message.get_payload().encode())
)";
    bool ok = false;
    std::string output = testing_support::runPython(script, fileBytes(path), ok);
    ASSERT_TRUE(ok) << output;

    mMessage822 message;
    feed(message, kFixture);
    // Built from the message in memory in the format the script prints. Header lines end in LF,
    // body lines in CRLF as they stand in the file.
    std::string expected;
    for (uint32 i = 0; i < message.GetHeaderLineCount(); i++) {
        expected += std::string(message.GetHeaderEntry(i)->GetHeaderName()) + "\t" +
                    message.GetHeaderEntry(i)->GetHeaderContent() + "\n";
    }
    expected += "BODY\n";
    for (uint32 i = 0; i < message.GetBodyLineCount(); i++)
        expected += std::string(message.GetBodyLine(i)) + "\r\n";
    EXPECT_EQ(output, expected);
}

// The value is cut at 4095 bytes, which leaves one byte of 4096 for the terminator, and ends at
// the first NUL, so "ab\0cd" gives "ab". A value without a terminator gets one. An attribute that
// holds only a NUL or no bytes at all counts as not found.
TEST_F(MessageStoreTest, ReadAttributeGivesAtMost4095BytesUpToTheFirstNul) {
    std::string path = root + "/attributes";
    std::ofstream(path, std::ios::binary) << "";
    BNode node(path.c_str());
    ASSERT_EQ(node.InitCheck(), B_OK);
    std::string longValue(5000, 'v');
    // Written without a terminator, so the 4095 bytes expected back come from the limit and not
    // from a NUL.
    node.WriteAttr("long", B_STRING_TYPE, 0, longValue.data(), longValue.size());
    node.WriteAttr("plain", B_STRING_TYPE, 0, "text", 5);
    node.WriteAttr("unterminated", B_STRING_TYPE, 0, "abc", 3);
    node.WriteAttr("inner nul", B_STRING_TYPE, 0, "ab\0cd", 6);
    node.WriteAttr("empty", B_STRING_TYPE, 0, "", 1);
    node.WriteAttr("zero bytes", B_STRING_TYPE, 0, "", 0);

    struct ReadCase {
        const char* name;
        bool found;
        std::string value;
    };
    const ReadCase cases[] = {
        {"plain", true, "text"},   {"unterminated", true, "abc"},
        {"inner nul", true, "ab"}, {"long", true, std::string(4095, 'v')},
        {"empty", false, ""},      {"zero bytes", false, ""},
        {"missing", false, ""},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Neither null nor a real address, so the check for null below proves that the call sets
        // the pointer when nothing is found.
        char* value = reinterpret_cast<char*>(1);
        EXPECT_EQ(sString::ReadAttribute(&node, c.name, &value), c.found);
        if (c.found) {
            ASSERT_NE(value, nullptr);
            EXPECT_EQ(std::string(value), c.value);
        } else {
            EXPECT_EQ(value, nullptr);
        }
        // The caller owns the returned array, which is released with delete[]. Deleting null does
        // nothing.
        delete[] value;
    }
    // A node that was never set to a file gives false, and the pointer stays null.
    BNode unset;
    char* value = nullptr;
    EXPECT_FALSE(sString::ReadAttribute(&unset, "plain", &value));
    EXPECT_EQ(value, nullptr);
}

// ---- Header builders ----

TEST(mMessage822Date, SetCurrentDateWritesLocalTimeWithTheZoneOffset) {
    struct ZoneCase {
        const char* tz;
        const char* zone;
    };
    // In a TZ string the sign is turned round: it says what to add to local time to get UTC.
    // "XXX-1" therefore lies one hour east and gives +0100, and "EST5" gives -0500. The zones with
    // 30 and 45 minutes check that the minutes are not lost.
    const ZoneCase cases[] = {
        {"XXX-1", "+0100"}, {"EST5", "-0500"},     {"IST-5:30", "+0530"},
        {"UTC0", "+0000"},  {"NPT-5:45", "+0545"},
    };
    std::string saved = getenv("TZ") != nullptr ? getenv("TZ") : "";
    for (const ZoneCase& c : cases) {
        SCOPED_TRACE(c.tz);
        setenv("TZ", c.tz, 1);
        // Makes the C library read the changed TZ variable at once.
        tzset();
        mMessage822 message;
        feed(message, {"Date: old", "Subject: s", "DATE: older"});
        message.SetCurrentDate();
        // Both old dates are replaced, whatever their case, so three headers become two, and the
        // new Date stands last.
        ASSERT_EQ(message.GetHeaderLineCount(), 2u);
        EXPECT_STREQ(message.GetHeaderEntry(1)->GetHeaderName(), "Date");
        std::string date = message.GetHeaderContent("Date", 0);
        EXPECT_TRUE(std::regex_match(
            date, std::regex("(Mon|Tue|Wed|Thu|Fri|Sat|Sun), [0-9]{2} "
                             "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [0-9]{4} "
                             "[0-9]{2}:[0-9]{2}:[0-9]{2} [+-][0-9]{4}")))
            << date;
        EXPECT_EQ(date.substr(date.size() - 5), c.zone);
    }
    setenv("TZ", saved.c_str(), 1);
    tzset();
}

// The new header goes in front of the existing ones. Its content is cut at the semicolon, so part
// 0 is the route and part 1 the time, which ends in a blank.
TEST(mMessage822Received, AddReceivedByPutsATwoPartHeaderFirst) {
    struct ReceivedCase {
        const char* from;
        const char* address;
    };
    // An address that is given is repeated in the brackets. An empty one leaves "from (not
    // resolved)", so the header keeps its shape.
    const ReceivedCase cases[] = {{"127.0.0.1", "127.0.0.1"}, {"", "not resolved"}};
    for (const ReceivedCase& c : cases) {
        SCOPED_TRACE(c.from);
        mMessage822 message;
        feed(message, {"Subject: s"});
        message.AddReceivedBy(c.from, "mx.example.org", "SMTP");
        ASSERT_EQ(message.GetHeaderLineCount(), 2u);
        EXPECT_STREQ(message.GetHeaderEntry(0)->GetHeaderName(), "Received");
        EXPECT_EQ(std::string(message.GetHeaderContent("Received", 0, 0)),
                  std::string("from ") + c.from + "(" + c.address +
                      ") by mx.example.org with SMTP;");
        std::string stamp = message.GetHeaderContent("Received", 0, 1);
        EXPECT_TRUE(std::regex_match(
            stamp, std::regex("[0-9]{2} (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                              "[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2} [A-Za-z0-9+-]+ ")))
            << stamp;
        EXPECT_EQ(message.GetHeaderContent("Received", 0, 2), nullptr);
    }
}

// The new value is the References of the other message, a blank and its Message-ID. Without a
// References header it is the Message-ID alone, and without a Message-ID nothing is added, even if
// References exist.
TEST(mMessage822References, SetReferenceChainsTheReferencedMessage) {
    struct ReferenceCase {
        Lines referenced;
        const char* value; // NULL: nothing added
    };
    const ReferenceCase cases[] = {
        {{"References: <a@x> <b@x>", "Message-ID: <c@x>"}, "<a@x> <b@x> <c@x>"},
        {{"message-id: <c@x>"}, "<c@x>"},
        {{"References: <a@x>"}, nullptr},
        {{}, nullptr},
    };
    for (const ReferenceCase& c : cases) {
        mMessage822 referenced;
        feed(referenced, c.referenced);
        mMessage822 reply;
        feed(reply, {"References: <old@x>", "Subject: re"});
        reply.SetReference(&referenced);
        if (c.value == nullptr) {
            EXPECT_EQ(reply.GetHeaderLineCount(), 2u);
        } else {
            ASSERT_EQ(reply.GetHeaderLineCount(), 3u);
            // A References header the reply already had stays first and unchanged; the new one is
            // added after the others, as a second header of that name.
            EXPECT_STREQ(reply.GetHeaderContent("References", 0), "<old@x>");
            EXPECT_STREQ(reply.GetHeaderContent("References", 1), c.value);
        }
    }
}

// createMessageID does not look for an existing ID. It adds another at the end, and lookups at
// index 0 still give the first.
TEST(mMessage822MessageId, CreateMessageIdAppendsAnotherOne) {
    mMessage822 message;
    feed(message, {"Message-ID: <given@x>"});
    ASSERT_TRUE(message.createMessageID());
    ASSERT_EQ(message.GetHeaderLineCount(), 2u);
    EXPECT_STREQ(message.GetHeaderContent("Message-ID", 0), "<given@x>");
    EXPECT_TRUE(std::regex_match(message.GetHeaderContent("Message-ID", 1),
                                 std::regex("<[0-9]{14}\\.[0-9]+@[^>]+>")));
}

} // namespace
