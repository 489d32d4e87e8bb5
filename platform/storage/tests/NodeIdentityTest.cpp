// Tests that attributes belong to nodes, not to inode numbers or names: removal, inode reuse,
// recreation behind the kit's back, copies that carry the key, moves and hard links.
#include "AttributeStore.h"
#include "BEntry.h"
#include "BFile.h"
#include "BNode.h"
#include "StorageTestSupport.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

using storage_testing::readValue;
using storage_testing::TemporaryVolume;
using storage_testing::writeFile;
using storage_testing::writeString;

// Rows of a table, counted through the calling thread's connection.
int64 countRows(const char* sql) {
    storage::AttributeStore* store = storage::AttributeStore::forCurrentThread();
    // Failures give -1, which no count can equal, so an expected 0 is not met by a query that did
    // not run.
    if (store == nullptr)
        return -1;
    sqlite3_stmt* query = nullptr;
    if (sqlite3_prepare_v2(store->readConnection(), sql, -1, &query, nullptr) != SQLITE_OK)
        return -1;
    int64 count = sqlite3_step(query) == SQLITE_ROW ? sqlite3_column_int64(query, 0) : -1;
    // Needed after every successful prepare; a failed one leaves the pointer null and nothing to
    // release.
    sqlite3_finalize(query);
    return count;
}

// Opens the path anew at each call, so the answer is for whatever node is there now. It is also
// false when the node cannot be opened. The path is followed if it is a symbolic link.
bool hasAttributes(const std::string& path) {
    BNode node(path.c_str());
    char name[B_ATTR_NAME_LENGTH];
    return node.InitCheck() == B_OK && node.GetNextAttrName(name) == B_OK;
}

// Gives 0 when the path cannot be read, and follows symbolic links.
ino_t inodeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Finds the record through the 8-byte key kept in the file's extended attribute, not through its
// path or inode. The record may therefore still name an older inode or entry, which some tests
// rely on. Without a key or a row, the result is a default record.
storage::NodeRecord recordOf(const std::string& path) {
    storage::NodeRecord record;
    char bytes[8];
    if (getxattr(path.c_str(), "user.kessaly.id", bytes, sizeof(bytes)) != sizeof(bytes))
        return record;
    storage::NodeKey key = 0;
    memcpy(&key, bytes, sizeof(key)); // little-endian host
    storage::AttributeStore* store = storage::AttributeStore::forCurrentThread();
    if (store != nullptr)
        store->getNode(key, &record);
    return record;
}

class NodeIdentityTest : public ::testing::Test {
protected:
    TemporaryVolume volume;
};

TEST_F(NodeIdentityTest, RemoveDropsTheRowsAndANewFileThereHasNone) {
    std::string path = volume.path("message");
    ASSERT_TRUE(writeFile(path));
    {
        BNode node(path.c_str());
        ASSERT_EQ(writeString(node, "Kessaly:status", "Expired"), 8);
        ASSERT_EQ(writeString(node, "Kessaly:target", "Orvane"), 7);
    }
    BEntry entry(path.c_str());
    ASSERT_EQ(entry.Remove(), B_OK);
    EXPECT_FALSE(entry.Exists());
    // Looks at the tables directly, because rows left behind would not show through the path of a
    // deleted file.
    EXPECT_EQ(countRows("SELECT count(*) FROM attributes"), 0);
    EXPECT_EQ(countRows("SELECT count(*) FROM nodes"), 0);
    ASSERT_TRUE(writeFile(path));
    EXPECT_FALSE(hasAttributes(path));
    // This file has no rows, and removing it must still succeed.
    EXPECT_EQ(entry.Remove(), B_OK);
    EXPECT_EQ(entry.Remove(), B_ENTRY_NOT_FOUND);
}

TEST_F(NodeIdentityTest, FileMadeAgainBehindTheKitsBackHasNoAttributes) {
    std::string path = volume.path("settings");
    ASSERT_TRUE(writeFile(path));
    {
        BNode node(path.c_str());
        ASSERT_EQ(writeString(node, "Kessaly:status", "New"), 4);
    }
    // Deleting past the kit leaves the rows in the store. The new file lacks the key, so it must
    // not pick them up even if it gets the same inode.
    ASSERT_EQ(unlink(path.c_str()), 0);
    ASSERT_TRUE(writeFile(path, "again"));
    EXPECT_FALSE(hasAttributes(path));
}

TEST_F(NodeIdentityTest, ReusedInodeInheritsNothingAndClearsTheDeadRows) {
    std::string first = volume.path("first");
    ASSERT_TRUE(writeFile(first));
    // Kept so that the loop below can tell when the file system hands this inode out again.
    ino_t freed = inodeOf(first);
    {
        BNode node(first.c_str());
        ASSERT_EQ(writeString(node, "Kessaly:status", "New"), 4);
    }
    ASSERT_EQ(unlink(first.c_str()), 0);
    // Freed inodes come back soon on the host's file systems; every file made meanwhile must
    // be clean either way.
    std::string reused;
    // The files made here stay in place, so each one takes a further inode until the freed one
    // comes up or 2000 have been tried.
    for (int i = 0; i < 2000 && reused.empty(); i++) {
        std::string candidate = volume.path("file" + std::to_string(i));
        ASSERT_TRUE(writeFile(candidate));
        ASSERT_FALSE(hasAttributes(candidate)) << candidate;
        if (inodeOf(candidate) == freed)
            reused = candidate;
    }
    if (reused.empty()) {
        // Reuse is up to the file system, so its absence skips the test and does not fail it.
        GTEST_SKIP() << "the file system did not reuse the inode";
    }
    BNode node(reused.c_str());
    EXPECT_FALSE(hasAttributes(reused));
    ASSERT_EQ(writeString(node, "Kessaly:target", "smtp"), 5);
    // Giving the new node its key dropped the rows recorded for the inode's former node.
    EXPECT_EQ(countRows("SELECT count(*) FROM nodes"), 1);
    EXPECT_EQ(countRows("SELECT count(*) FROM attributes"), 1);
    // Starts as true so that the check below passes only if readValue clears it.
    bool found = true;
    readValue(node, "Kessaly:status", &found);
    EXPECT_FALSE(found);
}

TEST_F(NodeIdentityTest, NewNodeOnARecordedInodeReplacesItsRows) {
    // The same inode without its key is what a new file on a reused inode looks like.
    std::string path = volume.path("node");
    ASSERT_TRUE(writeFile(path));
    {
        BNode node(path.c_str());
        ASSERT_EQ(writeString(node, "Kessaly:status", "New"), 4);
        ASSERT_EQ(writeString(node, "Kessaly:target", "Orvane"), 7);
    }
    ASSERT_EQ(removexattr(path.c_str(), "user.kessaly.id"), 0);
    BNode node(path.c_str());
    EXPECT_FALSE(hasAttributes(path));
    // Until this write the old rows remain. Giving the node a new key replaces them, so the former
    // two attributes give way to this one.
    ASSERT_EQ(writeString(node, "Kessaly:source", "smtpd"), 6);
    EXPECT_EQ(countRows("SELECT count(*) FROM nodes"), 1);
    EXPECT_EQ(countRows("SELECT count(*) FROM attributes"), 1);
    // The replaced node is journaled as removed, so journal readers learn of it too.
    EXPECT_EQ(countRows("SELECT count(*) FROM journal WHERE removed = 1"), 1);
}

TEST_F(NodeIdentityTest, CopyThatCarriedTheKeyDoesNotShareAttributes) {
    std::string original = volume.path("original");
    std::string copy = volume.path("copy");
    ASSERT_TRUE(writeFile(original));
    ASSERT_TRUE(writeFile(copy));
    BNode node(original.c_str());
    ASSERT_EQ(writeString(node, "Kessaly:status", "New"), 4);
    char key[8];
    ASSERT_EQ(getxattr(original.c_str(), "user.kessaly.id", key, sizeof(key)), 8);
    // Does what a copy that preserves extended attributes does: two existing files now present the
    // same key.
    ASSERT_EQ(setxattr(copy.c_str(), "user.kessaly.id", key, sizeof(key), 0), 0);

    BNode copied(copy.c_str());
    // The key is recorded for the original, which still exists, so the copy reads as having no
    // attributes.
    EXPECT_FALSE(hasAttributes(copy));
    ASSERT_EQ(writeString(copied, "Kessaly:status", "Old"), 4);
    EXPECT_EQ(readValue(copied, "Kessaly:status"), std::string("Old\0", 4));
    EXPECT_EQ(readValue(node, "Kessaly:status"), std::string("New\0", 4));
    char copyKey[8];
    ASSERT_EQ(getxattr(copy.c_str(), "user.kessaly.id", copyKey, sizeof(copyKey)), 8);
    // The first write to the copy gave it a key of its own; the original keeps its key and value.
    EXPECT_NE(memcmp(key, copyKey, sizeof(key)), 0);
}

TEST_F(NodeIdentityTest, NodeMovedByCopyKeepsItsAttributesOnceTheOriginalIsGone) {
    std::string original = volume.path("original");
    std::string moved = volume.path("moved");
    ASSERT_TRUE(writeFile(original));
    {
        BNode node(original.c_str());
        ASSERT_EQ(writeString(node, "Kessaly:status", "New"), 4);
    }
    char key[8];
    ASSERT_EQ(getxattr(original.c_str(), "user.kessaly.id", key, sizeof(key)), 8);
    ASSERT_TRUE(writeFile(moved));
    ASSERT_EQ(setxattr(moved.c_str(), "user.kessaly.id", key, sizeof(key), 0), 0);
    // This is what differs from the copy test: with the original gone, the file that carries its
    // key is taken as the same node.
    ASSERT_EQ(unlink(original.c_str()), 0);

    BNode node(moved.c_str());
    EXPECT_EQ(readValue(node, "Kessaly:status"), std::string("New\0", 4));
    // The write brings the recorded inode and name up to date, as the checks below show.
    ASSERT_EQ(writeString(node, "Kessaly:target", "nntp"), 5);
    storage::NodeRecord record = recordOf(moved);
    EXPECT_EQ(record.inode, inodeOf(moved));
    EXPECT_EQ(record.name, "moved");
}

TEST_F(NodeIdentityTest, NodeRestoredUnderItsNameAsANewInodeKeepsItsAttributes) {
    std::string path = volume.path("restored");
    std::string backup = volume.path("backup");
    ASSERT_TRUE(writeFile(path));
    {
        BNode node(path.c_str());
        ASSERT_EQ(writeString(node, "Kessaly:status", "New"), 4);
    }
    char key[8];
    ASSERT_EQ(getxattr(path.c_str(), "user.kessaly.id", key, sizeof(key)), 8);
    // Copied away with its extended attributes, deleted, copied back: a new inode.
    ASSERT_TRUE(writeFile(backup));
    // The backup is made while the first file still exists, so the two have different inodes.
    // Renaming it over the old path then gives a known name with a new inode.
    ASSERT_EQ(setxattr(backup.c_str(), "user.kessaly.id", key, sizeof(key), 0), 0);
    ASSERT_EQ(unlink(path.c_str()), 0);
    ASSERT_EQ(rename(backup.c_str(), path.c_str()), 0);
    ino_t restored = inodeOf(path);
    // Nothing has been written since, so the record still holds the old inode. Reading works all
    // the same.
    ASSERT_NE(recordOf(path).inode, restored);

    BNode node(path.c_str());
    EXPECT_EQ(readValue(node, "Kessaly:status"), std::string("New\0", 4));
    ASSERT_EQ(writeString(node, "Kessaly:status", "Old"), 4);
    // The write moved the record to the new inode.
    EXPECT_EQ(recordOf(path).inode, restored);
    EXPECT_EQ(readValue(node, "Kessaly:status"), std::string("Old\0", 4));
}

TEST_F(NodeIdentityTest, RenameThroughTheKitKeepsAttributesAndTheRecordedEntry) {
    std::string from = volume.path("from");
    ASSERT_EQ(mkdir(volume.path("folder").c_str(), 0755), 0);
    ASSERT_TRUE(writeFile(from));
    {
        BNode node(from.c_str());
        ASSERT_EQ(writeString(node, "Kessaly:status", "New"), 4);
    }
    BEntry entry(from.c_str());
    // The relative target is taken from the entry's own directory, so this changes the folder as
    // well as the name.
    ASSERT_EQ(entry.Rename("folder/to"), B_OK);
    std::string to = volume.path("folder/to");
    EXPECT_EQ(readValue(BNode(to.c_str()), "Kessaly:status"), std::string("New\0", 4));
    storage::NodeRecord record = recordOf(to);
    EXPECT_EQ(record.name, "to");
    EXPECT_EQ(record.directory, inodeOf(volume.path("folder")));
    std::string resolved;
    storage::AttributeStore* store = storage::AttributeStore::forCurrentThread();
    // Resolving goes by the recorded directory and name, so it would fail here if the rename had
    // left the old entry in the record.
    ASSERT_EQ(store->resolveNode(record, &resolved, nullptr, nullptr), B_OK);
    EXPECT_EQ(resolved, to);
}

TEST_F(NodeIdentityTest, RenameRefusesToClobberUnlessAsked) {
    std::string a = volume.path("a"), b = volume.path("b");
    ASSERT_TRUE(writeFile(a, "a"));
    ASSERT_TRUE(writeFile(b, "b"));
    {
        BNode node(b.c_str());
        ASSERT_EQ(writeString(node, "Kessaly:status", "Old"), 4);
    }
    BEntry entry(a.c_str());
    // Without the second argument an existing target is left alone, and the next call can still
    // find both files.
    EXPECT_EQ(entry.Rename("b"), B_FILE_EXISTS);
    EXPECT_EQ(entry.Rename("b", true), B_OK);
    // The name now belongs to the node that had no attributes; those of the replaced node must not
    // pass to it.
    EXPECT_FALSE(hasAttributes(b));
    // The replaced node's rows went with it.
    EXPECT_EQ(countRows("SELECT count(*) FROM nodes"), 0);
}

TEST_F(NodeIdentityTest, RemovingOneHardLinkKeepsTheAttributes) {
    std::string path = volume.path("linked");
    std::string other = volume.path("other-link");
    ASSERT_TRUE(writeFile(path));
    ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
    {
        BNode node(path.c_str());
        ASSERT_EQ(writeString(node, "Kessaly:status", "New"), 4);
    }
    BEntry entry(path.c_str());
    // The inode still has its other link, so the node lives on and its rows must stay.
    ASSERT_EQ(entry.Remove(), B_OK);
    EXPECT_EQ(readValue(BNode(other.c_str()), "Kessaly:status"), std::string("New\0", 4));
}

TEST_F(NodeIdentityTest, StaleNodeIsNotResolvedAndItsRowsGo) {
    std::string path = volume.path("gone");
    ASSERT_TRUE(writeFile(path));
    {
        BNode node(path.c_str());
        ASSERT_EQ(writeString(node, "Kessaly:status", "New"), 4);
    }
    storage::NodeRecord record = recordOf(path);
    // recordOf gives a default record when its lookup fails; this stops the test before it
    // resolves such a record.
    ASSERT_NE(record.key, 0);
    storage::AttributeStore* store = storage::AttributeStore::forCurrentThread();
    std::string resolved;
    entry_ref ref;
    node_ref node;
    ASSERT_EQ(store->resolveNode(record, &resolved, &ref, &node), B_OK);
    EXPECT_EQ(resolved, path);
    EXPECT_STREQ(ref.name, "gone");
    EXPECT_EQ(node.node, inodeOf(path));

    ASSERT_EQ(unlink(path.c_str()), 0);
    ASSERT_TRUE(writeFile(path)); // a new node under the old name
    // The name exists but leads to another node, so resolving refuses it. The same call drops the
    // dead node's rows and journals its removal, which the counts below check.
    EXPECT_EQ(store->resolveNode(record, &resolved, nullptr, nullptr), B_ENTRY_NOT_FOUND);
    EXPECT_EQ(countRows("SELECT count(*) FROM nodes"), 0);
    EXPECT_EQ(countRows("SELECT count(*) FROM attributes"), 0);
    EXPECT_EQ(countRows("SELECT count(*) FROM journal WHERE removed = 1"), 1);
}

TEST_F(NodeIdentityTest, SymbolicLinkCarriesAttributesOfItsOwn) {
    std::string target = volume.path("target");
    std::string linkPath = volume.path("link");
    ASSERT_TRUE(writeFile(target));
    ASSERT_EQ(symlink("target", linkPath.c_str()), 0);
    BEntry entry(linkPath.c_str());
    // Built from the entry, the node is the link itself; a BNode built from the path would open
    // the target.
    BNode linkNode(&entry);
    ASSERT_EQ(linkNode.InitCheck(), B_OK);
    ASSERT_EQ(writeString(linkNode, "Kessaly:status", "link"), 5);
    EXPECT_EQ(readValue(linkNode, "Kessaly:status"), std::string("link\0", 5));
    EXPECT_FALSE(hasAttributes(target)); // BNode(path) follows the link
    ASSERT_EQ(entry.Remove(), B_OK);
    // The link's rows went with it, and the target never had a row, so the table is empty.
    EXPECT_EQ(countRows("SELECT count(*) FROM nodes"), 0);
}

} // namespace
