// The grammar of "smtp_settings", one line per row: what becomes a configuration, what is
// ignored, and what is a parse error.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "SMTPClient.h"
#include "SMTPSettings.h"
#include "ScratchFolder.h"
#include "StandardErrorCapture.h"
#include "TestFiles.h"

namespace {

// Feeds small settings texts to SMTPSettings and checks what it makes of them. Each row is written
// to a scratch file and read with standard error captured, which tells whether a parse error was
// reported; then the number of configurations and the fields of the first one are compared. The
// default values in the row type are those that a line without the key must produce, so a row
// names only what it changes. A separate test covers the log file and the log levels, which belong
// to no target.
struct GrammarCase {
    const char* name;
    const char* text;
    bool parseError;
    int configurations;
    // Of the first configuration, when there is one.
    const char* target = nullptr;
    const char* address = nullptr;
    uint16 port = 25;
    uint32 exchangeInterval = 600;
    uint32 rescanInterval = 6000;
    const char* domainName = nullptr;
};

class SMTPSettingsTest : public testing::TestWithParam<GrammarCase> {};

TEST_P(SMTPSettingsTest, DecodesTheLine) {
    const GrammarCase& row = GetParam();
    testing_support::ScratchFolder folder;
    const std::string file = folder.path("smtp_settings");
    FILE* out = fopen(file.c_str(), "w");
    ASSERT_NE(out, nullptr);
    fputs(row.text, out);
    fclose(out);
    Settings* settings = SMTPSettings::make();
    // The capture must be in place before readSettings, since the parse error is looked for in
    // what this stream collects.
    testing_support::StreamCapture errors;
    // Reading succeeds even in the rows with a parse error: a bad line costs that line, not the
    // file.
    EXPECT_TRUE(settings->readSettings(file.c_str()));
    const std::string reported = errors.text();
    errors.restore();
    // Compared in both directions, so a row without an error also fails if one is reported.
    EXPECT_EQ(reported.find("Parse error in line") != std::string::npos, row.parseError)
        << reported;
    // An ASSERT, because the next step fetches configuration 0 on the strength of this count.
    ASSERT_EQ(settings->GetConfigurationCount(), row.configurations);
    if (row.configurations > 0) {
        auto* record =
            dynamic_cast<const SMTPClient::Configuration*>(settings->GetConfiguration(0));
        ASSERT_NE(record, nullptr);
        EXPECT_STREQ(record->target, row.target);
        EXPECT_STREQ(record->address, row.address);
        EXPECT_EQ(record->port, row.port);
        EXPECT_EQ(record->exchangeInterval, row.exchangeInterval);
        EXPECT_EQ(record->rescanInterval, row.rescanInterval);
        // A null in the row stands for a key that was not given, which must leave a null pointer
        // and not an empty string.
        if (row.domainName == nullptr)
            EXPECT_EQ(record->domainName, nullptr);
        else
            EXPECT_STREQ(record->domainName, row.domainName);
        // No row sets these three, so they must have the same values whatever the line says.
        EXPECT_EQ(record->hitDelay, 5u);
        EXPECT_EQ(record->socketTimeOut, 300u);
        EXPECT_TRUE(record->autoConnect);
    }
    // The object from make() is handed back through releaseSettings and not deleted here.
    settings->releaseSettings();
}

// The numeric rows sit at the edges: 70000 is above 65535, the most 16 bits hold, and 4294967295
// is the last 32-bit value while 4294967296 is one too many. "0x19" would be 25, the default port,
// so only the error and the count of 0 show that it was refused. In the row with two addresses and
// two domain names the later one must win. A rejected line followed by a good one must yield just
// the good one, as configuration 0.
INSTANTIATE_TEST_SUITE_P(
    Lines, SMTPSettingsTest,
    testing::Values(
        GrammarCase{"MinimalLine", "Target T Address mail.example", false, 1, "T", "mail.example",
                    25, 600, 6000, nullptr},
        GrammarCase{"EveryKeyAnyCaseLastWins",
                    "target T address a.example PORT 2525 Address b.example ExchangeIntervall 60 "
                    "rescanintervall 100 DomainName me.example domainname you.example",
                    false, 1, "T", "b.example", 2525, 60, 100, "you.example"},
        GrammarCase{"NameAloneAndOtherWordsIgnored", "Target T\nServer x Address y\n", false, 0},
        GrammarCase{"AddressWithoutValue", "Target T Port 25 Address", true, 0},
        GrammarCase{"UnknownKey", "Target T Address a.example Color blue", true, 0},
        GrammarCase{"NoAddress", "Target T Port 25", true, 0},
        GrammarCase{"PortZero", "Target T Address a.example Port 0", true, 0},
        GrammarCase{"PortOver16Bits", "Target T Address a.example Port 70000", true, 0},
        GrammarCase{"PortNotDecimal", "Target T Address a.example Port 25x", true, 0},
        GrammarCase{"PortHexadecimal", "Target T Address a.example Port 0x19", true, 0},
        GrammarCase{"IntervalOver32Bits", "Target T Address a.example ExchangeIntervall 4294967296",
                    true, 0},
        GrammarCase{"IntervalAtThe32BitEnd",
                    "Target T Address a.example ExchangeIntervall 4294967295", false, 1, "T",
                    "a.example", 25, 4294967295u, 6000, nullptr},
        GrammarCase{"TargetWithAWildcard", "Target a*b Address a.example", true, 0},
        GrammarCase{"TargetWithABlank", "Target \"x y\" Address a.example", true, 0},
        GrammarCase{"TargetWithAParenthesis", "Target \"x)\" Address a.example", true, 0},
        GrammarCase{"RoutersOwnTarget", "Target orvane Address a.example", true, 0},
        GrammarCase{"AddressWithABlank", "Target T Address \"a b\"", true, 0},
        GrammarCase{"DomainNameWithAControl", "Target T Address a DomainName \"x\ty\"", true, 0},
        GrammarCase{"RejectedLineLeavesTheOthers",
                    "Target A Address a.example Bad\nTarget B Address b.example\n", true, 1, "B",
                    "b.example", 25, 600, 6000, nullptr},
        GrammarCase{"LogLinesBesideTargets",
                    "LogFile /tmp/x\nLogFile /tmp/y\nLogLevel\nTarget T Address a\n", false, 1, "T",
                    "a", 25, 600, 6000, nullptr}),
    [](const testing::TestParamInfo<GrammarCase>& info) { return info.param.name; });

TEST(SMTPSettingsLogTest, LastLogFileWinsAndAValuelessLevelIsIgnored) {
    testing_support::ScratchFolder folder;
    const std::string file = folder.path("smtp_settings");
    FILE* out = fopen(file.c_str(), "w");
    ASSERT_NE(out, nullptr);
    fputs("LogFile /tmp/first\nLogFile /tmp/second\nLogLevel\nLogLevel SendOK\n", out);
    fclose(out);
    Settings* settings = SMTPSettings::make();
    EXPECT_TRUE(settings->readSettings(file.c_str()));
    EXPECT_STREQ(settings->GetLogFile(), "/tmp/second");
    // "SendOK" at index 0 shows that the "LogLevel" without a value took no place in the list; the
    // null at index 1 marks its end.
    EXPECT_STREQ(settings->GetActiveLogLevel(0), "SendOK");
    EXPECT_EQ(settings->GetActiveLogLevel(1), nullptr);
    settings->releaseSettings();
}

} // namespace
