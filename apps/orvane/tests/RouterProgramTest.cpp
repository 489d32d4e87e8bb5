// Tests of the router program as it runs: the index lines at each start, a start without its
// window, the rescan lines, every hook's console and log text, and the reload of the rule file.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "RouterTestSupport.h"

namespace {

using namespace orvane_testing;

// Runs the real router as a separate process and judges it by what it prints, logs and stores.
// Each test follows one pattern: save a rule file, start the router, wait until enough full
// rescans have ended, store mail or save new rules, then stop the process and check its collected
// text. The rescan number to wait for follows from the rules, because each engine they create ends
// one full rescan per start. Waits poll for a minimum, so the exact counts are checked after the
// stop.
class RouterProgramTest : public EngineTest {
protected:
    // The rule files name this log as /boot/router.log; the router's /boot is the root of the
    // test's volume.
    std::string logPath() const { return volume.path("router.log"); }
};

// Both starts run on the same volume, so the index made in the first round is still there in the
// second and its first line changes from created to "exists". Within one start the repeated rule
// already finds the index of the rule before it.
TEST_F(RouterProgramTest, IndexLinesAtEachStartAndTheFixedFourOnlyWhenTheyFail) {
    const std::string longName(300, 'n');
    saveRules(volume.root(),
              "Index Message822:Subject\nIndex Message822:Subject\nIndex " + longName + "\n");
    // One list per start, in the order of the three Index rules. The whole list is compared, so an
    // index line for anything the rules do not name would fail the test as well.
    const std::vector<std::vector<std::string>> rounds = {
        {"Creating index for Message822:Subject", "Creating index for Message822:Subject exists",
         "Creating index for " + longName + " failed"},
        {"Creating index for Message822:Subject exists",
         "Creating index for Message822:Subject exists",
         "Creating index for " + longName + " failed"},
    };
    for (size_t round = 0; round < rounds.size(); round++) {
        SCOPED_TRACE("start " + std::to_string(round + 1));
        // A new process per round starts with empty output, so the lines of the first start cannot
        // be counted in the second.
        RouterProcess router;
        ASSERT_TRUE(router.start());
        // The processor and the remover.
        ASSERT_TRUE(router.waitForRescans(2)) << router.output();
        std::vector<std::string> lines = linesOf(router.output());
        std::vector<std::string> indexLines;
        size_t upAt = lines.size();
        for (size_t i = 0; i < lines.size(); i++) {
            if (lines[i].compare(0, 19, "Creating index for ") == 0)
                indexLines.push_back(lines[i]);
            // linesOf cuts off the newline that kUpAndRunning still carries, so it is put back
            // before comparing.
            if (lines[i] + "\n" == kUpAndRunning)
                upAt = i;
        }
        EXPECT_EQ(indexLines, rounds[round]);
        ASSERT_GE(upAt, indexLines.size());
        EXPECT_EQ(router.stop(), 0);
    }
}

// Without a window the router says why once on each of its three ways and routes all the same.
TEST_F(RouterProgramTest, WithoutItsWindowTheRouterStillRoutes) {
    struct Case {
        const char* name;
        const char* text;
    } cases[] = {
        {"no description file", "Cannot find gui configuration file!"},
        {"a description file without \"Main\"", "Cannot create gui from configuration file!"},
    };
    // The program is copied alone into this folder, so no description file lies beside it. The
    // second case runs the program from its usual place and gives it a description file in the
    // user settings folder instead.
    testing_support::ScratchFolder programFolder("kessaly-orvane-program");
    const std::string lonelyProgram = programFolder.path("Orvane");
    std::filesystem::copy_file(ORVANE_PROGRAM, lonelyProgram);
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        EngineWorld world;
        const std::string log = world.volume.path("router.log");
        saveRules(world.volume.root(), "LogFile /boot/router.log\nLogLevel Error\n"
                                       "Target local TargetPattern *@example.org\n");
        // Compares addresses, which works only because the loop takes each entry by reference; a
        // copy would never equal the first element.
        const bool lonely = &entry == &cases[0];
        if (!lonely) {
            ASSERT_TRUE(makeFile(userSettingsFolder(world.volume.root()) + "/Orvane_gui",
                                 "#define Processor HorizontalGroup ( Spacing 1 )\n"));
        }
        // Declared after world, so the process is destroyed before the volume it runs on.
        RouterProcess router(lonely ? lonelyProgram : ORVANE_PROGRAM);
        ASSERT_TRUE(router.start());
        ASSERT_TRUE(router.waitForRescans(2)) << router.output() << router.errors();
        std::vector<std::string> paths = storeAsSmtpd({{"routed", {"u@example.org"}}});
        ASSERT_EQ(paths.size(), 1u);
        EXPECT_TRUE(waitUntil([] { return storedFor("local").size() == 1; }));
        // The log is polled separately, since the arrival of the routed copy says nothing about
        // whether the log entry can be read yet.
        EXPECT_TRUE(waitUntil([&] { return !logTextsAt(readFile(log), "Error").empty(); }));
        EXPECT_EQ(router.stop(), 0);

        const std::string output = router.output();
        EXPECT_EQ(occurrences(output, std::string(entry.text) + "\n"), 1u) << output;
        EXPECT_LT(output.find(entry.text), output.find(kUpAndRunning));
        // Compares the whole list of Error entries, so a second error of any kind fails here, not
        // just a repeated one.
        EXPECT_EQ(logTextsAt(readFile(log), "Error"), std::vector<std::string>{entry.text});
        EXPECT_EQ(occurrences(router.errors(), std::string("[Orvane 1.0b0] (warning)\n") +
                                                   entry.text + "\n[No problem]\n"),
                  1u)
            << router.errors();
    }
}

// The rescan lines of one engine: its start line and its end line.
struct RescanKind {
    std::string name;
    // A predicate and not a fixed text, because a manipulator's start line names the attribute it
    // sets, while its end line is the same for every manipulator.
    std::function<bool(const std::string&)> isStart;
    std::string end;
};

std::vector<RescanKind> rescanKinds() {
    // The inner lambda keeps a copy of the pointer; it stays valid after the return because the
    // texts passed are string literals.
    auto exactly = [](const char* text) {
        return [text](const std::string& line) { return line == text; };
    };
    return {
        {"processor", exactly("Processing new messages..."), "Processing new messages is done."},
        {"redirector", exactly("Redirecting messages..."), "Redirecting messages is done."},
        {"remover", exactly("Removing expired messages..."), "Removing expired messages is done"},
        {"manipulator",
         [](const std::string& line) {
             // The prefix includes the opening quote, so the end line "Setting attribute is done"
             // is not taken for a start. The size is tested before the subtraction, which would
             // wrap around on a line shorter than three characters.
             return line.compare(0, 19, "Setting attribute \"") == 0 && line.size() > 3 &&
                    line.compare(line.size() - 3, 3, "...") == 0;
         },
         "Setting attribute is done"},
    };
}

// Each engine's start and end line appear once per start of the engines, and no two pairs
// interleave: the processing lock lets one full rescan through at a time.
TEST_F(RouterProgramTest, EachEnginesRescanLinesComeOnceAndInPairsAtStartAndAfterAReload) {
    // Seven engines: one processor, two redirectors, one remover and three manipulators, as each
    // Expire and each Folder rule makes one.
    const std::string rules = "Target local TargetPattern *@example.org\n"
                              "Redirect local\nfirst@example.net\n\n"
                              "Redirect other\nsecond@example.net\n\n"
                              "Expire Orvane Status Old Age 7\n"
                              "Expire local Status Old Age 30\n"
                              "Folder Archive Query \"Kessaly:target == news\"\n";
    saveRules(volume.root(), rules);
    RouterProcess router;
    ASSERT_TRUE(router.start());
    ASSERT_TRUE(router.waitForRescans(7)) << router.output();
    // The text is unchanged; saving the file is enough for a reload. The output keeps the first
    // seven ends, so the next wait is for 14 in all.
    saveRules(volume.root(), rules);
    ASSERT_TRUE(router.waitForRescans(14)) << router.output();
    EXPECT_EQ(router.stop(), 0);

    const std::vector<RescanKind> kinds = rescanKinds();
    std::map<std::string, size_t> pairs;
    std::map<std::string, size_t> manipulatorStarts;
    // The rescan that has started but not ended, or NULL between rescans. It points into kinds,
    // which must stay unchanged while the loop runs.
    const RescanKind* open = NULL;
    for (const std::string& line : linesOf(router.output())) {
        for (const RescanKind& kind : kinds) {
            if (kind.isStart(line)) {
                EXPECT_EQ(open, nullptr) << line << " while a rescan is open";
                open = &kind;
                if (kind.name == "manipulator")
                    manipulatorStarts[line]++;
            } else if (line == kind.end) {
                // Must be an ASSERT, since the next line dereferences open.
                ASSERT_NE(open, nullptr) << line;
                EXPECT_EQ(open->name, kind.name) << line;
                pairs[kind.name]++;
                open = NULL;
            }
        }
    }
    EXPECT_EQ(open, nullptr);
    // Two starts of the engines double each number: 2 x 1 processor, 2 x 2 redirectors, 2 x 1
    // remover and 2 x 3 manipulators, 14 pairs together.
    EXPECT_EQ(pairs, (std::map<std::string, size_t>{
                         {"processor", 2}, {"redirector", 4}, {"remover", 2}, {"manipulator", 6}}));
    for (const auto& [line, count] : manipulatorStarts)
        EXPECT_EQ(count, 2u) << line;
    // The three manipulators have three different start lines, so a total of six cannot come from
    // one of them running too often in place of another.
    EXPECT_EQ(manipulatorStarts.size(), 3u);
}

// Where a hook's text goes: "out" and "err" for the standard streams, otherwise a log level.
struct HookText {
    std::string where;
    std::string text;
};

TEST_F(RouterProgramTest, EveryHookPrintsAndLogsItsText) {
    saveRules(volume.root(), "LogFile /boot/router.log\n"
                             "LogLevel Error\nLogLevel ProcessOK\nLogLevel RedirectOK\n"
                             "LogLevel RemoveOK\nLogLevel ManipulateOK\n"
                             "Target local TargetPattern *@example.org\n"
                             "Redirect forward\ndesk@example.org\nteam@example.org\n\n"
                             "SetAttribute Kessaly:folder Value Tagged "
                             "Query \"Kessaly:target == tagged\"\n");
    RouterProcess router;
    ASSERT_TRUE(router.start());
    // Processor, remover, one redirector and one manipulator.
    ASSERT_TRUE(router.waitForRescans(4)) << router.output();

    Message routed("routed", {"u@example.org"});
    Message forwarded("forwarded", {"v@example.org"});
    forwarded.target = "forward";
    Message tagged("tagged");
    tagged.target = "tagged";
    Message expired("expired");
    // No rule names this target, so only the remover has a reason to touch the message once its
    // status is "Expired".
    expired.target = "gone";
    std::vector<std::string> paths = storeAsSmtpd({routed, forwarded, tagged});
    ASSERT_EQ(paths.size(), 3u);
    // Expired by hand, so the remover takes it.
    std::vector<std::string> expiredPaths = storeAsSmtpd({expired});
    ASSERT_EQ(expiredPaths.size(), 1u);
    {
        BNode node(expiredPaths[0].c_str());
        // The length 8 counts the seven letters and the closing NUL.
        ASSERT_EQ(node.WriteAttr("Kessaly:status", B_STRING_TYPE, 0, "Expired", 8), 8);
    }
    // Each planted file has the status and target one engine looks for, so each of the four
    // engines meets one entry it must refuse and prints its own "Bogus entry" line once.
    ASSERT_TRUE(plantOutsideStore(volume.root(), "new", "New", "Orvane"));
    ASSERT_TRUE(plantOutsideStore(volume.root(), "forward", "New", "forward"));
    ASSERT_TRUE(plantOutsideStore(volume.root(), "expired", "Expired", "gone"));
    ASSERT_TRUE(plantOutsideStore(volume.root(), "tagged", "New", "tagged"));

    const std::string& routedPath = paths[0];
    const std::string& forwardedPath = paths[1];
    const std::string& taggedPath = paths[2];
    // Most texts carry the path of the original message. The redirected copy has a path of its
    // own, so the lines about routing it do not raise these counts.
    const std::vector<HookText> expected = {
        {"out", "Adding \"" + routedPath + "\" to target \"local\"\n"},
        {"out", "Processed \"" + routedPath + "\"\n"},
        {"ProcessOK", "\"" + routedPath + "\""},
        {"out", "Redirecting \"" + forwardedPath + "\" to desk@example.org\n"},
        {"out", "Redirecting \"" + forwardedPath + "\" to team@example.org\n"},
        {"out", "Redirected \"" + forwardedPath + "\"\n"},
        {"RedirectOK", "\"" + forwardedPath + "\""},
        {"out", "Set attribute \"Kessaly:folder\" to \"Tagged\" for " + taggedPath + "\n"},
        {"ManipulateOK", "\"" + taggedPath + "\", \"Kessaly:folder\" -> \"Tagged\""},
        {"out", "Removed " + expiredPaths[0] + "\n"},
        {"RemoveOK", "\"" + expiredPaths[0] + "\""},
        {"err", "Bogus entry, not processed.\n"},
        {"err", "Bogus entry, not redirected.\n"},
        {"err", "Bogus entry, not removed.\n"},
        {"err", "Bogus entry, attribute not set.\n"},
    };
    // Console texts are counted as parts of the stream, log texts as whole entries of their level.
    // Output and log are read again on each call, so the function can be used for polling.
    auto countOf = [&](const HookText& hook) {
        if (hook.where == "out")
            return occurrences(router.output(), hook.text);
        if (hook.where == "err")
            return occurrences(router.errors(), hook.text);
        std::vector<std::string> texts = logTextsAt(readFile(logPath()), hook.where);
        return static_cast<size_t>(std::count(texts.begin(), texts.end(), hook.text));
    };
    // Waits for every text at least once; the loop after the stop then requires exactly one, which
    // also catches a hook that ran twice.
    EXPECT_TRUE(waitUntil([&] {
        for (const HookText& hook : expected) {
            if (countOf(hook) == 0)
                return false;
        }
        return true;
    })) << router.output()
        << router.errors();
    EXPECT_EQ(router.stop(), 0);
    for (const HookText& hook : expected)
        EXPECT_EQ(countOf(hook), 1u) << hook.where << ": " << hook.text;
    // The redirected copy came back to the router and went to "local" for its two addresses.
    EXPECT_EQ(storedFor("local").size(), 2u);
}

TEST_F(RouterProgramTest, SavingTheRuleFileRecreatesTheEnginesWithTheNewRules) {
    saveRules(volume.root(),
              "Index Message822:Subject\nTarget first TargetPattern *@example.org\n");
    RouterProcess router;
    ASSERT_TRUE(router.start());
    ASSERT_TRUE(router.waitForRescans(2)) << router.output();
    saveRules(volume.root(), "Index Message822:Subject\nTarget second TargetPattern *@example.org\n"
                             "Expire second Status Old Age 30\n");
    // Two rescans from the start plus three after the reload, where the Expire rule adds a
    // manipulator to the processor and the remover. Mail is stored only after this wait, so the
    // new rules are the ones that route it.
    ASSERT_TRUE(router.waitForRescans(5)) << router.output();
    std::vector<std::string> paths = storeAsSmtpd({{"after the reload", {"u@example.org"}}});
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_TRUE(waitUntil([] { return storedFor("second").size() == 1; }));
    EXPECT_EQ(router.stop(), 0);
    EXPECT_TRUE(storedFor("first").empty());
    const std::string output = router.output();
    // Both rule files hold the same Index rule, yet there is one line: indexes are made at the
    // program's start and not at a reload. The single "up and running" line likewise shows that
    // the engines were replaced without the program starting over.
    EXPECT_EQ(occurrences(output, "Creating index for"), 1u) << output;
    EXPECT_EQ(occurrences(output, kUpAndRunning), 1u);
}

} // namespace
