// The common keys of the client settings files, read from real files through a test grammar.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ShellTestSupport.h"
#include "StandardErrorCapture.h"

namespace {

using shell_testing::ProgramRoot;
using shell_testing::TestConfiguration;
using shell_testing::TestSettings;

// Writes small settings files to a scratch volume, reads them through TestSettings and compares
// what the getters return. Each table row gives a file text with the expected log file, levels,
// servers and whether a parse error is printed, and one parameterized test runs them all. Two
// further tests cover what a table of texts cannot: the recorded file mode and the 16-bit
// configuration count.
struct CommonKeysCase {
    const char* name;
    const char* text;
    const char* logFile; // NULL: none
    std::vector<std::string> levels;
    std::vector<std::string> servers;
    bool parseError;
};

class CommonKeysTest : public testing::TestWithParam<CommonKeysCase> {};

TEST_P(CommonKeysTest, ReadsLogFileLogLevelAndHandsTheRestToTheGrammar) {
    const CommonKeysCase& row = GetParam();
    ProgramRoot root;
    ASSERT_TRUE(root.writeSettings("test_settings", row.text));
    TestSettings settings;
    // The capture must start before the read, because a parse error is visible here only as
    // printed text.
    testing_support::StreamCapture errors;
    // Expected to succeed for every row, also the one with "bad line": a rejected line is
    // reported, but the rest of the file is still read.
    EXPECT_TRUE(settings.readSettings(root.settingsFile("test_settings").c_str()));
    const std::string reported = errors.text();
    // Comparing the two booleans catches a missing report as well as an unexpected one.
    EXPECT_EQ(reported.find("Parse error") != std::string::npos, row.parseError) << reported;
    if (row.logFile == nullptr)
        EXPECT_EQ(settings.GetLogFile(), nullptr);
    else
        EXPECT_STREQ(settings.GetLogFile(), row.logFile);
    std::vector<std::string> levels;
    // There is no count getter for levels; the NULL past the end is what stops the loop.
    for (uint32 index = 0; settings.GetActiveLogLevel(index) != nullptr; index++)
        levels.push_back(settings.GetActiveLogLevel(index));
    EXPECT_EQ(levels, row.levels);
    std::vector<std::string> servers;
    for (uint16 index = 0; index < settings.GetConfigurationCount(); index++)
        servers.push_back(
            dynamic_cast<const TestConfiguration*>(settings.GetConfiguration(index))->name);
    EXPECT_EQ(servers, row.servers);
    // The index just past the last configuration, which is index 0 for a file without servers.
    EXPECT_EQ(settings.GetConfiguration(settings.GetConfigurationCount()), nullptr);
}

// The row's name becomes part of the test name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Lines, CommonKeysTest,
    testing::Values(
        CommonKeysCase{"TwoLogFilesLastWins", "LogFile /a\nlogfile /b\n", "/b", {}, {}, false},
        CommonKeysCase{"LogLevelsAccumulate",
                       "LogLevel Error\nLOGLEVEL SendOK\nLogLevel Error\n",
                       nullptr,
                       {"Error", "SendOK", "Error"},
                       {},
                       false},
        CommonKeysCase{"ValuelessKeysIgnored",
                       "LogFile\nLogLevel\nLogLevel Error\n",
                       nullptr,
                       {"Error"},
                       {},
                       false},
        CommonKeysCase{"OtherLinesGoToTheGrammarInOrder",
                       "Server a\n# note\nServer b\nbad line\nServer c\n",
                       nullptr,
                       {},
                       {"a", "b", "c"},
                       true},
        CommonKeysCase{"Empty", "", nullptr, {}, {}, false}),
    [](const testing::TestParamInfo<CommonKeysCase>& info) { return info.param.name; });

TEST(SettingsFileModeTest, RecordsWhetherTheFileWasReadableByGroupOrOthers) {
    ProgramRoot root;
    struct Mode {
        mode_t mode;
        bool readable;
    };
    // 0400 stands last because an ordinary user could not open the file for writing again in a
    // following pass.
    for (Mode row : {Mode{0600, false}, Mode{0640, true}, Mode{0604, true}, Mode{0400, false}}) {
        const std::string file = root.settingsFile("test_settings");
        ASSERT_TRUE(root.writeSettings("test_settings", "Server a\n"));
        // The mode is set explicitly because the one given to open counts only when the file is
        // created, and is then reduced by the umask. From the second pass on the file already
        // exists.
        ASSERT_EQ(chmod(file.c_str(), row.mode), 0);
        TestSettings settings;
        EXPECT_TRUE(settings.readSettings(file.c_str()));
        EXPECT_EQ(settings.isReadableByOthers(), row.readable) << std::oct << row.mode;
    }
}

TEST(SettingsCountTest, ConfigurationCountIsKeptTo16Bits) {
    ProgramRoot root;
    std::string text;
    // 65537 is one more than 16 bits can count, so the reported count wraps to 1 while index 0
    // still finds the first server.
    for (int index = 0; index < 65537; index++)
        text += "Server s" + std::to_string(index) + "\n";
    ASSERT_TRUE(root.writeSettings("test_settings", text));
    TestSettings settings;
    EXPECT_TRUE(settings.readSettings(root.settingsFile("test_settings").c_str()));
    EXPECT_EQ(settings.GetConfigurationCount(), 1);
    EXPECT_EQ(dynamic_cast<const TestConfiguration*>(settings.GetConfiguration(0))->name, "s0");
}

} // namespace
