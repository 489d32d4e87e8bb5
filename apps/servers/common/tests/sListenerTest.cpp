// Tests of the listen loop and the acceptor pool over real loopback connections.
#include "sListener.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "FrameworkTestSupport.h"
#include "LoopbackClient.h"
#include "StandardErrorCapture.h"
#include "TestFiles.h"

namespace {

using framework_testing::EchoAcceptor;
using framework_testing::EchoListener;
using framework_testing::Journal;
using framework_testing::shortPauses;
using testing_support::freePort;
using testing_support::LoopbackClient;
using testing_support::waitUntil;

// A listening socket of another program, holding its port.
class PortHolder {
public:
    PortHolder() : port(freePort()) {
        socket.connectPassive(testing_support::loopbackNumber, port);
    }
    ~PortHolder() { release(); }
    void release() {
        if (socket.isConnected())
            socket.dropConnection();
    }

    sSocket socket{0};
    const uint16 port;
};

std::string greetingOf(LoopbackClient& client) {
    return client.readLine().value_or("(none)");
}

// How long a test accepts that nothing happens, to see that something does not.
constexpr bigtime_t silence = 400000;

TEST(sListenerTest, ConnectionsAreNumberedFromZeroAcrossPortsAndKeepTheirPort) {
    sConnection::totalConnections = 0;
    Journal journal;
    const uint16 first = freePort();
    const uint16 second = freePort();
    EchoListener listener({first, second}, 10, &journal, shortPauses());
    const uint16 order[] = {first, second, first};
    std::vector<std::unique_ptr<LoopbackClient>> clients;
    for (int index = 0; index < 3; index++) {
        clients.push_back(std::make_unique<LoopbackClient>(order[index]));
        std::string greeting = greetingOf(*clients.back());
        EXPECT_EQ(greeting.rfind("hello " + std::to_string(index) + " port " +
                                     std::to_string(order[index]) + " ",
                                 0),
                  0u)
            << greeting;
    }
    for (auto& client : clients)
        client->sendLine("quit");
    ASSERT_TRUE(waitUntil([&] { return journal.count("end ") == 3; }));
    for (uint64 id = 0; id < 3; id++) {
        const std::vector<std::string> expected = {
            "incoming " + std::to_string(id), "accepted from 127.0.0.1 " + std::to_string(id),
            "session " + std::to_string(id), "end " + std::to_string(id)};
        EXPECT_EQ(journal.about(id), expected);
    }
}

// With the limit 1 a second client waits in the backlog, unanswered, until the first session
// ends; then the same acceptor takes it up.
TEST(sListenerTest, LimitOneServesTheSecondClientOnlyAfterTheFirstEnds) {
    Journal journal;
    const uint16 port = freePort();
    EchoListener listener({port}, 1, &journal, shortPauses());
    LoopbackClient first(port);
    std::string greeting = greetingOf(first);
    EXPECT_NE(greeting.find("acceptor 0"), std::string::npos) << greeting;
    LoopbackClient second(port);
    ASSERT_TRUE(second.isConnected());
    EXPECT_TRUE(second.staysSilent(silence));
    first.sendLine("quit");
    greeting = greetingOf(second);
    EXPECT_NE(greeting.find("acceptor 0"), std::string::npos) << greeting;
    EXPECT_EQ(listener.acceptorsCreated(), 1);
}

TEST(sListenerTest, LimitZeroAcceptsNothing) {
    Journal journal;
    const uint16 port = freePort();
    EchoListener listener({port}, 0, &journal, shortPauses());
    LoopbackClient client(port);
    ASSERT_TRUE(client.isConnected());
    EXPECT_TRUE(client.staysSilent(silence));
    EXPECT_TRUE(journal.all().empty());
    EXPECT_EQ(listener.acceptorsCreated(), 0);
}

// Every client of a burst within the limit gets a session of its own at once: none is queued
// behind another while a new acceptor is allowed.
TEST(sListenerTest, BurstWithinTheLimitRunsEverySessionAtOnce) {
    Journal journal;
    const uint16 port = freePort();
    constexpr int burst = 8;
    EchoListener listener({port}, 20, &journal, shortPauses());
    std::vector<std::unique_ptr<LoopbackClient>> clients;
    for (int index = 0; index < burst; index++)
        clients.push_back(std::make_unique<LoopbackClient>(port));
    for (auto& client : clients)
        EXPECT_EQ(greetingOf(*client).rfind("hello ", 0), 0u);
    // All still open: the sessions run side by side.
    for (auto& client : clients) {
        client->sendLine("ping");
        EXPECT_EQ(client->readLine(), "ping");
    }
    EXPECT_EQ(listener.acceptorsCreated(), burst);
}

// A port another program holds is said once on standard error and retried every pass; the
// other port serves meanwhile, and the held one serves once it is free.
TEST(sListenerTest, PortHeldElsewhereIsRetriedWhileTheOtherServes) {
    Journal journal;
    PortHolder holder;
    ASSERT_TRUE(holder.socket.isConnected());
    const uint16 free = freePort();
    sListener::Pauses pauses = shortPauses();
    pauses.quietInterval = 100000;
    testing_support::StreamCapture errors;
    auto listener = std::make_unique<EchoListener>(std::vector<uint16>{holder.port, free}, 10,
                                                   &journal, pauses);
    for (int round = 0; round < 3; round++) {
        LoopbackClient client(free);
        EXPECT_EQ(greetingOf(client).rfind("hello ", 0), 0u);
        client.sendLine("quit");
    }
    holder.release();
    std::optional<std::string> greeting;
    ASSERT_TRUE(waitUntil([&] {
        LoopbackClient client(holder.port);
        greeting = client.readLine(200000);
        return greeting.has_value();
    }));
    listener.reset();
    errors.restore();
    EXPECT_EQ(errors.text(), "test: cannot listen on port " + std::to_string(holder.port) +
                                 ": Address already in use\n");
}

// After each quiet interval the least recently used idle acceptor is retired, one at a time.
TEST(sListenerTest, IdleAcceptorsRetireOnePerQuietInterval) {
    Journal journal;
    const uint16 port = freePort();
    sListener::Pauses pauses = shortPauses();
    pauses.quietInterval = 500000;
    EchoListener listener({port}, 10, &journal, pauses);
    {
        std::vector<std::unique_ptr<LoopbackClient>> clients;
        for (int index = 0; index < 3; index++) {
            clients.push_back(std::make_unique<LoopbackClient>(port));
            EXPECT_EQ(greetingOf(*clients.back()).rfind("hello ", 0), 0u);
        }
        for (auto& client : clients)
            client->sendLine("quit");
        ASSERT_TRUE(waitUntil([&] { return journal.count("end ") == 3; }));
    }
    for (int left = 2; left >= 0; left--) {
        ASSERT_TRUE(waitUntil([&] { return EchoAcceptor::live <= left; }));
        // Only one went this interval.
        EXPECT_EQ(EchoAcceptor::live, left);
    }
    std::vector<std::string> gone;
    for (const std::string& entry : journal.all()) {
        if (entry.rfind("gone ", 0) == 0)
            gone.push_back(entry);
    }
    const std::vector<std::string> expected = {"gone acceptor 0", "gone acceptor 1",
                                               "gone acceptor 2"};
    EXPECT_EQ(gone, expected);
}

// The listener's end cuts running sessions off and quits every acceptor, leaving no
// descriptor behind.
TEST(sListenerTest, DestroyingTheListenerEndsLiveSessionsAndLeavesNoDescriptor) {
    const int before = testing_support::openDescriptors();
    Journal journal;
    const uint16 port = freePort();
    auto listener =
        std::make_unique<EchoListener>(std::vector<uint16>{port}, 10, &journal, shortPauses());
    std::vector<std::unique_ptr<LoopbackClient>> clients;
    for (int index = 0; index < 4; index++) {
        clients.push_back(std::make_unique<LoopbackClient>(port));
        EXPECT_EQ(greetingOf(*clients.back()).rfind("hello ", 0), 0u);
    }
    std::atomic<bool> destroyed{false};
    std::thread destroyer([&] {
        listener.reset();
        destroyed = true;
    });
    EXPECT_TRUE(waitUntil([&] { return destroyed.load(); }));
    destroyer.join();
    for (auto& client : clients)
        EXPECT_TRUE(client->waitClosed());
    EXPECT_EQ(EchoAcceptor::live, 0);
    EXPECT_EQ(journal.count("end "), 4);
    clients.clear();
    EXPECT_EQ(testing_support::openDescriptors(), before);
}

// A port whose server closed its connections first, leaving them in TIME_WAIT, serves again
// at once under a new listener.
TEST(sListenerTest, JustClosedPortServesAgain) {
    Journal journal;
    const uint16 port = freePort();
    {
        EchoListener listener({port}, 10, &journal, shortPauses());
        LoopbackClient client(port);
        EXPECT_EQ(greetingOf(client).rfind("hello ", 0), 0u);
    }
    testing_support::StreamCapture errors;
    EchoListener again({port}, 10, &journal, shortPauses());
    LoopbackClient client(port);
    EXPECT_EQ(greetingOf(client).rfind("hello ", 0), 0u);
    errors.restore();
    EXPECT_EQ(errors.text(), "");
}

TEST(sListenerTest, PortListStartingWithZeroListensOnNothing) {
    Journal journal;
    const uint16 port = freePort();
    EchoListener listener({0, port}, 10, &journal, shortPauses());
    LoopbackClient client;
    EXPECT_FALSE(client.connectTo(port));
}

} // namespace
