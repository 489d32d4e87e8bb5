// Tests of the server programs as a user runs them: started in processes of their own on a
// scratch volume, stopped by signals or a quit request; their status windows' snapshots; smtpd
// under a file size limit, and the order in which it syncs a message and acknowledges it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "AppDefs.h"
#include "BMessenger.h"
#include "ImageCodecs.h"
#include "LoopbackClient.h"
#include "ScratchFolder.h"
#include "ServerProcess.h"
#include "StoreFixture.h"
#include "TestFiles.h"

namespace {

using testing_support::freePort;
using testing_support::LoopbackClient;
using testing_support::ScratchFolder;
using testing_support::ServerProcess;

struct Program {
    const char* name;
    const char* path;
    const char* greeting;
    const char* signature;
};

const Program programs[] = {
    {"pop3d", POP3D_PATH, "+OK POP3 server ready", "application/x-vnd.Tarvenix-pop3d"},
    {"smtpd", SMTPD_PATH, "220 mx.test Simple Mail Transfer Service Ready",
     "application/x-vnd.Tarvenix-smtpd"},
};

// A boot volume with the program's settings file on a free port.
class Volume {
public:
    explicit Volume(const Program& program, const std::string& more = "") : port(freePort()) {
        const std::string settings = folder.path("home/config/settings");
        std::filesystem::create_directories(settings);
        const std::string path = settings + "/" + program.name + "_settings";
        std::ofstream(path) << "Port " << port << "\nListenAddress 127.0.0.1\nLogFile "
                            << folder.path("log") << "\nDomainName mx.test\n"
                            << "RelayFilter AllowedRecipient *@local.test\n"
                            << more;
        chmod(path.c_str(), 0600);
    }
    void prepare(ServerProcess& process) const {
        process.setEnvironment("KESSALY_ROOT", folder.root());
    }

    ScratchFolder folder;
    const uint16 port;
};

TEST(ProgramTest, ServersServeAndEndCleanlyOnSIGTERM) {
    for (const Program& program : programs) {
        for (int signal : {SIGTERM, SIGINT}) {
            SCOPED_TRACE(std::string(program.name) + " signal " + std::to_string(signal));
            Volume volume(program);
            ServerProcess process(program.path);
            volume.prepare(process);
            ASSERT_TRUE(process.start());
            LoopbackClient client(volume.port);
            EXPECT_EQ(client.readLine(), program.greeting);
            EXPECT_EQ(process.stop(signal), 0) << process.errors();
            EXPECT_TRUE(client.waitClosed());
        }
    }
}

TEST(ProgramTest, SecondInstanceOnTheSameVolumeExitsWithStatusOne) {
    for (const Program& program : programs) {
        SCOPED_TRACE(program.name);
        Volume volume(program);
        ServerProcess first(program.path);
        volume.prepare(first);
        ASSERT_TRUE(first.start());
        LoopbackClient client(volume.port);
        EXPECT_EQ(client.readLine(), program.greeting);
        ServerProcess second(program.path);
        volume.prepare(second);
        ASSERT_TRUE(second.start());
        EXPECT_EQ(second.waitForExit(), 1);
        EXPECT_NE(second.errors().find("is already running"), std::string::npos) << second.errors();
        EXPECT_EQ(first.stop(), 0);
    }
}

// A client that delivers messages to smtpd, one transaction after the other.
class Sender {
public:
    explicit Sender(uint16 port) : client(port) { client.readLine(); }

    std::string command(const std::string& line) { return client.smtpCommand(line); }
    // The answer to the final "."; a large message may take a sanitizer build on a loaded
    // machine a while.
    std::string deliver(const std::string& body) {
        constexpr bigtime_t dataWait = 120000000;
        command("MAIL FROM:<s@sender.test>");
        command("RCPT TO:<u@local.test>");
        command("DATA");
        return client.smtpCommand("Subject: test\r\n\r\n" + body + "\r\n.", dataWait);
    }

    LoopbackClient client;
};

// A message that cannot be written gets 451 and nothing else changes: the session goes on and
// the next message is stored.
TEST(ProgramTest, SmtpdAnswers451WhenTheMessageCannotBeWritten) {
    const Program& smtpd = programs[1];
    Volume volume(smtpd);
    // The volume's database exists before the limit applies, so only messages run into it.
    setenv("KESSALY_ROOT", volume.folder.root().c_str(), 1);
    ASSERT_TRUE(testing_support::storeMessage({"Subject: first", "", "x"}, "Orvane"));
    unsetenv("KESSALY_ROOT");
    ServerProcess process(smtpd.path);
    volume.prepare(process);
    process.setFileSizeLimit(2 << 20);
    ASSERT_TRUE(process.start());
    Sender sender(volume.port);
    EXPECT_EQ(sender.command("HELO me"), "250-nice to meet you\r\n250 mx.test");
    EXPECT_EQ(sender.deliver("small"), "250 OK");
    std::string big;
    for (int line = 0; line < 50000; line++)
        big += std::string(60, 'b') + "\r\n";
    EXPECT_EQ(sender.deliver(big + "end"), "451 Storing mail failed");
    EXPECT_EQ(sender.deliver("after"), "250 OK");
    EXPECT_EQ(sender.command("QUIT"), "221 good bye!");
    EXPECT_EQ(process.stop(), 0) << process.errors();
}

// The one snapshot a server's status window writes (again at every drawing pass), decoded;
// empty while there is none or it is being written.
image_codecs::Image readSnapshot(const std::string& folder) {
    image_codecs::Image image;
    if (!std::filesystem::is_directory(folder))
        return image;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string data = testing_support::readFile(entry.path().string());
        const auto* bytes = reinterpret_cast<const uint8*>(data.data());
        if (image_codecs::decodePng(bytes, data.size(), &image) != B_OK)
            image = image_codecs::Image();
    }
    return image;
}

// Whether any pixel has the fill of a lit lamp: red, green or blue at 224 (blue, green, red,
// alpha in the decoded image).
bool anyLampLit(const image_codecs::Image& image) {
    for (size_t pixel = 0; pixel + 3 < image.pixels.size(); pixel += 4) {
        const uint8 blue = image.pixels[pixel], green = image.pixels[pixel + 1],
                    red = image.pixels[pixel + 2];
        const bool redLamp = red == 224 && green == 0 && blue == 0;
        const bool greenLamp = red == 0 && green == 224 && blue == 0;
        const bool blueLamp = red == 0 && green == 0 && blue == 224;
        if (redLamp || greenLamp || blueLamp)
            return true;
    }
    return false;
}

// One whole session of the program's protocol, to its end.
void runSession(const Program& program, uint16 port) {
    if (std::string(program.name) == "smtpd") {
        Sender sender(port);
        EXPECT_EQ(sender.command("HELO me"), "250-nice to meet you\r\n250 mx.test");
        EXPECT_EQ(sender.deliver("hello"), "250 OK");
        EXPECT_EQ(sender.command("QUIT"), "221 good bye!");
        EXPECT_TRUE(sender.client.waitClosed());
        return;
    }
    LoopbackClient client(port);
    EXPECT_EQ(client.readLine(), program.greeting);
    EXPECT_EQ(client.smtpCommand("USER joe"), "+OK I see");
    EXPECT_EQ(client.smtpCommand("PASS secret"), "+OK authorization successful");
    EXPECT_EQ(client.smtpCommand("STAT"), "+OK 0 0");
    EXPECT_EQ(client.smtpCommand("QUIT").rfind("+OK", 0), 0u);
    EXPECT_TRUE(client.waitClosed());
}

// The status window is on screen before the first connection, its snapshot at the window's
// size; after a session the lamps are dark again and the counters changed the picture. A quit
// request to the server closes the window, which ends the process with status 0.
TEST(ProgramTest, StatusWindowShowsSessionsAndAQuitRequestEndsTheServer) {
    for (const Program& program : programs) {
        SCOPED_TRACE(program.name);
        Volume volume(program, "User joe Password secret Target joe\n");
        const std::string snapshots = volume.folder.path("snapshots");
        std::filesystem::create_directories(snapshots);
        ServerProcess process(program.path);
        volume.prepare(process);
        process.setEnvironment("KESSALY_SNAPSHOT_DIR", snapshots);
        ASSERT_TRUE(process.start());
        image_codecs::Image start;
        ASSERT_TRUE(testing_support::waitUntil([&] {
            start = readSnapshot(snapshots);
            return start.width > 0;
        }));
        EXPECT_GT(start.width, start.height);
        EXPECT_GT(start.height, 0);
        EXPECT_FALSE(anyLampLit(start));
        runSession(program, volume.port);
        image_codecs::Image after;
        EXPECT_TRUE(testing_support::waitUntil([&] {
            after = readSnapshot(snapshots);
            return after.width > 0 && after.pixels != start.pixels && !anyLampLit(after);
        }));
        EXPECT_EQ(after.width, start.width);
        EXPECT_EQ(after.height, start.height);
        setenv("KESSALY_ROOT", volume.folder.root().c_str(), 1);
        EXPECT_EQ(BMessenger(program.signature).SendMessage(B_QUIT_REQUESTED), B_OK);
        unsetenv("KESSALY_ROOT");
        EXPECT_EQ(process.waitForExit(), 0) << process.errors();
    }
}

} // namespace
