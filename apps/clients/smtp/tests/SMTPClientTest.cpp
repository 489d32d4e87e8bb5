// The smtp client in process against the scripted server: a message becomes "Old" only after
// the server's positive final reply, the panel shows the exchange, and hostile servers cost one
// failure each, bounded in time and memory, after which the next message goes out on a new
// connection.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "BWindow.h"
#include "ClientTestSupport.h"
#include "ProtocolTestSupport.h"
#include "fFrame.h"
#include "fGauge.h"
#include "fLabel.h"
#include "fWindow.h"

namespace {

using namespace smtp_testing;

// Runs the whole client inside the test process and judges it from outside, by the status of the
// stored messages, the log file, the labels of the panel and the bytes the scripted server
// received. Each test writes its server script, the settings and the messages first, then hands a
// body to runClient, which runs it in a second thread once start-up is over. Since the
// application's own pulse is stopped there, an exchange begins when the body calls pulse(). After
// that the body polls with waitUntil, because the exchange goes on in other threads.
constexpr const char* kTarget = "T";

// The base64 text of bytes, for sendRaw steps.
std::string base64(const std::string& bytes) {
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    size_t index = 0;
    // Whole groups of three bytes, each giving four characters. "Man" is 0x4D616E, whose six-bit
    // parts 19, 22, 5 and 46 give "TWFu". The test adds to index instead of subtracting from
    // size(), which is unsigned and would wrap for texts shorter than two bytes.
    for (; index + 2 < bytes.size(); index += 3) {
        // The casts to uint8 matter for bytes from 0x80 up: a signed char would be extended with
        // one bits and spoil the rest of the group. The seeded noise is full of such bytes.
        uint32 group =
            (uint8)bytes[index] << 16 | (uint8)bytes[index + 1] << 8 | (uint8)bytes[index + 2];
        for (int shift = 18; shift >= 0; shift -= 6)
            text += alphabet[(group >> shift) & 63];
    }
    // One or two bytes are left over, and '=' fills the text up to four characters: "M" becomes
    // "TQ==" and "Ma" becomes "TWE=".
    if (index < bytes.size()) {
        uint32 group = (uint8)bytes[index] << 16;
        if (index + 1 < bytes.size())
            group |= (uint8)bytes[index + 1] << 8;
        text += alphabet[(group >> 18) & 63];
        text += alphabet[(group >> 12) & 63];
        text += index + 1 < bytes.size() ? alphabet[(group >> 6) & 63] : '=';
        text += '=';
    }
    return text;
}

std::string rawStep(const std::string& bytes, int repeat = 1) {
    // The bytes stand in the script once with the count beside them, so 400000 continuation lines
    // don't make a script of several megabytes. Base64 lets NULs and bytes that are not text pass
    // through JSON.
    return "{\"sendRaw\": \"" + base64(bytes) + "\", \"repeat\": " + std::to_string(repeat) + "}";
}

// The steps up to and including the message's data.
std::vector<std::string> throughData(const std::string& id) {
    (void)id;
    // Ends just where the server owes its final reply, so that each test can append the reply, or
    // the lack of one, that it is about.
    return join(greetingSteps(),
                {expectStep("MAIL FROM:<sender@example.com>"), sendStep("250 ok"),
                 expectStep("RCPT TO:<to@example.com>"), sendStep("250 ok"), expectStep("DATA"),
                 sendStep("354 go on"), "{\"expectData\": \"\"}"});
}

size_t count(const std::string& text, const std::string& part) {
    // The search goes on one character after each hit, so overlapping hits count too: "aa" is
    // found twice in "aaa".
    size_t found = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        found++;
    return found;
}

struct FinalReplyCase {
    const char* name;
    std::vector<std::string> afterData; // the server's steps after the data
    bool sent;
};

class FinalReplyTest : public testing::TestWithParam<FinalReplyCase> {};

TEST_P(FinalReplyTest, MessageIsOldOnlyAfterAPositiveFinalReply) {
    const FinalReplyCase& row = GetParam();
    ClientVolume volume;
    ScriptedServer server;
    const std::string release = server.path("release");
    std::vector<std::string> connection = throughData("<1@x>");
    // The server stops here until the test creates the release file. That opens a window in which
    // the data has arrived but no reply has been given, and the status can be looked at in it.
    connection.push_back("{\"waitFile\": " + jsonText(release) + "}");
    connection = join(connection, row.afterData);
    ASSERT_TRUE(server.start({steps(connection)}));
    const std::string log = volume.path("smtp.log");
    volume.writeSettings(targetLine(kTarget, server.port()) + "LogFile " + log +
                         "\nLogLevel SendOK\nLogLevel SendError\n");
    ASSERT_TRUE(storeFor(kTarget, "<1@x>"));
    runClient([&] {
        pulse();
        // The data is in; the reply is held.
        ASSERT_TRUE(
            waitUntil([&] { return server.received(0).find("\r\n.\r\n") != std::string::npos; }));
        // Time for a client that marks the message too early to do so; without the pause the check
        // could pass merely by being quick.
        snooze(200000);
        EXPECT_EQ(volume.statusOf("<1@x>"), "New");
        FILE* file = fopen(release.c_str(), "w");
        ASSERT_NE(file, nullptr);
        fclose(file);
        // The log line has to come before the status check. In the failing rows the status is
        // "New" from the start, so only the log shows that the attempt is over.
        ASSERT_TRUE(waitUntil([&] {
            return readFile(log).find(row.sent ? "[SendOK]" : "[SendError]") != std::string::npos;
        })) << readFile(log);
        EXPECT_TRUE(
            waitUntil([&] { return volume.statusOf("<1@x>") == (row.sent ? "Old" : "New"); }));
        // Tried once in the pass.
        EXPECT_EQ(count(server.received(0), "DATA\r\n"), 1u);
    });
    EXPECT_FALSE(server.failed()) << server.failure();
}

// After a 451 or 554 the script demands an RSET, so the client has to keep the connection and
// reset it. The late row stalls 3 s against the 1 s time-out of ShortTimeOutSettings, so its
// positive reply comes too late to count.
INSTANTIATE_TEST_SUITE_P(
    Replies, FinalReplyTest,
    testing::Values(
        FinalReplyCase{"Positive", {sendStep("250 queued")}, true},
        FinalReplyCase{"Transient",
                       {sendStep("451 try later"), expectStep("RSET"), sendStep("250 reset")},
                       false},
        FinalReplyCase{"Refused",
                       {sendStep("554 rejected"), expectStep("RSET"), sendStep("250 reset")},
                       false},
        FinalReplyCase{"DropAfterTheData", {"{\"close\": true}"}, false},
        FinalReplyCase{"LaterThanTheTimeOut", {"{\"stall\": 3}", sendStep("250 late")}, false}),
    [](const testing::TestParamInfo<FinalReplyCase>& info) { return info.param.name; });

// What the panel shows, read under the window's lock.
struct Shown {
    std::string caption, action, state, target, address;
    // -1 means the panel was not read, which differs from a label showing 0. In the same way
    // enabled starts as true, so that a failed read can't satisfy the checks that expect false.
    long sent = -1, total = -1, toSend = -1;
    bool enabled = true;
};

std::string labelText(fObject* panel, const char* name) {
    // The cast yields null both for a missing object and for one that is no label, so either case
    // reads as "", like a label without lines.
    auto* label = dynamic_cast<fLabel*>(panel->findObject(name));
    if (label == nullptr || label->getLineCount() == 0)
        return "";
    return label->getLine(0)->getText();
}

Shown readPanel() {
    Shown shown;
    fWindow* window = Main::getMain()->getMainWindow();
    // A failed Lock returns the defaults without an Unlock; past this point the one exit goes
    // through the Unlock below.
    if (window == nullptr || !window->getWindow()->Lock())
        return shown;
    fObject* group = window->findObject("MainGroup");
    if (auto* frame =
            dynamic_cast<fFrame*>(group != nullptr ? group->findObject("Name") : nullptr)) {
        shown.caption = frame->getText();
        shown.enabled = frame->getEnabled();
        shown.action = labelText(frame, "Action");
        shown.state = labelText(frame, "State");
        shown.target = labelText(frame, "Target");
        shown.address = labelText(frame, "ServerAddress");
        // The leading "0" makes an empty label read as 0, where std::stol would throw on an empty
        // text. It changes no number, as stol reads decimal by default: "012" is 12.
        shown.sent = std::stol("0" + labelText(frame, "MessagesSent"));
        shown.total = std::stol("0" + labelText(frame, "TotalMessagesSent"));
        shown.toSend = std::stol("0" + labelText(frame, "MessagesToSend"));
    }
    window->getWindow()->Unlock();
    return shown;
}

TEST(SMTPClientPanelTest, PanelShowsTheExchangeAndWaitsAfterIt) {
    ClientVolume volume;
    ScriptedServer server;
    // One connection carries both messages, so the script has a single greeting followed by two
    // message dialogues.
    ASSERT_TRUE(server.start(
        {steps(join(join(greetingSteps(), messageSteps("sender@example.com", "to@example.com")),
                    messageSteps("sender@example.com", "to@example.com")))}));
    volume.writeSettings(targetLine(kTarget, server.port()));
    ASSERT_TRUE(storeFor(kTarget, "<1@x>"));
    ASSERT_TRUE(storeFor(kTarget, "<2@x>"));
    runClient([&] {
        ASSERT_NE(Main::getMain()->getMainWindow(), nullptr);
        Shown before = readPanel();
        EXPECT_EQ(before.caption, "127.0.0.1 Target: T");
        EXPECT_EQ(before.target, "T");
        EXPECT_EQ(before.address, "127.0.0.1");
        EXPECT_FALSE(before.enabled);
        pulse();
        ASSERT_TRUE(waitUntil([&] {
            return volume.statusOf("<1@x>") == "Old" && volume.statusOf("<2@x>") == "Old";
        }));
        // The stored statuses say nothing about the panel, so wait for the panel itself before
        // comparing its counters.
        ASSERT_TRUE(waitUntil([&] { return readPanel().action == "Waiting..."; }));
        Shown after = readPanel();
        EXPECT_EQ(after.sent, 2);
        EXPECT_EQ(after.toSend, 2);
        EXPECT_EQ(after.total, 2);
        EXPECT_EQ(after.state, "queued");
        EXPECT_FALSE(after.enabled);
    });
    EXPECT_FALSE(server.failed()) << server.failure();
}

struct HostileCase {
    const char* name;
    std::vector<std::string> connection; // the hostile server's steps
    std::vector<std::string> body;       // the first message's body lines
};

// The first message is read into memory whole; beyond it the client may hold little.
long allowedGrowthKiB(const HostileCase& row) {
    // Each line counts two bytes more for its line end. A body of "b" adds nothing and leaves
    // 16384 KiB. The big body has 200000 * 101 bytes, or 19726 KiB, and twice that on top gives
    // 55836 KiB.
    size_t bytes = 0;
    for (const std::string& line : row.body)
        bytes += line.size() + 2;
    return 16 * 1024 + static_cast<long>(bytes / 1024) * 2;
}

std::string seededNoise() {
    // The fixed seed gives the same bytes in every run, so a failure can be repeated.
    std::mt19937 generator(22);
    std::string bytes(256 * 1024, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(generator() & 0xff);
    return bytes;
}

std::vector<std::string> trickle() {
    std::vector<std::string> list;
    // 19 characters half a second apart take 9.5 s. Each gap is shorter than the 1 s time-out, so
    // a limit that starts afresh with every byte would not end this greeting early.
    for (char c : std::string("220 slow greeting\r\n")) {
        list.push_back(rawStep(std::string(1, c)));
        list.push_back("{\"stall\": 0.5}");
    }
    return list;
}

std::vector<std::string> bigBody() {
    // About 20 MB of lines.
    return std::vector<std::string>(200000, std::string(99, 'x'));
}

class HostileServerTest : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileServerTest, CostsOneFailureThenTheNextMessageGoesOutOnANewConnection) {
    const HostileCase& row = GetParam();
    ClientVolume volume;
    ScriptedServer server;
    // The first connection gets the hostile script and the second an ordinary one, so the second
    // script runs only if the client really connects again.
    ASSERT_TRUE(server.start(
        {steps(row.connection),
         steps(join(greetingSteps(), messageSteps("sender@example.com", "to@example.com")))}));
    const std::string log = volume.path("smtp.log");
    volume.writeSettings(targetLine(kTarget, server.port()) + "LogFile " + log +
                         "\nLogLevel SendOK\nLogLevel SendError\nLogLevel Error\n");
    ASSERT_TRUE(storeFor(kTarget, "<1@x>", "to@example.com", row.body));
    runClient([&] {
        // Taken after start-up and before the pulse, so that the growth is that of the exchange.
        // The figure covers the client because it runs in this process.
        const long residentBefore = residentKiB();
        const bigtime_t start = system_time();
        pulse();
        // Either entry counts as the failure, since the rows break off at different stages, some
        // at the greeting and one in the middle of the data.
        ASSERT_TRUE(waitUntil([&] {
            return readFile(log).find("[SendError]") != std::string::npos ||
                   readFile(log).find("[Error]") != std::string::npos;
        })) << readFile(log);
        // Bounded by the 1 s time-out, with room for a loaded machine.
        EXPECT_LT(system_time() - start, 15000000);
        EXPECT_LT(residentKiB() - residentBefore, allowedGrowthKiB(row));
        EXPECT_EQ(volume.statusOf("<1@x>"), "New");
        // A new message: a hit, then the countdown to the next exchange.
        ASSERT_TRUE(storeFor(kTarget, "<2@x>"));
        snooze(300000);
        // Six pulses are one more than the hitDelay of 5 that SMTPSettingsTest expects in a
        // configuration.
        for (int index = 0; index < 6; index++)
            pulse();
        // Both messages are waiting now and the script accepts one of them. Sender and recipient
        // are the same for both, so either may be the one that goes out.
        EXPECT_TRUE(waitUntil([&] {
            return volume.statusOf("<2@x>") == "Old" || volume.statusOf("<1@x>") == "Old";
        })) << readFile(log);
        EXPECT_TRUE(
            waitUntil([&] { return server.received(1).find("HELO") != std::string::npos; }));
    });
}

// The rows attack different limits: a line of 2 MiB that never ends, noise, silence, slow bytes,
// 4000000 bytes of a reply without a last line, and a server that stops taking data. The last one
// needs the big body, as a small one would fit into the socket buffers and never block the sender.
INSTANTIATE_TEST_SUITE_P(
    Servers, HostileServerTest,
    testing::Values(
        HostileCase{"LineOfTwoMebibytes", {rawStep(std::string(2 * 1024 * 1024, '2'))}, {"b"}},
        HostileCase{"SeededNoiseWithNuls", {rawStep(seededNoise())}, {"b"}},
        HostileCase{"SilenceAfterConnect", {"{\"stall\": 5}"}, {"b"}},
        HostileCase{"OneBytePerHalfSecond", trickle(), {"b"}},
        HostileCase{"EndlessContinuationLines", {rawStep("250-more\r\n", 400000)}, {"b"}},
        HostileCase{
            "StopsReadingDuringTheData",
            join(greetingSteps(), {expectStep("MAIL FROM:<sender@example.com>"), sendStep("250 ok"),
                                   expectStep("RCPT TO:<to@example.com>"), sendStep("250 ok"),
                                   expectStep("DATA"), sendStep("354 go on"), "{\"stall\": 8}"}),
            bigBody()}),
    [](const testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

} // namespace
