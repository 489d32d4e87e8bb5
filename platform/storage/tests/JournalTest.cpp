// Tests of the store's interface for query code: the change journal (rows per transaction,
// removals, trimming and how a reader that fell behind notices), snapshots and enumeration.
#include "AttributeStore.h"
#include "BAttributeBatch.h"
#include "BEntry.h"
#include "BNode.h"
#include "StorageSupport.h"
#include "StorageTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using storage::AttributeStore;
using storage::JournalRecord;
using storage_testing::TemporaryVolume;
using storage_testing::writeFile;
using storage_testing::writeString;

// Checks what a reader can learn from the store's journal, snapshots and node enumeration. The
// tests write through BNode, BAttributeBatch and BEntry, then read rows back with since() and
// compare sequence numbers, node keys and removal flags. The fixture keeps the calling thread's
// store. Its oldest and newest fields hold the bounds as last read and do not follow later writes,
// so a test calls journalBounds again before relying on them.
class JournalTest : public ::testing::Test {
protected:
    void SetUp() override {
        store = AttributeStore::forCurrentThread();
        ASSERT_NE(store, nullptr);
        ASSERT_EQ(store->journalBounds(&oldest, &newest), B_OK);
    }

    // The bound is exclusive: with rows 1 to 3, since(2) gives row 3 alone. The limit is far above
    // what these tests write, so it cuts nothing off. A failed read is recorded but still returns,
    // so callers check the size before they index.
    std::vector<JournalRecord> since(int64 after) {
        std::vector<JournalRecord> records;
        EXPECT_EQ(store->journalSince(after, 1000000, &records), B_OK);
        return records;
    }

    // Uses EXPECT because a fatal ASSERT cannot be used in a function that returns a value. Making
    // the file adds no journal row.
    std::string file(const std::string& name) {
        std::string path = volume.path(name);
        EXPECT_TRUE(writeFile(path));
        return path;
    }

    TemporaryVolume volume;
    AttributeStore* store = nullptr;
    int64 oldest = 0, newest = 0;
};

TEST_F(JournalTest, EmptyJournalHasNothingToReport) {
    EXPECT_EQ(newest, 0);
    // With oldest one past newest, newest - oldest + 1 gives 0 rows.
    EXPECT_EQ(oldest, 1);
    EXPECT_TRUE(since(0).empty());
}

TEST_F(JournalTest, EachWriteOutsideABatchAddsOneRowWithTheEntry) {
    std::string path = file("message");
    BNode node(path.c_str());
    // Lengths include the terminating NUL: "New" is 3 + 1 = 4 bytes, "Orvane" 6 + 1 = 7.
    ASSERT_EQ(writeString(node, "Kessaly:status", "New"), 4);
    ASSERT_EQ(writeString(node, "Kessaly:target", "Orvane"), 7);
    ASSERT_EQ(node.RemoveAttr("Kessaly:target"), B_OK);
    EXPECT_EQ(node.RemoveAttr("Kessaly:target"), B_ENTRY_NOT_FOUND); // changed nothing
    std::vector<JournalRecord> rows = since(0);
    ASSERT_EQ(rows.size(), 3u);
    node_ref nodeRef;
    ASSERT_EQ(node.GetNodeRef(&nodeRef), B_OK);
    entry_ref ref;
    ASSERT_EQ(BEntry(path.c_str()).GetRef(&ref), B_OK);
    for (size_t i = 0; i < rows.size(); i++) {
        EXPECT_EQ(rows[i].seq, static_cast<int64>(i + 1));
        EXPECT_EQ(rows[i].key, rows[0].key);
        // The flag speaks of the node, not of an attribute: the third row comes from RemoveAttr
        // and is still not a removal.
        EXPECT_FALSE(rows[i].removed);
        EXPECT_EQ(rows[i].inode, nodeRef.node);
        EXPECT_EQ(rows[i].directory, ref.directory);
        EXPECT_TRUE(storage::sameDevice(rows[i].device, ref.device));
        EXPECT_EQ(rows[i].name, "message");
    }
    EXPECT_EQ(since(2).size(), 1u);
    ASSERT_EQ(store->journalBounds(&oldest, &newest), B_OK);
    EXPECT_EQ(oldest, 1);
    EXPECT_EQ(newest, 3);
}

TEST_F(JournalTest, BatchAddsOneRowPerNode) {
    std::string first = file("first"), second = file("second");
    BNode a(first.c_str()), b(second.c_str());
    {
        // The batch is built on one node but also covers this thread's writes to the other. It
        // commits when the scope ends, so the journal is read after the brace: ten writes, two
        // rows.
        BAttributeBatch batch(&a);
        for (int i = 0; i < 5; i++) {
            ASSERT_EQ(writeString(a, ("Message822:H" + std::to_string(i)).c_str(), "v"), 2);
            ASSERT_EQ(writeString(b, ("Message822:H" + std::to_string(i)).c_str(), "v"), 2);
        }
    }
    std::vector<JournalRecord> rows = since(0);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NE(rows[0].key, rows[1].key);
}

TEST_F(JournalTest, RemovalIsJournaledWithTheLastEntry) {
    std::string path = file("expired");
    {
        BNode node(path.c_str());
        ASSERT_EQ(writeString(node, "Kessaly:status", "Expired"), 8);
    }
    BEntry entry(path.c_str());
    ASSERT_EQ(entry.Remove(), B_OK);
    std::vector<JournalRecord> rows = since(0);
    // One row for the write and one for the removal. The second has to carry the key and name
    // itself, since the node's record can no longer be fetched.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_FALSE(rows[0].removed);
    EXPECT_TRUE(rows[1].removed);
    EXPECT_EQ(rows[1].key, rows[0].key);
    EXPECT_EQ(rows[1].name, "expired");
    storage::NodeRecord record;
    EXPECT_EQ(store->getNode(rows[1].key, &record), B_ENTRY_NOT_FOUND);
}

TEST_F(JournalTest, TrimmingKeepsTheNewestRowsAndLateReadersNotice) {
    // Keeps 10 rows and trims at intervals of 5, so up to 10 + 5 = 15 rows may be present at a
    // time.
    store->setJournalLimits(10, 5);
    std::string path = file("busy");
    BNode node(path.c_str());
    for (int32 i = 0; i < 40; i++)
        ASSERT_EQ(node.WriteAttr("counter", B_INT32_TYPE, 0, &i, sizeof(i)), 4);
    store->setJournalLimits(AttributeStore::kJournalKept, AttributeStore::kJournalTrimInterval);
    ASSERT_EQ(store->journalBounds(&oldest, &newest), B_OK);
    EXPECT_EQ(newest, 40);
    EXPECT_GT(oldest, 20);
    // After 40 writes with at most 15 rows left, oldest is at least 40 - 15 + 1 = 26.
    EXPECT_LE(newest - oldest + 1, 15);
    // A reader that saw up to 5 lost rows and must rescan; one that saw up to oldest - 1 did not.
    int64 lateReader = 5, currentReader = oldest - 1;
    // A reader needs the row after the last one it saw. If oldest is 26, a reader that saw 25 can
    // go on, while one that saw 24 has missed row 25.
    EXPECT_LT(lateReader, oldest - 1);
    std::vector<JournalRecord> rows = since(currentReader);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front().seq, oldest);
    EXPECT_EQ(rows.back().seq, newest);
    for (size_t i = 1; i < rows.size(); i++)
        EXPECT_EQ(rows[i].seq, rows[i - 1].seq + 1);
}

TEST_F(JournalTest, SnapshotIgnoresLaterCommitsUntilItEnds) {
    std::string path = file("message");
    BNode node(path.c_str());
    ASSERT_EQ(writeString(node, "Kessaly:status", "New"), 4);
    std::vector<JournalRecord> rows = since(0);
    ASSERT_EQ(rows.size(), 1u);
    storage::NodeKey key = rows[0].key;
    {
        // From here to the end of the scope this thread's reads of the store see the state at this
        // point.
        AttributeStore::ReadTransaction snapshot(store);
        ASSERT_EQ(snapshot.InitCheck(), B_OK);
        std::thread writer([&] { writeString(node, "Kessaly:status", "Old"); });
        // Joining makes sure the other thread's commit is done before the reads below, so the old
        // value cannot be a matter of timing.
        writer.join();
        ASSERT_EQ(writeString(node, "Kessaly:target", "smtp"), 5); // this thread may write too
        std::vector<storage::AttributeRecord> attributes;
        ASSERT_EQ(store->getAttributes(key, &attributes), B_OK);
        // Neither the other thread's new value nor this thread's own second attribute shows inside
        // the snapshot.
        ASSERT_EQ(attributes.size(), 1u);
        // The explicit length keeps the NUL in the string; without it the constructor would stop
        // at three characters.
        EXPECT_EQ(attributes[0].value, std::string("New\0", 4));
        EXPECT_EQ(since(0).size(), 1u);
    }
    std::vector<storage::AttributeRecord> attributes;
    ASSERT_EQ(store->getAttributes(key, &attributes), B_OK);
    ASSERT_EQ(attributes.size(), 2u);
    EXPECT_EQ(attributes[0].name, "Kessaly:status");
    EXPECT_EQ(attributes[0].value, std::string("Old\0", 4));
    EXPECT_EQ(attributes[0].type, static_cast<type_code>(B_STRING_TYPE));
    // One row from before the snapshot plus the two commits made during it.
    EXPECT_EQ(since(0).size(), 3u);
}

TEST_F(JournalTest, ForEachNodeGivesVolumeNodesWithSortedAttributes) {
    std::map<std::string, std::string> statuses = {{"a", "New"}, {"b", "Old"}, {"c", "Expired"}};
    for (const auto& [name, status] : statuses) {
        BNode node(file(name).c_str());
        // Target is written before status, so finding status first below shows that the attributes
        // come sorted by name.
        ASSERT_EQ(writeString(node, "Kessaly:target", "Orvane"), 7);
        ASSERT_EQ(writeString(node, "Kessaly:status", status),
                  static_cast<ssize_t>(status.size() + 1));
    }
    // A node outside the root keeps attributes but is not on the volume.
    char outsidePattern[] = "/tmp/kessaly-outside-XXXXXX";
    // mkdtemp fills in the X characters in place, which is why the pattern is a writable array.
    ASSERT_NE(mkdtemp(outsidePattern), nullptr);
    std::string outside = std::string(outsidePattern) + "/file";
    ASSERT_TRUE(writeFile(outside));
    {
        BNode node(outside.c_str());
        ASSERT_EQ(writeString(node, "Kessaly:status", "New"), 4);
        EXPECT_EQ(storage_testing::readValue(node, "Kessaly:status"), std::string("New\0", 4));
    }
    std::map<std::string, std::string> seen;
    ASSERT_EQ(store->forEachNode([&](const storage::NodeRecord& record,
                                     const std::vector<storage::AttributeRecord>& attributes) {
        EXPECT_TRUE(record.onVolume);
        EXPECT_EQ(attributes.size(), 2u);
        // A fatal ASSERT cannot be used in a lambda that returns bool, so this test guards the
        // indexing after a failed EXPECT.
        if (attributes.size() == 2) {
            EXPECT_EQ(attributes[0].name, "Kessaly:status");
            EXPECT_EQ(attributes[1].name, "Kessaly:target");
            seen[record.name] = attributes[0].value.c_str();
        }
        std::string resolved;
        // The store is called again from inside its own enumeration, which has to work. The two
        // null outputs are left unfilled.
        EXPECT_EQ(store->resolveNode(record, &resolved, nullptr, nullptr), B_OK);
        EXPECT_EQ(resolved, volume.path(record.name));
        return true;
    }),
              B_OK);
    // Comparing whole maps also shows that the node outside the root was not visited.
    EXPECT_EQ(seen, statuses);
    int visits = 0;
    ASSERT_EQ(store->forEachNode(
                  [&](const storage::NodeRecord&, const std::vector<storage::AttributeRecord>&) {
                      visits++;
                      // Returning false stops after this node, and the enumeration still reports
                      // B_OK.
                      return false;
                  }),
              B_OK);
    EXPECT_EQ(visits, 1);
    BEntry(outside.c_str()).Remove();
    rmdir(outsidePattern);
}

} // namespace
