// Tests of smtpd's settings: the grammar, the relay filters and the defaults.
#include "Settings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "RelayFilter.h"
#include "SmtpTestSupport.h"
#include "StandardErrorCapture.h"

namespace {

using smtp_testing::SmtpServer;

// The custom deleter gives the object up through LooperQuitter instead of a plain delete. The
// settings file has to be in place before this call, because the constructor reads it.
std::unique_ptr<Settings, server_testing::LooperQuitter> readSettings() {
    return std::unique_ptr<Settings, server_testing::LooperQuitter>(new Settings());
}

// Counts up until getRelayFilter() gives null, which marks the end of the list.
int filterCount(const Settings& settings) {
    int count = 0;
    while (settings.getRelayFilter(static_cast<uint32>(count)) != nullptr)
        count++;
    return count;
}

TEST(SmtpSettingsTest, LinesFollowTheGrammar) {
    struct LineCase {
        const char* lines;
        int filters;
        const char* source;
        int64 maxMessageSize;
    };
    // 33554432 is the default limit, 32 * 1024 * 1024 bytes; zero, negative and non-numeric values
    // fall back to it. A filter line with an unknown key or a missing value is dropped whole:
    // keeping just the valid "*@a" part would leave a filter that allows more than the line asked
    // for.
    const LineCase cases[] = {
        {"", 0, nullptr, 33554432},
        {"Source inbound\n", 0, "inbound", 33554432},
        {"source \"in bound\"\n", 0, "in bound", 33554432},
        {"MaxMessageSize 1000\n", 0, nullptr, 1000},
        {"MaxMessageSize 0\n", 0, nullptr, 33554432},
        {"MaxMessageSize -5\n", 0, nullptr, 33554432},
        {"MaxMessageSize lots\n", 0, nullptr, 33554432},
        {"RelayFilter AllowedRecipient *@example.com\n", 1, nullptr, 33554432},
        {"relayfilter allowedsender * allowedipaddress 127.0.0.1\n", 1, nullptr, 33554432},
        {"RelayFilter AllowedRecipient *@a AllowedColour blue\n", 0, nullptr, 33554432},
        {"RelayFilter AllowedRecipient\n", 0, nullptr, 33554432},
        {"RelayFilter AllowedRecipient *@a AllowedSender\n", 0, nullptr, 33554432},
        {"RelayFilter\n", 0, nullptr, 33554432},
        {"RelayFilter AllowedSender a\nRelayFilter AllowedSender b\n", 2, nullptr, 33554432},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.lines);
        // Used for its scratch volume, settings file and port; the server itself is not started.
        SmtpServer server;
        server.writeSettings(c.lines);
        // Settings without a filter report that on standard error, as the last test shows; the
        // capture keeps this out of the test's output.
        testing_support::StreamCapture errors;
        auto settings = readSettings();
        errors.restore();
        EXPECT_EQ(filterCount(*settings), c.filters);
        if (c.source == nullptr)
            EXPECT_EQ(settings->getSourceName(), nullptr);
        else
            EXPECT_STREQ(settings->getSourceName(), c.source);
        EXPECT_EQ(settings->getMaxMessageSize(), c.maxMessageSize);
        // This line is put first by writeSettings(), so even the empty case has a domain name.
        EXPECT_STREQ(settings->getDomainName(), "mx.test");
        EXPECT_EQ(settings->getPortNumber(0), server.port);
    }
}

TEST(SmtpSettingsTest, RelayFilterAllowsWhenEverySetPatternMatches) {
    struct FilterCase {
        const char* line;
        const char* sender;
        const char* recipient;
        const char* address;
        const char* name;
        bool allowed;
    };
    // Patterns on one line must all match: with sender "x@out", "*@in" fails although the
    // recipient fits "*@b". A missing value matches nothing, not even "*", so a null name or
    // sender is refused, whereas an empty sender is a value and does match "*".
    const FilterCase cases[] = {
        {"RelayFilter AllowedRecipient *@example.com", "s@x", "u@example.com", "1.2.3.4", nullptr,
         true},
        {"RelayFilter AllowedRecipient *@example.com", "s@x", "u@EXAMPLE.COM", "1.2.3.4", nullptr,
         true},
        {"RelayFilter AllowedRecipient *@example.com", "s@x", "u@example.org", "1.2.3.4", nullptr,
         false},
        {"RelayFilter AllowedIPAddress 127.0.0.1", "", "any@where", "127.0.0.1", nullptr, true},
        {"RelayFilter AllowedIPAddress 127.0.0.1", "", "any@where", "127.0.0.2", nullptr, false},
        {"RelayFilter AllowedIPAddress 10.*", "", "any@where", "10.9.8.7", nullptr, true},
        {"RelayFilter AllowedDomainName *.trusted", "", "a@b", "1.2.3.4", "h.trusted", true},
        {"RelayFilter AllowedDomainName *.trusted", "", "a@b", "1.2.3.4", nullptr, false},
        {"RelayFilter AllowedDomainName *", "", "a@b", "1.2.3.4", nullptr, false},
        {"RelayFilter AllowedSender *", nullptr, "a@b", "1.2.3.4", nullptr, false},
        {"RelayFilter AllowedSender * AllowedRecipient *@b", "", "a@b", "1.2.3.4", nullptr, true},
        {"RelayFilter AllowedSender *@in AllowedRecipient *@b", "x@out", "a@b", "1.2.3.4", nullptr,
         false},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.line);
        SmtpServer server;
        server.writeSettings(std::string(c.line) + "\n");
        auto settings = readSettings();
        // Each case writes a single filter line, so index 0 is the filter under test.
        const Settings::RelayFilter* filter = settings->getRelayFilter(0);
        ASSERT_NE(filter, nullptr);
        EXPECT_EQ(filter->isAllowed(c.sender, c.recipient, c.address, c.name), c.allowed);
    }
}

// Nothing set: port 25, the shared log name, no filter, so nothing is relayed; said once.
TEST(SmtpSettingsTest, MissingFileGivesTheDefaultsAndSaysNothingIsRelayed) {
    // Gives an empty volume with no settings file; it has to exist before the settings are read,
    // and its root appears in the expected message.
    testing_support::ScratchVolume volume;
    testing_support::StreamCapture errors;
    auto settings = readSettings();
    // Ends the capture before the checks; the text gathered so far is still available from
    // errors.text().
    errors.restore();
    EXPECT_EQ(settings->getPortNumber(0), 25);
    EXPECT_STREQ(settings->getLogFile(), "smtpd.log");
    EXPECT_EQ(settings->getDomainName(), nullptr);
    EXPECT_EQ(settings->getRelayFilter(0), nullptr);
    // Comparing the whole captured text also shows that the notice appears once and that nothing
    // else was reported.
    EXPECT_EQ(errors.text(), "smtpd: no RelayFilter is set in " + volume.root() +
                                 "/home/config/settings/smtpd_settings, so every recipient is "
                                 "refused.\n");
}

} // namespace
