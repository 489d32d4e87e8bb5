// Tests of attributes through BNode and BFile: exact bytes, sizes, removal, erasing content,
// listing order, hostile names, offsets and untouched modification times.
#include "AttributeStore.h"
#include "BEntry.h"
#include "BFile.h"
#include "BNode.h"
#include "StorageTestSupport.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdint>
#include <fcntl.h>
#include <random>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using storage_testing::readValue;
using storage_testing::TemporaryVolume;
using storage_testing::writeFile;
using storage_testing::writeString;

// Exercises attributes through the node and file classes, and in a few places looks into the
// store's SQLite database directly. Each test gets a fixture of its own with one small file,
// writes attributes to it and reads them back, often through a second node object. String values
// are stored with their terminating NUL, which is why "New" counts as 4 bytes throughout. The
// tests that open the database or use the store's read connection depend on its table and column
// names.
class AttributeStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = volume.path("message");
        ASSERT_TRUE(writeFile(path, "body\r\n"));
    }

    TemporaryVolume volume;
    std::string path;
};

// A fixed seed gives the same bytes on every run, so a failure can be repeated.
std::string randomBytes(size_t length, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(length, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(generator() & 0xff);
    return bytes;
}

TEST_F(AttributeStoreTest, ValuesRoundTripExactlyAtEverySize) {
    struct Case {
        const char* name;
        type_code type;
        std::string value;
    };
    // Values with NULs inside are built with explicit lengths, since a plain literal would end at
    // its first NUL. The sizes sit on both sides of 64 KiB and go up to 1 MiB, so a limit at that
    // boundary would show.
    const std::vector<Case> cases = {
        {"empty", B_RAW_TYPE, std::string()},
        {"Kessaly:status", B_STRING_TYPE, std::string("New\0", 4)},
        {"only-nul", B_STRING_TYPE, std::string(1, '\0')},
        {"inner-nuls", B_RAW_TYPE, std::string("a\0b\0\0c", 6)},
        {"binary", B_RAW_TYPE, randomBytes(4096, 1)},
        {"64k", B_RAW_TYPE, randomBytes(64 * 1024, 2)},
        {"64k+1", B_STRING_TYPE, randomBytes(64 * 1024 + 1, 3)},
        {"1m", B_RAW_TYPE, randomBytes(1024 * 1024, 4)},
    };
    BNode node(path.c_str());
    ASSERT_EQ(node.InitCheck(), B_OK);
    for (const Case& c : cases)
        ASSERT_EQ(node.WriteAttr(c.name, c.type, 0, c.value.data(), c.value.size()),
                  static_cast<ssize_t>(c.value.size()))
            << c.name;
    // A second node object does the reading, so nothing remembered by the first one can answer for
    // the store.
    BNode reopened(path.c_str());
    for (const Case& c : cases) {
        attr_info info;
        ASSERT_EQ(reopened.GetAttrInfo(c.name, &info), B_OK) << c.name;
        EXPECT_EQ(info.type, c.type) << c.name;
        EXPECT_EQ(info.size, static_cast<off_t>(c.value.size())) << c.name;
        bool ok = false;
        EXPECT_EQ(readValue(reopened, c.name, &ok), c.value) << c.name;
        EXPECT_TRUE(ok) << c.name;
    }
}

TEST_F(AttributeStoreTest, ReadGivesAtMostLengthBytesFromOffset) {
    BNode node(path.c_str());
    ASSERT_EQ(node.WriteAttr("data", B_RAW_TYPE, 0, "0123456789", 10), 10);
    struct Case {
        off_t offset;
        size_t length;
        std::string expected;
    };
    // Offset 8 with length 100 gives just the 2 bytes that are left. Reading at the end (10) or
    // past it (50) gives 0 bytes and not an error.
    const std::vector<Case> cases = {
        {0, 10, "0123456789"}, {0, 4, "0123"}, {3, 4, "3456"}, {8, 100, "89"},
        {10, 5, ""},           {50, 5, ""},    {0, 0, ""},
    };
    for (const Case& c : cases) {
        char buffer[128] = {};
        ssize_t read = node.ReadAttr("data", B_RAW_TYPE, c.offset, buffer, c.length);
        ASSERT_EQ(read, static_cast<ssize_t>(c.expected.size())) << c.offset << "+" << c.length;
        EXPECT_EQ(std::string(buffer, static_cast<size_t>(read)), c.expected);
    }
    char buffer[4];
    // A negative offset, unlike one past the end, is refused as a bad argument.
    EXPECT_EQ(node.ReadAttr("data", B_RAW_TYPE, -1, buffer, sizeof(buffer)), B_BAD_VALUE);
}

TEST_F(AttributeStoreTest, ReadDoesNotCheckTheType) {
    BNode node(path.c_str());
    ASSERT_EQ(writeString(node, "Kessaly:target", "Orvane"), 7);
    char buffer[16] = {};
    // The attribute is a string but is asked for as an integer; its 7 bytes come back all the
    // same, so callers that care about the type must ask GetAttrInfo.
    EXPECT_EQ(node.ReadAttr("Kessaly:target", B_INT32_TYPE, 0, buffer, sizeof(buffer)), 7);
    EXPECT_STREQ(buffer, "Orvane");
}

TEST_F(AttributeStoreTest, MissingAttributeGivesEntryNotFound) {
    BNode node(path.c_str());
    char buffer[8];
    attr_info info;
    EXPECT_EQ(node.ReadAttr("nothing", B_STRING_TYPE, 0, buffer, sizeof(buffer)),
              B_ENTRY_NOT_FOUND);
    EXPECT_EQ(node.GetAttrInfo("nothing", &info), B_ENTRY_NOT_FOUND);
    EXPECT_EQ(node.RemoveAttr("nothing"), B_ENTRY_NOT_FOUND);
    // So far the node had no attributes at all. With one stored, the same lookups must still miss,
    // now on a node that the store knows.
    ASSERT_EQ(writeString(node, "something", "x"), 2);
    EXPECT_EQ(node.ReadAttr("nothing", B_STRING_TYPE, 0, buffer, sizeof(buffer)),
              B_ENTRY_NOT_FOUND);
    EXPECT_EQ(node.RemoveAttr("nothing"), B_ENTRY_NOT_FOUND);
}

TEST_F(AttributeStoreTest, WriteAtOffsetZeroReplacesTheWholeValue) {
    BNode node(path.c_str());
    ASSERT_EQ(writeString(node, "Kessaly:status", "Expired"), 8);
    // The shorter value must not keep the tail of the longer one: patching "Expired" in place
    // would leave "Old\0red\0", 8 bytes instead of 4.
    ASSERT_EQ(writeString(node, "Kessaly:status", "Old"), 4);
    EXPECT_EQ(readValue(node, "Kessaly:status"), std::string("Old\0", 4));
    int32 number = 7;
    // Replacing also changes the recorded type, here from string to integer.
    ASSERT_EQ(node.WriteAttr("Kessaly:status", B_INT32_TYPE, 0, &number, sizeof(number)), 4);
    attr_info info;
    ASSERT_EQ(node.GetAttrInfo("Kessaly:status", &info), B_OK);
    EXPECT_EQ(info.type, static_cast<uint32>(B_INT32_TYPE));
    EXPECT_EQ(info.size, 4);
}

TEST_F(AttributeStoreTest, WriteAtLaterOffsetPatchesAndZeroFills) {
    BNode node(path.c_str());
    ASSERT_EQ(node.WriteAttr("patched", B_RAW_TYPE, 0, "abcdef", 6), 6);
    // An offset above zero patches: bytes 2 and 3 of "abcdef" become "XY" and the remaining four
    // stay.
    ASSERT_EQ(node.WriteAttr("patched", B_RAW_TYPE, 2, "XY", 2), 2);
    EXPECT_EQ(readValue(node, "patched"), "abXYef");
    // The value has 6 bytes and the write starts at 8, so bytes 6 and 7 are filled with zeros and
    // the new length is 9.
    ASSERT_EQ(node.WriteAttr("patched", B_RAW_TYPE, 8, "Z", 1), 1);
    EXPECT_EQ(readValue(node, "patched"), std::string("abXYef\0\0Z", 9));
    // A missing attribute counts as an empty value, so three zeros come before the "Q".
    ASSERT_EQ(node.WriteAttr("fresh", B_RAW_TYPE, 3, "Q", 1), 1);
    EXPECT_EQ(readValue(node, "fresh"), std::string("\0\0\0Q", 4));
}

TEST_F(AttributeStoreTest, WriteBeyondTheLongestValueIsRefusedAndKeepsTheOldValue) {
    BNode node(path.c_str());
    ASSERT_EQ(node.WriteAttr("patched", B_RAW_TYPE, 0, "abcdef", 6), 6);
    storage::AttributeStore* store = storage::AttributeStore::forCurrentThread();
    ASSERT_NE(store, nullptr);
    // A limit of -1 makes sqlite3_limit report the current maximum without changing it.
    const off_t longest = sqlite3_limit(store->readConnection(), SQLITE_LIMIT_LENGTH, -1);
    // The closest cases end one byte too far: longest - 2 + 3 and longest + 1 both make longest +
    // 1. With INT64_MAX the end does not even fit in a signed 64-bit number, so a plain sum of
    // offset and length would overflow.
    struct Case {
        const char* name;
        off_t offset;
        size_t length;
    };
    // Each would need a value one byte or more longer than the store keeps.
    const Case cases[] = {
        {"patched", off_t(1) << 40, 1}, {"patched", longest - 2, 3},  {"patched", longest, 1},
        {"patched", INT64_MAX, 1},      {"fresh", off_t(1) << 40, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(node.WriteAttr(c.name, B_RAW_TYPE, c.offset, "ZZZ", c.length), B_NO_MEMORY)
            << c.name << " at " << c.offset << "+" << c.length;
    }
    EXPECT_EQ(readValue(node, "patched"), "abcdef");
    // The refused write to a new name must not leave an empty attribute behind either.
    bool ok = true;
    readValue(node, "fresh", &ok);
    EXPECT_FALSE(ok);
}

TEST_F(AttributeStoreTest, RemoveAttrDropsOnlyThatAttribute) {
    BNode node(path.c_str());
    ASSERT_EQ(writeString(node, "Kessaly:status", "New"), 4);
    ASSERT_EQ(writeString(node, "Kessaly:target", "Orvane"), 7);
    EXPECT_EQ(node.RemoveAttr("Kessaly:status"), B_OK);
    bool ok = true;
    readValue(node, "Kessaly:status", &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(readValue(node, "Kessaly:target"), std::string("Orvane\0", 7));
    // Removing it a second time must fail, which shows that the first call really dropped the
    // record.
    EXPECT_EQ(node.RemoveAttr("Kessaly:status"), B_ENTRY_NOT_FOUND);
}

TEST_F(AttributeStoreTest, ErasingOrTruncatingContentKeepsAttributes) {
    {
        // The block closes the file before it is opened again below; a file open for writing only
        // takes attributes as well.
        BFile file(path.c_str(), B_WRITE_ONLY);
        ASSERT_EQ(writeString(file, "Kessaly:status", "New"), 4);
    }
    {
        // Opening with B_ERASE_FILE empties the existing file but keeps the same node, so its
        // attributes stay attached.
        BFile erased(path.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
        ASSERT_EQ(erased.InitCheck(), B_OK);
        off_t size = -1;
        ASSERT_EQ(erased.GetSize(&size), B_OK);
        EXPECT_EQ(size, 0);
        EXPECT_EQ(readValue(erased, "Kessaly:status"), std::string("New\0", 4));
        ASSERT_EQ(erased.Write("new content", 11), 11);
    }
    // Truncating through SetSize is the second way to lose the content, and must spare the
    // attributes too.
    BFile file(path.c_str(), B_READ_WRITE);
    ASSERT_EQ(file.SetSize(0), B_OK);
    EXPECT_EQ(readValue(file, "Kessaly:status"), std::string("New\0", 4));
}

TEST_F(AttributeStoreTest, NamesComeInByteOrderUntilEntryNotFoundAndRewind) {
    BNode node(path.c_str());
    const std::vector<std::string> names = {"Message822:Subject", "BEOS:TYPE",
                                            "Kessaly:target",     "Message822:From",
                                            "Kessaly:status",     "a"};
    for (const std::string& name : names)
        ASSERT_EQ(writeString(node, name.c_str(), "v"), 2);
    // std::string compares byte by byte, so capitals come before small letters: "BEOS:TYPE" is
    // first and "a" last, whatever the locale.
    std::vector<std::string> sorted(names);
    std::sort(sorted.begin(), sorted.end());
    // The second pass checks that RewindAttrs starts the listing over after it has reached its
    // end.
    for (int pass = 0; pass < 2; pass++) {
        std::vector<std::string> listed;
        char buffer[B_ATTR_NAME_LENGTH];
        while (node.GetNextAttrName(buffer) == B_OK)
            listed.push_back(buffer);
        EXPECT_EQ(listed, sorted) << "pass " << pass;
        EXPECT_EQ(node.GetNextAttrName(buffer), B_ENTRY_NOT_FOUND);
        EXPECT_EQ(node.RewindAttrs(), B_OK);
    }
}

TEST_F(AttributeStoreTest, ListingGoesOnPastAttributesRemovedMeanwhile) {
    BNode node(path.c_str());
    for (const char* name : {"a", "b", "c", "d"})
        ASSERT_EQ(writeString(node, name, "v"), 2);
    char buffer[B_ATTR_NAME_LENGTH];
    ASSERT_EQ(node.GetNextAttrName(buffer), B_OK);
    EXPECT_STREQ(buffer, "a");
    // Removes one name that is still to come and then the one just returned. The listing must go
    // on by name, not by position: after both removals the second remaining entry is "d", so a
    // counter standing at 1 would skip "c".
    ASSERT_EQ(node.RemoveAttr("b"), B_OK);
    ASSERT_EQ(node.RemoveAttr("a"), B_OK);
    ASSERT_EQ(node.GetNextAttrName(buffer), B_OK);
    EXPECT_STREQ(buffer, "c");
    ASSERT_EQ(node.GetNextAttrName(buffer), B_OK);
    EXPECT_STREQ(buffer, "d");
    EXPECT_EQ(node.GetNextAttrName(buffer), B_ENTRY_NOT_FOUND);
}

TEST_F(AttributeStoreTest, NodeWithoutAttributesListsNothing) {
    BNode node(path.c_str());
    char buffer[B_ATTR_NAME_LENGTH];
    // With nothing stored, the very first call already reports the end, with the same status as
    // after the last name.
    EXPECT_EQ(node.GetNextAttrName(buffer), B_ENTRY_NOT_FOUND);
}

TEST_F(AttributeStoreTest, HostileNamesAreStoredVerbatimOrRefused) {
    struct Case {
        std::string name;
        status_t expected;
    };
    // The names hold quotes, SQL fragments, wildcards, control characters and bytes that are not
    // UTF-8; they must be treated as data in every statement. 255 bytes is the longest name
    // accepted, and 256 is the first one refused.
    const std::vector<Case> cases = {
        {"Message822:It's", B_OK},
        {"'); DROP TABLE attributes; --", B_OK},
        {"\"; DELETE FROM nodes; --", B_OK},
        {"semi;colon", B_OK},
        {"-- comment", B_OK},
        {"%_wild*?[", B_OK},
        {"\xff\xfe not utf-8 \x80", B_OK},
        {"new\nline\ttab", B_OK},
        {std::string(255, 'n'), B_OK},
        {std::string(256, 'n'), B_NAME_TOO_LONG},
        {std::string(10 * 1024, 'n'), B_NAME_TOO_LONG},
        {"", B_BAD_VALUE},
    };
    BNode node(path.c_str());
    for (const Case& c : cases) {
        // The value carries the name, so mixed-up attributes would be noticed. Its length is the
        // name's plus 7: six bytes for "value:" and one for the NUL.
        ssize_t written = writeString(node, c.name.c_str(), "value:" + c.name);
        if (c.expected == B_OK)
            EXPECT_EQ(written, static_cast<ssize_t>(c.name.size() + 7)) << c.name;
        else
            EXPECT_EQ(written, c.expected) << c.name.size();
    }
    // Every stored name reads back as written, and nothing else was touched.
    std::set<std::string> listed;
    char buffer[B_ATTR_NAME_LENGTH];
    while (node.GetNextAttrName(buffer) == B_OK)
        listed.insert(buffer);
    // The listing must match exactly the accepted names, so a refused name that was stored in
    // shortened form would show up as an extra entry.
    std::set<std::string> expected;
    for (const Case& c : cases) {
        if (c.expected != B_OK)
            continue;
        expected.insert(c.name);
        EXPECT_EQ(readValue(node, c.name.c_str()), "value:" + c.name + std::string(1, '\0'));
    }
    EXPECT_EQ(listed, expected);
    char small[4];
    // The length limit holds for reading and removing as well, and gives its own status instead of
    // B_ENTRY_NOT_FOUND.
    EXPECT_EQ(node.ReadAttr(std::string(256, 'n').c_str(), B_STRING_TYPE, 0, small, 4),
              B_NAME_TOO_LONG);
    EXPECT_EQ(node.RemoveAttr(std::string(300, 'n').c_str()), B_NAME_TOO_LONG);
}

TEST_F(AttributeStoreTest, WritingAttributesLeavesContentAndModificationTimeAlone) {
    // A time far in the past makes any touch visible; with the current time, a change within the
    // same second would go unnoticed.
    struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
    {
        BNode node(path.c_str());
        ASSERT_EQ(writeString(node, "Kessaly:status", "New"), 4);
        ASSERT_EQ(writeString(node, "Kessaly:status", "Old"), 4);
        ASSERT_EQ(node.RemoveAttr("Kessaly:status"), B_OK);
        time_t mtime = 0;
        ASSERT_EQ(node.GetModificationTime(&mtime), B_OK);
        EXPECT_EQ(mtime, 1000000000);
    }
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1000000000);
    // The fixture wrote "body\r\n", which is 6 bytes.
    EXPECT_EQ(st.st_size, 6);
}

TEST_F(AttributeStoreTest, CreationTimeStaysPutWhileTheNodeChanges) {
    BNode node(path.c_str());
    time_t before = 0;
    ASSERT_EQ(node.GetCreationTime(&before), B_OK);
    EXPECT_GT(before, 0);
    ASSERT_EQ(writeString(node, "Kessaly:status", "New"), 4);
    ASSERT_TRUE(writeFile(path, "rewritten content"));
    // Leaves the access time alone and moves the modification time 1000 seconds past the creation
    // time, so a creation time taken from the modification time would differ from the first
    // reading.
    struct timespec later[2] = {{UTIME_OMIT, 0}, {before + 1000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
    time_t after = 0;
    BEntry entry(path.c_str());
    ASSERT_EQ(entry.GetCreationTime(&after), B_OK);
    EXPECT_EQ(after, before);
    ASSERT_EQ(node.GetCreationTime(&after), B_OK);
    EXPECT_EQ(after, before);
}

// Hosts that keep birth times never ask the store when it first stored a node, so this reads
// and changes the record directly.
TEST_F(AttributeStoreTest, StoreRecordsWhenItFirstStoredTheNode) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct stat st;
    ASSERT_EQ(fstat(fd, &st), 0);
    const storage::NodeHandle handle(fd, false, st);
    storage::AttributeStore* store = storage::AttributeStore::forCurrentThread();
    ASSERT_NE(store, nullptr);
    // Merely asking must not record the node; 0 means that the store has no time for it yet.
    EXPECT_EQ(store->recordedCreationTime(handle), 0);

    const time_t before = time(nullptr);
    BNode node(path.c_str());
    ASSERT_EQ(writeString(node, "Kessaly:status", "New"), 4);
    const time_t recorded = store->recordedCreationTime(handle);
    // The clock was read before the write and is read again now, so the recorded second must lie
    // between the two.
    EXPECT_GE(recorded, before);
    EXPECT_LE(recorded, time(nullptr));

    // Later writes keep the first time: set it far back, as another process could read it.
    sqlite3* database = nullptr;
    // Opens the database file on a connection of its own, outside the store. The busy timeout lets
    // the update wait for a lock instead of failing at once.
    ASSERT_EQ(sqlite3_open(volume.path(".kessaly-attributes.db").c_str(), &database), SQLITE_OK);
    sqlite3_busy_timeout(database, 5000);
    EXPECT_EQ(
        sqlite3_exec(database, "UPDATE nodes SET created = 1000000000", nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(database);
    // Each of these writes goes to a node already on record. If one of them renewed the time, the
    // value 1000000000 set above would be replaced by the present.
    ASSERT_EQ(writeString(node, "Kessaly:status", "Old"), 4);
    ASSERT_EQ(node.RemoveAttr("Kessaly:status"), B_OK);
    ASSERT_EQ(writeString(node, "Kessaly:target", "Orvane"), 7);
    EXPECT_EQ(store->recordedCreationTime(handle), 1000000000);
    close(fd);

    // A file made again under the name is another node, which the store never stored.
    ASSERT_EQ(unlink(path.c_str()), 0);
    // The host may give the new file the inode number of the old one, so the store must tell the
    // two apart by more than that number.
    ASSERT_TRUE(writeFile(path, "again"));
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(fstat(fd, &st), 0);
    EXPECT_EQ(store->recordedCreationTime(storage::NodeHandle(fd, false, st)), 0);
    close(fd);
}

TEST_F(AttributeStoreTest, AttributesOfFoldersAndReadOnlyFilesWork) {
    std::string folder = volume.path("folder");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    BNode directory(folder.c_str());
    ASSERT_EQ(directory.InitCheck(), B_OK);
    ASSERT_EQ(writeString(directory, "Kessaly:folder", "Inbox"), 6);
    EXPECT_EQ(readValue(BNode(folder.c_str()), "Kessaly:folder"), std::string("Inbox\0", 6));

    BFile readOnly(path.c_str(), B_READ_ONLY);
    // Attributes are not part of the content, so a file opened for reading only still accepts
    // them.
    ASSERT_EQ(writeString(readOnly, "Kessaly:source", "pop3"), 5);
    EXPECT_EQ(readValue(BNode(path.c_str()), "Kessaly:source"), std::string("pop3\0", 5));
}

TEST_F(AttributeStoreTest, UninitialisedNodeRefusesEverything) {
    BNode node;
    char buffer[B_ATTR_NAME_LENGTH];
    attr_info info;
    EXPECT_EQ(node.InitCheck(), B_NO_INIT);
    EXPECT_EQ(writeString(node, "a", "b"), B_NO_INIT);
    EXPECT_EQ(node.ReadAttr("a", B_STRING_TYPE, 0, buffer, 4), B_NO_INIT);
    EXPECT_EQ(node.GetAttrInfo("a", &info), B_NO_INIT);
    EXPECT_EQ(node.GetNextAttrName(buffer), B_NO_INIT);
    // A node that could not be opened keeps the reason for the failure, while one that was not set
    // at all reports B_NO_INIT.
    BNode missing(volume.path("missing").c_str());
    EXPECT_EQ(missing.InitCheck(), B_ENTRY_NOT_FOUND);
}

TEST_F(AttributeStoreTest, ComparableColumnHoldsTextWithoutNulAndNumbers) {
    BNode node(path.c_str());
    int16 small = -5;
    // The largest unsigned 64-bit number does not fit SQLite's signed integers, so it is expected
    // as a real, which the query prints as 1.84467440737096e+19.
    uint64 huge = 0xffffffffffffffffULL;
    // A time of -1 must stay negative; read as unsigned it would become 4294967295 and sort after
    // every real date.
    int32 date = -1;
    double real = 2.5;
    ASSERT_EQ(writeString(node, "Kessaly:status", "New"), 4);
    ASSERT_EQ(node.WriteAttr("small", B_INT16_TYPE, 0, &small, sizeof(small)), 2);
    ASSERT_EQ(node.WriteAttr("huge", B_UINT64_TYPE, 0, &huge, sizeof(huge)), 8);
    ASSERT_EQ(node.WriteAttr("Message822:Date", B_TIME_TYPE, 0, &date, sizeof(date)), 4);
    ASSERT_EQ(node.WriteAttr("real", B_DOUBLE_TYPE, 0, &real, sizeof(real)), 8);
    ASSERT_EQ(node.WriteAttr("raw", B_RAW_TYPE, 0, "abc", 3), 3);

    storage::AttributeStore* store = storage::AttributeStore::forCurrentThread();
    ASSERT_NE(store, nullptr);
    sqlite3* database = store->readConnection();
    struct Case {
        const char* name;
        const char* expected; // typeof(comparable) || ':' || comparable
    };
    // The string is expected without its NUL, so that it compares equal to plain text, and raw
    // data has no comparable form at all.
    const std::vector<Case> cases = {
        {"Kessaly:status", "text:New"},
        {"small", "integer:-5"},
        {"huge", "real:1.84467440737096e+19"},
        {"Message822:Date", "integer:-1"},
        {"real", "real:2.5"},
        {"raw", "null:"},
    };
    for (const Case& c : cases) {
        sqlite3_stmt* query = nullptr;
        // In SQL, joining NULL to a text gives NULL, so coalesce is needed for the raw attribute
        // to come out as "null:".
        ASSERT_EQ(sqlite3_prepare_v2(database,
                                     "SELECT typeof(comparable) || ':' || "
                                     "coalesce(comparable, '') FROM attributes WHERE name = ?1",
                                     -1, &query, nullptr),
                  SQLITE_OK);
        sqlite3_bind_text(query, 1, c.name, -1, SQLITE_STATIC);
        ASSERT_EQ(sqlite3_step(query), SQLITE_ROW) << c.name;
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(query, 0)), c.expected)
            << c.name;
        sqlite3_finalize(query);
    }
}

} // namespace
