// Tests of scripts/run as a user starts it: on a volume with settings of its own, on an empty
// one where it writes them, and a mail's road from smtpd through the router to pop3d.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>

#include "CommandOutput.h"
#include "LoopbackClient.h"
#include "ScratchFolder.h"
#include "ServerProcess.h"
#include "StoreFixture.h"
#include "TestFiles.h"

namespace {

using testing_support::kLongWait;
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

// Whether something listens on the loopback port.
bool listening(uint16 port) {
    int descriptor = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(testing_support::loopbackNumber);
    address.sin_port = htons(port);
    bool connected =
        connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    close(descriptor);
    return connected;
}

// The ports of the script's own settings (2525 and 1110), held by one test at a time, also
// across the build folders of one machine; and free of servers that take no part in the lock
// (another checkout's tests, a user's own run), waited for while they hold them.
class DefaultPortsLock {
public:
    DefaultPortsLock()
        : fd(open("/tmp/kessaly-default-ports.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
        if (fd >= 0)
            flock(fd, LOCK_EX);
        waitUntil([] { return !listening(2525) && !listening(1110); }, 6 * kLongWait);
    }
    ~DefaultPortsLock() {
        if (fd >= 0)
            close(fd);
    }
    DefaultPortsLock(const DefaultPortsLock&) = delete;
    DefaultPortsLock& operator=(const DefaultPortsLock&) = delete;

private:
    int fd;
};

// The script's own lines: those naming a program and its settings.
std::string scriptLines(const std::string& output) {
    std::string lines;
    std::istringstream stream(output);
    for (std::string line; std::getline(stream, line);) {
        if (line.compare(0, 8, "Orvane: ") == 0 || line.compare(0, 7, "pop3d: ") == 0 ||
            line.compare(0, 7, "smtpd: ") == 0 || line.compare(0, 6, "smtp: ") == 0)
            lines += line + "\n";
    }
    return lines;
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
        // smtp takes signals as requests to quit once its log is open.
        ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(root + "/log/smtp.log"); }));
        EXPECT_EQ(script.stop(), 0) << script.errors();
        const std::string expected =
            "Orvane: rules " + settings + "/Orvane_settings, log " + root +
            "/log/Orvane.log\npop3d: 127.0.0.1 port " + std::to_string(pop3Port) + ", log " + root +
            "/log/pop3d.log, settings " + settings + "/pop3d_settings\nsmtpd: 127.0.0.1 port " +
            std::to_string(smtpPort) + ", log " + root + "/log/smtpd.log, settings " + settings +
            "/smtpd_settings\nsmtp: log " + root + "/log/smtp.log, settings " + settings +
            "/smtp_settings\n";
        EXPECT_EQ(scriptLines(script.output()), expected);
        EXPECT_NE(script.output().find("Orvane is up and running.\n"), std::string::npos);
        EXPECT_EQ(readFile(settings + "/pop3d_settings"), pop3Settings);
        EXPECT_EQ(readFile(settings + "/smtpd_settings"), smtpSettings);
    }
}

// On an empty volume the script writes settings that only their owner can read, and leaves
// them as they are at the next run.
TEST(RunScriptTest, WritesPrivateSettingsOnlyWhereThereAreNone) {
    DefaultPortsLock ports;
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
                   std::filesystem::exists(root + "/log/smtpd.log") &&
                   std::filesystem::exists(root + "/log/smtp.log");
        })) << script.errors();
        EXPECT_EQ(script.stop(), 0) << script.errors();
        EXPECT_EQ(modeOf(root), 0700u);
        EXPECT_EQ(modeOf(settings + "/pop3d_settings"), 0600u);
        EXPECT_EQ(modeOf(settings + "/smtpd_settings"), 0600u);
        EXPECT_EQ(modeOf(settings + "/Orvane_settings"), 0600u);
        EXPECT_EQ(modeOf(settings + "/smtp_settings"), 0600u);
        // The client's file names no server: it idles until a Target line is added.
        for (const std::string& line : {std::string("\nTarget"), std::string("\ntarget")})
            EXPECT_EQ(readFile(settings + "/smtp_settings").find(line), std::string::npos);
        const std::string smtpSettings = readFile(settings + "/smtpd_settings");
        EXPECT_NE(smtpSettings.find("\nPort 2525\n"), std::string::npos);
        EXPECT_NE(smtpSettings.find("\nRelayFilter AllowedIPAddress 127.0.0.1\n"),
                  std::string::npos);
        EXPECT_NE(smtpSettings.find("\nLogFile " + root + "/log/smtpd.log\n"), std::string::npos);
        EXPECT_NE(readFile(settings + "/pop3d_settings").find("\nPort 1110\n"), std::string::npos);
        if (run == 0) {
            std::filesystem::remove(root + "/log/pop3d.log");
            std::filesystem::remove(root + "/log/smtpd.log");
            std::filesystem::remove(root + "/log/smtp.log");
            std::ofstream(settings + "/pop3d_settings", std::ios::app) << "# mine\n";
            written = readFile(settings + "/pop3d_settings");
        } else {
            EXPECT_EQ(readFile(settings + "/pop3d_settings"), written);
        }
    }
}

// As a new user would: on a fresh volume, a mail sent with smtplib to the configured user is
// routed to the user's mailbox and fetched with poplib; SIGTERM ends every program cleanly.
TEST(RunScriptTest, MailSentToSmtpdIsFetchedFromPop3dThroughTheRouter) {
    DefaultPortsLock ports;
    ScratchFolder folder;
    const std::string root = folder.path("root");
    ServerProcess script(RUN_SCRIPT_PATH);
    prepare(script, root);
    ASSERT_TRUE(script.start());
    ASSERT_TRUE(waitUntil([&] {
        return script.output().find("Orvane is up and running.\n") != std::string::npos &&
               std::filesystem::exists(root + "/log/pop3d.log") &&
               std::filesystem::exists(root + "/log/smtpd.log") &&
               std::filesystem::exists(root + "/log/smtp.log");
    })) << script.output()
        << script.errors();

    const std::string client = R"py(
import poplib, re, smtplib, sys, time
settings = open(sys.argv[1]).read()
user, password = re.search(r'^User "([^"]+)" Password "([^"]+)"', settings, re.M).groups()
body = "Hello from a new user.\r\n.a line that starts with a dot\r\n"
smtp = smtplib.SMTP("127.0.0.1", 2525)
smtp.sendmail("me@localhost", [user + "@localhost"], "Subject: welcome\r\n\r\n" + body)
smtp.quit()
deadline = time.time() + 20
while True:
    pop = poplib.POP3("127.0.0.1", 1110)
    pop.user(user)
    pop.pass_(password)
    count = pop.stat()[0]
    if count > 0 or time.time() > deadline:
        break
    pop.quit()
    time.sleep(0.1)
lines = pop.retr(1)[1] if count > 0 else []
pop.quit()
text = b"\n".join(lines).decode()
print(text[text.index("\n\n") + 2:] if "\n\n" in text else "no message")
)py";
    bool ok = false;
    const std::string scriptPath = folder.path("client.py");
    std::ofstream(scriptPath) << client;
    const char* python = std::getenv("KESSALY_PYTHON");
    const std::string fetched = testing_support::commandOutput(
        std::string(python != nullptr ? python : "python3") + " " + scriptPath + " " + root +
            "/home/config/settings/pop3d_settings",
        ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(fetched, "Hello from a new user.\n.a line that starts with a dot\n");
    EXPECT_EQ(script.stop(), 0) << script.errors();
    EXPECT_NE(readFile(root + "/log/Orvane.log").find("] [ProcessOK] "), std::string::npos);
}

} // namespace
