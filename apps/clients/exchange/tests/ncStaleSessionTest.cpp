// The check before a new step on an idle connection: a quiet live connection is kept, one the
// server ended (a pending reply, or a close) is dropped with its pending line read.
#include <gtest/gtest.h>

#include <string>

#include "ReturnedText.h"
#include "ScriptedServer.h"
#include "ncStaleSession.h"
#include "sSocket.h"

namespace {

using testing_support::ScriptedServer;
using testing_support::sendStep;
using testing_support::steps;
using testing_support::take;
using testing_support::waitUntil;

constexpr uint32 kLoopback = 0x7f000001;

TEST(ncStaleSessionTest, KeepsAQuietConnectionAndDropsAnEndedOne) {
    ScriptedServer server;
    ASSERT_TRUE(server.start(
        {steps({sendStep("220 hello"), "{\"stall\": 0.5}", sendStep("421 idle for too long")}),
         steps({sendStep("220 hello"), "{\"close\": true}"})}));
    sSocket socket(0);
    socket.setTimeOut(10);
    std::string line = "untouched";
    EXPECT_FALSE(ncStaleSession::dropIfEnded(&socket, &line));
    ASSERT_TRUE(socket.connectActive(kLoopback, server.port()));
    EXPECT_EQ(take(socket.readLine()), "220 hello");
    EXPECT_FALSE(ncStaleSession::dropIfEnded(&socket, &line));
    EXPECT_EQ(line, "untouched");
    EXPECT_TRUE(socket.isConnected());
    // The pending reply.
    ASSERT_TRUE(waitUntil([&] { return server.done(0); }));
    snooze(200000);
    EXPECT_TRUE(ncStaleSession::dropIfEnded(&socket, &line));
    EXPECT_EQ(line, "421 idle for too long");
    EXPECT_FALSE(socket.isConnected());
    // A close.
    ASSERT_TRUE(socket.connectActive(kLoopback, server.port()));
    EXPECT_EQ(take(socket.readLine()), "220 hello");
    ASSERT_TRUE(waitUntil([&] { return server.done(1); }));
    snooze(200000);
    EXPECT_TRUE(ncStaleSession::dropIfEnded(&socket, &line));
    EXPECT_EQ(line, "");
    EXPECT_FALSE(socket.isConnected());
}

} // namespace
