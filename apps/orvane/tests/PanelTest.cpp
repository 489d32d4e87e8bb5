// Tests of the engines' panels in the router's window, with the application running in the test
// process (headless): one panel per engine in "MainGroup", disabled, each its own tree with its
// own counter, counters that follow the messages handled and start again after a reload, and no
// panel without the group.
//
// The factory keeps the first definition of a name for the life of the process, so each test
// needs a process of its own, as CTest runs them.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "BWindow.h"
#include "CapturedStream.h"
#include "Main.h"
#include "RouterTestSupport.h"
#include "fBaseGroup.h"
#include "fLabel.h"
#include "fWindow.h"

namespace {

using namespace orvane_testing;
using testing_support::CapturedStream;

const char* const kCounters[] = {"ProcessedMessages", "MessagesRemoved", "MessagesRedirected",
                                 "MessagesManipulated"};

// Two redirect rules and three expiry rules: seven engines. A message for "fwd1" is redirected
// (the copy reaches the processor, which finds no target for it), its original expired by the
// first expiry rule and then removed.
const char* const kRules = "Target local TargetPattern *@example.org\n"
                           "Redirect fwd1\na@example.net\n\n"
                           "Redirect fwd2\nb@example.net\n\n"
                           "Expire fwd1 Status Old\n"
                           "Expire fwd2 Status Old Age 30\n"
                           "Expire nothing Status Old\n";

// What one panel shows: its counter label's name and text.
struct PanelState {
    std::string counter;
    std::string value;
    bool enabled;
    const fObject* label;

    bool operator==(const PanelState& other) const {
        return counter == other.counter && value == other.value && enabled == other.enabled;
    }
};

std::ostream& operator<<(std::ostream& out, const PanelState& state) {
    return out << state.counter << "=" << state.value << (state.enabled ? " enabled" : "");
}

class PanelTest : public EngineTest {
protected:
    void SetUp() override {
        std::filesystem::create_directories(userSettingsFolder(volume.root()));
        std::filesystem::copy_file(ORVANE_GUI_SOURCE,
                                   userSettingsFolder(volume.root()) + "/Orvane_gui");
    }

    void TearDown() override {
        // Failures were reported into the captured output as well.
        if (HasFailure())
            fprintf(stderr, "%s", output.text().c_str());
        if (router != NULL) {
            if (router->Lock())
                router->Quit();
            loop.join();
            delete router;
        }
    }

    // The application, its loop in a thread of the test, once its engines made their first
    // full rescans.
    void startRouter(size_t rescans) {
        router = new Main();
        // The constructing thread holds the lock; the loop starts once it is free.
        router->Unlock();
        loop = std::thread([this] { router->Run(); });
        ASSERT_TRUE(waitForRescans(rescans)) << output.text();
    }

    bool waitForRescans(size_t rescans) {
        return waitUntil([&] { return rescanEnds(output.text()) >= rescans; });
    }

    // The panels of the group named groupName, in order, read under the window's lock.
    std::vector<PanelState> panels(const char* groupName = "MainGroup") {
        std::vector<PanelState> states;
        fWindow* window = router->GetWindow();
        if (window == NULL || !window->getWindow()->Lock())
            return states;
        fBaseGroup* group = dynamic_cast<fBaseGroup*>(window->findObject(groupName));
        for (unsigned long i = 0; group != NULL && i < group->getObjectCount(); i++) {
            fObject* panel = group->getObject(i);
            PanelState state{"?", "", panel->getEnabled(), NULL};
            for (const char* counter : kCounters) {
                fLabel* label = dynamic_cast<fLabel*>(panel->findObject(counter));
                if (label != NULL) {
                    state.counter = counter;
                    state.value = label->getLineCount() > 0 ? label->getLine(0)->getText() : "";
                    state.label = label;
                }
            }
            states.push_back(state);
        }
        window->getWindow()->Unlock();
        return states;
    }

    bool waitForPanels(const std::vector<PanelState>& expected) {
        return waitUntil([&] { return panels() == expected; });
    }

    CapturedStream output{STDOUT_FILENO};
    Main* router = NULL;
    std::thread loop;
};

TEST_F(PanelTest, OnePanelPerEngineInCreationOrderEachCountingItsOwnMessages) {
    saveRules(volume.root(), kRules);
    startRouter(7);
    const std::vector<PanelState> fresh = {
        {"ProcessedMessages", "0", false, NULL},   {"MessagesRemoved", "0", false, NULL},
        {"MessagesRedirected", "0", false, NULL},  {"MessagesRedirected", "0", false, NULL},
        {"MessagesManipulated", "0", false, NULL}, {"MessagesManipulated", "0", false, NULL},
        {"MessagesManipulated", "0", false, NULL},
    };
    std::vector<PanelState> shown = panels();
    EXPECT_EQ(shown, fresh);
    // Each panel is a tree of its own, with its own counter label.
    std::set<const fObject*> labels;
    for (const PanelState& state : shown)
        labels.insert(state.label);
    EXPECT_EQ(labels.size(), shown.size());

    // A failed entry counts nothing.
    CapturedStream errors(STDERR_FILENO);
    ASSERT_TRUE(plantOutsideStore(volume.root(), "bogus", "New", "Orvane"));
    ASSERT_TRUE(waitUntil(
        [&] { return errors.text().find("Bogus entry, not processed.\n") != std::string::npos; }));
    EXPECT_EQ(panels(), fresh);

    Message redirected("redirected");
    redirected.target = "fwd1";
    std::vector<std::string> paths = storeAsSmtpd({redirected});
    ASSERT_EQ(paths.size(), 1u);
    std::vector<PanelState> counted = fresh;
    counted[0].value = "1"; // the redirected copy
    counted[1].value = "1"; // the expired original
    counted[2].value = "1"; // the original
    counted[4].value = "1"; // the original expired
    EXPECT_TRUE(waitForPanels(counted)) << ::testing::PrintToString(panels());
    EXPECT_FALSE(std::filesystem::exists(paths[0]));
}

// The messages that wait when the router starts are handled by the engines' first full
// rescans: each one is counted, printed and logged like any later one.
TEST_F(PanelTest, MessagesWaitingAtTheStartAreCountedPrintedAndLogged) {
    std::vector<std::string> paths =
        storeAsSmtpd({{"one", {"u@example.org"}}, {"two", {"v@example.org"}}, {"three", {}}});
    ASSERT_EQ(paths.size(), 3u);
    saveRules(volume.root(),
              std::string("LogFile /boot/router.log\nLogLevel ProcessOK\n") + kRules);
    startRouter(7);
    EXPECT_TRUE(waitUntil([&] {
        std::vector<PanelState> shown = panels();
        return shown.size() == 7 && shown[0].value == "3";
    })) << ::testing::PrintToString(panels());
    EXPECT_TRUE(waitUntil(
        [&] { return logTextsAt(readFile(volume.path("router.log")), "ProcessOK").size() == 3; }));
    const std::string text = output.text();
    for (const std::string& path : paths) {
        EXPECT_EQ(occurrences(text, "Processed \"" + path + "\"\n"), 1u) << path;
        EXPECT_LT(text.find("Processing new messages...\n"), text.find("Processed \"" + path));
    }
}

TEST_F(PanelTest, AfterAReloadNewPanelsCountFromOne) {
    saveRules(volume.root(), kRules);
    startRouter(7);
    Message first("first");
    first.target = "fwd1";
    ASSERT_EQ(storeAsSmtpd({first}).size(), 1u);
    ASSERT_TRUE(waitUntil([&] {
        std::vector<PanelState> shown = panels();
        return shown.size() == 7 && shown[2].value == "1";
    }));

    saveRules(volume.root(), kRules);
    ASSERT_TRUE(waitForRescans(14)) << output.text();
    std::vector<PanelState> shown = panels();
    ASSERT_EQ(shown.size(), 7u);
    EXPECT_EQ(shown[2].value, "0");
    Message second("second");
    second.target = "fwd1";
    ASSERT_EQ(storeAsSmtpd({second}).size(), 1u);
    EXPECT_TRUE(waitUntil([&] {
        std::vector<PanelState> now = panels();
        return now.size() == 7 && now[2].value == "1";
    })) << ::testing::PrintToString(panels());
}

TEST_F(PanelTest, WithoutTheGroupThereIsNoPanelAndTheSameLines) {
    std::string description = readFile(ORVANE_GUI_SOURCE);
    const std::string group = "Name \"MainGroup\"";
    ASSERT_NE(description.find(group), std::string::npos);
    description.replace(description.find(group), group.size(), "Name \"OtherGroup\"");
    ASSERT_TRUE(makeFile(userSettingsFolder(volume.root()) + "/Orvane_gui", description));
    saveRules(volume.root(), kRules);
    startRouter(7);
    ASSERT_NE(router->GetWindow(), nullptr);
    Message redirected("redirected");
    redirected.target = "fwd1";
    std::vector<std::string> paths = storeAsSmtpd({redirected});
    ASSERT_EQ(paths.size(), 1u);
    const std::vector<std::string> lines = {"Redirected \"" + paths[0] + "\"\n",
                                            "Set attribute \"Kessaly:status\" to \"Expired\" for " +
                                                paths[0] + "\n",
                                            "Removed " + paths[0] + "\n"};
    EXPECT_TRUE(waitUntil([&] {
        const std::string text = output.text();
        for (const std::string& line : lines) {
            if (text.find(line) == std::string::npos)
                return false;
        }
        return true;
    })) << output.text();
    EXPECT_FALSE(std::filesystem::exists(paths[0]));
    EXPECT_TRUE(panels("OtherGroup").empty());
}

} // namespace
