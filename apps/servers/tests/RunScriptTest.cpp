// Tests of scripts/run as a user starts it: on a volume with settings of its own, and on an
// empty one where it writes them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include "LoopbackClient.h"
#include "ScratchFolder.h"
#include "ServerProcess.h"
#include "StoreFixture.h"
#include "TestFiles.h"

namespace {

using testing_support::LoopbackClient;
using testing_support::readFile;
using testing_support::ScratchFolder;
using testing_support::ServerProcess;
using testing_support::waitUntil;

mode_t modeOf(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

void prepare(ServerProcess& script, const std::string& root) {
    script.setEnvironment("KESSALY_ROOT", root);
    script.setEnvironment("KESSALY_BUILD", KESSALY_BUILD_FOLDER);
}

TEST(RunScriptTest, ServesWithTheVolumesSettingsAndStopsCleanly) {
    ScratchFolder folder;
    const std::string root = folder.path("root");
    const std::string settings = root + "/home/config/settings";
    std::filesystem::create_directories(settings);
    const uint16 pop3Port = testing_support::freePort();
    const uint16 smtpPort = testing_support::freePort();
    const std::string pop3Settings = "Port " + std::to_string(pop3Port) +
                                     "\nListenAddress 127.0.0.1\nLogFile " + root +
                                     "/log/pop3d.log\n";
    const std::string smtpSettings = "Port " + std::to_string(smtpPort) +
                                     "\nListenAddress 127.0.0.1\nLogFile " + root +
                                     "/log/smtpd.log\nDomainName localhost\n"
                                     "RelayFilter AllowedIPAddress 127.0.0.1\n";
    std::ofstream(settings + "/pop3d_settings") << pop3Settings;
    std::ofstream(settings + "/smtpd_settings") << smtpSettings;
    chmod((settings + "/pop3d_settings").c_str(), 0600);
    chmod((settings + "/smtpd_settings").c_str(), 0600);

    for (int run = 0; run < 2; run++) {
        SCOPED_TRACE("run " + std::to_string(run + 1));
        ServerProcess script(RUN_SCRIPT_PATH);
        prepare(script, root);
        ASSERT_TRUE(script.start());
        LoopbackClient pop3(pop3Port);
        EXPECT_EQ(pop3.readLine(), "+OK POP3 server ready");
        LoopbackClient smtp(smtpPort);
        EXPECT_EQ(smtp.readLine(), "220 localhost Simple Mail Transfer Service Ready");
        EXPECT_EQ(smtp.smtpCommand("HELO me"), "250-nice to meet you\r\n250 localhost");
        EXPECT_EQ(smtp.smtpCommand("MAIL FROM:<me@localhost>"), "250 OK");
        EXPECT_EQ(smtp.smtpCommand("RCPT TO:<you@example.com>"), "250 OK");
        EXPECT_EQ(smtp.smtpCommand("DATA"), "354 Ready to receive");
        EXPECT_EQ(smtp.smtpCommand("Subject: run\r\n\r\nhello\r\n."), "250 OK");
        EXPECT_EQ(smtp.smtpCommand("QUIT"), "221 good bye!");
        EXPECT_EQ(testing_support::storedFiles(root).size(), static_cast<size_t>(run + 1));
        EXPECT_EQ(script.stop(), 0) << script.errors();
        const std::string expected = "pop3d: 127.0.0.1 port " + std::to_string(pop3Port) +
                                     ", log " + root + "/log/pop3d.log, settings " + settings +
                                     "/pop3d_settings\nsmtpd: 127.0.0.1 port " +
                                     std::to_string(smtpPort) + ", log " + root +
                                     "/log/smtpd.log, settings " + settings + "/smtpd_settings\n";
        EXPECT_EQ(script.output(), expected);
        EXPECT_EQ(readFile(settings + "/pop3d_settings"), pop3Settings);
        EXPECT_EQ(readFile(settings + "/smtpd_settings"), smtpSettings);
    }
}

// On an empty volume the script writes settings that only their owner can read, and leaves
// them as they are at the next run.
TEST(RunScriptTest, WritesPrivateSettingsOnlyWhereThereAreNone) {
    ScratchFolder folder;
    const std::string root = folder.path("root");
    const std::string settings = root + "/home/config/settings";
    std::string written;
    for (int run = 0; run < 2; run++) {
        SCOPED_TRACE("run " + std::to_string(run + 1));
        ServerProcess script(RUN_SCRIPT_PATH);
        prepare(script, root);
        ASSERT_TRUE(script.start());
        // Each server opens its log once it is up and takes signals as requests to quit.
        ASSERT_TRUE(waitUntil([&] {
            return std::filesystem::exists(root + "/log/pop3d.log") &&
                   std::filesystem::exists(root + "/log/smtpd.log");
        })) << script.errors();
        EXPECT_EQ(script.stop(), 0) << script.errors();
        EXPECT_EQ(modeOf(root), 0700u);
        EXPECT_EQ(modeOf(settings + "/pop3d_settings"), 0600u);
        EXPECT_EQ(modeOf(settings + "/smtpd_settings"), 0600u);
        const std::string smtpSettings = readFile(settings + "/smtpd_settings");
        EXPECT_NE(smtpSettings.find("\nPort 2525\n"), std::string::npos);
        EXPECT_NE(smtpSettings.find("\nRelayFilter AllowedIPAddress 127.0.0.1\n"),
                  std::string::npos);
        EXPECT_NE(smtpSettings.find("\nLogFile " + root + "/log/smtpd.log\n"), std::string::npos);
        EXPECT_NE(readFile(settings + "/pop3d_settings").find("\nPort 1110\n"), std::string::npos);
        if (run == 0) {
            std::filesystem::remove(root + "/log/pop3d.log");
            std::filesystem::remove(root + "/log/smtpd.log");
            std::ofstream(settings + "/pop3d_settings", std::ios::app) << "# mine\n";
            written = readFile(settings + "/pop3d_settings");
        } else {
            EXPECT_EQ(readFile(settings + "/pop3d_settings"), written);
        }
    }
}

} // namespace
