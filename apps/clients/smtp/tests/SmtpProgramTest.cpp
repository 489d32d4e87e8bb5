// The smtp program as a process on a scratch volume against scripted servers: its trace and log
// lines, quitting and reloading during a stalled exchange, two targets that differ in case, and
// running without its description file or without the group for the panels.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ClientTestSupport.h"
#include "LoopbackClient.h"
#include "ProtocolTestSupport.h"
#include "PythonOracle.h"
#include "ServerProcess.h"

namespace {

using namespace smtp_testing;
using testing_support::ServerProcess;

// Starts the built programs as separate processes and checks them by their output, exit status,
// log file and the messages left on the volume. ClientVolume and the scripted servers are prepared
// first, since the program reads its settings and connects on its own once started; unlike the
// tests in process, these post no pulses. SIGTERM ends each run, and an exit status of 0 is part
// of what is tested. The last test sets the client against the real smtpd and compares what went
// in with what came out.
size_t count(const std::string& text, const std::string& part) {
    size_t found = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        found++;
    return found;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    // getline drops the line ends, and a final one adds no empty entry: "a\nb\n" gives two lines.
    // The exact count of trace lines relies on this.
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// The real program on the volume, headless.
class SmtpProcess : public ServerProcess {
public:
    SmtpProcess(const ClientVolume& volume, const std::string& program = SMTP_PROGRAM)
        : ServerProcess(program) {
        // Both variables must be set before start(), as they are meant for the environment of the
        // new process.
        setEnvironment("KESSALY_ROOT", volume.root());
        setEnvironment("KESSALY_HEADLESS", "1");
    }
};

TEST(SmtpProgramTest, ExchangeOfTwoMessagesPrintsItsTraceAndLogsEachSent) {
    ClientVolume volume;
    ScriptedServer server;
    ASSERT_TRUE(server.start(
        {steps(join(join(greetingSteps(), messageSteps("sender@example.com", "to@example.com")),
                    messageSteps("sender@example.com", "to@example.com")))}));
    const std::string log = volume.path("smtp.log");
    // Written out without ExchangeIntervall, so the default interval applies; targetLine would put
    // a 0 there.
    volume.writeSettings("Target T Address 127.0.0.1 Port " + std::to_string(server.port()) +
                         " DomainName client.example\nLogFile " + log + "\nLogLevel SendOK\n");
    ASSERT_TRUE(storeFor("T", "<1@x>"));
    ASSERT_TRUE(storeFor("T", "<2@x>"));
    SmtpProcess smtp(volume);
    ASSERT_TRUE(smtp.start());
    ASSERT_TRUE(waitUntil(
        [&] { return volume.statusOf("<1@x>") == "Old" && volume.statusOf("<2@x>") == "Old"; }));
    // The second message can be "Old" before the closing line is printed. Stopping at that moment
    // could cut the trace to five lines.
    ASSERT_TRUE(waitUntil([&] { return smtp.output().find("Done sending") != std::string::npos; }));
    EXPECT_EQ(smtp.stop(SIGTERM, 10000000), 0);
    // Latest first: the order the query reported them in decides which is which.
    const std::vector<std::string> lines = linesOf(smtp.output());
    ASSERT_EQ(lines.size(), 6u) << smtp.output();
    EXPECT_EQ(lines[0], "Sending 2 new messages for \"T\" to \"127.0.0.1\".");
    // Either message may go first, so the first ID is taken from the trace and the other follows
    // from it. From the line 'Sending "<1@x>"...' this keeps '"<1@x>"...', and five characters
    // from position 1 are "<1@x>".
    const std::string first = lines[1].substr(std::string("Sending ").size());
    ASSERT_TRUE(first == "\"<1@x>\"..." || first == "\"<2@x>\"...") << lines[1];
    const std::string firstID = first.substr(1, 5);
    const std::string secondID = firstID == "<1@x>" ? "<2@x>" : "<1@x>";
    EXPECT_EQ(lines[2], "Sent \"" + firstID + "\".");
    EXPECT_EQ(lines[3], "Sending \"" + secondID + "\"...");
    EXPECT_EQ(lines[4], "Sent \"" + secondID + "\".");
    EXPECT_EQ(lines[5], "Done sending messages for \"T\".");
    const std::string logged = readFile(log);
    // The pattern starts at the bracket that closes the field before the level, so that field's
    // content is not compared. The line end makes sure that nothing follows the ID.
    EXPECT_EQ(count(logged, "] [SendOK] \"" + firstID + "\"\n"), 1u) << logged;
    EXPECT_EQ(count(logged, "] [SendOK] \"" + secondID + "\"\n"), 1u) << logged;
    EXPECT_FALSE(server.failed()) << server.failure();
}

TEST(SmtpProgramTest, TerminationDuringAStalledExchangeEndsPromptly) {
    ClientVolume volume;
    ScriptedServer server;
    ASSERT_TRUE(server.start({steps({"{\"stall\": null}"})}));
    volume.writeSettings(targetLine("T", server.port()));
    ASSERT_TRUE(storeFor("T", "<1@x>"));
    SmtpProcess smtp(volume);
    ASSERT_TRUE(smtp.start());
    ASSERT_TRUE(waitUntil([&] { return server.connected(0); }));
    // Gives the client time to get from the new connection into the wait for the greeting, the
    // state in which it is to be stopped.
    snooze(300000);
    const bigtime_t start = system_time();
    EXPECT_EQ(smtp.stop(SIGTERM, 10000000), 0);
    // The reply would take the 300 s time-out; the drop ends it at once.
    EXPECT_LT(system_time() - start, 5000000);
    // The server never accepted the message, so it must stay unsent for a later run.
    EXPECT_EQ(volume.statusOf("<1@x>"), "New");
}

TEST(SmtpProgramTest, ChangedSettingsDuringAStalledExchangeRecreateTheClient) {
    ClientVolume volume;
    ScriptedServer server;
    ASSERT_TRUE(server.start(
        {steps({"{\"stall\": null}"}),
         steps(join(greetingSteps(), messageSteps("sender@example.com", "to@example.com")))}));
    // This adds a second ExchangeIntervall to the 0 that targetLine writes, and the last one wins.
    // At 600 the running client would not try again within the 10 s allowed below, so a quick
    // delivery must come from a client made anew.
    const std::string settings = targetLine("T", server.port(), " ExchangeIntervall 600");
    volume.writeSettings(settings);
    ASSERT_TRUE(storeFor("T", "<1@x>"));
    SmtpProcess smtp(volume);
    ASSERT_TRUE(smtp.start());
    ASSERT_TRUE(waitUntil([&] { return server.connected(0); }));
    snooze(300000);
    const bigtime_t start = system_time();
    // The same text is written again: the write itself has to cause the reload, not a difference
    // in content.
    volume.writeSettings(settings);
    ASSERT_TRUE(waitUntil([&] { return volume.statusOf("<1@x>") == "Old"; }));
    // Quit, made anew, and its first pulse: well within the 300 s of the stalled reply.
    EXPECT_LT(system_time() - start, 10000000);
    EXPECT_EQ(smtp.stop(SIGTERM, 10000000), 0);
}

TEST(SmtpProgramTest, TwoServersOfTargetsThatDifferInCaseSendEachMessageOnce) {
    ClientVolume volume;
    constexpr int kMessages = 6;
    // Each server can take all six messages, so a client that picks up those of the other target
    // is not stopped by the script and shows in the count.
    std::vector<std::string> accepting = greetingSteps();
    for (int index = 0; index < kMessages; index++)
        accepting = join(accepting, messageSteps("sender@example.com", "to@example.com"));
    ScriptedServer upper, lower;
    ASSERT_TRUE(upper.start({steps(accepting)}));
    ASSERT_TRUE(lower.start({steps(accepting)}));
    // The short interval makes both clients exchange again and again, which gives a second sending
    // the chance to happen.
    volume.writeSettings(targetLine("T", upper.port(), " ExchangeIntervall 1") +
                         targetLine("t", lower.port(), " ExchangeIntervall 1"));
    // Odd numbers go to "T" and even ones to "t", three messages each.
    for (int index = 0; index < kMessages; index++)
        ASSERT_TRUE(storeFor(index % 2 ? "T" : "t", "<" + std::to_string(index) + "@x>"));
    SmtpProcess smtp(volume);
    ASSERT_TRUE(smtp.start());
    ASSERT_TRUE(waitUntil([&] { return volume.allOld(kMessages); }));
    // Two more seconds after everything is "Old", so that a message sent again in a later exchange
    // would still be caught.
    snooze(2000000);
    EXPECT_EQ(smtp.stop(SIGTERM, 10000000), 0);
    // Counted over both servers together, so a message sent once by each client gives 2 and fails.
    const std::string both = upper.received(0) + lower.received(0);
    for (int index = 0; index < kMessages; index++)
        EXPECT_EQ(count(both, "Message-ID: <" + std::to_string(index) + "@x>\r\n"), 1u) << index;
    // Each script offers more messages than come; the end of the program closes it there.
    for (ScriptedServer* server : {&upper, &lower})
        EXPECT_TRUE(!server->failed() || server->failure().find("peer closed") != std::string::npos)
            << server->failure();
}

struct WindowlessCase {
    const char* name;
    bool copyWithoutVorn;    // run a copy of the program from a folder without "Vorn"
    const char* settingsGui; // a description in the settings folder instead of the program's
    const char* report;      // the start-up report, or NULL for none
};

class SmtpWithoutPanelTest : public testing::TestWithParam<WindowlessCase> {};

TEST_P(SmtpWithoutPanelTest, ReportsOnceAndStillSendsAndLogs) {
    const WindowlessCase& row = GetParam();
    ClientVolume volume;
    // The volume's constructor has put the description there, so each row begins by taking it
    // away.
    std::filesystem::remove(volume.settingsFolder() + "/smtp_gui");
    if (row.settingsGui != nullptr) {
        FILE* file = fopen((volume.settingsFolder() + "/smtp_gui").c_str(), "w");
        ASSERT_NE(file, nullptr);
        fputs(row.settingsGui, file);
        fclose(file);
    }
    std::string program = SMTP_PROGRAM;
    if (row.copyWithoutVorn) {
        program = volume.path("bare/smtp");
        std::filesystem::create_directories(volume.path("bare"));
        std::filesystem::copy_file(SMTP_PROGRAM, program);
    }
    ScriptedServer server;
    ASSERT_TRUE(server.start(
        {steps(join(greetingSteps(), messageSteps("sender@example.com", "to@example.com")))}));
    const std::string log = volume.path("smtp.log");
    // The "Error" level is switched on because the start-up report is also looked for in the log.
    volume.writeSettings(targetLine("T", server.port(), " ExchangeIntervall 600") + "LogFile " +
                         log + "\nLogLevel SendOK\nLogLevel Error\n");
    ASSERT_TRUE(storeFor("T", "<1@x>"));
    SmtpProcess smtp(volume, program);
    ASSERT_TRUE(smtp.start());
    ASSERT_TRUE(waitUntil([&] { return volume.statusOf("<1@x>") == "Old"; }));
    ASSERT_TRUE(waitUntil([&] { return readFile(log).find("[SendOK]") != std::string::npos; }));
    EXPECT_EQ(smtp.stop(SIGTERM, 10000000), 0);
    // The report must appear once in each of three places: standard output, the log and standard
    // error. The last must also name the program's version text.
    if (row.report != nullptr) {
        EXPECT_EQ(count(smtp.output(), std::string(row.report) + "\n"), 1u) << smtp.output();
        EXPECT_EQ(count(readFile(log), std::string("[Error] ") + row.report), 1u) << readFile(log);
        EXPECT_EQ(count(smtp.errors(), row.report), 1u) << smtp.errors();
        EXPECT_NE(smtp.errors().find("smtp 1.0b0"), std::string::npos) << smtp.errors();
    } else {
        // Both reports begin with "Cannot", so this rules out either of them.
        EXPECT_EQ(smtp.output().find("Cannot"), std::string::npos) << smtp.output();
    }
}

// A description that has the main window but no group is accepted silently, while one without the
// main window is reported. In every row the message must still go out.
INSTANTIATE_TEST_SUITE_P(
    Descriptions, SmtpWithoutPanelTest,
    testing::Values(
        WindowlessCase{"NoDescriptionFile", true, nullptr, "Cannot find gui configuration file!"},
        WindowlessCase{"NoMainGroup", false, "#define Main Window ( Title \"smtp\" )\n", nullptr},
        WindowlessCase{"NoMainWindow", false, "#define Other Window ( Title \"x\" )\n",
                       "Cannot create gui from configuration file!"}),
    [](const testing::TestParamInfo<WindowlessCase>& info) { return info.param.name; });

} // namespace

namespace {

// The body of a stored message file: everything after its first empty line.
std::string bodyOf(const std::string& file) {
    const std::string text = readFile(file);
    // Only the first empty line divides, so empty lines within the body stay in it. In "A:
    // b\r\n\r\nhi" the match is at 4 and the body starts at 8. A file without an empty line yields
    // "".
    const size_t end = text.find("\r\n\r\n");
    return end == std::string::npos ? "" : text.substr(end + 4);
}

TEST(SmtpIntoSmtpdTest, MessagesArriveWithTheirRecipientsAndIdenticalBodies) {
    constexpr int kMessages = 20;
    testing_support::ScratchFolder serverRoot("kessaly-smtpd");
    const std::string serverSettings = serverRoot.path("home/config/settings");
    std::filesystem::create_directories(serverSettings);
    // Chosen before either program starts, because the settings of both have to name it.
    const uint16 port = testing_support::freePort();
    {
        // The enclosing block closes the stream, which writes the text out before smtpd is started
        // and reads it.
        std::ofstream file(serverSettings + "/smtpd_settings");
        file << "Port " << port << "\nListenAddress 127.0.0.1\nLogFile "
             << serverRoot.path("smtpd.log")
             << "\nDomainName local.test\nRelayFilter AllowedRecipient *@local.test\n";
    }
    ServerProcess smtpd(SMTPD_PROGRAM);
    smtpd.setEnvironment("KESSALY_ROOT", serverRoot.root());
    smtpd.setEnvironment("KESSALY_HEADLESS", "1");
    ASSERT_TRUE(smtpd.start());

    ClientVolume volume;
    std::vector<std::string> bodies;
    for (int index = 0; index < kMessages; index++) {
        // SMTP doubles a leading dot on the wire and the receiver removes it again, so the second
        // line tests both ends. The empty string puts an empty line inside the body.
        std::vector<std::string> body = {"Message " + std::to_string(index) + ".",
                                         ".a line with a leading dot", ""};
        if (index == 3)
            body.push_back("Grüße aus Köln, 8-bit UTF-8: ÄÖÜ ß €");
        // Well over the 1000 bytes that SMTP lets a text line have, so neither side may cut or
        // fold it.
        if (index == 7)
            body.push_back(std::string(3000, 'w'));
        body.push_back("end");
        // The expected text gets CRLF after each line, the form in which bodyOf returns the stored
        // body.
        std::string text;
        for (const std::string& line : body)
            text += line + "\r\n";
        bodies.push_back(text);
        ASSERT_TRUE(storeFor("T", "<" + std::to_string(index) + "@x>",
                             "user" + std::to_string(index) + "@local.test", body));
    }
    volume.writeSettings("Target T Address 127.0.0.1 Port " + std::to_string(port) +
                         " DomainName client.example\n");
    SmtpProcess smtp(volume);
    ASSERT_TRUE(smtp.start());
    ASSERT_TRUE(waitUntil([&] { return volume.allOld(kMessages); })) << smtp.output();
    // The client goes first and the server after it, so both are finished before the server's
    // files and database are read.
    EXPECT_EQ(smtp.stop(SIGTERM, 10000000), 0);
    EXPECT_EQ(smtpd.stop(SIGTERM, 10000000), 0);

    // Every body byte for byte, each once.
    const std::vector<std::string> files = testing_support::storedFiles(serverRoot.root());
    ASSERT_EQ(files.size(), static_cast<size_t>(kMessages));
    // The order of the files doesn't matter here, but repeated bodies do: a multiset keeps them,
    // where a set would merge two copies into one.
    std::multiset<std::string> arrived;
    for (const std::string& file : files)
        arrived.insert(bodyOf(file));
    EXPECT_EQ(arrived, std::multiset<std::string>(bodies.begin(), bodies.end()));
    // The recipients of the dialogue, in the server volume's attributes.
    bool ok = false;
    // The path of the database goes in through standard input. Values stored as bytes are decoded,
    // so that the search below works on plain text either way.
    const std::string recipients = testing_support::runPython(
        "import sqlite3, sys\n"
        "db = sqlite3.connect(sys.stdin.read().strip())\n"
        "for (value,) in db.execute(\"SELECT value FROM attributes WHERE name = "
        "'Kessaly:recipients'\"):\n"
        "    print(value.decode() if isinstance(value, bytes) else value)\n",
        serverRoot.path(".kessaly-attributes.db"), ok);
    EXPECT_TRUE(ok);
    for (int index = 0; index < kMessages; index++)
        EXPECT_NE(recipients.find("user" + std::to_string(index) + "@local.test"),
                  std::string::npos)
            << recipients;
}

} // namespace
