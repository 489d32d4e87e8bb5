// Tests of abandoning an attribute batch: nothing of it is stored, no other process sees any of
// it, and an abandoned inner batch loses the outer one.
#include "AttributeStore.h"
#include "BAttributeBatch.h"
#include "BNode.h"
#include "StorageTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using storage_testing::readValue;
using storage_testing::runHelper;
using storage_testing::TemporaryVolume;
using storage_testing::writeFile;
using storage_testing::writeString;

// Checks that an abandoned batch leaves no trace, either for the writing thread or for another
// process. Each test starts from a file whose status attribute is already stored as "New", so a
// lost write shows as the old value and a lost new attribute as "missing". A helper process does
// the outside reads, because the writing thread sees its own uncommitted values. The tests also
// write once more after the batch ends, to show that the thread has left the transaction.
class AttributeBatchAbandonTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = volume.path("message");
        ASSERT_TRUE(writeFile(path));
        BNode node(path.c_str());
        ASSERT_EQ(writeString(node, "Kessaly:status", "New"), 4);
    }

    // What another process reads: the value, or "missing".
    std::string seenByOtherProcess(const char* name) {
        // The helper's exit status 2 stands for a missing attribute and 0 for a value in the
        // output. Any other status becomes a text that matches no expected value, so a broken
        // helper fails the test.
        std::string output;
        int status = runHelper({"read", path, name}, &output);
        return status == 2 ? "missing" : status == 0 ? output : "helper failed";
    }

    TemporaryVolume volume;
    std::string path;
};

TEST_F(AttributeBatchAbandonTest, AbandonedBatchLeavesNothingForAnyone) {
    BNode node(path.c_str());
    std::string second = volume.path("second");
    ASSERT_TRUE(writeFile(second));
    BNode other(second.c_str());
    {
        BAttributeBatch batch(&node);
        ASSERT_EQ(writeString(node, "Kessaly:status", "Old"), 4);
        ASSERT_EQ(writeString(node, "Kessaly:target", "smtp"), 5);
        // This node is not the one the batch was made for, yet its write must vanish too: a batch
        // covers what the thread writes, not one node.
        ASSERT_EQ(writeString(other, "Kessaly:status", "New"), 4);
        EXPECT_EQ(seenByOtherProcess("Kessaly:status"), "New");
        batch.Abandon();
        EXPECT_EQ(batch.Commit(), B_CANCELED);
    } // the destructor commits nothing either
    EXPECT_EQ(readValue(node, "Kessaly:status"), std::string("New\0", 4));
    // Starts as true so that the check below passes only if readValue really reports the attribute
    // as absent.
    bool found = true;
    readValue(node, "Kessaly:target", &found);
    EXPECT_FALSE(found);
    readValue(other, "Kessaly:status", &found);
    EXPECT_FALSE(found);
    EXPECT_EQ(seenByOtherProcess("Kessaly:status"), "New");
    EXPECT_EQ(seenByOtherProcess("Kessaly:target"), "missing");
    // The thread writes on its own again.
    ASSERT_EQ(writeString(node, "Kessaly:folder", "None"), 5);
    EXPECT_EQ(seenByOtherProcess("Kessaly:folder"), "None");
}

TEST_F(AttributeBatchAbandonTest, AbandonedInnerBatchLosesTheOuterOne) {
    BNode node(path.c_str());
    {
        BAttributeBatch outer(&node);
        ASSERT_EQ(writeString(node, "Kessaly:target", "smtp"), 5);
        {
            BAttributeBatch inner(&node);
            ASSERT_EQ(writeString(node, "Kessaly:status", "Old"), 4);
            inner.Abandon();
        }
        // The outer batch is still open but already lost, so a further write is refused rather
        // than stored outside any batch.
        EXPECT_LT(writeString(node, "Kessaly:source", "pop3"), 0);
        EXPECT_EQ(outer.Commit(), B_CANCELED);
    }
    EXPECT_EQ(seenByOtherProcess("Kessaly:status"), "New");
    EXPECT_EQ(seenByOtherProcess("Kessaly:target"), "missing");
    EXPECT_EQ(seenByOtherProcess("Kessaly:source"), "missing");
    ASSERT_EQ(writeString(node, "Kessaly:source", "pop3"), 5);
    EXPECT_EQ(seenByOtherProcess("Kessaly:source"), "pop3");
}

TEST_F(AttributeBatchAbandonTest, AbandonAfterCommitChangesNothing) {
    BNode node(path.c_str());
    BAttributeBatch batch(&node);
    ASSERT_EQ(writeString(node, "Kessaly:status", "Old"), 4);
    ASSERT_EQ(batch.Commit(), B_OK);
    // The batch is finished by now, so Abandon must neither undo the stored value nor turn the
    // next Commit's result into B_CANCELED.
    batch.Abandon();
    EXPECT_EQ(batch.Commit(), B_OK);
    EXPECT_EQ(seenByOtherProcess("Kessaly:status"), "Old");
}

} // namespace
