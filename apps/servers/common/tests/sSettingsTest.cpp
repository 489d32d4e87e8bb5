// Tests of the servers' settings base: finding the file, cutting comments, tokens, file modes,
// and the keywords both servers share.
#include "sSettings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "ScratchFolder.h"
#include "StandardErrorCapture.h"
#include "sServerSettings.h"

namespace {

using testing_support::ScratchVolume;

// Records every line's tokens, joined with "|", and the shared keywords.
class RecordingSettings : public sSettings {
public:
    // Each read starts with empty results, so one object can read many files in turn; only the two
    // counters run on.
    void cleanUp() override {
        lines.clear();
        shared.reset();
        cleaned++;
    }
    bool decodeSettingsLine(const char** tokens) override {
        // The token array ends with a null pointer. A blank or comment line arrives with no tokens
        // and is recorded as "", which keeps the recorded lines in step with those of the file.
        std::string joined;
        for (int index = 0; tokens[index] != nullptr; index++)
            joined += (index > 0 ? "|" : "") + std::string(tokens[index]);
        lines.push_back(joined);
        shared.decode(tokens);
        return true;
    }
    bool validateSettings() override {
        validated++;
        // The port 110 is filled in only when no Port line has set one. "Port 0" counts as set and
        // leaves the list empty.
        shared.complete(110);
        return true;
    }
    bool openToOthers() const { return readableByOthers(); }

    std::vector<std::string> lines;
    sServerSettings shared{"test"};
    int cleaned = 0;
    int validated = 0;
};

// Lets a unique_ptr own a looper, which must be locked and told to quit rather than deleted. A
// unique_ptr does not call its deleter for null, so no check is needed.
struct Quitter {
    void operator()(sSettings* settings) const {
        settings->Lock();
        settings->Quit();
    }
};
using SettingsPointer = std::unique_ptr<RecordingSettings, Quitter>;

std::string settingsFolder(const ScratchVolume& volume) {
    return volume.path("home/config/settings");
}

void writeFile(const std::string& path, const std::string& text, mode_t mode = 0600) {
    // The temporary stream is closed at the end of this statement, so the text is on file before
    // the mode changes. The chmod is needed because the umask shapes a new file's mode and an
    // existing file keeps its old one.
    std::ofstream(path, std::ios::binary) << text;
    chmod(path.c_str(), mode);
}

class sSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder has to exist before the first write, since an ofstream creates no folders.
        std::filesystem::create_directories(settingsFolder(volume));
        settings.reset(new RecordingSettings);
    }
    bool read(const std::string& text, mode_t mode = 0600) {
        writeFile(settingsFolder(volume) + "/test_settings", text, mode);
        return settings->readSettings("test_settings");
    }

    // Declared before the settings and so destroyed after them: the looper has quit by the time
    // the volume goes.
    ScratchVolume volume;
    SettingsPointer settings;
};

TEST_F(sSettingsTest, LinesAreCutAtCommentsAndSplitIntoTokens) {
    struct LineCase {
        const char* line;
        const char* tokens;
    };
    // Quotes and a backslash keep blanks inside a token, but "#" and ";" cut the line even within
    // quotes, so "p#w" leaves just p.
    const LineCase cases[] = {
        {"Port 110", "Port|110"},
        {"  Port\t 110  ", "Port|110"},
        {"LogFile \"/a b/c.log\"", "LogFile|/a b/c.log"},
        {"LogFile a\\ b", "LogFile|a b"},
        {"User x Password \"p#w\"", "User|x|Password|p"},
        {"User x Password p;w", "User|x|Password|p"},
        {"# a comment", ""},
        {"", ""},
        {"   ", ""},
    };
    std::string text;
    for (const LineCase& c : cases)
        text += std::string(c.line) + "\n";
    EXPECT_TRUE(read(text));
    ASSERT_EQ(settings->lines.size(), std::size(cases));
    for (size_t index = 0; index < std::size(cases); index++)
        EXPECT_EQ(settings->lines[index], cases[index].tokens) << cases[index].line;
}

TEST_F(sSettingsTest, MissingFileGivesFalseAfterCleaningAndValidating) {
    // False tells of the missing file only; the defaults are in place all the same, because
    // cleaning and validating still run.
    EXPECT_FALSE(settings->readSettings("nothing_here"));
    EXPECT_EQ(settings->cleaned, 1);
    EXPECT_EQ(settings->validated, 1);
    EXPECT_EQ(settings->shared.getPortNumber(0), 110);
    EXPECT_STREQ(settings->shared.getLogFile(), "smtpd.log");
}

TEST_F(sSettingsTest, AbsoluteNameIsReadWhereItIs) {
    const std::string path = volume.path("elsewhere_settings");
    writeFile(path, "Port 7\n");
    EXPECT_TRUE(settings->readSettings(path.c_str()));
    EXPECT_EQ(settings->lines, std::vector<std::string>{"Port|7"});
}

TEST_F(sSettingsTest, FileModeTellsWhetherOthersCanReadIt) {
    // Read permission for the group alone, as in 0640, already counts as open to others.
    const struct {
        mode_t mode;
        bool open;
    } cases[] = {{0600, false}, {0400, false}, {0640, true}, {0604, true}, {0644, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // Every case writes the same text. After the 0400 case an ordinary user cannot open the
        // file for writing, yet the old text still fits and chmod still sets the new mode.
        EXPECT_TRUE(read("Port 1\n", c.mode));
        EXPECT_EQ(settings->openToOthers(), c.open);
    }
}

TEST_F(sSettingsTest, SharedKeywordsFollowTheirGrammar) {
    struct KeywordCase {
        const char* text;
        std::vector<uint16> ports;
        int32 maxConnections;
        const char* logFile;
        uint32 listenAddress;
    };
    // Port numbers wrap at 16 bits: 65561 - 65536 = 25. Numbers are read up to the first character
    // that is no digit, so "12abc" gives 12 and "none" gives 0. Addresses are expected with the
    // first part in the highest byte.
    const KeywordCase cases[] = {
        {"", {110}, 50, "smtpd.log", 0},
        {"Port 25\nport 26\n", {25, 26}, 50, "smtpd.log", 0},
        {"Port 65561\n", {25}, 50, "smtpd.log", 0},
        {"Port 0\nPort 25\n", {}, 50, "smtpd.log", 0},
        {"Port x\n", {}, 50, "smtpd.log", 0},
        {"Port\n", {110}, 50, "smtpd.log", 0},
        {"MAXCONNECTIONS -1\n", {110}, -1, "smtpd.log", 0},
        {"MaxConnections none\n", {110}, 0, "smtpd.log", 0},
        {"MaxConnections 12abc\n", {110}, 12, "smtpd.log", 0},
        {"LogFile a.log\nlogfile b.log\n", {110}, 50, "b.log", 0},
        {"ListenAddress 127.0.0.1\n", {110}, 50, "smtpd.log", 0x7f000001},
        {"ListenAddress 10.1.2.3\n", {110}, 50, "smtpd.log", 0x0a010203},
        {"Unknown 5\n", {110}, 50, "smtpd.log", 0},
    };
    for (const KeywordCase& c : cases) {
        SCOPED_TRACE(c.text);
        read(c.text);
        std::vector<uint16> ports;
        // A port of 0 marks the end of the list, which is why "Port 0" followed by "Port 25" reads
        // as no ports at all.
        for (uint32 index = 0; settings->shared.getPortNumber(index) != 0; index++)
            ports.push_back(settings->shared.getPortNumber(index));
        EXPECT_EQ(ports, c.ports);
        EXPECT_EQ(settings->shared.getMaxConnections(), c.maxConnections);
        EXPECT_STREQ(settings->shared.getLogFile(), c.logFile);
        EXPECT_EQ(settings->shared.getListenAddress(), c.listenAddress);
        EXPECT_TRUE(settings->shared.getResolveHostNames());
    }
}

TEST_F(sSettingsTest, InvalidListenAddressIsSaidAndLoopbackUsed) {
    // A name, too few parts, a part above 255 and an IPv6 address. Each must fall back to
    // loopback, not to 0, the value without any ListenAddress line.
    const char* values[] = {"localhost", "1.2.3", "256.1.1.1", "::1"};
    for (const char* value : values) {
        SCOPED_TRACE(value);
        // A new capture for each value, so that exactly one message is expected each time.
        testing_support::StreamCapture errors;
        read(std::string("ListenAddress ") + value + "\n");
        errors.restore();
        EXPECT_EQ(settings->shared.getListenAddress(), 0x7f000001u);
        EXPECT_EQ(errors.text(), std::string("test: ListenAddress \"") + value +
                                     "\" is no IPv4 address; listening on 127.0.0.1.\n");
    }
}

} // namespace
