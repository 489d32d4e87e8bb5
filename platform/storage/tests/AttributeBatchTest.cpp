// Tests of attribute batches: one transaction per batch, seen whole or not at all by other
// connections and processes, nesting, and visibility of a batch's writes to its own thread.
#include "AttributeStore.h"
#include "BAttributeBatch.h"
#include "BNode.h"
#include "StorageTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sqlite3.h>
#include <string>
#include <sys/xattr.h>
#include <thread>
#include <vector>

namespace {

using storage_testing::readValue;
using storage_testing::startHelper;
using storage_testing::TemporaryVolume;
using storage_testing::waitHelper;
using storage_testing::writeFile;
using storage_testing::writeString;

// Checks that the writes of a batch appear to others all at once. The main tests give a fixed
// number of "flip:" attributes one shared value per round, while a reader thread keeps counting
// them and their distinct values in single SQL statements. Since every round uses a new value, a
// half-visible batch shows as a wrong count or as two values. The remaining tests cover what the
// writing thread itself sees, nested batches, and batches made on unusable nodes.
constexpr int kAttributes = 20;

// Reads the key straight from the file's extended attribute; 0 stands for a file that has none or
// one of the wrong size.
storage::NodeKey keyOf(const std::string& path) {
    char bytes[8];
    if (getxattr(path.c_str(), "user.kessaly.id", bytes, sizeof(bytes)) != sizeof(bytes))
        return 0;
    storage::NodeKey key = 0;
    memcpy(&key, bytes, sizeof(key));
    return key;
}

// In one statement, hence one snapshot: how many "flip:" attributes the node has and how
// many different values they hold. Runs on the calling thread's own connection.
bool flipState(storage::NodeKey key, int64* count, int64* distinct) {
    storage::AttributeStore* store = storage::AttributeStore::forCurrentThread();
    if (store == nullptr)
        return false;
    sqlite3_stmt* query = nullptr;
    // The name range is a prefix match: ";" is the byte right after ":", so everything from
    // 'flip:' up to but not including 'flip;' begins with "flip:".
    if (sqlite3_prepare_v2(store->readConnection(),
                           "SELECT count(*), count(DISTINCT value) FROM attributes"
                           " WHERE node = ?1 AND name >= 'flip:' AND name < 'flip;'",
                           -1, &query, nullptr) != SQLITE_OK)
        return false;
    sqlite3_bind_int64(query, 1, key);
    bool ok = sqlite3_step(query) == SQLITE_ROW;
    if (ok) {
        *count = sqlite3_column_int64(query, 0);
        *distinct = sqlite3_column_int64(query, 1);
    }
    sqlite3_finalize(query);
    return ok;
}

class AttributeBatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = volume.path("message");
        ASSERT_TRUE(writeFile(path));
        BNode node(path.c_str());
        // Give the node its key so readers can look for it from the start.
        ASSERT_EQ(writeString(node, "Kessaly:status", "New"), 4);
        key = keyOf(path);
        ASSERT_NE(key, 0);
    }

    // Reads the node's flip attributes until done, failing on any half-committed state.
    void watchFlips(const std::atomic<bool>& done, int* snapshots) {
        int64 count = 0, distinct = 0;
        while (!done.load()) {
            ASSERT_TRUE(flipState(key, &count, &distinct));
            // Zero attributes is the state before the first batch. During round 1 a partial batch
            // would give a count such as 7; in later rounds the count stays 20, but old and new
            // values together would give 2 distinct ones.
            ASSERT_TRUE((count == 0 && distinct == 0) || (count == kAttributes && distinct == 1))
                << count << " attributes with " << distinct << " values";
            (*snapshots)++;
        }
    }

    TemporaryVolume volume;
    std::string path;
    storage::NodeKey key = 0;
};

TEST_F(AttributeBatchTest, OtherThreadSeesNoneOrAllOfABatch) {
    std::atomic<bool> done(false);
    int snapshots = 0;
    std::thread reader([&] { watchFlips(done, &snapshots); });
    BNode node(path.c_str());
    // The round number is the value written to all the attributes, so no two rounds store the same
    // value.
    for (int32 round = 1; round <= 100; round++) {
        BAttributeBatch batch(&node);
        ASSERT_EQ(batch.InitCheck(), B_OK);
        for (int i = 0; i < kAttributes; i++) {
            std::string name = "flip:" + std::to_string(i);
            ASSERT_EQ(node.WriteAttr(name.c_str(), B_INT32_TYPE, 0, &round, sizeof(round)), 4);
        }
        ASSERT_EQ(batch.Commit(), B_OK);
    }
    done = true;
    reader.join();
    // Guards against an empty success: a reader that took no snapshot would have proved nothing.
    EXPECT_GT(snapshots, 0);
    int64 count = 0, distinct = 0;
    ASSERT_TRUE(flipState(key, &count, &distinct));
    EXPECT_EQ(count, kAttributes);
    EXPECT_EQ(distinct, 1);
}

TEST_F(AttributeBatchTest, OtherProcessSeesNoneOrAllOfABatch) {
    std::atomic<bool> done(false);
    int snapshots = 0;
    // The helper gets the attribute count and 200 as its last argument; the value read at the end
    // must be that 200, which shows that its final batch was stored.
    pid_t writer = startHelper({"flip", path, std::to_string(kAttributes), "200"});
    ASSERT_GT(writer, 0);
    std::thread reader([&] { watchFlips(done, &snapshots); });
    EXPECT_EQ(waitHelper(writer), 0);
    // The flag must be set before the join, or the reader would loop for ever.
    done = true;
    reader.join();
    BNode node(path.c_str());
    int32 value = 0;
    EXPECT_EQ(node.ReadAttr("flip:7", B_INT32_TYPE, 0, &value, sizeof(value)), 4);
    EXPECT_EQ(value, 200);
}

TEST_F(AttributeBatchTest, BatchSeesItsOwnWritesAndOthersSeeThemAtCommit) {
    BNode node(path.c_str());
    auto statusSeenElsewhere = [&] {
        std::string seen;
        // Stores belong to threads, so reading on a new thread goes through another connection,
        // which sees committed data alone.
        std::thread other([&] { seen = readValue(BNode(path.c_str()), "Kessaly:status"); });
        other.join();
        return seen;
    };
    BAttributeBatch batch(&node);
    ASSERT_EQ(writeString(node, "Kessaly:status", "Old"), 4);
    // Write, remove and write again within one batch: each step must build on the uncommitted one
    // before it, and just the last value, "Expired", may come out.
    ASSERT_EQ(node.RemoveAttr("Kessaly:status"), B_OK);
    ASSERT_EQ(writeString(node, "Kessaly:status", "Expired"), 8);
    EXPECT_EQ(readValue(node, "Kessaly:status"), std::string("Expired\0", 8));
    EXPECT_EQ(statusSeenElsewhere(), std::string("New\0", 4));
    ASSERT_EQ(batch.Commit(), B_OK);
    EXPECT_EQ(statusSeenElsewhere(), std::string("Expired\0", 8));
    EXPECT_EQ(batch.Commit(), B_OK); // a second Commit changes nothing
}

TEST_F(AttributeBatchTest, InnerBatchCommitsWithTheOuterOne) {
    BNode node(path.c_str());
    auto seenElsewhere = [&](const char* name) {
        bool found = false;
        std::thread other([&] { readValue(BNode(path.c_str()), name, &found); });
        other.join();
        return found;
    };
    {
        BAttributeBatch outer(&node);
        {
            BAttributeBatch inner(&node);
            ASSERT_EQ(writeString(node, "Kessaly:target", "smtp"), 5);
            // The inner Commit reports success although nothing is visible yet; the values wait
            // for the outer batch.
            EXPECT_EQ(inner.Commit(), B_OK);
        }
        EXPECT_FALSE(seenElsewhere("Kessaly:target"));
        ASSERT_EQ(writeString(node, "Kessaly:source", "pop3"), 5);
    }
    // The outer batch was not committed explicitly, so it is its destructor that stored both
    // attributes, the inner batch's included.
    EXPECT_TRUE(seenElsewhere("Kessaly:target"));
    EXPECT_TRUE(seenElsewhere("Kessaly:source"));
}

TEST_F(AttributeBatchTest, EmptyBatchAndUninitialisedNode) {
    BNode node(path.c_str());
    {
        BAttributeBatch batch(&node);
        EXPECT_EQ(batch.InitCheck(), B_OK);
    }
    BNode unset;
    // A batch on an unusable node must not open a transaction. Otherwise the write at the end of
    // this test would stay hidden from the other thread.
    BAttributeBatch none(&unset);
    EXPECT_EQ(none.InitCheck(), B_NO_INIT);
    EXPECT_EQ(none.Commit(), B_NO_INIT);
    BAttributeBatch null(nullptr);
    EXPECT_EQ(null.InitCheck(), B_BAD_VALUE);
    // The thread's writes are their own transactions again.
    ASSERT_EQ(writeString(node, "Kessaly:folder", "None"), 5);
    bool found = false;
    std::thread other([&] { readValue(BNode(path.c_str()), "Kessaly:folder", &found); });
    other.join();
    EXPECT_TRUE(found);
}

} // namespace
