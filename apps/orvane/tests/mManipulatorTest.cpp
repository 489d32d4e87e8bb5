// Tests of the manipulator and the remover: ages against modification times, the bytes
// written, failed writes, and deleting expired files only inside the store.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "EngineTestSupport.h"
#include "mMessage822.h"

namespace {

using namespace orvane_testing;

const time_t kDay = 86400;

// Stores a message of target T through the helper with that status, last modified daysAgo.
std::string storeFor(const char* target, const char* status, int daysAgo) {
    Message message("for " + std::string(target));
    message.target = target;
    std::vector<std::string> paths = storeAsSmtpd({message});
    if (paths.size() != 1)
        return "";
    mMessage822 stored;
    if (!stored.ReadMessage(paths[0].c_str()))
        return "";
    stored.setStatus(status);
    if (!stored.StoreMessage())
        return "";
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = time(NULL) - daysAgo * kDay;
    times[0].tv_nsec = times[1].tv_nsec = 0;
    if (utimensat(AT_FDCWD, paths[0].c_str(), times, 0) != 0)
        return "";
    return paths[0];
}

// Writes the routing attributes of an expired message onto a node.
void markExpired(const std::string& path) {
    BNode node(path.c_str());
    ASSERT_EQ(node.InitCheck(), B_OK) << path;
    ASSERT_EQ(node.WriteAttr("BEOS:TYPE", B_MIME_STRING_TYPE, 0, "message/rfc822", 15), 15);
    ASSERT_EQ(node.WriteAttr("Kessaly:status", B_STRING_TYPE, 0, "Expired", 8), 8);
}

class mManipulatorTest : public EngineTest {};

TEST_F(mManipulatorTest, AgeCountsBackFromTheModificationTime) {
    const struct {
        const char* rule;
        std::vector<std::string> statuses; // of old31, old29, new31 afterwards
        size_t sets;                       // hooks of two full rescans
    } cases[] = {
        // Once expired, a message no longer matches a query on "Old".
        {"Expire T Status Old Age 30\n", {"Expired", "Old", "New"}, 1},
        {"Expire T Age 0\n", {"Expired", "Expired", "Expired"}, 6},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.rule);
        EngineWorld world;
        world.useRules(entry.rule);
        std::vector<std::string> paths = {storeFor("T", "Old", 31), storeFor("T", "Old", 29),
                                          storeFor("T", "New", 31)};
        std::string other = storeFor("U", "Old", 31);
        for (const std::string& path : paths)
            ASSERT_FALSE(path.empty());
        TestManipulator* manipulator = world.startManipulator(0);
        size_t expired = std::count(entry.statuses.begin(), entry.statuses.end(), "Expired");
        // The first rescan, asked for by SetConfiguration, and a second one.
        ASSERT_TRUE(world.hooks->waitFor(expired, "set "));
        manipulator->SynchronusRescan();
        EXPECT_EQ(world.hooks->count("set "), entry.sets);
        EXPECT_EQ(world.hooks->count("set " + leafOf(paths[0]) + " Kessaly:status=Expired"),
                  entry.sets == 1 ? 1u : 2u);
        for (size_t i = 0; i < paths.size(); i++)
            EXPECT_EQ(stringAttribute(paths[i], "Kessaly:status"), entry.statuses[i]) << i;
        EXPECT_EQ(stringAttribute(other, "Kessaly:status"), "Old");
        EXPECT_EQ(world.hooks->count("not set "), 0u);
    }
}

TEST_F(mManipulatorTest, ValueIsWrittenWithItsNulAndAgainAtEveryRescan) {
    useRules("SetAttribute X-Flag Value \"a b\" Query \"Kessaly:target == T\"\n"
             "Folder Archive Query \"Kessaly:target == T\"\n");
    std::string path = storeFor("T", "New", 0);
    ASSERT_FALSE(path.empty());
    TestManipulator* flag = startManipulator(0);
    startManipulator(1);
    ASSERT_TRUE(hooks->waitFor(1, "set " + leafOf(path) + " X-Flag=a b"));
    ASSERT_TRUE(hooks->waitFor(1, "set " + leafOf(path) + " Kessaly:folder=Archive"));
    BNode node(path.c_str());
    attr_info info;
    ASSERT_EQ(node.GetAttrInfo("X-Flag", &info), B_OK);
    EXPECT_EQ(info.type, B_STRING_TYPE);
    char bytes[8];
    ASSERT_EQ(node.ReadAttr("X-Flag", B_STRING_TYPE, 0, bytes, sizeof(bytes)), 4);
    EXPECT_EQ(std::string(bytes, 4), std::string("a b\0", 4));
    EXPECT_EQ(stringAttribute(path, "Kessaly:folder"), "Archive");
    flag->SynchronusRescan();
    EXPECT_EQ(hooks->count("set " + leafOf(path) + " X-Flag=a b"), 2u);
}

TEST_F(mManipulatorTest, FailedWriteCallsTheFailedHook) {
    useRules("SetAttribute " + std::string(300, 'n') + " Value v Query \"Kessaly:target == T\"\n");
    std::string path = storeFor("T", "New", 0);
    ASSERT_FALSE(path.empty());
    startManipulator(0);
    ASSERT_TRUE(hooks->waitFor(1, "not set "));
    EXPECT_EQ(hooks->snapshot(), std::vector<std::string>{"not set " + leafOf(path)});
}

TEST_F(mManipulatorTest, RemoverDeletesExpiredFilesOnlyInsideTheStore) {
    useRules("");
    std::string first = storeFor("T", "Expired", 0);
    std::string second = storeFor("U", "Expired", 3);
    std::string kept = storeFor("T", "Old", 0);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    std::string outside = volume.path("expired elsewhere");
    ASSERT_TRUE(makeFile(outside, readFile(first)));
    markExpired(outside);
    std::string folder = first.substr(0, first.rfind('/')) + "/expired folder";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    markExpired(folder);

    TestRemover* remover = startRemover();
    ASSERT_TRUE(hooks->waitFor(2, "removed "));
    ASSERT_TRUE(hooks->waitFor(2, "not removed "));
    EXPECT_TRUE(readFile(first).empty());
    EXPECT_NE(access(first.c_str(), F_OK), 0);
    EXPECT_NE(access(second.c_str(), F_OK), 0);
    EXPECT_EQ(access(outside.c_str(), F_OK), 0);
    EXPECT_EQ(access(folder.c_str(), F_OK), 0);
    EXPECT_EQ(hooks->count("not removed expired elsewhere"), 1u);
    EXPECT_EQ(hooks->count("not removed expired folder"), 1u);

    // A report for a file that is no longer expired deletes nothing and calls no hook. (Once
    // the removed files left the result set, so that no new file reuses a node still held.)
    ASSERT_TRUE(waitUntil([&] { return remover->CountQueryItems() == 2; }));
    hooks->clear();
    std::string gone = kept + ".gone";
    ASSERT_TRUE(makeFile(gone));
    reportCreated(remover, kept);
    reportCreated(remover, gone, true);
    ASSERT_TRUE(hooks->waitFor(1, "not removed "));
    EXPECT_EQ(hooks->snapshot(), std::vector<std::string>{"not removed " + leafOf(gone)});
    EXPECT_EQ(access(kept.c_str(), F_OK), 0);
}

} // namespace
