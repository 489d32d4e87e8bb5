// Tests of the rule file: every keyword's records and the exact queries they make, rejected
// lines, loops and hostile values refused, and the lazily made configurations shared between
// threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "CapturedStream.h"
#include "EngineTestSupport.h"

namespace {

using namespace orvane_testing;

// The quotes keep a missing value apart from an empty one: no value gives -, while an empty string
// gives a pair of quotes with nothing between them.
std::string optional(const std::optional<std::string>& text) {
    return text ? "\"" + *text + "\"" : "-";
}

// Every record of the settings as text lines.
std::vector<std::string> dump(const Settings& settings) {
    // Lines are ordered by kind, not by their place in the rule file: indices, log file, log
    // levels, targets, default target, redirects, attribute rules. The records of a Case have to
    // be written in that order, or the comparison fails although the settings are right.
    std::vector<std::string> lines;
    // Indices and log levels are read without a count: the getter gives NULL for the first number
    // past the last record, and that ends the loop.
    for (uint32 i = 0; settings.GetIndex(i) != NULL; i++)
        lines.push_back(std::string("index ") + settings.GetIndex(i));
    if (settings.GetLogFile() != NULL)
        lines.push_back(std::string("logfile ") + settings.GetLogFile());
    for (uint32 i = 0; settings.GetActiveLogLevel(i) != NULL; i++)
        lines.push_back(std::string("loglevel ") + settings.GetActiveLogLevel(i));
    // Patterns come before newsgroup rules in the line whatever their order in the rule file, so a
    // record does not show which option was given first. A newsgroup rule without a source still
    // prints its source, as -.
    auto target = [&](const char* kind, const mProcessor::Configuration::Target& entry) {
        std::string line = std::string(kind) + " \"" + entry.name + "\"";
        for (const std::string& pattern : entry.patterns)
            line += " pattern " + pattern;
        for (const auto& news : entry.newsgroups)
            line += " news " + optional(news->newsgroups) + " source " + optional(news->source);
        lines.push_back(line);
    };
    const mProcessor::Configuration* processor = settings.GetProcessorConfiguration();
    for (const auto& entry : processor->targets)
        target("target", *entry);
    // The default target is held outside the list and may be absent. Its own word at the start of
    // the line makes a default that landed among the ordinary targets show up as a difference.
    if (processor->defaultTarget)
        target("default", *processor->defaultTarget);
    for (uint32 i = 0; i < settings.GetRedirectorConfigurationCount(); i++) {
        const mRedirector::Configuration* rule = settings.GetRedirectorConfiguration(i);
        lines.push_back("redirect \"" + rule->targetName + "\" replyto " + optional(rule->replyTo) +
                        " to " + joined(rule->addresses, ","));
    }
    for (uint32 i = 0; i < settings.GetManipulatorConfigurationCount(); i++) {
        const mManipulator::Configuration* rule = settings.GetManipulatorConfiguration(i);
        // The query is printed exactly as stored, so a changed blank or parenthesis fails a case.
        // The age is the stored number of seconds, not the text of the rule.
        lines.push_back("set " + rule->attribute + "=" + rule->value + " where " + rule->query +
                        " age " + std::to_string(rule->age));
    }
    return lines;
}

class SettingsTest : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so tests do not share this object, but the cases
    // looped over inside one test do.
    ScratchVolume volume{"kessaly-orvane-settings"};
};

// The innermost part of an expiry query once Status, Folder or Query is wrapped around it. A rule
// with nothing but an Age uses the same comparison without the outer parentheses, which is why
// those records spell it out.
const char* const kTarget = "(Kessaly:target == \"T\")";

// One rule file with everything it must lead to. The errors are the whole text expected on
// standard error, in order, so an empty string demands that the file is read without a complaint.
struct Case {
    const char* what;
    const char* file;
    std::vector<std::string> records;
    std::string errors;
};

// Ages without a unit count as days and follow C number prefixes: 7 gives 7 * 86400 = 604800
// seconds, 0x10 is 16 days or 1382400, and 010 is 8 days or 691200. The age 106751991167301d is
// refused because it makes 9223372036854806400 seconds, just above the largest signed 64-bit
// value, 9223372036854775807. When an option is repeated, the last one counts, so Age 1 Age 2h
// gives 7200. Several cases rest on the blank line after a redirect: until it comes, lines are
// taken as addresses, by their first word.
const Case kCases[] = {
    {"logging and indices accumulate, a second LogFile replaces the first",
     "Index Message822:Subject\nLogFile /tmp/first.log\nLogLevel ProcessOK extra\n"
     "LogFile /tmp/second.log\nlogLEVEL Error\nINDEX Kessaly:source\n",
     {"index Message822:Subject", "index Kessaly:source", "logfile /tmp/second.log",
      "loglevel ProcessOK", "loglevel Error"},
     ""},
    {"a redirect block ends at a blank line",
     "Redirect forward ReplyTo desk@example.org\nx@example.net\ny@example.net more\n\n"
     "Target local TargetPattern *@example.org\n",
     {"target \"local\" pattern *@example.org",
      "redirect \"forward\" replyto \"desk@example.org\" to x@example.net,y@example.net"},
     ""},
    {"without the blank line the block swallows the next rule, keyword and all",
     "Redirect forward\nx@example.net\nTarget local TargetPattern *@example.org\n",
     {"redirect \"forward\" replyto - to x@example.net,Target"},
     ""},
    {"a bad redirect option keeps the rule and its block",
     "Redirect forward Bcc z@example.net\nx@example.net\n\nRedirect other ReplyTo\n",
     {"redirect \"forward\" replyto - to x@example.net", "redirect \"other\" replyto - to "},
     "Parse error in line 1.\nParse error in line 4.\n"},
    {"ages in hours, minutes, seconds, days, hexadecimal and octal",
     "Expire T Age 12h\nExpire T Age 30m\nExpire T Age 45s\nExpire T Age 7\nExpire T Age 7d\n"
     "Expire T Age 0x10\nExpire T Age 010\nExpire T Age 0\nExpire T Age 1 Age 2h\n",
     {std::string("set Kessaly:status=Expired where Kessaly:target == \"T\" age 43200"),
      "set Kessaly:status=Expired where Kessaly:target == \"T\" age 1800",
      "set Kessaly:status=Expired where Kessaly:target == \"T\" age 45",
      "set Kessaly:status=Expired where Kessaly:target == \"T\" age 604800",
      "set Kessaly:status=Expired where Kessaly:target == \"T\" age 604800",
      "set Kessaly:status=Expired where Kessaly:target == \"T\" age 1382400",
      "set Kessaly:status=Expired where Kessaly:target == \"T\" age 691200",
      "set Kessaly:status=Expired where Kessaly:target == \"T\" age 0",
      "set Kessaly:status=Expired where Kessaly:target == \"T\" age 7200"},
     ""},
    {"an age that is not a number with one unit is a parse error, never age 0",
     "Expire T Age x\nExpire T Age 7x\nExpire T Age 12H\nExpire T Age -1\nExpire T Age \"\"\n"
     "Expire T Age 0x\nExpire T Age 7dd\nExpire T Age 99999999999999999999\n"
     "Expire T Age 106751991167301d\nExpire T Age \" 7\"\n",
     {},
     "Parse error in line 1.\nParse error in line 2.\nParse error in line 3.\n"
     "Parse error in line 4.\nParse error in line 5.\nParse error in line 6.\n"
     "Parse error in line 7.\nParse error in line 8.\nParse error in line 9.\n"
     "Parse error in line 10.\n"},
    {"expiry options wrap the query in their order",
     "Expire T Status S Folder F\nExpire T Query \"Message822:Subject == *sale*\" Status Old\n"
     "Expire T\nExpire T Status\nExpire T Color red\n",
     {std::string("set Kessaly:status=Expired where (Kessaly:folder == \"F\") && "
                  "((Kessaly:status == \"S\") && ") +
          kTarget + ") age 0",
      std::string("set Kessaly:status=Expired where (Kessaly:status == \"Old\") && "
                  "((Message822:Subject == *sale*) && ") +
          kTarget + ") age 0"},
     "Parse error in line 4.\nParse error in line 5.\n"},
    {"values with blanks, parentheses, operators, wildcards and quotes stay values",
     "Expire \"a b) || (x == y\" Status \"*\" Folder \"[ab] \\\"q\\\" \\\\\"\n"
     "Expire \"t) && (u\" Age 0\n",
     {"set Kessaly:status=Expired where (Kessaly:folder == \"\\[ab] \\\"q\\\" \\\\\") && "
      "((Kessaly:status == \"\\*\") && (Kessaly:target == \"a b) || (x == y\")) age 0",
      "set Kessaly:status=Expired where Kessaly:target == \"t) && (u\" age 0"},
     ""},
    {"a user query must be one whole predicate",
     "Expire T Query \"a == 1) || (b == 2\"\nSetAttribute X Value v Query \"(a == 1\"\n"
     "Folder F Query \"a == b &&\"\nExpire T Query \"\"\nSetAttribute X Value v Query "
     "\"Kessaly:status == New\"\nFolder Archive Query \"(Kessaly:target == news)\"\n",
     {"set X=v where Kessaly:status == New age 0",
      "set Kessaly:folder=Archive where (Kessaly:target == news) age 0"},
     "Parse error in line 1.\nParse error in line 2.\nParse error in line 3.\n"
     "Parse error in line 4.\n"},
    {"SetAttribute needs Value and Query, Folder needs Query, without error",
     "SetAttribute X Value v\nSetAttribute X Query \"a == b\"\nFolder F Where \"a == b\"\n"
     "SetAttribute X Value v Query \"a == b\" Value w\nSetAttribute X Value\n"
     "SetAttribute X Colour v\n",
     {"set X=w where a == b age 0"},
     "Parse error in line 5.\nParse error in line 6.\n"},
    {"targets gather by name in any case and move to the end",
     "Target a TargetPattern *@a.example\nTarget b TargetPattern *@b.example\n"
     "Target A TargetPattern *@a.example.net Newsgroups comp.* Source news.example\n"
     "Target b Source \"*\"\nTarget c\n",
     {"target \"a\" pattern *@a.example pattern *@a.example.net news \"comp.*\" source "
      "\"news.example\"",
      "target \"b\" pattern *@b.example news - source \"*\""},
     ""},
    {"one newsgroup rule per line, later options of the line filling it",
     "Target n Newsgroups comp.* Newsgroups alt.* Source s1\nTarget n Newsgroups sci.*\n",
     {"target \"n\" news \"alt.*\" source \"s1\" news \"sci.*\" source -"},
     ""},
    {"a default target stays out of the list and a second one replaces it",
     "Target d1 Default TargetPattern *\nTarget d2 Default\nTarget d2 TargetPattern *@x\n",
     {"target \"d2\" pattern *@x", "default \"d2\""},
     ""},
    {"a bad option drops the target with what earlier lines gave it",
     "Target a TargetPattern *@a.example\nTarget b TargetPattern *@b\nTarget a Colour red\n"
     "Target b TargetPattern\n",
     {},
     "Parse error in line 3.\nParse error in line 4.\n"},
    {"the router's own target is refused, and a refused redirect still opens its block",
     "Target orvane TargetPattern *\nTarget x Default\nTarget ORVANE Default\n"
     "Redirect Orvane\nTarget y TargetPattern *\n\nRedirect r\nr@x\n",
     {"default \"x\"", "redirect \"r\" replyto - to r@x"},
     "Parse error in line 1.\nParse error in line 3.\nParse error in line 4.\n"},
    {"lines of too few tokens and unknown keywords change nothing",
     "Index\nTarget t\nFolder F Query\nColour red\nlonely\n\n",
     {},
     ""},
};

TEST_F(SettingsTest, RuleFileLinesGiveTheseRecordsAndErrors) {
    for (const Case& entry : kCases) {
        SCOPED_TRACE(entry.what);
        // The capture has to be in place before the file is parsed, since errors are printed
        // during parsing. Being declared inside the loop, it starts anew for each case, and line
        // numbers of one file cannot mix with those of the next.
        testing_support::CapturedStream errors(STDERR_FILENO);
        Settings* settings = settingsFrom(volume.root(), entry.file);
        ASSERT_NE(settings, nullptr);
        EXPECT_EQ(dump(*settings), entry.records);
        EXPECT_EQ(errors.text(), entry.errors);
        // The records were copied into strings by dump, so nothing here still points into the
        // settings when they are released.
        settings->releaseSettings();
    }
}

// The values contain parentheses and an operator that would split the query if they were pasted in
// bare. Status is wrapped around the target comparison first and Folder around both, and the
// result must still parse as a single predicate.
TEST_F(SettingsTest, EveryQueryARuleMakesIsOneWholePredicate) {
    Settings* settings =
        settingsFrom(volume.root(),
                     "Expire \"a) || (b\" Status \"x\\\"y\" Folder \"*\"\nRedirect \"t) || (u\"\n");
    ASSERT_NE(settings, nullptr);
    // This has to stop the test on failure, because the next check dereferences the first rule,
    // and the getter gives a null pointer for a rule that does not exist.
    ASSERT_EQ(settings->GetManipulatorConfigurationCount(), 1);
    EXPECT_EQ(BQuery::CheckPredicate(settings->GetManipulatorConfiguration(0)->query.c_str()),
              B_OK);
    // A redirect keeps the bare name, without quotes or escapes, unlike the expiry rule above,
    // which stores finished query text.
    EXPECT_EQ(settings->GetRedirectorConfiguration(0)->targetName, "t) || (u");
    settings->releaseSettings();
}

// The highest count 16 bits can hold is 65535; one more would wrap to 0 and make all the rules
// seem gone. The file therefore has 65536 rules of each kind, and just the last of each must be
// refused.
TEST_F(SettingsTest, RulesPastA16BitCountAreParseErrors) {
    std::string file;
    // Each turn adds three lines: a folder rule, a redirect and a blank line. Without the blank
    // line the redirect would swallow the following folder rule as an address.
    for (int i = 0; i < 65536; i++)
        file += "Folder F" + std::to_string(i) + " Query \"a == b\"\nRedirect r\n\n";
    testing_support::CapturedStream errors(STDERR_FILENO);
    Settings* settings = settingsFrom(volume.root(), file);
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->GetManipulatorConfigurationCount(), 65535);
    EXPECT_EQ(settings->GetRedirectorConfigurationCount(), 65535);
    // The last accepted rule sits at 65534 and is the one made in that turn of the loop, so the
    // refused rule has neither replaced nor shifted an earlier one.
    EXPECT_EQ(settings->GetManipulatorConfiguration(65534)->value, "F65534");
    EXPECT_EQ(settings->GetManipulatorConfiguration(65535), nullptr);
    EXPECT_EQ(errors.text(), "Parse error in line 196606.\nParse error in line 196607.\n");
    settings->releaseSettings();
}

TEST_F(SettingsTest, EmptySettingsGiveEmptyConfigurationsOnDemand) {
    Settings* settings = settingsFrom(volume.root(), "");
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(dump(*settings).empty());
    const mProcessor::Configuration* processor = settings->GetProcessorConfiguration();
    // The same pointer must come back from a second call. The configuration itself was already
    // made by the call inside dump.
    EXPECT_EQ(processor, settings->GetProcessorConfiguration());
    EXPECT_EQ(processor->rescanInterval, 3600u);
    // Nothing has asked for the remover's configuration before this line, so here it is made on
    // first demand, with its default in place.
    EXPECT_EQ(settings->GetRemoverConfiguration()->rescanInterval, 3600u);
    EXPECT_EQ(settings->GetRemoverConfiguration(), settings->GetRemoverConfiguration());
    EXPECT_EQ(settings->GetRedirectorConfiguration(0), nullptr);
    EXPECT_EQ(settings->GetLogFile(), nullptr);
    // A file that cannot be opened is reported through the return value, and the settings object
    // still has to be released afterwards.
    EXPECT_FALSE(settings->readSettings(volume.path("missing").c_str()));
    settings->releaseSettings();
}

// A configuration is made just once per settings object, so each object offers a single chance for
// the threads to collide. Twenty rounds with new settings repeat that chance.
TEST_F(SettingsTest, LazyConfigurationsAreMadeOnceForEightThreads) {
    for (int round = 0; round < 20; round++) {
        Settings* settings = settingsFrom(volume.root(), "Index a\n");
        ASSERT_NE(settings, nullptr);
        // Serves as a starting gate: each thread adds itself and spins until all eight have
        // arrived, so that the first calls fall as close together as possible. Without it an early
        // thread could finish before the next one exists.
        std::atomic<int> ready(0);
        const mProcessor::Configuration* processors[8];
        const mRemover::Configuration* removers[8];
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; i++) {
            // The number is captured by value because the loop goes on changing it while the
            // thread runs. The rest is captured by reference, which holds since the threads are
            // joined before the round ends.
            threads.emplace_back([&, i] {
                ready++;
                while (ready.load() < 8) {
                }
                // Each thread writes to its own element, so the arrays need no lock, and they are
                // read again after the joins.
                processors[i] = settings->GetProcessorConfiguration();
                removers[i] = settings->GetRemoverConfiguration();
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        // Had two threads each made a configuration, at least one pointer would differ from the
        // first.
        for (int i = 1; i < 8; i++) {
            EXPECT_EQ(processors[i], processors[0]);
            EXPECT_EQ(removers[i], removers[0]);
        }
        settings->releaseSettings();
    }
}

} // namespace
