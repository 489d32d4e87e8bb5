// The router program killed while mail arrives: early, in the middle of a burst and during the
// first full rescan of a restarted router. Once a last router has caught up, every mail has
// exactly one copy per target its recipients give and nothing else carries attributes.
#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "RouterTestSupport.h"

namespace {

using namespace orvane_testing;

const char* const kRules = "Target a TargetPattern *@a.example\n"
                           "Target b TargetPattern *@b.example\n"
                           "Target c TargetPattern *@c.example\n";
const char* const kTargets[] = {"a", "b", "c"};
const int kMails = 1000;

class RouterCrashTest : public EngineTest {};

void killRouter(RouterProcess& router) {
    router.stop(SIGKILL);
}

TEST_F(RouterCrashTest, KilledRouterLeavesEveryMailWithOneCopyPerTarget) {
    saveRules(volume.root(), kRules);
    // One to three recipients over the three targets, by the mail's number.
    std::vector<Message> mails;
    std::map<std::string, std::set<std::string>> expectedTargets; // by subject
    for (int i = 0; i < kMails; i++) {
        const int mask = i % 7 + 1;
        Message mail("burst " + std::to_string(i));
        for (int target = 0; target < 3; target++) {
            if ((mask & (1 << target)) == 0)
                continue;
            mail.recipients.push_back("u" + std::to_string(i) + "@" + kTargets[target] +
                                      ".example");
            expectedTargets[mail.subject].insert(kTargets[target]);
        }
        mails.push_back(mail);
    }
    std::vector<std::string> originals;
    std::thread burst([&] { originals = storeAsSmtpd(mails); });
    // Joined also when an assertion ends the test early.
    struct Joiner {
        std::thread& thread;
        ~Joiner() {
            if (thread.joinable())
                thread.join();
        }
    } joiner{burst};

    {
        // Early: right after the start.
        RouterProcess router;
        ASSERT_TRUE(router.start());
        snooze(50000);
        killRouter(router);
    }
    {
        // In the middle of the burst, while the router splits what came so far.
        RouterProcess router;
        ASSERT_TRUE(router.start());
        waitUntil([&] { return filesInStore(volume.root()).size() >= kMails / 2; });
        killRouter(router);
    }
    burst.join();
    ASSERT_EQ(originals.size(), static_cast<size_t>(kMails));
    {
        // During the first full rescan of a restarted router.
        RouterProcess router;
        ASSERT_TRUE(router.start());
        ASSERT_TRUE(router.waitForOutput("Processing new messages...\n")) << router.output();
        killRouter(router);
    }
    RouterProcess router;
    ASSERT_TRUE(router.start());
    ASSERT_TRUE(waitUntil(
        [] { return storedWhere("(Kessaly:status == New) && (Kessaly:target == Orvane)").empty(); },
        4 * testing_support::kLongWait))
        << router.output();
    EXPECT_EQ(router.stop(), 0);

    // Every original "Old", every copy once per expected target.
    std::set<std::string> originalPaths(originals.begin(), originals.end());
    for (const std::string& path : originals)
        EXPECT_EQ(stringAttribute(path, "Kessaly:status"), "Old") << path;
    std::map<std::string, std::map<std::string, int>> copies; // subject -> target -> count
    size_t withoutAttributes = 0;
    for (const std::string& path : filesInStore(volume.root())) {
        if (originalPaths.count(path) != 0)
            continue;
        const std::string target = stringAttribute(path, "Kessaly:target");
        if (target == "-" && stringAttribute(path, "Kessaly:status") == "-") {
            withoutAttributes++;
            continue;
        }
        copies[stringAttribute(path, "Message822:Subject")][target]++;
    }
    for (const auto& [subject, targets] : expectedTargets) {
        std::map<std::string, int> expected;
        for (const std::string& target : targets)
            expected[target] = 1;
        EXPECT_EQ(copies[subject], expected) << subject;
    }
    EXPECT_EQ(copies.size(), expectedTargets.size());
    // Files a killed group had made before its commit: content without attributes, which no
    // query finds.
    RecordProperty("FilesWithoutAttributes", static_cast<int>(withoutAttributes));
    printf("files without attributes left by the kills: %zu\n", withoutAttributes);
}

} // namespace
