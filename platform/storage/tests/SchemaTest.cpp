// Tests of the attribute store's schema: values are indexed only for declared names, each name
// in an index of its own; a volume of the previous version is converted with every attribute
// and query result unchanged; a newer version is refused; the log stays bounded while a
// checkpoint of its own empties it.
#include "AttributeStore.h"
#include "QueryTestSupport.h"
#include "StorageSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <sqlite3.h>
#include <sys/time.h>
#include <sys/xattr.h>
#include <tuple>

namespace {

using namespace query_testing;

// Rows of one statement on a connection of the test's own, as text.
std::vector<std::string> column(const std::string& database, const std::string& sql) {
    std::vector<std::string> rows;
    sqlite3* connection = nullptr;
    // Opened without SQLITE_OPEN_CREATE, so a missing database is an error and not a new, empty
    // file. A failed open or prepare gives no rows, just as a statement without results does.
    if (sqlite3_open_v2(database.c_str(), &connection, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        // Waits up to five seconds for a lock the store's own connections may hold, where SQLite
        // would otherwise report SQLITE_BUSY at once.
        sqlite3_busy_timeout(connection, 5000);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(connection, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
                const unsigned char* text = sqlite3_column_text(statement, 0);
                rows.push_back(text != nullptr ? reinterpret_cast<const char*>(text) : "");
            }
        }
        // Has to come before the close: sqlite3_close refuses a connection that still has a
        // statement. Finalizing the null statement of a failed prepare does nothing.
        sqlite3_finalize(statement);
    }
    sqlite3_close(connection);
    return rows;
}

// Runs a script of one or more statements. sqlite3_exec stops at the first that fails, and closing
// the connection then rolls back a transaction left open, so a script between BEGIN and COMMIT
// takes effect whole or not at all.
bool run(const std::string& database, const char* sql) {
    sqlite3* connection = nullptr;
    bool ok =
        sqlite3_open_v2(database.c_str(), &connection, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    if (ok) {
        sqlite3_busy_timeout(connection, 5000);
        ok = sqlite3_exec(connection, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    sqlite3_close(connection);
    return ok;
}

// Lays a database out as the previous version did: attributes in a rowid table under the
// general index attributesByValue, no key counter, no index per declared name.
const char kToPreviousVersion[] =
    "BEGIN;"
    "CREATE TABLE previous(node INTEGER NOT NULL, name TEXT NOT NULL, type INTEGER NOT NULL,"
    " size INTEGER NOT NULL, comparable, value BLOB NOT NULL, PRIMARY KEY(node, name));"
    "INSERT INTO previous SELECT node, name, type, size, comparable, value FROM attributes;"
    "DROP TABLE attributes;"
    "ALTER TABLE previous RENAME TO attributes;"
    "CREATE INDEX attributesByValue ON attributes(name, comparable);"
    "DROP TABLE volume;"
    "PRAGMA user_version = 1;"
    "COMMIT;";

// The set drops order and duplicates, so results compare equal however the store walks its rows.
// The predicate is printed on failure because one call site runs the whole list.
std::set<std::string> fetchNames(const std::string& predicate) {
    BQuery query;
    BVolume volume = bootVolume();
    query.SetVolume(&volume);
    query.SetPredicate(predicate.c_str());
    EXPECT_EQ(query.Fetch(), B_OK) << predicate;
    std::vector<std::string> found = names(query);
    return std::set<std::string>(found.begin(), found.end());
}

// Every attribute of every node, as (node key, name) to (type, bytes).
typedef std::map<std::pair<storage::NodeKey, std::string>, std::pair<type_code, std::string>>
    AllAttributes;

// Keyed by node key as well as name, so comparing two of these maps shows a changed key as well as
// a changed type or value.
AllAttributes allAttributes() {
    AllAttributes all;
    storage::AttributeStore* store = storage::AttributeStore::forCurrentThread();
    EXPECT_NE(store, nullptr);
    if (store == nullptr)
        return all;
    store->forEachNode([&](const storage::NodeRecord& node,
                           const std::vector<storage::AttributeRecord>& attributes) {
        for (const storage::AttributeRecord& attribute : attributes)
            all[{node.key, attribute.name}] = {attribute.type, attribute.value};
        return true;
    });
    return all;
}

// Closes this thread's connections to the volume: another root is opened meanwhile.
void leaveVolume() {
    // Moves KESSALY_ROOT to a second volume until this function returns. The root before is then
    // set again, so the thread's next use of the store opens the fixture's volume anew.
    TemporaryVolume elsewhere;
    ASSERT_NE(storage::AttributeStore::forCurrentThread(), nullptr);
}

// The database laid out as the previous version did, in a file of its own (as a process that
// never saw it finds it).
void makePreviousVersion(const std::string& database) {
    // Has to come first: the steps below rewrite and replace the file, which this thread must not
    // hold open.
    leaveVolume();
    ASSERT_TRUE(run(database, kToPreviousVersion));
    std::string copy = database + ".copy";
    // VACUUM INTO writes a complete database, user_version included, with nothing left in a log.
    // The rename then puts it in place as a different file under the old name.
    ASSERT_TRUE(run(database, ("VACUUM INTO '" + copy + "'").c_str()));
    ASSERT_EQ(rename(copy.c_str(), database.c_str()), 0);
    // The log and its shared memory belong to the file just replaced, and SQLite must not find
    // them beside the new one.
    unlink((database + "-wal").c_str());
    unlink((database + "-shm").c_str());
}

// Values with blanks, "/" and wildcard characters, numbers of several types under one name,
// sizes and times, one name no file has.
const char* const kPredicates[] = {
    "(Kessaly:status=New) && (BEOS:TYPE=message/rfc822)",
    "Kessaly:target == \"mail server\"",
    "Kessaly:folder == Inbox/Work",
    "Message822:Subject == *offer*",
    "(Message822:From==*@example.com)||(Message822:Subject==Meeting*)",
    "Message822:Subject == \"\\*literal star? \\[x]\\*\"",
    "Message822:Date < 1700000000",
    "(Message822:Date >= 1600000000) && (Message822:Date < 1700000000)",
    "Test:value == 5",
    "Test:value < 10",
    "Test:value > 6",
    "Test:value == 5*",
    "Test:value != abc",
    "Kessaly:status != New",
    "!(Kessaly:status == New)",
    "name == [ab]",
    "(name != a) && (Kessaly:status == New)",
    "size > 50",
    "last_modified < 1500000000",
    "(Kessaly:undeclared == x) || (Kessaly:status == Old)",
    "Kessaly:nothing == New",
};

// Six names, a number the conversion test checks. Message822:From and BEOS:TYPE appear in
// predicates but not here, so some queries mix indexed and unindexed names even after
// declareIndices.
const char* const kDeclared[] = {"Kessaly:status",     "Kessaly:target", "Kessaly:folder",
                                 "Message822:Subject", "Test:value",     "Message822:Date"};

// Gives each test a volume of its own with ten files in "mail": a to d look like messages, five
// carry Test:value in different types, and "plain" is made with an empty attribute list. The tests
// count on these values, for instance on exactly a and b having the status New.
class SchemaTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(mkdir(volume.path("mail").c_str(), 0755), 0);
        const std::string rfc822 = "message/rfc822";
        // Ten bytes of content here and a hundred in b lie on either side of "size > 50". The date
        // is the inclusive lower bound of the range predicate, which a and c (1650000000) meet and
        // b (1750000000) does not.
        ASSERT_TRUE(makeFile(path("a"),
                             {text("Kessaly:status", "New"), mime(rfc822),
                              text("Kessaly:target", "Orvane"), text("Kessaly:folder", "None"),
                              text("Message822:Subject", "Special offer inside"),
                              text("Message822:From", "bob@example.com"),
                              number("Message822:Date", B_TIME_TYPE, int32(1600000000))},
                             "0123456789"));
        ASSERT_TRUE(makeFile(
            path("b"),
            {text("Kessaly:status", "New"), mime(rfc822), text("Kessaly:target", "mail server"),
             text("Kessaly:folder", "Inbox/Work"), text("Message822:Subject", "Meeting notes"),
             text("Message822:From", "carol@else.net"),
             number("Message822:Date", B_TIME_TYPE, int32(1750000000))},
            std::string(100, 'x')));
        ASSERT_TRUE(makeFile(
            path("c"), {text("Kessaly:status", "Expired"), mime(rfc822),
                        text("Kessaly:target", "Orvane"), text("Message822:Subject", "Re: offer"),
                        number("Message822:Date", B_TIME_TYPE, int32(1650000000))}));
        // The subject holds the wildcard characters themselves, for the predicate that escapes
        // them.
        ASSERT_TRUE(makeFile(path("d"), {text("Kessaly:status", "Old"), mime(rfc822),
                                         text("Kessaly:target", "alice"),
                                         text("Message822:Subject", "*literal star? [x]*")}));
        // One name, five types. "Test:value < 10" has to find 5, 5.5 and -3 but not the text "5",
        // so numbers and text may not be compared as one kind.
        ASSERT_TRUE(makeFile(path("int5"), {number("Test:value", B_INT32_TYPE, int32(5))}));
        ASSERT_TRUE(makeFile(path("text5"), {text("Test:value", "5")}));
        ASSERT_TRUE(makeFile(path("double"), {number("Test:value", B_DOUBLE_TYPE, 5.5)}));
        // The value is 2^64 - 16, beyond a signed 64-bit integer. Read as signed it would be -16
        // and wrongly match "Test:value < 10".
        ASSERT_TRUE(makeFile(path("huge"),
                             {number("Test:value", B_UINT64_TYPE, uint64(0xFFFFFFFFFFFFFFF0ULL))}));
        ASSERT_TRUE(makeFile(path("minus"), {number("Test:value", B_INT16_TYPE, int16(-3))}));
        ASSERT_TRUE(makeFile(path("plain"), {}));
        // Puts d below the 1500000000 of the last_modified predicate. It is done after the file is
        // written, since writing content would set the time again.
        struct timeval old[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(utimes(path("d").c_str(), old), 0);
    }

    std::string path(const std::string& name) { return volume.path("mail/" + name); }
    std::string database() { return volume.path(".kessaly-attributes.db"); }

    std::map<std::string, std::set<std::string>> results() {
        std::map<std::string, std::set<std::string>> all;
        for (const char* predicate : kPredicates)
            all[predicate] = fetchNames(predicate);
        return all;
    }

    // SetUp has already written the attributes, so each index has to take in existing rows. All
    // are declared as strings, even Test:value and Message822:Date, which hold numbers.
    void declareIndices() {
        for (const char* name : kDeclared)
            ASSERT_EQ(fs_create_index(bootVolume().Device(), name, B_STRING_TYPE, 0), B_OK);
    }

    TemporaryVolume volume;
};

// Reads the index list from sqlite_master after each change. The count at the end uses INDEXED BY,
// with which SQLite fails the statement if that index cannot serve it; the 4 are the statuses of a
// to d.
TEST_F(SchemaTest, OnlyDeclaredNamesHaveValueIndicesEachOfItsOwn) {
    const dev_t device = bootVolume().Device();
    // The pattern matches indices over comparable alone. An index on (name, comparable), as the
    // previous version had, does not contain "(comparable)" and is not listed.
    auto valueIndices = [&] {
        std::vector<std::string> rows =
            column(database(), "SELECT name FROM sqlite_master WHERE type = 'index' AND sql LIKE"
                               " '%(comparable)%' ORDER BY name");
        return std::set<std::string>(rows.begin(), rows.end());
    };
    EXPECT_TRUE(valueIndices().empty());
    // Names that differ only in case, and one that needs quoting.
    ASSERT_EQ(fs_create_index(device, "Kessaly:status", B_STRING_TYPE, 0), B_OK);
    // SQLite compares index names without regard to case, so a capital is marked with "^" and a
    // "^" is doubled: "Kessaly:Status" becomes "value:^Kessaly:^Status", apart from
    // "value:^Kessaly:status".
    ASSERT_EQ(fs_create_index(device, "Kessaly:Status", B_STRING_TYPE, 0), B_OK);
    ASSERT_EQ(fs_create_index(device, "odd\"name' ^x", B_STRING_TYPE, 0), B_OK);
    EXPECT_EQ(valueIndices(),
              (std::set<std::string>{"value:^Kessaly:status", "value:^Kessaly:^Status",
                                     "value:odd\"name' ^^x"}));
    // Removing one of two names that differ only in case must leave the other's index.
    ASSERT_EQ(fs_remove_index(device, "Kessaly:Status"), B_OK);
    EXPECT_EQ(valueIndices(),
              (std::set<std::string>{"value:^Kessaly:status", "value:odd\"name' ^^x"}));
    // The index holds exactly the rows of its name.
    EXPECT_EQ(column(database(), "SELECT count(*) FROM attributes INDEXED BY"
                                 " \"value:^Kessaly:status\" WHERE name = 'Kessaly:status'"),
              std::vector<std::string>{"4"});
    EXPECT_TRUE(column(database(), "SELECT name FROM sqlite_master WHERE name ="
                                   " 'attributesByValue'")
                    .empty());
}

// Runs the same predicates three times: without value indices, with them, and after conversion.
// The first run is the reference for the others.
TEST_F(SchemaTest, QueriesAnswerAlikeUndeclaredDeclaredAndAfterConversion) {
    const auto undeclared = results();
    // Two answers are spelled out so that runs which agree on wrong or empty results do not pass.
    EXPECT_EQ(undeclared.at("Kessaly:target == \"mail server\""), std::set<std::string>{"b"});
    EXPECT_EQ(undeclared.at("Test:value < 10"), (std::set<std::string>{"int5", "double", "minus"}));
    declareIndices();
    EXPECT_EQ(results(), undeclared);
    // Taken before the layout changes. The check that it is not empty keeps the later comparison
    // from holding between two empty maps.
    const AllAttributes before = allAttributes();
    ASSERT_FALSE(before.empty());

    // The first query afterwards opens the old layout and so converts it. The version and index
    // checks have to follow that query, as column() only reads the file and converts nothing.
    makePreviousVersion(database());
    EXPECT_EQ(results(), undeclared);
    EXPECT_EQ(allAttributes(), before);
    EXPECT_EQ(column(database(), "PRAGMA user_version"), std::vector<std::string>{"2"});
    EXPECT_TRUE(column(database(), "SELECT name FROM sqlite_master WHERE name ="
                                   " 'attributesByValue'")
                    .empty());
    // The declared names got their indices back.
    EXPECT_EQ(column(database(), "SELECT count(*) FROM sqlite_master WHERE name LIKE 'value:%'"),
              std::vector<std::string>{"6"});

    // Live: the converted volume reports a node that comes to match.
    RunningCollector collector;
    BQuery live;
    BVolume boot = bootVolume();
    live.SetVolume(&boot);
    live.SetPredicate("Kessaly:status == New");
    live.SetTarget(collector.messenger());
    // Fetched before d changes, so a and b are initial results and d can arrive only as an update.
    ASSERT_EQ(live.Fetch(), B_OK);
    std::vector<std::string> initial = names(live);
    EXPECT_EQ(std::set<std::string>(initial.begin(), initial.end()),
              (std::set<std::string>{"a", "b"}));
    // d goes from Old to New and so enters the result, which is reported as a created entry.
    BNode node(path("d").c_str());
    ASSERT_TRUE(writeAttributes(node, {text("Kessaly:status", "New")}));
    ASSERT_TRUE(collector->waitFor(1));
    EXPECT_EQ(summary(collector->received().at(0)),
              (Update{B_ENTRY_CREATED, inodeOf(path("d")), "d"}));
}

TEST_F(SchemaTest, ConvertedVolumeGivesNewNodesKeysNoNodeHas) {
    std::set<storage::NodeKey> keys;
    for (const auto& [entry, value] : allAttributes())
        keys.insert(entry.first);
    // The previous version's keys were anywhere: here they sit where new ones would start.
    makePreviousVersion(database());
    ASSERT_FALSE(keys.empty());
    for (int i = 0; i < 20; i++) {
        std::string name = path("new." + std::to_string(i));
        ASSERT_TRUE(makeFile(name, {text("Kessaly:status", "New")}));
        BNode node(name.c_str());
        storage::NodeKey key = 0;
        ASSERT_EQ(getxattr(name.c_str(), "user.kessaly.id", &key, sizeof(key)), 8);
        // insert gives false for a key already present, so this catches a clash with an old node
        // and also one between two new nodes.
        EXPECT_TRUE(keys.insert(key).second) << key;
    }
    // The twenty new files plus a and b.
    EXPECT_EQ(fetchNames("Kessaly:status == New").size(), 22u);
}

TEST_F(SchemaTest, NewerVersionIsRefusedAndLeftAlone) {
    // Closes the store, so the write below has to open the volume again and meet the changed
    // version number.
    leaveVolume();
    ASSERT_TRUE(run(database(), "PRAGMA user_version = 3"));
    testing::internal::CaptureStderr();
    BNode node(path("a").c_str());
    EXPECT_EQ(node.WriteAttr("Kessaly:status", B_STRING_TYPE, 0, "Old", 4), B_BAD_DATA);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("version 3"), std::string::npos) << said;
    EXPECT_EQ(column(database(), "PRAGMA user_version"), std::vector<std::string>{"3"});
    // Strings are stored as blobs with their NUL, and SQLite never finds a text equal to a blob,
    // hence the char(0) and the cast. Both rows, a and b, must still be New.
    EXPECT_EQ(column(database(), "SELECT count(*) FROM attributes WHERE name = 'Kessaly:status'"
                                 " AND value = CAST('New' || char(0) AS BLOB)"),
              std::vector<std::string>{"2"});
}

TEST_F(SchemaTest, LogStaysBoundedWhileCommitsGoOn) {
    // Many small commits, each a few log frames: far more than the log may hold.
    constexpr int kCommits = 4000;
    // Room for 8100 log frames, each a 4096-byte page with a 24-byte header, after the log's own
    // 32-byte header: 33372032 bytes.
    constexpr off_t kLogBound = 8100 * (4096 + 24) + 32;
    BNode node(path("a").c_str());
    const std::string log = database() + "-wal";
    off_t largest = 0;
    for (int i = 0; i < kCommits; i++) {
        std::string value = "value " + std::to_string(i);
        ASSERT_EQ(node.WriteAttr("Test:counter", B_STRING_TYPE, 0, value.c_str(), value.size() + 1),
                  static_cast<ssize_t>(value.size() + 1));
        struct stat st;
        // The size is sampled after every write, so the peak is tested and not just the final
        // size. A log that is absent is skipped; the check for more than 0 makes sure it was seen
        // at least once.
        if (stat(log.c_str(), &st) == 0)
            largest = std::max(largest, st.st_size);
    }
    EXPECT_GT(largest, 0);
    EXPECT_LE(largest, kLogBound);
    EXPECT_NE(column(database(), "SELECT count(*) FROM attributes").at(0), "0");
}

} // namespace
