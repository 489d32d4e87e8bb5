// The server blocks of "nntp_settings".
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "NNTPClient.h"
#include "NNTPSettings.h"
#include "ScratchFolder.h"
#include "StandardErrorCapture.h"

namespace {

// Holds copies, because the settings object that owns the configurations is gone when readSettings
// returns.
struct Server {
    std::string host;
    uint16 port;
    std::vector<std::string> groups;
    std::string target;
};

struct Read {
    std::vector<Server> servers;
    std::string errors;
};

// Runs one text through the real parser, with standard error captured for the parsing alone. The
// mode is set by chmod because that of a newly created file depends on the umask.
Read readSettings(const std::string& text, mode_t mode = 0600) {
    testing_support::ScratchFolder folder;
    std::string path = folder.path("nntp_settings");
    std::ofstream(path) << text;
    chmod(path.c_str(), mode);
    NNTPSettings settings;
    testing_support::StreamCapture errors;
    settings.readSettings(path.c_str());
    errors.restore();
    Read read;
    read.errors = errors.text();
    for (uint16 i = 0; i < settings.GetConfigurationCount(); i++) {
        // The cast reaches the fields that only the NNTP configuration has. A NULL target is
        // turned into an empty string, since std::string can't be built from NULL.
        auto* server = dynamic_cast<const NNTPClient::Configuration*>(settings.GetConfiguration(i));
        read.servers.push_back({server->host, server->port, server->groups,
                                server->target != nullptr ? server->target : ""});
    }
    return read;
}

// The rows show that only a blank line ends a block: a second "NewsServer" line directly below is
// read as a group of that name. A bad pair or group costs only itself, so port 70000, too large
// for 16 bits, leaves the default 119, whereas a bad host costs its whole block.
TEST(NNTPSettingsTest, ServerBlocks) {
    // With "GROUP " and the line end this makes 608 bytes, above the 512 a command line may have.
    const std::string longGroup(600, 'g');
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string> hosts;
        std::vector<std::vector<std::string>> groups;
        std::vector<uint16> ports;
        std::string errors;
    } cases[] = {
        {"host only", "NewsServer news.example\n", {"news.example"}, {{}}, {119}, ""},
        {"log level under the server is a group",
         "NewsServer n\nLogLevel\nNewsServer x\n\n",
         {"n"},
         {{"LogLevel", "NewsServer"}},
         {119},
         ""},
        {"two blocks without a blank line",
         "NewsServer a\ng1\nNewsServer b\ng2\n",
         {"a"},
         {{"g1", "NewsServer", "g2"}},
         {119},
         ""},
        {"parse error keeps the block",
         "NewsServer a Port 120 Colour red\ng1\n\nNewsServer b\n",
         {"a", "b"},
         {{"g1"}, {}},
         {120, 119},
         "Parse error in line 1.\n"},
        {"bad port leaves the pair out",
         "NewsServer a Port 70000\ng1\n",
         {"a"},
         {{"g1"}},
         {119},
         "Parse error in line 1.\n"},
        {"long group refused",
         "NewsServer a\n" + longGroup + "\ng1\n",
         {"a"},
         {{"g1"}},
         {119},
         "Parse error in line 2.\n"},
        {"host with a slash",
         "NewsServer a/b\ng1\n\nNewsServer c\ng2\n",
         {"c"},
         {{"g2"}},
         {119},
         "Parse error in line 1.\n"},
        {"query character in the target",
         "NewsServer a Target a*b\n",
         {"a"},
         {{}},
         {119},
         "Parse error in line 1.\n"},
        {"other lines outside blocks",
         "Colour blue\nNewsServer\n\nNewsServer a\n",
         {"a"},
         {{}},
         {119},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Read read = readSettings(c.text);
        // An ASSERT, because the loop below indexes read.servers by the expected count.
        ASSERT_EQ(read.servers.size(), c.hosts.size());
        for (size_t i = 0; i < c.hosts.size(); i++) {
            EXPECT_EQ(read.servers[i].host, c.hosts[i]);
            EXPECT_EQ(read.servers[i].groups, c.groups[i]);
            EXPECT_EQ(read.servers[i].port, c.ports[i]);
        }
        EXPECT_EQ(read.errors, c.errors);
    }
}

// Two of the three blocks carry a password. With mode 0640 only the one without survives, together
// with its group, so refusing a block doesn't disturb the parsing of the next.
TEST(NNTPSettingsTest, PasswordBlocksOfAReadableFileAreRefused) {
    const std::string text = "NewsServer a Username u Password secret-pw\ng1\n\n"
                             "NewsServer b Username u Password secret-pw\ng2\n\nNewsServer c\ng3\n";
    Read readable = readSettings(text, 0640);
    ASSERT_EQ(readable.servers.size(), 1u);
    EXPECT_EQ(readable.servers[0].host, "c");
    EXPECT_EQ(readable.servers[0].groups, std::vector<std::string>{"g3"});
    // The password itself must not turn up in the error output.
    EXPECT_EQ(readable.errors.find("secret-pw"), std::string::npos);
    EXPECT_NE(readable.errors.find("can be read by group or others, its entries with a password "
                                   "are refused.\n"),
              std::string::npos);
    // The first and last match coincide, so the word occurs once: two refused blocks give a single
    // message. The check before this one makes sure that it occurs at all.
    EXPECT_EQ(readable.errors.find("refused"), readable.errors.rfind("refused"));
    // The same text with mode 0600 keeps all three blocks, which shows that the file mode alone
    // caused the refusal.
    EXPECT_EQ(readSettings(text, 0600).servers.size(), 3u);
}

} // namespace
