// Tests of an acceptor on its own: handing connections over, quitting mid-session and with a
// handover still queued.
#include "sAcceptor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "BMessage.h"
#include "FrameworkTestSupport.h"
#include "LoopbackClient.h"
#include "TestFiles.h"
#include "sWakeup.h"

namespace {

using framework_testing::EchoAcceptor;
using framework_testing::Journal;
using testing_support::LoopbackClient;
using testing_support::waitUntil;

// A listening socket and connections to it, each accepted into an sConnection.
class Connections {
public:
    Connections() { listener.connectPassive(testing_support::loopbackNumber, 0); }

    // A new client and the connection for it; the caller hands the connection over.
    sConnection* connect(LoopbackClient* client) {
        client->connectTo(listener.getLocalPortNumber());
        sSocket* accepted = listener.acceptConnection();
        return new sConnection(accepted, listener.getLocalPortNumber(),
                               accepted->getRemoteIPAddress());
    }

    sSocket listener{0};
};

TEST(sAcceptorTest, QuitMidSessionClosesTheSocketAndStillEndsTheConnection) {
    Journal journal;
    Connections connections;
    LoopbackClient client;
    sConnection* connection = connections.connect(&client);
    const uint64 id = connection->getID();
    auto* acceptor = new EchoAcceptor(&journal, 0);
    acceptor->markBusy();
    acceptor->acceptConnection(connection);
    EXPECT_EQ(client.readLine().value_or("").rfind("hello ", 0), 0u);
    EXPECT_TRUE(acceptor->isBusy());
    acceptor->Quit();
    EXPECT_TRUE(client.waitClosed());
    const std::vector<std::string> expected = {
        "incoming " + std::to_string(id), "accepted from 127.0.0.1 " + std::to_string(id),
        "session " + std::to_string(id), "end " + std::to_string(id), "gone acceptor 0"};
    EXPECT_EQ(journal.all(), expected);
}

// The second handover waits behind the first session; quitting must not leave its peer
// connected to nothing: it is ended and closed, its session never run.
TEST(sAcceptorTest, QueuedHandoverOfAQuittingAcceptorIsEndedAndClosed) {
    Journal journal;
    Connections connections;
    LoopbackClient first;
    LoopbackClient second;
    sConnection* running = connections.connect(&first);
    sConnection* waiting = connections.connect(&second);
    const uint64 waitingID = waiting->getID();
    auto* acceptor = new EchoAcceptor(&journal, 0);
    acceptor->acceptConnection(running);
    EXPECT_EQ(first.readLine().value_or("").rfind("hello ", 0), 0u);
    acceptor->acceptConnection(waiting);
    acceptor->Quit();
    EXPECT_TRUE(second.waitClosed());
    EXPECT_EQ(second.unread(), "");
    // It may have been taken up just before the quit closed the gate, but never run.
    const std::vector<std::string> events = journal.about(waitingID);
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events.front(), "incoming " + std::to_string(waitingID));
    EXPECT_EQ(events.back(), "end " + std::to_string(waitingID));
    EXPECT_FALSE(journal.contains("session " + std::to_string(waitingID)));
    EXPECT_TRUE(first.waitClosed());
}

// Held locked, the acceptor cannot take the handover up before it quits: the handover can
// only be ended by the quit.
TEST(sAcceptorTest, HandoverQueuedOnALockedAcceptorIsEndedByItsQuit) {
    Journal journal;
    Connections connections;
    LoopbackClient client;
    sConnection* connection = connections.connect(&client);
    const uint64 id = connection->getID();
    auto* acceptor = new EchoAcceptor(&journal, 0);
    ASSERT_TRUE(acceptor->Lock());
    acceptor->acceptConnection(connection);
    acceptor->Quit();
    EXPECT_TRUE(client.waitClosed());
    EXPECT_EQ(client.unread(), "");
    const std::vector<std::string> expected = {"incoming " + std::to_string(id),
                                               "end " + std::to_string(id), "gone acceptor 0"};
    EXPECT_EQ(journal.all(), expected);
}

// Once the session is over the busy mark is cleared and the freed signal raised.
TEST(sAcceptorTest, EndOfASessionClearsTheBusyMark) {
    Journal journal;
    Connections connections;
    LoopbackClient client;
    auto* acceptor = new EchoAcceptor(&journal, 0);
    auto freed = std::make_shared<sWakeup>();
    acceptor->setFreedSignal(freed);
    acceptor->markBusy();
    acceptor->acceptConnection(connections.connect(&client));
    EXPECT_EQ(client.readLine().value_or("").rfind("hello ", 0), 0u);
    client.sendLine("quit");
    EXPECT_TRUE(freed->wait(testing_support::kLongWait));
    EXPECT_FALSE(acceptor->isBusy());
    acceptor->Lock();
    acceptor->Quit();
}

TEST(sAcceptorTest, HandoverWithoutAConnectionIsIgnored) {
    Journal journal;
    auto* acceptor = new EchoAcceptor(&journal, 0);
    acceptor->PostMessage(sAcceptor::handoverCode);
    BMessage empty(sAcceptor::handoverCode);
    empty.AddPointer("Connection", nullptr);
    acceptor->PostMessage(&empty);
    acceptor->Lock();
    acceptor->Quit();
    const std::vector<std::string> expected = {"gone acceptor 0"};
    EXPECT_EQ(journal.all(), expected);
}

} // namespace
