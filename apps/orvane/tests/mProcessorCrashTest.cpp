// Tests that a router killed at any moment never loses or doubles a message: each message is
// split exactly once, however often the process dies while splitting.
#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "EngineTestSupport.h"

namespace {

using namespace orvane_testing;

// A processor in a process of its own, with the rule file at rulePath.
pid_t startRouter(const std::string& rulePath) {
    std::vector<std::string> arguments = {PROCESSOR_HELPER, rulePath};
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    return pid;
}

class mProcessorCrashTest : public EngineTest {};

TEST_F(mProcessorCrashTest, KilledRouterNeverLosesOrDoublesAMessage) {
    const char* rules = "Target local TargetPattern *@example.org\nTarget outside Default\n";
    std::string rulePath = volume.path("Orvane_settings");
    ASSERT_TRUE(makeFile(rulePath, rules));
    const int kMessages = 300;
    std::vector<Message> messages;
    for (int i = 0; i < kMessages; i++)
        messages.push_back({"crash " + std::to_string(i), {"u@example.org", "v@elsewhere.net"}});
    std::vector<std::string> paths = storeAsSmtpd(messages);
    ASSERT_EQ(paths.size(), static_cast<size_t>(kMessages));

    // Killed at moments spread over its work, so some deaths fall inside a group.
    for (bigtime_t delay : {30000, 60000, 90000, 120000, 150000, 200000, 250000}) {
        pid_t router = startRouter(rulePath);
        ASSERT_GT(router, 0);
        snooze(delay);
        kill(router, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(router, &status, 0), router);
    }
    // What is left, the router does when it runs again.
    useRules(rules);
    startProcessor();
    ASSERT_TRUE(waitUntil(
        [] { return storedWhere("(Kessaly:status=New) && (Kessaly:target=Orvane)").empty(); }));

    std::set<std::string> ids;
    for (const std::string& path : paths) {
        EXPECT_EQ(stringAttribute(path, "Kessaly:status"), "Old") << path;
        ids.insert(stringAttribute(path, "Message822:Message-ID"));
    }
    for (const char* target : {"local", "outside"}) {
        std::map<std::string, int> copies;
        for (const Stored& copy : storedFor(target))
            copies[stringAttribute(copy.path, "Message822:Message-ID")]++;
        EXPECT_EQ(copies.size(), ids.size()) << target;
        for (const auto& [id, count] : copies) {
            EXPECT_TRUE(ids.count(id) != 0) << target << " " << id;
            EXPECT_EQ(count, 1) << target << " " << id;
        }
    }
}

} // namespace
