// Tests of one volume shared by several processes and threads: each sees the others' writes,
// concurrent writers never fail, refs resolve across processes, and a killed writer leaves the
// store consistent.
#include "AttributeStore.h"
#include "BEntry.h"
#include "BNode.h"
#include "StorageTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sqlite3.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using storage_testing::readValue;
using storage_testing::runHelper;
using storage_testing::startHelper;
using storage_testing::TemporaryVolume;
using storage_testing::waitHelper;
using storage_testing::writeFile;
using storage_testing::writeString;

// Googletest builds a new fixture for each test, so each one starts on its own volume with a file
// named "shared" and nothing left over from earlier tests.
class CrossProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = volume.path("shared");
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs against a
        // file that is not there.
        ASSERT_TRUE(writeFile(path));
    }

    TemporaryVolume volume;
    std::string path;
};

TEST_F(CrossProcessTest, EachProcessSeesTheOthersWrites) {
    // The node stays open while helpers write, so the reads below also show that an open node
    // picks up changes committed by another process.
    BNode node(path.c_str());
    // The count includes the terminating NUL: six letters and the NUL make 7.
    ASSERT_EQ(writeString(node, "Kessaly:target", "Orvane"), 7);
    std::string output;
    ASSERT_EQ(runHelper({"read", path, "Kessaly:target"}, &output), 0);
    // The helper prints the value without its NUL; a seventh byte in the output would make this
    // comparison fail.
    EXPECT_EQ(output, "Orvane");

    ASSERT_EQ(runHelper({"write", path, "Kessaly:status", "Old"}), 0);
    // The explicit length keeps the NUL in the expected string; without it the constructor would
    // stop after "Old" and compare three bytes with four.
    EXPECT_EQ(readValue(node, "Kessaly:status"), std::string("Old\0", 4));
    // The new value is shorter than the old one, 5 bytes over 7, so a tail of "Orvane" left behind
    // would show up in the next comparison.
    ASSERT_EQ(runHelper({"write", path, "Kessaly:target", "smtp"}), 0);
    EXPECT_EQ(readValue(node, "Kessaly:target"), std::string("smtp\0", 5));

    // Status 2 is how the helper reports a missing attribute, so an empty value and a missing one
    // stay distinguishable.
    ASSERT_EQ(runHelper({"read", path, "Kessaly:missing"}), 2);
}

TEST_F(CrossProcessTest, RemovalInAnotherProcessDropsTheAttributes) {
    {
        // The inner scope closes this node before the helper removes the file, so no handle from
        // this process is involved in the removal.
        BNode node(path.c_str());
        ASSERT_EQ(writeString(node, "Kessaly:status", "Expired"), 8);
    }
    ASSERT_EQ(runHelper({"remove", path}), 0);
    // The name is used again, and the file system may hand out the same inode number too. Neither
    // may bring the old attributes back.
    ASSERT_TRUE(writeFile(path));
    BNode node(path.c_str());
    char name[B_ATTR_NAME_LENGTH];
    // B_ENTRY_NOT_FOUND on the very first call means the list is empty, not merely that
    // "Kessaly:status" is gone.
    EXPECT_EQ(node.GetNextAttrName(name), B_ENTRY_NOT_FOUND);
}

// Two helper processes and four threads write to the same node at once. Each writer has its own
// name prefix, so none overwrites another and the final count shows any lost write.
TEST_F(CrossProcessTest, ConcurrentWritersInThreadsAndProcessesNeverFail) {
    constexpr int kWrites = 150;
    std::vector<pid_t> helpers;
    for (int process = 0; process < 2; process++) {
        helpers.push_back(startHelper(
            {"hammer", path, "process" + std::to_string(process) + ":", std::to_string(kWrites)}));
        ASSERT_GT(helpers.back(), 0);
    }
    std::vector<std::thread> threads;
    // One slot per thread: the threads touch different elements, so they need no lock, and the
    // slots are read only after the joins.
    std::vector<int> failures(4, 0);
    for (int thread = 0; thread < 4; thread++) {
        // The loop variable is captured by value because it changes while the threads run. The
        // rest is captured by reference and outlives them thanks to the joins.
        threads.emplace_back([&, thread] {
            BNode node(path.c_str());
            for (int32 i = 0; i < kWrites; i++) {
                std::string name = "thread" + std::to_string(thread) + ":" + std::to_string(i);
                if (node.WriteAttr(name.c_str(), B_INT32_TYPE, 0, &i, sizeof(i)) != 4)
                    failures[thread]++;
                // No writer stores -1, so a read that leaves the variable untouched counts as a
                // failure.
                int32 back = -1;
                if (node.ReadAttr(name.c_str(), B_INT32_TYPE, 0, &back, sizeof(back)) != 4 ||
                    back != i)
                    failures[thread]++;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (pid_t helper : helpers)
        EXPECT_EQ(waitHelper(helper), 0);
    for (int thread = 0; thread < 4; thread++)
        EXPECT_EQ(failures[thread], 0) << "thread " << thread;
    BNode node(path.c_str());
    int count = 0;
    char name[B_ATTR_NAME_LENGTH];
    while (node.GetNextAttrName(name) == B_OK)
        count++;
    // Six writers with 150 names each give 900 attributes.
    EXPECT_EQ(count, 6 * kWrites);
}

TEST_F(CrossProcessTest, RefMadeHereResolvesInAnotherProcess) {
    // A subfolder makes the ref point to a directory other than the volume's root.
    ASSERT_EQ(mkdir(volume.path("day").c_str(), 0755), 0);
    std::string file = volume.path("day/message");
    ASSERT_TRUE(writeFile(file));
    entry_ref ref;
    ASSERT_EQ(BEntry(file.c_str()).GetRef(&ref), B_OK);
    std::string output;
    // The ref travels as plain text: device number, directory number and leaf name. The helper has
    // to find the folder's path from the two numbers alone.
    ASSERT_EQ(
        runHelper({"resolve", std::to_string(ref.device), std::to_string(ref.directory), ref.name},
                  &output),
        0);
    EXPECT_EQ(output, file);
}

TEST_F(CrossProcessTest, KilledWriterLeavesTheStoreConsistent) {
    pid_t writer = startHelper({"flip", path, "20", "1000000"});
    ASSERT_GT(writer, 0);
    // The pause gives the helper time to get into its writes. Where exactly the kill lands is left
    // to chance, so the checks below accept each state between two commits.
    usleep(300000);
    ASSERT_EQ(kill(writer, SIGKILL), 0);
    // The expected -1 tells a helper ended by a signal from one that exited with a status.
    EXPECT_EQ(waitHelper(writer), -1);

    storage::AttributeStore* store = storage::AttributeStore::forCurrentThread();
    ASSERT_NE(store, nullptr);
    sqlite3_stmt* query = nullptr;
    ASSERT_EQ(
        sqlite3_prepare_v2(store->readConnection(), "PRAGMA integrity_check", -1, &query, nullptr),
        SQLITE_OK);
    ASSERT_EQ(sqlite3_step(query), SQLITE_ROW);
    // SQLite answers with the single row "ok" when it finds no damage; otherwise the first row
    // describes a problem.
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(query, 0)), "ok");
    sqlite3_finalize(query);
    ASSERT_EQ(sqlite3_prepare_v2(store->readConnection(),
                                 "SELECT count(*), count(DISTINCT value) FROM attributes", -1,
                                 &query, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(query), SQLITE_ROW);
    int64 count = sqlite3_column_int64(query, 0);
    int64 distinct = sqlite3_column_int64(query, 1);
    sqlite3_finalize(query);
    // Either no commit was made before the kill, or all 20 attributes carry the same value. A
    // half-applied change would show as fewer than 20 rows, or as 20 rows with 2 values.
    EXPECT_TRUE((count == 0 && distinct == 0) || (count == 20 && distinct == 1))
        << count << " attributes with " << distinct << " values";
    // And the store still takes writes.
    BNode node(path.c_str());
    EXPECT_EQ(writeString(node, "Kessaly:status", "New"), 4);
}

} // namespace
