// The road of a message through the router program, seen through the store's attributes: mail
// and news stored by another process as the servers and clients store them, split per target,
// redirected and routed again, filed, and at last expired and removed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "RouterTestSupport.h"

namespace {

using namespace orvane_testing;

const char* const kRules = "LogFile /boot/router.log\nLogLevel Error\n"
                           "Target alice TargetPattern alice@example.org\n"
                           "Target bob TargetPattern bob@example.org\n"
                           "Target news Newsgroups comp.lang.* Source news.example.net\n"
                           "Target outside Default\n"
                           "Redirect bob ReplyTo desk@example.org\n"
                           "alice@example.org\n"
                           "carol@elsewhere.net\n"
                           "\n"
                           "Folder Archive Query \"Kessaly:target == news\"\n"
                           "Expire alice Status Old Age 30\n";

class RoadTest : public EngineTest {};

// The headers of a stored message named name, in any case.
size_t headerCount(const std::string& bytes, const std::string& name) {
    size_t count = 0;
    for (const std::string& line : linesOf(bytes)) {
        if (line.size() > name.size() && strncasecmp(line.c_str(), name.c_str(), name.size()) == 0)
            count++;
        if (line == "\r" || line.empty())
            break;
    }
    return count;
}

std::vector<std::string> recipientsOf(const std::vector<Stored>& copies) {
    std::vector<std::string> recipients;
    for (const Stored& copy : copies)
        recipients.push_back(copy.recipients + " " + copy.status);
    std::sort(recipients.begin(), recipients.end());
    return recipients;
}

TEST_F(RoadTest, MailAndNewsTakeTheirRoadThroughTheRouter) {
    saveRules(volume.root(), kRules);
    RouterProcess router;
    ASSERT_TRUE(router.start());
    // The processor, the remover, the redirector and two manipulators.
    ASSERT_TRUE(router.waitForRescans(5)) << router.output();

    Message mail("three targets", {"alice@example.org", "bob@example.org", "dave@elsewhere.net"});
    mail.headers = {"Reply-To: sender@client.example.net"};
    Message article("an article", {}, "comp.lang.c", "news.example.net");
    std::vector<std::string> originals = storeAsSmtpd({mail, article});
    ASSERT_EQ(originals.size(), 2u);

    // Settled: the originals, bob's copy and the redirected copy "Old"; alice's two copies
    // (one from the mail, one from the redirect), outside's two and the news copy "New".
    ASSERT_TRUE(waitUntil([] {
        return storedFor("alice").size() == 2 && storedFor("outside").size() == 2 &&
               storedFor("news").size() == 1 &&
               storedWhere("(Kessaly:status == New) && (Kessaly:target == Orvane)").empty() &&
               storedWhere("(Kessaly:status == New) && (Kessaly:target == bob)").empty() &&
               !storedFor("news").empty() && storedFor("news")[0].folder == "Archive";
    })) << router.output()
        << router.errors();
    for (const std::string& path : originals)
        EXPECT_EQ(stringAttribute(path, "Kessaly:status"), "Old") << path;

    EXPECT_EQ(recipientsOf(storedFor("alice")),
              (std::vector<std::string>{"alice@example.org New", "alice@example.org New"}));
    EXPECT_EQ(recipientsOf(storedFor("bob")), (std::vector<std::string>{"bob@example.org Old"}));
    EXPECT_EQ(recipientsOf(storedFor("outside")),
              (std::vector<std::string>{"carol@elsewhere.net New", "dave@elsewhere.net New"}));
    std::vector<Stored> news = storedFor("news");
    ASSERT_EQ(news.size(), 1u);
    EXPECT_EQ(news[0].recipients, "-");
    EXPECT_EQ(news[0].source, "news.example.net");
    EXPECT_EQ(news[0].status, "New");
    EXPECT_EQ(news[0].folder, "Archive");

    // The redirected copy: addressed to the rule's addresses with one "Reply-To", back at the
    // router and routed again.
    std::vector<Stored> redirected;
    for (const Stored& stored : storedFor("Orvane")) {
        if (std::find(originals.begin(), originals.end(), stored.path) == originals.end())
            redirected.push_back(stored);
    }
    ASSERT_EQ(redirected.size(), 1u);
    EXPECT_EQ(redirected[0].recipients, "alice@example.org,carol@elsewhere.net");
    EXPECT_EQ(redirected[0].status, "Old");
    EXPECT_EQ(headerCount(redirected[0].bytes, "Reply-To:"), 1u);
    EXPECT_NE(redirected[0].bytes.find("Reply-To: desk@example.org"), std::string::npos);

    // Fetched and deleted by the user as pop3d marks it, a month old: the next full rescan of
    // the expiry rule (the reload starts one) expires it and the remover deletes it.
    std::vector<Stored> alice = storedFor("alice");
    const std::string fetched = alice[0].path;
    const std::string kept = alice[1].path;
    {
        BNode node(fetched.c_str());
        ASSERT_EQ(node.WriteAttr("Kessaly:status", B_STRING_TYPE, 0, "Old", 4), 4);
    }
    const time_t monthAgo = time(NULL) - 31 * 86400;
    const struct timespec times[2] = {{monthAgo, 0}, {monthAgo, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, fetched.c_str(), times, 0), 0);
    saveRules(volume.root(), kRules);
    EXPECT_TRUE(waitUntil([&] { return !std::filesystem::exists(fetched); })) << router.output();
    EXPECT_TRUE(storedWhere("Kessaly:status == Expired").empty());
    EXPECT_EQ(storedAt(fetched).status, "-");
    std::vector<Stored> left = storedFor("alice");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].path, kept);
    EXPECT_EQ(router.stop(), 0);
    EXPECT_NE(router.output().find("Removed " + fetched + "\n"), std::string::npos);
}

} // namespace
