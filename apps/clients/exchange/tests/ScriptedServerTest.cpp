// The scripted server the client tests talk to, driven by an sSocket: it plays each
// connection's script, records what it received, collects data up to ".", holds on a file,
// and fails (exit 1, nothing more answered) at the first line that differs.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "ReturnedText.h"
#include "ScriptedServer.h"
#include "sSocket.h"

namespace {

using testing_support::expectStep;
using testing_support::jsonText;
using testing_support::readFile;
using testing_support::ScriptedServer;
using testing_support::sendStep;
using testing_support::steps;
using testing_support::take;
using testing_support::waitUntil;

// Each test gives a server of its own one list of JSON steps per connection, in the order the
// connections are made, and plays the client by hand over an sSocket. What the client sees is
// checked through readLine and getError, what the server saw through its record, its failure text
// and its exit status. Server states are polled with waitUntil, since they change independently of
// the client's calls.
constexpr uint32 kLoopback = 0x7f000001;

// The first connection covers the text, data, hold and close steps, the second the raw bytes. The
// second socket connects after done(0), so it meets the second script.
TEST(ScriptedServerTest, PlaysEachConnectionsScriptAndRecordsTheBytes) {
    ScriptedServer server;
    const std::string data = server.path("data");
    const std::string release = server.path("release");
    ASSERT_TRUE(server.start({
        steps({sendStep("220-first"), sendStep("220 hello"), expectStep("HELO me"), sendStep("250"),
               "{\"expectData\": " + jsonText(data) + "}",
               "{\"waitFile\": " + jsonText(release) + "}", sendStep("250 done"),
               "{\"close\": true}"}),
        steps({"{\"sendRaw\": \"AAEC\"}", sendStep("x")}),
    }));
    sSocket socket(0);
    socket.setTimeOut(10);
    ASSERT_TRUE(socket.connectActive(kLoopback, server.port()));
    EXPECT_EQ(take(socket.readLine()), "220-first");
    EXPECT_EQ(take(socket.readLine()), "220 hello");
    ASSERT_TRUE(socket.writeLine("HELO me"));
    EXPECT_EQ(take(socket.readLine()), "250");
    ASSERT_TRUE(socket.writeLine("Subject: x"));
    ASSERT_TRUE(socket.writeLine(""));
    ASSERT_TRUE(socket.writeLine("..dot"));
    ASSERT_TRUE(socket.writeLine("."));
    // Held until the file exists.
    socket.setTimeOut(1);
    EXPECT_EQ(socket.readLine(), nullptr);
    // Two null reads are told apart by the error: 1 here, after the one-second time-out on a
    // connection still open, and 5 below, once the server has closed it.
    EXPECT_EQ(socket.getError(), 1);
    std::ofstream(release).put('x');
    socket.setTimeOut(10);
    EXPECT_EQ(take(socket.readLine()), "250 done");
    EXPECT_EQ(socket.readLine(), nullptr);
    EXPECT_EQ(socket.getError(), 5);
    EXPECT_TRUE(waitUntil([&] { return server.done(0); }));
    // The data file holds the message as meant: the doubled dot is reduced to one and the closing
    // "." left out. The record below keeps the bytes as sent, with "..dot", the "." line and the
    // earlier HELO.
    EXPECT_EQ(readFile(data), "Subject: x\r\n\r\n.dot\r\n");
    EXPECT_EQ(server.received(0), "HELO me\r\nSubject: x\r\n\r\n..dot\r\n.\r\n");

    sSocket second(0);
    second.setTimeOut(10);
    ASSERT_TRUE(second.connectActive(kLoopback, server.port()));
    char* raw = second.readLine();
    ASSERT_NE(raw, nullptr);
    // The line starts with a zero byte, so both strings are built with an explicit length of 3; as
    // C strings they would be empty. What the next step sends after these bytes is not compared.
    EXPECT_EQ(std::string(raw, 3), std::string("\0\1\2", 3));
    delete[] raw;
    EXPECT_FALSE(server.failed());
}

// sendData is used because writeLine would add the correct line end. The 8 bytes are the seven of
// "HELO me" and the LF, and the expected text differs in nothing but that ending.
TEST(ScriptedServerTest, FirstMismatchEndsTheServerWithStatus1) {
    ScriptedServer server;
    ASSERT_TRUE(server.start({steps({expectStep("HELO me"), sendStep("250 never")})}));
    sSocket socket(0);
    socket.setTimeOut(10);
    ASSERT_TRUE(socket.connectActive(kLoopback, server.port()));
    // A bare LF where CR LF is required.
    ASSERT_EQ(socket.sendData("HELO me\n", 8, 0), 8);
    EXPECT_EQ(socket.readLine(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return server.failed(); }));
    // Connections and steps are counted from 0, so this names the expectStep that opens the
    // script.
    EXPECT_NE(server.failure().find("connection 0 step 0"), std::string::npos) << server.failure();
    EXPECT_TRUE(waitUntil([&] { return server.exited(); }));
    // Having waited for exited, the status comes from the server's own end and not from being
    // stopped.
    EXPECT_EQ(server.stop(), 1);
}

// The surplus connection is still established, so the client's connect succeeds and the failure
// shows on the server's side alone. The first socket stays open meanwhile.
TEST(ScriptedServerTest, ConnectionBeyondTheScriptIsAFailure) {
    ScriptedServer server;
    ASSERT_TRUE(server.start({steps({sendStep("220 only")})}));
    sSocket first(0);
    first.setTimeOut(10);
    ASSERT_TRUE(first.connectActive(kLoopback, server.port()));
    EXPECT_EQ(take(first.readLine()), "220 only");
    sSocket second(0);
    ASSERT_TRUE(second.connectActive(kLoopback, server.port()));
    EXPECT_TRUE(waitUntil([&] { return server.failed(); }));
    EXPECT_NE(server.failure().find("not in the script"), std::string::npos);
}

} // namespace
