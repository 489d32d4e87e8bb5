// The sending clients' queue and send pass on a scratch volume: queued messages go out latest
// first and become "Old"; one handled by another program meanwhile leaves the queue unsent; an
// unreadable one stays queued; a refused one stays "New" and queued; a busy pass is skipped.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "StoreFixture.h"
#include "TestFiles.h"
#include "mMessage822.h"
#include "ncSendingExchange.h"

namespace {

using testing_support::waitUntil;

// The tests run a real controller on its own looper thread, with the network replaced by a hook
// that records subjects. Messages stored on the scratch volume reach the queue through the query,
// which takes time, so each test waits for the expected queue length before it starts a pass.
// ExchangeMessages runs the pass in the test's thread under the looper lock, so its results are
// complete when it returns. Outcomes are then read from the recorded fields and from the stored
// files.
constexpr const char* kTarget = "T";

// Sends by recording the subject; the result for each subject comes from a table (0 when not
// listed).
class RecordingSender : public ncSendingExchange {
public:
    // Once Run has started the looper, its thread may use the controller, so configure below has
    // to take the lock.
    RecordingSender() { Run(); }

    bool Initialize(uint16) override { return true; }
    void configure() {
        Lock();
        configureQueue(true, kTarget, 0, 0, 5, 1);
        Unlock();
        // Setting the query does not fill the queue by itself; the rescan brings in messages
        // stored before the controller existed.
        Rescan();
    }
    void exchangeMessages() override {
        PassHooks hooks;
        hooks.start = [this](uint32 count) { started.push_back(count); };
        hooks.send = [this](mMessage822* message) {
            const std::string subject = message->GetHeaderContent("Subject", 0);
            sent.push_back(subject);
            // Looks the subject up with count first, so that operator[] does not insert unlisted
            // subjects. A result above 999 plays a refusal.
            return results.count(subject) ? results[subject] : 0;
        };
        hooks.end = [this] { ended++; };
        lastResult = sendPass(hooks);
    }
    // Under the lock: the queue's length.
    size_t pendingNow() {
        Lock();
        size_t count = countPending();
        Unlock();
        return count;
    }

    std::map<std::string, int32> results;
    std::vector<std::string> sent; // under the looper lock
    std::vector<uint32> started;
    int ended = 0;
    PassResult lastResult = PassNotConfigured;
};

std::string statusOf(const std::string& path) {
    auto message = testing_support::readStored(path);
    return message ? message->GetStatus() : "unreadable";
}

// The file of the stored message with that subject.
std::string fileOf(const std::string& volume, const std::string& subject) {
    // The first file with the subject wins, so a test that looks a message up by subject must not
    // store two alike.
    for (const std::string& file : testing_support::storedFiles(volume)) {
        auto message = testing_support::readStored(file);
        const char* found = message ? message->GetHeaderContent("Subject", 0) : nullptr;
        if (found != nullptr && subject == found)
            return file;
    }
    return "";
}

bool store(const std::string& subject, const char* target = kTarget) {
    return testing_support::storeMessage(
        {"From: a@example.com", "Subject: " + subject, "", "body of " + subject}, target);
}

class SendPassTest : public testing::Test {
protected:
    // Quit also has the controller deleted by its looper, hence the plain pointer and no delete.
    // This body runs before the members are destroyed, so the volume still exists while the
    // controller quits. sender is null when a test failed before start.
    ~SendPassTest() override {
        if (sender != nullptr)
            sender->Quit();
    }
    void start() {
        sender = new RecordingSender();
        sender->configure();
    }

    testing_support::ScratchVolume volume;
    RecordingSender* sender = nullptr;
};

// "first" is found by the rescan and "second" by the live query. Waiting for a length of 1 in
// between fixes the queue as first, second; the walk takes index 1 and then 0, which gives the
// expected order.
TEST_F(SendPassTest, QueuedMessagesGoOutLatestFirstAndBecomeOld) {
    ASSERT_TRUE(store("first"));
    ASSERT_TRUE(store("other target", "U"));
    start();
    ASSERT_TRUE(waitUntil([&] { return sender->pendingNow() == 1; }));
    ASSERT_TRUE(store("second"));
    ASSERT_TRUE(waitUntil([&] { return sender->pendingNow() == 2; }));
    sender->ExchangeMessages();
    ASSERT_TRUE(sender->Lock());
    EXPECT_EQ(sender->sent, (std::vector<std::string>{"second", "first"}));
    EXPECT_EQ(sender->started, std::vector<uint32>{2});
    EXPECT_EQ(sender->ended, 1);
    EXPECT_EQ(sender->countPending(), 0u);
    sender->Unlock();
    EXPECT_EQ(statusOf(fileOf(volume.root(), "first")), "Old");
    EXPECT_EQ(statusOf(fileOf(volume.root(), "second")), "Old");
    EXPECT_EQ(statusOf(fileOf(volume.root(), "other target")), "New");
}

TEST_F(SendPassTest, MessageHandledElsewhereLeavesTheQueueUnsentAndUnreadableStaysQueued) {
    ASSERT_TRUE(store("handled"));
    ASSERT_TRUE(store("removed"));
    ASSERT_TRUE(store("kept"));
    start();
    ASSERT_TRUE(waitUntil([&] { return sender->pendingNow() == 3; }));
    // With the looper locked the roster sees neither change before the pass.
    ASSERT_TRUE(sender->Lock());
    // Plays the other program: this separately loaded copy changes the stored status while the
    // queue still holds the entry.
    auto handled = testing_support::readStored(fileOf(volume.root(), "handled"));
    ASSERT_NE(handled, nullptr);
    handled->setStatus("Old");
    ASSERT_TRUE(handled->StoreMessage());
    ASSERT_EQ(unlink(fileOf(volume.root(), "removed").c_str()), 0);
    // The looper lock nests, so ExchangeMessages can take it again in this thread. Of the three
    // entries, "handled" is dropped unsent, "kept" is sent and dropped, and "removed" cannot be
    // read, which leaves one.
    sender->ExchangeMessages();
    EXPECT_EQ(sender->sent, std::vector<std::string>{"kept"});
    // The removed file's entry waits for the roster's report.
    EXPECT_EQ(sender->countPending(), 1u);
    sender->Unlock();
}

TEST_F(SendPassTest, RefusedMessageStaysNewAndQueuedAndIsTriedAgain) {
    ASSERT_TRUE(store("refused"));
    ASSERT_TRUE(store("accepted"));
    start();
    ASSERT_TRUE(waitUntil([&] { return sender->pendingNow() == 2; }));
    ASSERT_TRUE(sender->Lock());
    // The table is changed under the lock because the send hook reads it during a pass. 1009 lies
    // above the limit of 999, so the message is neither marked nor taken off the queue.
    sender->results["refused"] = 1009;
    sender->Unlock();
    sender->ExchangeMessages();
    EXPECT_EQ(sender->pendingNow(), 1u);
    EXPECT_EQ(statusOf(fileOf(volume.root(), "refused")), "New");
    EXPECT_EQ(statusOf(fileOf(volume.root(), "accepted")), "Old");
    // Only "refused" is left for this second pass, so it is recorded twice in all and "accepted"
    // once.
    sender->ExchangeMessages();
    ASSERT_TRUE(sender->Lock());
    EXPECT_EQ(std::count(sender->sent.begin(), sender->sent.end(), "refused"), 2);
    EXPECT_EQ(std::count(sender->sent.begin(), sender->sent.end(), "accepted"), 1);
    sender->Unlock();
}

// 150 messages need at least three groups of up to 64: 64, 64 and 22 when sending is quick, the
// last stored after the loop. Slow sending splits them further, and the expectations hold for any
// split.
TEST_F(SendPassTest, ManySentMessagesAreAllMarkedOldAcrossStatusGroups) {
    constexpr int kMessages = 150;
    for (int index = 0; index < kMessages; index++)
        ASSERT_TRUE(store("m" + std::to_string(index)));
    start();
    ASSERT_TRUE(waitUntil([&] { return sender->pendingNow() == kMessages; }));
    sender->ExchangeMessages();
    EXPECT_EQ(sender->pendingNow(), 0u);
    int old = 0;
    for (const std::string& file : testing_support::storedFiles(volume.root()))
        old += statusOf(file) == "Old";
    EXPECT_EQ(old, kMessages);
}

// ExchangeMessages tests the configured flag itself, so the pass is not even entered, and
// addEntryReference would refuse any entry reported to it.
TEST_F(SendPassTest, UnconfiguredControllerQueuesNothingAndRunsNoPass) {
    ASSERT_TRUE(store("waiting"));
    sender = new RecordingSender();
    sender->Rescan();
    sender->ExchangeMessages();
    EXPECT_EQ(sender->pendingNow(), 0u);
    ASSERT_TRUE(sender->Lock());
    EXPECT_TRUE(sender->sent.empty());
    sender->Unlock();
}

} // namespace
